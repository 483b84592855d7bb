#!/usr/bin/env bash
# `replivo --status` beside a running copy whose queue holds 1,000,000 entries: the copy is
# started with --no-window on a queue file of that size and a storage folder whose drive is
# away (so the entries stay queued), and once it has started and its status file is
# written, `--status` is run again and again, each timed from its start to its end. Peer:
# `cat` of the status file, the least any reader could do.
# Target: the median answer within 50 ms.
#   LINES=N for another queue, ASKS=N for more answers per round (default 20)
source "$(dirname "$0")/common.sh"
bench_prepare
LINES=${LINES:-1000000}
ASKS=${ASKS:-20}

bench_work status
queue_file "$LINES" "$WORK/queue.dat"
replivo_data "$WORK/data" "$WORK/storage-away"
cp "$WORK/queue.dat" "$WORK/data/queue.dat"
mkdir -p "$WORK/home" "$WORK/runtime"
chmod 700 "$WORK/runtime"

HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen \
  "$REPLIVO" --data-dir "$WORK/data" --no-window 2>"$WORK/program.log" &
program=$!
BENCH_UNDO="kill $program 2>/dev/null; wait $program 2>/dev/null"
for _ in $(seq 600); do
  grep -q "Replivo started." "$WORK/program.log" && [ -s "$WORK/data/status.json" ] && break
  sleep 0.1
done
grep -q "Replivo started." "$WORK/program.log" || { echo "the program did not start" >&2; exit 1; }

ask() {
  local began=$EPOCHREALTIME status=0
  HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" "$REPLIVO" --data-dir "$WORK/data" --status --json \
    >"$WORK/answer.json" || status=$?
  # 1: the storage folder is away, as arranged.
  [ "$status" -eq 1 ] || { echo "--status ended with $status" >&2; cat "$WORK/answer.json" >&2; exit 1; }
  record replivo "$(seconds_since "$began")"
}

for round in $(seq "$ROUNDS"); do
  for _ in $(seq "$ASKS"); do
    if ((round % 2)); then
      ask; measure cat cat "$WORK/data/status.json"
    else
      measure cat cat "$WORK/data/status.json"; ask
    fi
  done
done
grep -q "\"files\": $LINES" "$WORK/answer.json" || { echo "the answer does not count the queue" >&2; exit 1; }

ours=$(median_seconds replivo)
peer=$(median_seconds cat)
echo "--status beside a running copy with a queue of $LINES entries, $ROUNDS rounds of $ASKS:"
echo "  replivo --status median ${ours}s (largest $(largest replivo)s; target <= 0.05), cat of the status file ${peer}s"
table_row "--status beside a $LINES-entry queue" "${ours} s" "cat ${peer} s" "$(ratio "$ours" "$peer")" "<= 0.05 s"
