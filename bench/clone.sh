#!/usr/bin/env bash
# Scan and clone: the program started with real-time cloning on over a tree of 20,000
# files of 4 KiB in 2,000 folders and an empty storage folder, timed from its start until
# all 20,000 copies exist (contents spot-checked), beside `cp -r` and `rsync -a` of the
# same tree, alternating. The program flushes its copies to disk (it syncs the storage
# file system in batches before it counts copies as done), so each peer is timed together
# with a `sync -f` of the file system it wrote to, as one command.
# Targets: at least 0.9 of the speed of cp -r + sync -f; faster than rsync -a + sync -f.
#   FILES=N FOLDERS=N for another tree
source "$(dirname "$0")/common.sh"
bench_prepare
FILES=${FILES:-20000}
FOLDERS=${FOLDERS:-2000}

bench_work clone
drive tree "$WORK/tree" "$FOLDERS" "$FILES" 4096
sync

replivo_once() {
  mkdir "$WORK/storage"
  replivo_data "$WORK/data" "$WORK/storage" "$WORK/tree"
  local line
  line=$(drive_program clone --tree "$WORK/tree" --storage "$WORK/storage")
  check_exit "$line"
  record replivo "$(field seconds "$line")"
  rm -rf "$WORK/storage" "$WORK/data" && sync
}
cp_once() {
  measure cp sh -c 'cp -r "$1" "$2" && sync -f "$2"' sh "$WORK/tree" "$WORK/out"
  rm -rf "$WORK/out" && sync
}
rsync_once() {
  measure rsync sh -c 'rsync -a "$1" "$2" && sync -f "$2"' sh "$WORK/tree/" "$WORK/out/"
  rm -rf "$WORK/out" && sync
}

# The order turns from round to round, so that no tool always runs first.
for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then
    replivo_once; cp_once; rsync_once
  else
    rsync_once; cp_once; replivo_once
  fi
done

ours=$(median_seconds replivo)
cp_time=$(median_seconds cp)
rsync_time=$(median_seconds rsync)
echo "scan + clone of $FILES files of 4 KiB in $FOLDERS folders, $ROUNDS rounds (medians):"
echo "  replivo ${ours}s from its start, cp -r + sync -f ${cp_time}s, rsync -a + sync -f ${rsync_time}s"
echo "  speed against cp + sync: $(ratio "$cp_time" "$ours") (target >= 0.9); against rsync + sync: $(ratio "$rsync_time" "$ours") (target > 1)"
table_row "scan + clone of $FILES files of 4 KiB (speed)" "${ours} s" "cp -r + sync -f ${cp_time} s" "$(ratio "$cp_time" "$ours")" ">= 0.9"
table_row "scan + clone of $FILES files of 4 KiB (speed)" "${ours} s" "rsync -a + sync -f ${rsync_time} s" "$(ratio "$rsync_time" "$ours")" "> 1"
