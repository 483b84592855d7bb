#!/usr/bin/env bash
# Soak run: Replivo offscreen with real-time cloning over a watched tree, while a random
# load creates, writes, renames and deletes files and folders for MINUTES (default 10).
#   1. The load stops and the queue drains: every file in the tree has an identical copy in
#      the storage folder (files inside folders renamed during the load excepted: the
#      default sensitivity does not follow a folder's rename).
#   2. The program ends on SIGTERM with exit status 0 and an empty queue file.
#   3. It starts again; its start-up scan copies what was left: now every file in the tree,
#      renamed folders included, has an identical copy.
# Memory is sampled every 5 seconds during the first run; it must not keep growing through
# the second half of the load.
#   bench/soak.sh [MINUTES]   (SEED=N another load; LOAD_SECONDS=N instead of the minutes;
#                              DRAIN_LIMIT=seconds to wait for the copies, default 600;
#                              KEEP=1 keeps the work folder)
source "$(dirname "$0")/common.sh"
bench_prepare replivo
command -v python3 >/dev/null || { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3; }

MINUTES=${1:-10}
SEED=${SEED:-20261215}
DRAIN_LIMIT=${DRAIN_LIMIT:-600}
LOAD_SECONDS=${LOAD_SECONDS:-$((MINUTES * 60))}
mkdir -p "$BENCH_WORK_ROOT"
WORK=$(mktemp -d "$BENCH_WORK_ROOT/soak.XXXXXX")
trap '[ -z "${program:-}" ] || kill -9 "$program" 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
mkdir -p "$WORK/watched" "$WORK/storage" "$WORK/data" "$WORK/run"
printf '%s\r\n' "$WORK/watched" >"$WORK/data/folders.dat"
printf '[Replivo]\r\nStorageDir_Text=%s\r\n\r\n' "$WORK/storage" >"$WORK/data/settings.dat"
# A starting tree of 20 folders with 20 files each.
for ((f = 0; f < 20; f++)); do
  mkdir "$WORK/watched/start$f"
  for ((i = 0; i < 20; i++)); do head -c $((RANDOM * 2)) /dev/urandom >"$WORK/watched/start$f/file$i.dat"; done
done

# start_program LOG: starts Replivo in the background ($program) and waits for its start.
start_program() {
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/run" "$BUILD/replivo" --data-dir "$WORK/data" 2>"$1" &
  program=$!
  for ((waited = 0; waited < 300; waited++)); do
    grep -q '^Replivo started\.$' "$1" && return 0
    sleep 0.1
  done
  echo "Replivo did not start:" >&2
  cat "$1" >&2
  exit 1
}
# wait_for_copies [RENAMED]: waits until the check passes; prints the seconds it took.
wait_for_copies() {
  local began
  began=$(date +%s)
  while (($(date +%s) - began < DRAIN_LIMIT)); do
    if python3 "$ROOT/bench/soak_tree.py" check "$WORK/watched" "$WORK/storage" "$@" >"$WORK/check" 2>&1; then
      echo "$(($(date +%s) - began))"
      return 0
    fi
    sleep 2
  done
  return 1
}
# end_program LOG: SIGTERM, then the exit status must be 0 and the queue file empty.
end_program() {
  kill -TERM "$program"
  local status=0
  wait "$program" || status=$?
  program=""
  if [ "$status" -ne 0 ]; then
    echo "  FAILED: Replivo ended with status $status after SIGTERM"
    tail -20 "$1"
    exit 1
  fi
  [ ! -s "$WORK/data/queue.dat" ] || { echo "  FAILED: the queue file still holds $(wc -l <"$WORK/data/queue.dat") entries"; exit 1; }
}
check_failed() {
  echo "  FAILED: $1:"
  cat "$WORK/check"
  exit 1
}

start_program "$WORK/first.log"
started=$(date +%s)
first=$program
(
  while kill -0 "$first" 2>/dev/null; do
    echo "$(($(date +%s) - started)) $(awk '/^VmRSS/ { print $2 }' "/proc/$first/status" 2>/dev/null || echo 0)"
    sleep 5
  done
) >"$WORK/memory" &

echo "soak: $LOAD_SECONDS seconds of load on $WORK/watched (seed $SEED)"
echo "  load: $(python3 "$ROOT/bench/soak_tree.py" load "$WORK/watched" "$LOAD_SECONDS" "$SEED" "$WORK/renamed")"
drained=$(wait_for_copies "$WORK/renamed") || check_failed "not every file was copied within ${DRAIN_LIMIT}s after the load"
echo "  after the load: $(head -1 "$WORK/check"); drained ${drained}s after the load stopped"
sleep 6  # one more memory sample after the drain
end_program "$WORK/first.log"
log="$WORK/first.log"
echo "  first run's log: $(wc -l <"$log") lines, $(grep -c '^Error copying' "$log" || true) \"Error copying\", $(grep -c 'older copy is kept' "$log" || true) copies redone after a write during the copy"

start_program "$WORK/second.log"
caught_up=$(wait_for_copies) || check_failed "after a restart, not every file was copied within ${DRAIN_LIMIT}s"
echo "  after a restart: $(head -1 "$WORK/check"); ${caught_up}s after the start"
end_program "$WORK/second.log"

# Memory: the mean of the samples in each quarter of the load; the last quarter must not
# stand clearly above the second (by then the start-up has settled).
awk -v load="$LOAD_SECONDS" '
  $1 <= load && $2 > 0 { quarter = int(4 * $1 / (load + 1)); sum[quarter] += $2; n[quarter]++ }
  $2 > peak { peak = $2 }
  $2 > 0 { last = $2 }
  END {
    for (q = 0; q < 4; q++) mean[q] = n[q] ? sum[q] / n[q] / 1024 : 0
    printf "  memory (resident MiB, mean per quarter of the load): %.1f, %.1f, %.1f, %.1f; peak %.1f; after the drain %.1f\n",
      mean[0], mean[1], mean[2], mean[3], peak / 1024, last / 1024
    if (mean[3] > mean[1] * 1.25 && mean[3] - mean[1] > 16) { print "  FAILED: memory kept growing through the load"; exit 1 }
  }' "$WORK/memory"
echo "  passed"
