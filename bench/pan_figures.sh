#!/usr/bin/env bash
# The framing figures of the README's reframing table: the benchmark's pan video made twice (every
# cut on a sample at 5 a second, and at 25 frames a second with 3.96 s shots, whose cuts fall
# between samples), analysed once each by the helper at 5 samples a second, then reframed from
# that run at 9:16 and 1:1, with --fill none, blur and split, each crop path scored by
# ../shared/bench/evaluate_path.py against the video's truth. With ANALYSIS=own the reframe makes
# its own analysis instead (its framing analysis, not the helper's), once for both shapes.
#
#   bash bench/pan_figures.sh [build folder, default build] [work folder, default /tmp/autoframe-pan]
#   REFRAME=<program> runs that autoframe-reframe instead of the build's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-pan}
bench=$root/../shared/bench
python=/usr/bin/python3
reframe=${REFRAME:-$build/autoframe-reframe}
mkdir -p "$work"

declare -A made=([on]="" [off]="--fps 25 --shot 3.96")
for grid in on off; do
  video=$work/pan-$grid.mp4
  if [[ ! -s $video ]]; then
    # shellcheck disable=SC2086  # the options are words
    (cd "$bench" && $python make_pan_video.py --manifest manifest.json --out "$video" \
       ${made[$grid]} >/dev/null)
  fi
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
  samples=$work/pan-$grid.samples.json
  if [[ ${ANALYSIS:-} == own ]]; then
    for fill in none blur split; do
      name=$work/pan-$grid-{aspect}-$fill
      "$reframe" --quiet --aspect 9:16,1:1 --fill "$fill" --path "$name.json" "$video" "$name.mp4"
    done
  else
    [[ -s $samples ]] || "$build/autoframe-helper" "$video" 0 "$duration" 5 >"$samples"
  fi
  for aspect in 9:16 1:1; do
    for fill in none blur split; do
      name=$work/pan-$grid-${aspect/:/x}-$fill
      if [[ ${ANALYSIS:-} != own ]]; then
        "$reframe" --quiet --samples "$samples" --aspect "$aspect" --fill "$fill" \
          --path "$name.json" "$video" "$name.mp4"
      fi
      echo "== $grid the grid, $aspect, --fill $fill"
      $python "$bench/evaluate_path.py" "${video%.mp4}.gt.json" "$name.json"
    done
  done
done
