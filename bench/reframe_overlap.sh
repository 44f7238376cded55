#!/usr/bin/env bash
# How much running the analysis and the render side by side could give, on the 60 s 1080p30 clip
# of bench/bench_clip.sh:
#  1. the cores each stage of one whole reframe keeps busy: the process's CPU seconds (/proc, every
#     half second) over each stage's wall time (the stage lines on stderr);
#  2. the most an overlap can give: the helper's analysis (the reframe's, as a separate process) and
#     a render of the same clip from a saved crop path (--use-path), one after the other against
#     both at once, interleaved, medians. A reframe rendering shot by shot as the analysis goes
#     can do no better than both at once from the start.
#
#   bash bench/reframe_overlap.sh [build folder, default build] [work folder, default /tmp/autoframe-bench]
#   CLIP=<video> uses that video instead; RUNS=<n> (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-bench}
runs=${RUNS:-3}
clip=${CLIP:-$(bash "$root/bench/bench_clip.sh" "$work")}
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip")
reframe=$build/autoframe-reframe
helper=$build/autoframe-helper
ticks=$(getconf CLK_TCK)
now() { date +%s.%N; }
median() {
  printf '%s\n' "$@" | sort -n |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
echo "clip: $clip"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   (2 cores; figures are noisy when others run)"

# 1. Cores busy per stage. Progress lines go to stderr as "<stage>: done in M:SS" when not a
# terminal; the stage ends are taken from when each line appears.
mkdir -p "$work"
log=$work/overlap-cpu.log
stages=$work/overlap-stages.log
: >"$log"
start=$(now)
"$reframe" --path "$work/overlap-path.json" "$clip" "$work/overlap-whole.mp4" \
  2> >(while IFS= read -r line; do
         [[ $line == *": done in "* ]] && echo "$(awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}') ${line%%: done*}"
       done >"$stages") >/dev/null &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  read -r user system < <(awk '{print $14, $15}' "/proc/$pid/stat" 2>/dev/null) || break
  echo "$(awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}') $(((user + system)))" >>"$log"
  sleep 0.5
done
wait "$pid"
sleep 0.2
previous_t=0 previous_c=0
while read -r t stage; do
  c=$(awk -v t="$t" '$1 <= t {c = $2} END {print c + 0}' "$log")
  awk -v s="$stage" -v t="$t" -v pt="$previous_t" -v c="$c" -v pc="$previous_c" -v k="$ticks" \
    'BEGIN {printf "  %-13s %5.1f s wall  %5.1f s CPU  %.2f cores busy\n", s, t - pt, (c - pc) / k, (c - pc) / k / (t - pt)}'
  previous_t=$t previous_c=$c
done <"$stages"

# 2. One after the other against both at once.
declare -a apart together
for ((i = 0; i < runs; i++)); do
  s=$(now)
  "$helper" "$clip" 0 "$seconds" 5 >/dev/null
  "$reframe" --quiet --use-path "$work/overlap-path.json" "$clip" "$work/overlap-render.mp4"
  apart+=("$(awk -v a="$(now)" -v b="$s" 'BEGIN {print a - b}')")
  s=$(now)
  "$helper" "$clip" 0 "$seconds" 5 >/dev/null &
  "$reframe" --quiet --use-path "$work/overlap-path.json" "$clip" "$work/overlap-render.mp4"
  wait
  together+=("$(awk -v a="$(now)" -v b="$s" 'BEGIN {print a - b}')")
done
a=$(median "${apart[@]}")
t=$(median "${together[@]}")
printf 'analysis then render %.1f s, both at once %.1f s: at most %.2f times faster side by side\n' \
  "$a" "$t" "$(awk -v a="$a" -v t="$t" 'BEGIN {print a / t}')"
echo "  one after the other: ${apart[*]}"
echo "  both at once:        ${together[*]}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
