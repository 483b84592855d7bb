#!/usr/bin/env bash
# Change intake: the program with its window shown (offscreen), real-time cloning on and
# no storage folder, so that every change report is only logged, routed and queued. Once
# it has settled (a probe file reported), a generator creates 100,000 empty files in the
# watched folder as fast as it can: each gives two reports (created, closed after a
# write). Reports per second = the reports logged on standard error / the time from the
# generator's start until the last of them is logged. Peer: `inotifywait -m -r` with the
# same events on the same folder and the same generator, until it printed them all.
# Alternating rounds. fs.inotify.max_queued_events is raised for the run (as root) so
# that neither loses events, and put back at the end.
# Target: at least 50,000 reports per second.
#   CREATE=N files per round
#   EXCLUSIONS=1  with 50 exclusion lines in force (exclusion_list in common.sh; none of
#                 them matches a generated file), checked to be read before the rounds;
#                 intake-exclusions.sh runs this variant
source "$(dirname "$0")/common.sh"
bench_prepare
CREATE=${CREATE:-100000}
EXCLUSIONS=${EXCLUSIONS:-0}
with=""
[ "$EXCLUSIONS" = 0 ] || with=", 50 exclusion lines in force"

bench_work intake
queued=/proc/sys/fs/inotify/max_queued_events
old_queued=$(cat "$queued")
if [ "$old_queued" -lt $((4 * CREATE)) ]; then
  if echo $((4 * CREATE)) >"$queued" 2>/dev/null; then
    BENCH_UNDO="echo $old_queued >$queued"
  else
    echo "  (cannot raise $queued from $old_queued: reports may be lost to an overflow)" >&2
  fi
fi

replivo_once() {
  mkdir "$WORK/watched"
  replivo_data "$WORK/data" "" "$WORK/watched"
  [ "$EXCLUSIONS" = 0 ] || exclusion_list "$WORK/data" "$WORK/home"
  local line
  line=$(drive_program intake --window --watched "$WORK/watched" --count "$CREATE" --expect $((2 * CREATE)))
  check_exit "$line"
  record replivo "$(field rate "$line")"
  echo "$line" >>"$WORK/replivo.lines"
  rm -rf "$WORK/watched" "$WORK/data"
}
peer_once() {
  mkdir "$WORK/watched"
  local line
  line=$(drive_program intake --peer inotifywait --watched "$WORK/watched" --count "$CREATE" --expect $((2 * CREATE)))
  record inotifywait "$(field rate "$line")"
  echo "$line" >>"$WORK/inotifywait.lines"
  rm -rf "$WORK/watched"
}

[ "$EXCLUSIONS" = 0 ] || exclusions_in_force
for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then replivo_once; peer_once; else peer_once; replivo_once; fi
done

ours=$(median_seconds replivo)
peer=$(median_seconds inotifywait)
echo "change intake, $CREATE files created in a watched folder$with, $ROUNDS rounds:"
sed 's/^/  replivo (window shown): /' "$WORK/replivo.lines"
sed 's/^/  inotifywait -m -r: /' "$WORK/inotifywait.lines"
echo "  median reports per second: replivo $ours, inotifywait $peer; ratio $(ratio "$ours" "$peer") (target >= 50000/s)"
# values NAME FILE: the figures NAME=value of the lines of a file, one a line.
values() { awk -v name="$1=" '{ for (i = 1; i <= NF; i++) if (index($i, name) == 1) print substr($i, length(name) + 1) }' "$2"; }
fewest=$(values reports "$WORK/replivo.lines" | sort -n | head -1)
behind=$(values behind "$WORK/replivo.lines" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "  replivo's last report came a median ${behind}s after the generator's last file"
table_row "change intake, $CREATE files created, window shown$with (reports/s)" "$ours /s (fewest $fewest of $((2 * CREATE)) reports; last ${behind} s after the last file)" "inotifywait -m -r $peer /s" "$(ratio "$ours" "$peer")" ">= 50000 /s"
