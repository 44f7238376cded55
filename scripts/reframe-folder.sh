#!/usr/bin/env bash
# Reframes every video of a folder with autoframe-reframe, several at a time with GNU parallel:
#
#   scripts/reframe-folder.sh <videos folder> <output folder> [autoframe-reframe options...]
#
# Each video <name>.<ext> (mp4, m4v, mov, mkv, avi, webm, mts, ts: any letter case) gives
# <output folder>/<name>.mp4, its progress and errors in <output folder>/logs/<name>.log. A video
# whose output is there already is skipped: an output appears only once it is complete (the
# program writes under another name and renames it at the end), so a run stopped half-way, or
# one with failures, is taken up again by running the same command. At the end: how many were
# done, skipped and failed, each failure with its log's last line; exit status 1 if any failed.
#
# Environment:
#   AUTOFRAME_REFRAME  the program (default: build/autoframe-reframe beside this script)
#   JOBS               videos at a time on each machine (default 2: one reframe's analysis
#                      leaves part of a second core idle; see the README for the figures)
#   PARALLEL           more options for GNU parallel itself, as it reads them, e.g. to spread the
#                      videos over several machines that see the same folders at the same paths:
#                      PARALLEL='--sshlogin 2/:,2/host2,2/host3'
set -euo pipefail

if [[ ${1:-} == --one ]]; then
  # One video, as parallel runs it: --one <output folder> <program> <video> [options...]
  out=$2 program=$3 video=$4
  shift 4
  name=$(basename "${video%.*}")
  exec >"$out/logs/$name.log" 2>&1
  exec "$program" --quiet "$@" "$video" "$out/$name.mp4"
fi

if (($# < 2)); then
  sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
in=$1 out=$2
shift 2
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
program=${AUTOFRAME_REFRAME:-$(cd "$(dirname "$0")/.." && pwd)/build/autoframe-reframe}
command -v parallel >/dev/null || { echo "reframe-folder: GNU parallel is not installed" >&2; exit 2; }
[[ -d $in ]] || { echo "reframe-folder: '$in' is not a folder" >&2; exit 2; }
[[ -x $program ]] || { echo "reframe-folder: '$program' is not a program (AUTOFRAME_REFRAME)" >&2; exit 2; }
mkdir -p "$out/logs"
out=$(cd "$out" && pwd)

todo=() skipped=0
while IFS= read -r -d '' video; do
  name=$(basename "${video%.*}")
  if [[ -e $out/$name.mp4 ]]; then
    skipped=$((skipped + 1))
  else
    todo+=("$video")
  fi
done < <(find "$in" -maxdepth 1 -type f \( -iname '*.mp4' -o -iname '*.m4v' -o -iname '*.mov' \
           -o -iname '*.mkv' -o -iname '*.avi' -o -iname '*.webm' -o -iname '*.mts' \
           -o -iname '*.ts' \) -print0 | sort -z)

joblog=$out/logs/jobs.txt
rm -f "$joblog"
if ((${#todo[@]})); then
  # -q: every word goes to the shell quoted as it is, names with spaces or quotes included.
  printf '%s\0' "${todo[@]}" |
    parallel -0 -q --jobs "${JOBS:-2}" --joblog "$joblog" --halt never \
      bash "$self" --one "$out" "$program" {} "$@" || true
fi

done_count=0 failed=()
if [[ -f $joblog ]]; then
  # Seq Host Starttime JobRuntime Send Receive Exitval Signal Command: the video is the word after
  # the program in the command, so it is taken from the list by the sequence number instead.
  while IFS=$'\t' read -r seq _ _ _ _ _ status signal _; do
    [[ $seq == Seq ]] && continue
    if [[ $status == 0 && $signal == 0 ]]; then
      done_count=$((done_count + 1))
    else
      failed+=("${todo[$((seq - 1))]}")
    fi
  done <"$joblog"
fi
echo "reframe-folder: ${done_count} done, ${skipped} skipped (done before), ${#failed[@]} failed"
for video in "${failed[@]}"; do
  name=$(basename "${video%.*}")
  echo "failed: $video: $(tail -n 1 "$out/logs/$name.log" 2>/dev/null)"
done
((${#failed[@]} == 0))
