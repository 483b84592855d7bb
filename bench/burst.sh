#!/usr/bin/env bash
# Burst: the program running with real-time cloning on, its storage folder set and its
# watched folder empty and settled (a probe file copied); then `cp -r` of a tree of 20,000
# files of 4 KiB in 2,000 folders into the watched folder, timed from the burst's start
# until every file has its copy in the storage folder (contents spot-checked). The peer is
# cp itself: the time it takes to make the files.
# Target: every copy within cp's own time + 1.5 s.
#   FILES=N FOLDERS=N for another tree
source "$(dirname "$0")/common.sh"
bench_prepare
FILES=${FILES:-20000}
FOLDERS=${FOLDERS:-2000}

bench_work burst
drive tree "$WORK/tree" "$FOLDERS" "$FILES" 4096
sync

for round in $(seq "$ROUNDS"); do
  mkdir "$WORK/watched" "$WORK/storage"
  replivo_data "$WORK/data" "$WORK/storage" "$WORK/watched"
  line=$(drive_program burst --tree "$WORK/tree" --watched "$WORK/watched" --storage "$WORK/storage")
  check_exit "$line"
  record replivo "$(field seconds "$line")"
  record cp "$(field cp "$line")"
  awk -v a="$(field seconds "$line")" -v b="$(field cp "$line")" 'BEGIN { printf "%.3f 0\n", a - b }' >>"$WORK/after.times"
  rm -rf "$WORK/watched" "$WORK/storage" "$WORK/data" && sync
done

ours=$(median_seconds replivo)
cp_time=$(median_seconds cp)
after=$(median_seconds after)
echo "burst of $FILES files of 4 KiB in $FOLDERS folders into a watched folder, $ROUNDS rounds (medians):"
echo "  replivo: every copy ${ours}s after the burst began; cp -r itself took ${cp_time}s"
echo "  the last copy came ${after}s after cp ended (target <= 1.5 s; longest $(largest after)s)"
table_row "burst: cp -r of $FILES files into a watched folder, until all copied" "${ours} s (cp + ${after} s)" "cp -r ${cp_time} s" "$(ratio "$ours" "$cp_time")" "<= cp + 1.5 s"
