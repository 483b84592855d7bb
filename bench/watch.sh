#!/usr/bin/env bash
# The change watcher on a tree of 20,000 folders holding 100,000 files: the time to become
# active, beside `find TREE -type d` of the same tree (both warm, alternating); then 10,000
# files made as fast as possible, counting the reports received and the delay of the last.
# Targets: activation at most 3 times find's time; every creation reported (or an overflow
# followed by a rescan request), the last within 1 second of the last creation.
source "$(dirname "$0")/common.sh"
FOLDERS=${FOLDERS:-20000}
FILES=${FILES:-100000}
BURST=${BURST:-10000}

bench_prepare bench_watch

WORK=$(mktemp -d /var/tmp/replivo-bench-watch.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
TREE=$WORK/tree
mkdir "$TREE"
"$BUILD/bench/bench_watch" make-tree "$TREE" "$FOLDERS" "$FILES"
limit=$(cat /proc/sys/fs/inotify/max_user_watches)
if [ "$limit" -lt "$((FOLDERS + 100))" ]; then
  echo "fs.inotify.max_user_watches is $limit, below the $FOLDERS folders of the tree" >&2
  exit 1
fi
find "$TREE" -type d >/dev/null  # warms the cache for both

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for round in $(seq "$ROUNDS"); do
  "$BUILD/bench/bench_watch" run "$TREE" "$BURST" >"$WORK/run.$round"
  start=$(date +%s.%N)
  find "$TREE" -type d >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >>"$WORK/find.times"
  awk '/^activation/ { print $2 }' "$WORK/run.$round" >>"$WORK/ours.times"
done

ours=$(median <"$WORK/ours.times")
peer=$(median <"$WORK/find.times")
echo "change watcher, $(awk '/^folders/ { print $2 }' "$WORK/run.1") folders, $FILES files, $ROUNDS rounds:"
echo "  activation ${ours}s, find -type d ${peer}s: ratio $(awk -v a="$ours" -v b="$peer" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }') (target <= 3)"
for round in $(seq "$ROUNDS"); do
  echo "  round $round: $(grep -E '^(reports|overflow|last|memory)' "$WORK/run.$round" | paste -sd';' | sed 's/;/; /g')"
done
table_row "watcher activation, $FOLDERS folders" "${ours} s" "find -type d ${peer} s" "$(awk -v a="$ours" -v b="$peer" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }')" "<= 3"
reports=$(awk '/^reports/ { print $2 }' "$WORK"/run.* | sort -n | head -1)
overflows=$(cat "$WORK"/run.* | awk '/^overflow yes/ { n++ } END { print n + 0 }')
slowest=$(awk '/^last report/ { print $3 }' "$WORK"/run.* | sort -n | tail -1)
table_row "burst of $BURST creations, fewest reports" "$reports of $BURST ($overflows overflows)" "-" "-" "all, or overflow + rescan"
table_row "burst of $BURST creations, last report" "$slowest ms after" "-" "-" "<= 1000 ms"
