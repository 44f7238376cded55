#!/usr/bin/env bash
# The figures of --fill split: the benchmark's pairs video (six two-shots, two people apart),
# analysed once by the helper at 5 samples a second, reframed from that run at 9:16 and 1:1 with
# --fill none, blur and split, each crop path scored by ../shared/bench/evaluate_path.py ("both of
# a two-shot": frames where both people are shown, each inside one view).
#
#   bash bench/split_figures.sh [build folder, default build] [work folder, default /tmp/autoframe-pairs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-pairs}
bench=$root/../shared/bench
python=/usr/bin/python3
mkdir -p "$work"
video=$work/pairs.mp4
if [[ ! -s $video ]]; then
  (cd "$bench" && $python make_pan_video.py --manifest manifest.json --out "$video" --pairs \
     --shots 6 >/dev/null)
fi
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
samples=$work/pairs.samples.json
[[ -s $samples ]] || "$build/autoframe-helper" "$video" 0 "$duration" 5 >"$samples"
for aspect in 9:16 1:1; do
  for fill in none blur split; do
    name=$work/pairs-${aspect/:/x}-$fill
    "$build/autoframe-reframe" --quiet --samples "$samples" --aspect "$aspect" --fill "$fill" \
      --path "$name.json" "$video" "$name.mp4"
    echo "== pairs, $aspect, --fill $fill"
    $python "$bench/evaluate_path.py" "${video%.mp4}.gt.json" "$name.json"
  done
done
