#!/usr/bin/env bash
# Three shapes (9:16, 1:1, 4:5) in one run of autoframe-reframe against three runs of one shape
# each, on the 60 s 1080p30 clip of bench/bench_clip.sh: once planning from one saved run of the
# helper (--samples: the render alone) and once with the analysis in the run. Runs are interleaved
# (the one run, then the three, then again) so that the machine's load falls on both alike; each
# figure is the median of $RUNS rounds (default 3), wall clock, and the ratio is the one run's
# median over the median of the three runs' sum (the goal: at most 0.6).
#
#   bash bench/shapes_bench.sh [build folder, default build]
#                              [work folder, default /tmp/autoframe-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-bench}
runs=${RUNS:-3}
reframe=$build/autoframe-reframe
helper=$build/autoframe-helper
aspects=(9:16 1:1 4:5)

clip=$(bash "$root/bench/bench_clip.sh" "$work")
samples=$work/shapes-samples.json
if [[ ! -s $samples ]]; then
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip")
  "$helper" "$clip" 0 "$duration" 5 >"$work/partial.json"
  mv "$work/partial.json" "$samples"
fi

# The seconds one command takes.
seconds_of() {
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null
  awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {printf "%.3f", a - b}'
}

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# One round of a mode: the one run of three shapes, then each shape alone; prints "one sum".
round() {
  local -a plan=("$@")
  local one sum=0 each list
  list=$(IFS=,; echo "${aspects[*]}")
  one=$(seconds_of "$reframe" --quiet "${plan[@]}" --aspect "$list" "$clip" \
    "$work/shapes-{aspect}.mp4")
  for aspect in "${aspects[@]}"; do
    each=$(seconds_of "$reframe" --quiet "${plan[@]}" --aspect "$aspect" "$clip" \
      "$work/shape-alone.mp4")
    sum=$(awk -v a="$sum" -v b="$each" 'BEGIN {printf "%.3f", a + b}')
  done
  echo "$one $sum"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   (2 cores; figures are noisy when others run)"
for mode in render analysis; do
  plan=()
  [[ $mode == render ]] && plan=(--samples "$samples")
  ones=() sums=()
  for ((i = 0; i < runs; i++)); do
    read -r one sum < <(round "${plan[@]}")
    ones+=("$one")
    sums+=("$sum")
    printf '%-8s round %d: one run %7.3f s, three runs %7.3f s, ratio %.2f\n' "$mode" "$i" \
      "$one" "$sum" "$(awk -v a="$one" -v b="$sum" 'BEGIN {print a / b}')"
  done
  one=$(median "${ones[@]}")
  sum=$(median "${sums[@]}")
  printf '%-8s median: one run %7.3f s, three runs %7.3f s, ratio one / three %.2f\n' "$mode" \
    "$one" "$sum" "$(awk -v a="$one" -v b="$sum" 'BEGIN {print a / b}')"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
