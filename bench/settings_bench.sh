#!/usr/bin/env bash
# The render's cost by output settings: autoframe-reframe at its defaults (the window's size,
# libx264 veryfast crf 20) against --size 1080x1920, --codec hevc and --codec av1, on the first
# SECONDS (default 20) of the 60 s 1080p30 clip of bench/bench_clip.sh, rendering only (a saved
# run with no samples: one still window at the centre, so the analysis does not count). Runs are
# interleaved (each setting once, then again) so that the machine's load falls on all alike; each
# figure is the median of $RUNS runs (default 3), wall clock, with its ratio to the defaults', and
# the output's size.
#
#   bash bench/settings_bench.sh [build folder, default build]
#                                [work folder, default /tmp/autoframe-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-bench}
runs=${RUNS:-3}
seconds=${SECONDS_OF_CLIP:-20}
reframe=$build/autoframe-reframe

clip=$(bash "$root/bench/bench_clip.sh" "$work")
short=$work/clip-1080p30-${seconds}s.mp4
[[ -f $short ]] || ffmpeg -nostdin -v error -y -i "$clip" -t "$seconds" -c copy "$short"
samples=$work/no-samples.json
echo '[]' > "$samples"

names=(default size-1080x1920 hevc av1)
settings_of() {
  case $1 in
    default) ;;
    size-1080x1920) echo --size 1080x1920 ;;
    hevc) echo --codec hevc ;;
    av1) echo --codec av1 ;;
  esac
}

declare -A times
for ((run = 0; run < runs; run++)); do
  for name in "${names[@]}"; do
    start=$(date +%s.%N)
    # shellcheck disable=SC2046
    "$reframe" --quiet --samples "$samples" $(settings_of "$name") "$short" \
      "$work/settings-$name.mp4"
    times[$name]+="$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {printf "%.3f", a - b}') "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
base=$(echo "${times[default]}" | median)
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, interleaved; ${seconds} s clip"
for name in "${names[@]}"; do
  m=$(echo "${times[$name]}" | median)
  bytes=$(stat -c %s "$work/settings-$name.mp4")
  awk -v n="$name" -v m="$m" -v b="$base" -v s="$bytes" -v all="${times[$name]}" \
    'BEGIN {printf "%-16s %7.2f s  x%.2f  %6.1f MB  (runs: %s)\n", n, m, m / b, s / 1e6, all}'
done
