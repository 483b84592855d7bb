#!/usr/bin/env bash
# Latency of real-time cloning: the program running with real-time cloning on and its
# storage folder set, settled (a probe file copied); then, again and again, one new file
# is written and closed in the watched folder and timed until its copy exists in the
# storage folder with the same contents, the next one 0.2-0.7 s after. Peer: lsyncd
# (rsync behind it, delay = 0) mirroring a folder of its own, the same way. SAMPLES samples
# of each (default 45), split over the rounds, which alternate.
# Targets: median at most 0.5 s, none above 1.5 s.
source "$(dirname "$0")/common.sh"
bench_prepare
SAMPLES=${SAMPLES:-45}
per_round=$(((SAMPLES + ROUNDS - 1) / ROUNDS))

bench_work latency
samples() { tr ',' '\n' <<<"$(field samples "$1")" | awk '{ print $1, 0 }' >>"$WORK/$2.times"; }

replivo_once() {
  mkdir "$WORK/watched" "$WORK/storage"
  replivo_data "$WORK/data" "$WORK/storage" "$WORK/watched"
  local line
  line=$(drive_program latency --watched "$WORK/watched" --copies "$WORK/storage$WORK/watched" --count "$per_round" --seed "$1")
  check_exit "$line"
  samples "$line" replivo
  rm -rf "$WORK/watched" "$WORK/storage" "$WORK/data"
}
lsyncd_once() {
  mkdir "$WORK/source" "$WORK/target"
  local line
  line=$(drive_program latency --peer lsyncd --watched "$WORK/source" --copies "$WORK/target" --count "$per_round" --seed "$1")
  samples "$line" lsyncd
  rm -rf "$WORK/source" "$WORK/target"
}

for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then replivo_once "$round"; lsyncd_once "$round"; else lsyncd_once "$round"; replivo_once "$round"; fi
done

ours=$(median_seconds replivo)
ours_max=$(largest replivo)
peer=$(median_seconds lsyncd)
peer_max=$(largest lsyncd)
echo "real-time copy of a written file, $(wc -l <"$WORK/replivo.times") samples each:"
echo "  replivo: median ${ours}s, slowest ${ours_max}s (targets: median <= 0.5 s, none above 1.5 s)"
echo "  lsyncd (delay 0): median ${peer}s, slowest ${peer_max}s"
table_row "real-time copy of a written file, median" "${ours} s" "lsyncd ${peer} s" "$(ratio "$ours" "$peer")" "<= 0.5 s"
table_row "real-time copy of a written file, slowest" "${ours_max} s" "lsyncd ${peer_max} s" "$(ratio "$ours_max" "$peer_max")" "<= 1.5 s"
