#!/usr/bin/env bash
# Start-up with a 1,000,000-line queue file: the time from the program's start until the
# window is built with the queue line filled ("Replivo started." in the log), beside
# `sort -f -u` of the same file. Target: at most 2 times sort's time.
source "$(dirname "$0")/common.sh"
bench_prepare replivo

WORK=$(mktemp -d /var/tmp/replivo-bench-start.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
LINES=${LINES:-1000000}
mkdir -p "$WORK/data" "$WORK/run"

awk -v lines="$LINES" 'BEGIN {
  srand(20261215)
  split("Documents Projects Photos Music src engine build Archive notes Reports 2024 backup Invoices drafts Thesis chapter Data cache", w, " ")
  for (i = 0; i < lines; i++) {
    path = "/home/ann"
    while (length(path) < 56) path = path "/" w[int(rand() * 18) + 1]
    printf "%s/file-%d-%d.txt\r\n", path, int(rand() * 1000000), i
  }
}' | shuf --random-source=<(yes) >"$WORK/data/queue.dat"

# One start, killed once it has reported itself started (nothing is saved then).
start_once() {
  local began ended
  began=$(date +%s%N)
  coproc PROGRAM { QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/run" "$BUILD/replivo" --data-dir "$WORK/data" 2>&1; }
  local program_pid=$PROGRAM_PID
  while IFS= read -r line <&"${PROGRAM[0]}"; do
    [ "$line" = "Replivo started." ] && break
  done
  ended=$(date +%s%N)
  kill -9 "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  awk -v ns="$((ended - began))" 'BEGIN { printf "%.2f 0\n", ns / 1e9 }' >>"$WORK/replivo.times"
}

for round in $(seq "$ROUNDS"); do
  start_once
  measure sort sort -f -u -o /dev/null "$WORK/data/queue.dat"
done

ours=$(median_seconds replivo)
peer=$(median_seconds sort)
echo "start-up with a queue of $LINES lines:"
echo "  replivo ${ours}s until started, sort -f -u ${peer}s: ratio $(ratio "$ours" "$peer") (target <= 2)"
table_row "start-up with a $LINES-line queue" "${ours} s" "sort -f -u ${peer} s" "$(ratio "$ours" "$peer")" "<= 2"
