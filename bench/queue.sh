#!/usr/bin/env bash
# Loading a 1,000,000-line queue file (about 80-byte paths, shuffled) into the file queue,
# beside `sort -f -u` of the same file in the same locale.
# Targets: at most 1.5 times sort's time; peak memory at most 250 MiB.
source "$(dirname "$0")/common.sh"
bench_prepare bench_queue_load

WORK=$(mktemp -d /var/tmp/replivo-bench-queue.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
LINES=${LINES:-1000000}

# Paths like a home folder's: a few levels of common folder names, then a varied name.
awk -v lines="$LINES" 'BEGIN {
  srand(20261215)
  split("Documents Projects Photos Music src engine build Archive notes Reports 2024 backup Invoices drafts Thesis chapter Data cache", w, " ")
  chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
  for (i = 0; i < lines; i++) {
    path = "/home/ann"
    while (length(path) < 56) path = path "/" w[int(rand() * 18) + 1]
    name = ""
    for (j = 0; j < 10 + int(rand() * 10); j++) name = name substr(chars, int(rand() * 64) + 1, 1)
    printf "%s/%s-%d.txt\r\n", path, name, i
  }
}' | shuf --random-source=<(yes) >"$WORK/queue.dat"

for round in $(seq "$ROUNDS"); do
  measure replivo "$BUILD/bench/bench_queue_load" "$WORK/queue.dat"
  measure sort sort -f -u -o /dev/null "$WORK/queue.dat"
done

ours=$(median_seconds replivo)
peer=$(median_seconds sort)
echo "queue load, $(wc -l <"$WORK/queue.dat") lines of $(awk '{ n += length($0) } END { printf "%.0f", n / NR }' "$WORK/queue.dat") bytes, locale ${LC_ALL:-${LC_COLLATE:-${LANG:-C}}}:"
echo "  replivo ${ours}s, sort -f -u ${peer}s: ratio $(ratio "$ours" "$peer") (target <= 1.5)"
echo "  replivo peak memory $(peak_mib replivo) MiB (target <= 250); sort $(peak_mib sort) MiB"
head -c 300 "$WORK/replivo.out"
table_row "queue load, $LINES paths (time)" "${ours} s" "sort -f -u ${peer} s" "$(ratio "$ours" "$peer")" "<= 1.5"
table_row "queue load, $LINES paths (peak memory)" "$(peak_mib replivo) MiB" "sort -f -u $(peak_mib sort) MiB" "-" "<= 250 MiB"
