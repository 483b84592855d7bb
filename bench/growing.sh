#!/usr/bin/env bash
# A file that grows for a while, as a recording or a download does: with the program
# running (real time on, its storage folder set, settled by a probe file's copy), one file
# in the watched folder is written in PIECES pieces of 256 KiB a quarter of a second apart
# (default 32: 8 MiB in 8 s), held open all along, then closed. Measured: how many copies
# were made of it (its copy and the earlier versions those before it became), and the time
# from its close to its whole copy. No peer: a mirror that copies at every change makes as
# many copies as it sees changes.
# Targets: one copy; copied at most 1 s after the close.
source "$(dirname "$0")/common.sh"
bench_prepare
PIECES=${PIECES:-32}

bench_work growing
for round in $(seq "$ROUNDS"); do
  mkdir "$WORK/watched" "$WORK/storage"
  replivo_data "$WORK/data" "$WORK/storage" "$WORK/watched"
  line=$(drive_program growing --watched "$WORK/watched" --storage "$WORK/storage" --count "$PIECES" --seed "$round")
  check_exit "$line"
  record copies "$(field copies "$line")"
  record after_close "$(field after_close "$line")"
  rm -rf "$WORK/watched" "$WORK/storage" "$WORK/data"
done

copies=$(median_seconds copies)
most=$(largest copies)
after=$(median_seconds after_close)
slowest=$(largest after_close)
echo "a file growing for $((PIECES / 4)) s, then closed, $ROUNDS rounds:"
echo "  copies made: median $copies, most $most (target: 1)"
echo "  copied after its close: median ${after}s, slowest ${slowest}s (target: <= 1 s)"
table_row "growing file: copies made" "$copies (most $most)" "-" "-" "1"
table_row "growing file: copied after its close, median" "${after} s" "-" "-" "<= 1 s"
