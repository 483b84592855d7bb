#!/usr/bin/env bash
# Scan: the program started with real-time cloning on over a tree of 100,000 files in
# 10,000 folders and no storage folder, so that its start-up catch-up scan queues every
# file and nothing is copied; timed from its start until "Folder scan complete" on its
# standard error. Peer: find TREE -printf '%p %s %T@\n' | sort -f, the same walk with each
# file's size and time, sorted as the queue is. Both on the same warm tree, alternating.
# Target: at most 1.2 times the peer's time.
#   SCAN_FILES=N SCAN_FOLDERS=N for another tree
#   EXCLUSIONS=1  with 50 exclusion lines in force (exclusion_list in common.sh; none of
#                 them matches a file or folder of the tree, so that the same files are
#                 queued), checked to be read before the rounds; scan-exclusions.sh runs
#                 this variant
source "$(dirname "$0")/common.sh"
bench_prepare
SCAN_FILES=${SCAN_FILES:-100000}
SCAN_FOLDERS=${SCAN_FOLDERS:-10000}
EXCLUSIONS=${EXCLUSIONS:-0}
with=""
[ "$EXCLUSIONS" = 0 ] || with=", 50 exclusion lines in force"

bench_work scan
drive tree "$WORK/tree" "$SCAN_FOLDERS" "$SCAN_FILES" 0
find "$WORK/tree" >/dev/null  # warm for both

replivo_once() {
  replivo_data "$WORK/data" "" "$WORK/tree"
  [ "$EXCLUSIONS" = 0 ] || exclusion_list "$WORK/data" "$WORK/home"
  local line
  line=$(drive_program scan)
  check_exit "$line"
  record replivo "$(field seconds "$line")"
  rm -rf "$WORK/data"
}
find_sorted() { find "$WORK/tree" -printf '%p %s %T@\n' | sort -f >/dev/null; }
export -f find_sorted
export WORK

[ "$EXCLUSIONS" = 0 ] || exclusions_in_force
for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then
    replivo_once; measure find-sort bash -c find_sorted
  else
    measure find-sort bash -c find_sorted; replivo_once
  fi
done

ours=$(median_seconds replivo)
peer=$(median_seconds find-sort)
echo "scan of $SCAN_FILES files in $SCAN_FOLDERS folders$with, $ROUNDS rounds (medians):"
echo "  replivo ${ours}s from its start to \"Folder scan complete\", find -printf | sort -f ${peer}s: ratio $(ratio "$ours" "$peer") (target <= 1.2)"
table_row "start-up scan of $SCAN_FILES files in $SCAN_FOLDERS folders$with" "${ours} s" "find -printf | sort -f ${peer} s" "$(ratio "$ours" "$peer")" "<= 1.2"
