#!/usr/bin/env bash
# Detection quality on HDR video: the benchmark's landscape slideshow (../shared/bench) encoded
# three ways with libx265 (ultrafast, CRF 20, 10-bit): SDR as it is, HLG and PQ (BT.2020), the
# last two made by zscale from the SDR pictures at 100 nits. Runs the helper on each at one
# sample a slot and prints faces and humans AP50 side by side, and the helper's wall time.
#
#   bench/hdr_bench.sh <build> [slots (280)] [work folder (/tmp/autoframe-hdr-bench)]
#
# QUALITY=lossless encodes all three losslessly instead (x265 lossless=1): what the tone-mapping
# gives back of the SDR pictures without the codec's loss, which differs between the encodings.
#
# The videos are made once and kept in the work folder (delete it to make them again).
set -euo pipefail
build=$(cd "$1" && pwd)
slots=${2:-280}
work=${3:-/tmp/autoframe-hdr-bench}
bench=$(cd "$(dirname "$0")/../../shared/bench" 2>/dev/null && pwd || echo /work/shared/bench)
python=/usr/bin/python3
mkdir -p "$work"
cd "$work"

land=land-$slots.mp4
if [[ ! -f $land ]]; then
  "$python" "$bench/make_video.py" --manifest "$bench/manifest.json" --out "$land" \
    --limit "$slots" >/dev/null
fi
quality=${QUALITY:-crf20}
case $quality in
  crf20) x265=(-c:v libx265 -preset ultrafast -crf 20); x265_quality= ;;
  lossless) x265=(-c:v libx265 -preset ultrafast); x265_quality=lossless=1: ;;
  *) echo "QUALITY is crf20 or lossless" >&2; exit 1 ;;
esac
tag=$slots${x265_quality:+-lossless}
encode() {  # name, zscale transfer ('' for SDR), x265 transfer, ffmpeg transfer
  local out=land-$tag-$1.mp4
  [[ -f $out ]] && return
  if [[ -z $2 ]]; then
    ffmpeg -nostdin -loglevel error -y -i "$land" -vf format=yuv420p10le "${x265[@]}" \
      -x265-params "${x265_quality}log-level=error" "$out.tmp.mp4"
  else
    ffmpeg -nostdin -loglevel error -y -i "$land" \
      -vf "zscale=tin=bt709:pin=bt709:min=bt709:t=$2:p=bt2020:m=bt2020nc:npl=100,format=yuv420p10le" \
      "${x265[@]}" -x265-params "${x265_quality}log-level=error:colorprim=bt2020:transfer=$3:colormatrix=bt2020nc" \
      -color_primaries bt2020 -color_trc "$4" -colorspace bt2020nc "$out.tmp.mp4"
  fi
  mv "$out.tmp.mp4" "$out"
}
encode sdr10 "" "" ""
encode hlg arib-std-b67 arib-std-b67 arib-std-b67
encode pq smpte2084 smpte2084 smpte2084

printf '%-6s %-12s %-12s %s\n' version "faces AP50" "humans AP50" "helper seconds"
for version in sdr10 hlg pq; do
  video=land-$tag-$version.mp4
  start=$(date +%s.%N)
  "$build/autoframe-helper" "$video" 0.5 "$slots" 1 > "$tag-$version.json"
  end=$(date +%s.%N)
  "$python" "$bench/evaluate.py" --json "$tag-$version.score.json" "${land%.mp4}.gt.json" "$tag-$version.json" \
    >/dev/null
  "$python" -c 'import json, sys
score = json.load(open(sys.argv[2]))
seconds = float(sys.argv[4]) - float(sys.argv[3])
print("%-6s %-12.3f %-12.3f %.1f" % (sys.argv[1], score["faces"]["ap"], score["humans"]["ap"], seconds))' \
    "$version" "$tag-$version.score.json" "$start" "$end"
done
