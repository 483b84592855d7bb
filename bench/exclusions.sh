#!/usr/bin/env bash
# Exclusion rules, timed in process by bench/ExclusionBench.cpp, with 50 lines in force
# (the defaults and what users commonly add): change reports judged whole (a full path
# made relative, its folders on the way, then itself), the same with the cache directory
# tag looked for on the disk in each of those folders, an entry of a walk judged by
# itself, and the walk of a real tree of 100,000 files in 10,000 folders with the rules
# (each entry asked about, the tag looked for in each folder) against the same walk
# without them. Targets: >= 50,000 reports/s; the time added to the walk small beside the
# program's scan of such a tree (0.6 to 0.8 s, scan.sh).
#   SCAN_FILES=N SCAN_FOLDERS=N for another tree
source "$(dirname "$0")/common.sh"
SCAN_FILES=${SCAN_FILES:-100000}
SCAN_FOLDERS=${SCAN_FOLDERS:-10000}
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target exclusion_bench >/dev/null

bench_work exclusions
drive tree "$WORK/tree" "$SCAN_FOLDERS" "$SCAN_FILES" 0
find "$WORK/tree" >/dev/null  # warm for both walks

# At least 5 rounds: each is short, and the medians are what is read.
rounds=$((ROUNDS > 5 ? ROUNDS : 5))
out=$("$BUILD/bench/exclusion_bench" "$WORK/tree" "$rounds")
echo "$out"
line=$(tr '\n' ' ' <<<"$out")
reports=$(field reports_per_second "$line")
reports_disk=$(field reports_per_second_tags_on_disk "$line")
entries=$(field entries_per_second "$line")
plain=$(field walk_seconds "$line")
ruled=$(field walk_with_rules_seconds "$line")
added=$(field added_ms "$line")
added_matching=$(field added_ms_without_tags "$line")
echo "exclusion rules, $(field lines "$line") lines, $rounds rounds (medians):"
echo "  $reports reports/s judged whole ($reports_disk with the tag looked for on the disk), $entries walk entries/s (target >= 50,000 reports/s)"
echo "  walk of $SCAN_FILES files in $SCAN_FOLDERS folders: ${plain}s without rules, ${ruled}s with them: ratio $(ratio "$ruled" "$plain"), ${added} ms added (${added_matching} ms of them the matching, the rest the tag looks)"
table_row "change reports judged by 50 exclusion lines (tags looked for on the disk)" "$reports/s ($reports_disk/s)" "-" "-" ">= 50,000/s"
table_row "walk of $SCAN_FILES files in $SCAN_FOLDERS folders, 50 exclusion lines in force (time)" "${ruled} s (+${added} ms, ${added_matching} ms of it matching)" "the walk without rules ${plain} s" "$(ratio "$ruled" "$plain")" "small beside the scan (0.6-0.8 s)"
