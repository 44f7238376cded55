#!/usr/bin/env bash
# The cost of placing a view inside the output over a fill: the same 10 s of 1080p30 (the first
# 10 s of bench/bench_clip.sh's clip, encoded again as it was) rendered into 606x1080 by three crop paths written here:
#   plain: the usual 9:16 crop, 606x1080 at (656, 0), over the whole output;
#   blur:  a wider view, 1400x1080 at (260, 0), placed 606x466 at (0, 306), over the blurred fill;
#   black: the same view over black (the view's own cost, without the blur).
# Runs are interleaved (each path once, then again) so that the machine's load falls on all alike;
# each figure is the median of $RUNS runs (default 5) of bench/render_path: frames per second
# (wall clock) and processor seconds (user + system), each with its ratio to the plain crop's.
#
#   bash bench/fill_bench.sh [build folder, default build] [work folder, default /tmp/autoframe-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-bench}
runs=${RUNS:-5}

long_clip=$(bash "$root/bench/bench_clip.sh" "$work")
clip=$work/clip-1080p30-10s.mp4
if [[ ! -f $clip ]]; then
  ffmpeg -nostdin -v error -y -i "$long_clip" -t 10 -c:v libx264 -preset veryfast -crf 20 -g 60 \
    -pix_fmt yuv420p "$work/partial-10s.mp4"
  mv "$work/partial-10s.mp4" "$clip"
fi
frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
  -of csv=p=0 "$clip")

# A path of `frames` frames at 30 a second, each with this window (and placement), and this fill.
write_path() {  # name window placement fill
  awk -v n="$frames" -v window="$2" -v placement="$3" -v fill="$4" 'BEGIN {
    split(window, w, " ")
    printf "{\"source\":{\"width\":1920,\"height\":1080},"
    if (fill != "none") printf "\"fill\":\"%s\",", fill
    printf "\"frames\":["
    for (i = 0; i < n; i++) {
      printf "%s{\"time\":%.17g,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d", (i ? "," : ""),
        i / 30, w[1], w[2], w[3], w[4]
      if (placement != "") {
        split(placement, p, " ")
        printf ",\"output\":{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d}", p[1], p[2], p[3], p[4]
      }
      printf "}"
    }
    printf "],\"shots\":[{\"start\":0,\"end\":%.17g,\"mode\":\"still\"}]}\n", n / 30
  }' > "$work/path-$1.json"
}
write_path plain "656 0 606 1080" "" none
write_path blur "260 0 1400 1080" "0 306 606 466" blur
write_path black "260 0 1400 1080" "0 306 606 466" none

names=(plain blur black)
# One render: its frames per second (wall clock) and its processor seconds (user + system), which
# the other developers' load disturbs less.
run() {
  local rate
  rate=$(/usr/bin/time -f '%U %S' -o "$work/fill-time" "$build/bench/render_path" "$clip" \
    "$work/path-$1.json" 606x1080 "$work/fill-$1.mp4" | awk '{print $5}')
  fps[$1]+="$rate "
  cpu[$1]+="$(awk '{print $1 + $2}' "$work/fill-time") "
}
median() {
  printf '%s\n' "$@" | sort -n |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   (2 cores; figures are noisy when others run)"
declare -A fps cpu
for ((i = 0; i < runs; i++)); do
  for name in "${names[@]}"; do run "$name"; done
done
base=$(median ${fps[plain]})
base_cpu=$(median ${cpu[plain]})
for name in "${names[@]}"; do
  m=$(median ${fps[$name]})
  c=$(median ${cpu[$name]})
  printf '%-6s %d frames  median %6.1f frames/s (ratio to plain %4.2f)  %5.2f processor s (ratio %4.2f)\n' \
    "$name" "$frames" "$m" "$(awk -v a="$m" -v b="$base" 'BEGIN {print a / b}')" "$c" \
    "$(awk -v a="$c" -v b="$base_cpu" 'BEGIN {print a / b}')"
  printf '       frames/s: %s  processor s: %s\n' "${fps[$name]}" "${cpu[$name]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
