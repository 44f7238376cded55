#!/usr/bin/env bash
# scripts/reframe-folder.sh over a folder of two short clips (one named with a space), a file
# that is no video and a text file: the two reframed with the options given, the bad one listed
# with its log's last line and exit status 1; run again, the done ones skipped; once the bad one
# is mended, it alone is done.
#   tests/reframe_folder_test.sh <source folder> <build folder>
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
clip=$source_dir/samples/pedestrians.mp4
ffmpeg -nostdin -v error -i "$clip" -t 1 -c copy "$work/in/a.mp4"
ffmpeg -nostdin -v error -i "$clip" -t 1 -c copy "$work/in/b c.MOV"
echo 'not a video' >"$work/in/bad.mp4"
echo 'notes' >"$work/in/notes.txt"
export AUTOFRAME_REFRAME=$build/autoframe-reframe
script=$source_dir/scripts/reframe-folder.sh

fail() { echo "reframe_folder_test: $*" >&2; exit 1; }
expect_line() { grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in: $1"; }

status=0
report=$(bash "$script" "$work/in" "$work/out" --aspect 1:1 --rate 2) || status=$?
((status == 1)) || fail "exit status $status with a failure, not 1"
expect_line "$report" "reframe-folder: 2 done, 0 skipped (done before), 1 failed"
expect_line "$report" "failed: $work/in/bad.mp4: $(tail -n 1 "$work/out/logs/bad.log")"
grep -q '^Reframe failed: ' "$work/out/logs/bad.log" || fail "bad.log: $(cat "$work/out/logs/bad.log")"
[[ $(ls "$work/out") == $'a.mp4\nb c.mp4\nlogs' ]] || fail "outputs: $(ls "$work/out")"
for out in "$work/out/a.mp4" "$work/out/b c.mp4"; do
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$out")
  [[ $size == 576,576 ]] || fail "$out is $size, not 576,576 (--aspect 1:1 not passed on)"
done

before=$(stat -c %Y.%i "$work/out/a.mp4")
status=0
report=$(bash "$script" "$work/in" "$work/out" --aspect 1:1 --rate 2) || status=$?
((status == 1)) || fail "exit status $status on the second run, not 1"
expect_line "$report" "reframe-folder: 0 done, 2 skipped (done before), 1 failed"
[[ $(stat -c %Y.%i "$work/out/a.mp4") == "$before" ]] || fail "a.mp4 was made again"

cp "$work/in/a.mp4" "$work/in/bad.mp4"
report=$(bash "$script" "$work/in" "$work/out" --aspect 1:1 --rate 2) || fail "mended: $report"
expect_line "$report" "reframe-folder: 1 done, 2 skipped (done before), 0 failed"
[[ -s $work/out/bad.mp4 ]] || fail "bad.mp4 not made once mended"
