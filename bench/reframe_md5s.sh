#!/usr/bin/env bash
# Fingerprints of autoframe-reframe's whole outcome on each video, one line each, so that two
# builds can be compared for byte-identical results:
#
#   bench/reframe_md5s.sh <reframe> <video>... > a.txt     (then the same with the other build; diff)
#
# Each line: the md5 of the crop path, the md5 of the output's decoded frames (ffmpeg's framemd5:
# every frame's time and pixels, container bytes apart), the exit status, the aspect and the
# video's name. Shapes 9:16 and 1:1. The crop path of a build from before it named its source
# differs by that member alone. Builds before libx264 was kept off its AVX-512 routines (which
# code bytes of memory they never wrote) gave a few frames that differed from run to run on a
# machine with AVX-512: their frames compare only with themselves run on a machine without it.
# OPTIONS adds options to every run (words), e.g. OPTIONS='--fill blur'.
set -uo pipefail
reframe=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for video in "$@"; do
  for aspect in 9:16 1:1; do
    # shellcheck disable=SC2086  # the options are words
    "$reframe" --quiet --aspect "$aspect" ${OPTIONS:-} --path "$work/path.json" "$video" \
      "$work/out.mp4" 2>"$work/err"
    status=$?
    path=$(md5sum < "$work/path.json" 2>/dev/null | cut -c1-32)
    frames=$(ffmpeg -nostdin -v error -i "$work/out.mp4" -map 0:v -f framemd5 - 2>/dev/null |
      grep -v '^#' | md5sum | cut -c1-32)
    printf '%s %s %s %s %s\n' "${path:--}" "$frames" "$status" "$aspect" "$(basename "$video")"
    rm -f "$work/path.json" "$work/out.mp4"
  done
done
