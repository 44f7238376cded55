#!/usr/bin/env bash
# What HDR costs the analysis: the same 10 s of 1080p30 (opencv-doc's vtest.avi, looped and
# scaled) as 10-bit HEVC twice, SDR BT.709 and PQ BT.2020 (made by zscale at 100 cd/m² for SDR
# white), run in turn (SDR, PQ, SDR, PQ, …, $RUNS each, default 3):
#
#   - the frame source alone at 30 requests a second (every frame converted; the difference per
#     frame is what the tone mapping costs, the decoding being the same);
#   - the whole helper at 4 samples a second, wall clock, and the ratio PQ / SDR of the medians.
#
#   bash bench/hdr_cost.sh [build folder, default build] [work folder, default /tmp/autoframe-hdr-cost]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-hdr-cost}
runs=${RUNS:-3}
mkdir -p "$work"
cd "$work"

if [[ ! -f sdr.mp4 || ! -f pq.mp4 ]]; then
  echo "making the clips in $work" >&2
  ffmpeg -nostdin -v error -y -stream_loop -1 -i /usr/share/doc/opencv-doc/examples/data/vtest.avi \
    -t 10 -an -vf "scale=1920:1080,fps=30" -c:v ffv1 master.mkv
  ffmpeg -nostdin -v error -y -i master.mkv -vf format=yuv420p10le -c:v libx265 -preset ultrafast \
    -crf 20 -g 60 -x265-params log-level=error:colorprim=bt709:transfer=bt709:colormatrix=bt709 \
    -color_primaries bt709 -color_trc bt709 -colorspace bt709 sdr.partial.mp4
  ffmpeg -nostdin -v error -y -i master.mkv \
    -vf "zscale=tin=bt709:pin=bt709:min=bt709:t=smpte2084:p=bt2020:m=bt2020nc:npl=100,format=yuv420p10le" \
    -c:v libx265 -preset ultrafast -crf 20 -g 60 \
    -x265-params log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc \
    -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc pq.partial.mp4
  mv sdr.partial.mp4 sdr.mp4
  mv pq.partial.mp4 pq.mp4
  rm -f master.mkv
fi

seconds() {  # wall-clock seconds of the command
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN {printf "%.3f", a - b}'
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   (2 cores; figures are noisy when others run)"
declare -A source helper
for ((i = 0; i < runs; i++)); do
  for clip in sdr pq; do
    t=$("$build/bench/frame_source_bench" source "$clip.mp4" 10 30 | awk '{print $2}')
    source[$clip]+="$t "
    helper[$clip]+="$(seconds "$build/autoframe-helper" "$clip.mp4" 0 10 4) "
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
for clip in sdr pq; do
  printf '%-4s frame source, 300 frames: %s s (median of %s)   helper, 40 samples: %s s (median of %s)\n' \
    "$clip" "$(median <<<"${source[$clip]}")" "${source[$clip]}" \
    "$(median <<<"${helper[$clip]}")" "${helper[$clip]}"
done
awk -v s="$(median <<<"${source[sdr]}")" -v p="$(median <<<"${source[pq]}")" \
  -v hs="$(median <<<"${helper[sdr]}")" -v hp="$(median <<<"${helper[pq]}")" 'BEGIN {
    printf "tone mapping per 960x540 frame: %.1f ms (frame source, PQ minus SDR, over 300 frames)\n",
      (p - s) / 300 * 1000
    printf "helper PQ / SDR: %.2f\n", hp / hs
  }'
