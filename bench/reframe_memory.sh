#!/usr/bin/env bash
# Peak memory (maximum resident set, /usr/bin/time) of the whole reframe, of its render alone (from
# the crop path it saved, --use-path) and of the ffmpeg command cropping the same clip to a 9:16
# window of the same size with the same encoder settings, on the 60 s 1080p30 clip of
# bench/bench_clip.sh and on 30 s of it scaled to 3840 x 2160 (made once in the work folder).
#
#   bash bench/reframe_memory.sh [build folder, default build] [work folder, default /tmp/autoframe-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/autoframe-bench}
reframe=$build/autoframe-reframe
clip=$(bash "$root/bench/bench_clip.sh" "$work")
clip4k=$work/clip-2160p30.mp4
if [[ ! -f $clip4k ]]; then
  ffmpeg -nostdin -v error -y -i "$clip" -t 30 -vf scale=3840:2160 -c:v libx264 -preset veryfast \
    -crf 20 -g 60 -pix_fmt yuv420p "$work/partial-2160p.mp4"
  mv "$work/partial-2160p.mp4" "$clip4k"
fi
peak() {  # peak MB and wall seconds of a command
  /usr/bin/time -f '%M %e' -o "$work/memory.time" "$@" >/dev/null 2>&1
  read -r kb seconds <"$work/memory.time"
  printf '%5d MB  %6.1f s' $((kb / 1024)) "$seconds"
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in "$clip" "$clip4k"; do
  read -r width height < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
    -of csv=p=0 "$c" | tr , ' ')
  window=$((height * 9 / 16 / 2 * 2))
  echo "$(basename "$c") (${width}x${height}, 9:16 window ${window}x${height}):"
  echo "  whole reframe        $(peak "$reframe" --quiet --path "$work/memory-path.json" "$c" "$work/memory-out.mp4")"
  echo "  its render alone     $(peak "$reframe" --quiet --use-path "$work/memory-path.json" "$c" "$work/memory-out.mp4")"
  echo "  ffmpeg crop          $(peak ffmpeg -nostdin -v error -y -i "$c" -vf "crop=$window:$height:$(((width - window) / 2)):0" \
    -c:v libx264 -preset veryfast -crf 20 "$work/memory-ffmpeg.mp4")"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
