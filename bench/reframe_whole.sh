#!/usr/bin/env bash
# The whole reframe (analysis, cut search, planning, render) against the ffmpeg command cropping the
# same clip to the same 9:16 window with the same encoder settings (libx264 veryfast, crf 20), on
# the 60 s 1080p30 H.264 clip of bench/bench_clip.sh. Runs are interleaved (ffmpeg, reframe,
# ffmpeg, reframe...) so that the machine's load falls on both alike. For each: the median wall
# clock, the median CPU seconds (user + sys, /usr/bin/time), the peak RSS, and for the reframe the
# median time of each stage it prints on stderr (analysing, finding cuts, rendering; planning is
# the rest). More reframe binaries (e.g. another build's) may be given after the work folder: each
# joins the interleaving.
#
#   bash bench/reframe_whole.sh [build folder, default build] [work folder, default /tmp/autoframe-bench]
#                               [other autoframe-reframe ...]
#   CLIP=<video> uses that video instead; RUNS=<n> runs each command n times (default 3).
set -euo pipefail
set -f
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-bench}
shift $(($# > 2 ? 2 : $#))
runs=${RUNS:-3}
clip=${CLIP:-$(bash "$root/bench/bench_clip.sh" "$work")}

programs=(ffmpeg "$build/autoframe-reframe" "$@")
command_for() {
  case $1 in
    ffmpeg) echo ffmpeg -nostdin -v error -y -i "$clip" -vf crop=608:1080:656:0 -c:v libx264 \
                 -preset veryfast -crf 20 "$work/whole-ffmpeg.mp4" ;;
    *) echo "$1" "$clip" "$work/whole-$2.mp4" ;;
  esac
}

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Seconds of a stage line "<stage>: done in [M:]SS.s" on stderr, 0 when the stage did not run.
stage_seconds() {
  awk -v stage="$1" -F': done in ' '$1 == stage {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s; found = 1 }
    END { if (!found) print 0 }' "$2"
}

echo "clip: $clip"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   (2 cores; figures are noisy when others run)"
declare -A wall cpu rss analysing cuts rendering
for ((i = 0; i < runs; i++)); do
  for index in "${!programs[@]}"; do
    log=$work/whole-$index.stderr
    # shellcheck disable=SC2046  # the command is words
    /usr/bin/time -f '%e %U %S %M' -o "$work/whole-$index.time" \
      $(command_for "${programs[$index]}" "$index") >/dev/null 2>"$log"
    read -r e u s m <"$work/whole-$index.time"
    wall[$index]+="$e "
    cpu[$index]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "
    rss[$index]+="$((m / 1024)) "
    analysing[$index]+="$(stage_seconds analysing "$log") "
    cuts[$index]+="$(stage_seconds 'finding cuts' "$log") "
    rendering[$index]+="$(stage_seconds rendering "$log") "
  done
done

base=$(median ${wall[0]})
base_cpu=$(median ${cpu[0]})
for index in "${!programs[@]}"; do
  w=$(median ${wall[$index]})
  c=$(median ${cpu[$index]})
  printf '%s\n  wall %7.2f s (x%.2f)  cpu %7.2f s (x%.2f)  peak RSS %s MB   walls: %s\n' \
    "${programs[$index]}" "$w" "$(awk -v a="$w" -v b="$base" 'BEGIN {print a / b}')" "$c" \
    "$(awk -v a="$c" -v b="$base_cpu" 'BEGIN {print a / b}')" "$(median ${rss[$index]})" \
    "${wall[$index]}"
  if ((index > 0)); then
    a=$(median ${analysing[$index]})
    f=$(median ${cuts[$index]})
    r=$(median ${rendering[$index]})
    printf '  stages (wall, medians): analysing %.1f s, finding cuts %.1f s, rendering %.1f s, rest %.1f s\n' \
      "$a" "$f" "$r" "$(awk -v w="$w" -v a="$a" -v f="$f" -v r="$r" 'BEGIN {print w - a - f - r}')"
  fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
