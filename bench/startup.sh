#!/usr/bin/env bash
# Start-up with a queue file of 1,000,000 entries (plausible paths of about 80 bytes,
# CRLF, shuffled): the program started with its window shown (offscreen) under
# /usr/bin/time, timed until "Replivo started." (the queue loaded), then ended by SIGTERM
# (which saves the queue again); its peak resident memory over the whole run. Peer:
# `sort -f -u` of the same file, alternating.
# Targets: at most 2 times sort's time; peak memory at most 250 MiB.
#   LINES=N for another queue
source "$(dirname "$0")/common.sh"
bench_prepare
LINES=${LINES:-1000000}

bench_work startup
make_queue_file "$WORK/queue.dat" "$LINES"

replivo_once() {
  mkdir -p "$WORK/data"
  cp "$WORK/queue.dat" "$WORK/data/queue.dat"
  local line
  line=$(drive_program startup --window)
  check_exit "$line"
  record replivo "$(field seconds "$line")" "$(field peak_kib "$line")"
  record started "$(field seconds "$line")" "$(field started_peak_kib "$line")"
  rm -rf "$WORK/data"
}

for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then
    replivo_once; measure sort sort -f -u -o /dev/null "$WORK/queue.dat"
  else
    measure sort sort -f -u -o /dev/null "$WORK/queue.dat"; replivo_once
  fi
done

ours=$(median_seconds replivo)
peer=$(median_seconds sort)
echo "start-up with a queue of $LINES entries ($(awk '{ n += length($0) } END { printf "%.0f", n / NR }' "$WORK/queue.dat") bytes a line), $ROUNDS rounds, locale ${LC_ALL:-${LC_COLLATE:-${LANG:-C}}}:"
echo "  replivo ${ours}s until \"Replivo started.\", sort -f -u ${peer}s: ratio $(ratio "$ours" "$peer") (target <= 2)"
echo "  peak memory: replivo $(peak_mib replivo) MiB (target <= 250; $(peak_mib started) MiB of it by \"Replivo started.\"), sort -f -u $(peak_mib sort) MiB"
table_row "start-up with a $LINES-entry queue, until started" "${ours} s" "sort -f -u ${peer} s" "$(ratio "$ours" "$peer")" "<= 2"
table_row "start-up with a $LINES-entry queue, peak memory" "$(peak_mib replivo) MiB ($(peak_mib started) MiB by started)" "sort -f -u $(peak_mib sort) MiB" "-" "<= 250 MiB"
