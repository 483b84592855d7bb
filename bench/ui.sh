#!/usr/bin/env bash
# The window stays live: the program with its window shown (offscreen) and
# REPLIVO_UI_HEARTBEAT=1, which makes it print at its end the worst gap of a 10 ms timer
# on its UI thread ("ui-heartbeat worst-gap-ms=N"), through
#   - the scan + clone of 20,000 files of 4 KiB in 2,000 folders into an empty storage
#     folder (as clone.sh, until all copies exist), beside cp -r of the same tree;
#   - the start-up scan of 100,000 files in 10,000 folders with no storage folder (as
#     scan.sh, until "Folder scan complete"), beside find -printf | sort -f.
#   - the set-up of the folder monitor on a tree of 10,000 empty folders (no storage
#     folder), until the program holds an inotify watch on each;
#   - a save of a 1,000,000-entry queue (the queue file of startup.sh, no storage folder,
#     one watched folder): after the start, a new file in the watched folder every second
#     until the queue file has been replaced; also the peak memory before and after it;
#   - a start with a 1,000,000-entry queue file (as startup.sh's), no folders and no
#     storage folder, ended by SIGTERM as soon as it logged "Replivo started." (the queue
#     loaded): the window must stay live while the queue file is read;
#   - for comparison, a start with nothing to do (no folders, no storage folder), ended
#     by SIGTERM as soon as it logged "Replivo started.": the heartbeat counts from before
#     the start to the beginning of the close.
# The worst gap of all rounds is reported ("n/a" from a program that does not print it).
# Target: worst gap at most 50 ms.
#   FILES=N FOLDERS=N SCAN_FILES=N SCAN_FOLDERS=N MONITOR_FOLDERS=N for other sizes, LINES=N for
#   another queue (both the save and the start use it)
source "$(dirname "$0")/common.sh"
bench_prepare
FILES=${FILES:-20000}
FOLDERS=${FOLDERS:-2000}
SCAN_FILES=${SCAN_FILES:-100000}
SCAN_FOLDERS=${SCAN_FOLDERS:-10000}
MONITOR_FOLDERS=${MONITOR_FOLDERS:-10000}
LINES=${LINES:-1000000}

bench_work ui
drive tree "$WORK/clone-tree" "$FOLDERS" "$FILES" 4096
drive tree "$WORK/scan-tree" "$SCAN_FOLDERS" "$SCAN_FILES" 0
drive tree "$WORK/monitor-tree" "$MONITOR_FOLDERS" 0 0
queue_file "$LINES" "$WORK/queue.dat"
sync
find "$WORK/scan-tree" >/dev/null

# gap NAME LINE: keeps the heartbeat's figure of a run.
gap() { echo "$(field gap "$2")" >>"$WORK/$1.gaps"; }
# worst NAME: the largest gap in ms, or n/a when the program printed none.
worst() {
  local most
  most=$(grep -v '^n/a$' "$WORK/$1.gaps" | sort -n | tail -1)
  if [ -n "$most" ]; then echo "$most ms"; else echo n/a; fi
}

clone_once() {
  mkdir "$WORK/storage"
  replivo_data "$WORK/data" "$WORK/storage" "$WORK/clone-tree"
  local line
  line=$(drive_program clone --window --heartbeat --tree "$WORK/clone-tree" --storage "$WORK/storage")
  check_exit "$line"
  record clone "$(field seconds "$line")"
  gap clone "$line"
  rm -rf "$WORK/storage" "$WORK/data" && sync
}
cp_once() {
  measure cp cp -r "$WORK/clone-tree" "$WORK/out"
  rm -rf "$WORK/out" && sync
}
scan_once() {
  replivo_data "$WORK/data" "" "$WORK/scan-tree"
  local line
  line=$(drive_program scan --window --heartbeat)
  check_exit "$line"
  record scan "$(field seconds "$line")"
  gap scan "$line"
  rm -rf "$WORK/data"
}
monitor_once() {
  replivo_data "$WORK/data" "" "$WORK/monitor-tree"
  local line
  # The tree's folder, its groups of 100 and the folders in them.
  line=$(drive_program monitor --window --heartbeat --count $((MONITOR_FOLDERS + (MONITOR_FOLDERS + 99) / 100 + 1)))
  check_exit "$line"
  record monitor "$(field seconds "$line")"
  gap monitor "$line"
  rm -rf "$WORK/data"
}
save_once() {
  mkdir -p "$WORK/save-watched"
  replivo_data "$WORK/data" "" "$WORK/save-watched"
  cp "$WORK/queue.dat" "$WORK/data/queue.dat"
  local line
  line=$(drive_program queuesave --window --heartbeat --watched "$WORK/save-watched")
  check_exit "$line"
  record save "$(field seconds "$line")" "$(field peak_after_kib "$line")"
  record save-before "$(field seconds "$line")" "$(field peak_before_kib "$line")"
  gap save "$line"
  rm -rf "$WORK/data" "$WORK/save-watched"
}
idle_once() {
  replivo_data "$WORK/data" ""
  local line
  line=$(drive_program startup --window --heartbeat)
  check_exit "$line"
  gap idle "$line"
  rm -rf "$WORK/data"
}
queue_once() {
  replivo_data "$WORK/data" ""
  cp "$WORK/queue.dat" "$WORK/data/queue.dat"
  local line
  line=$(drive_program startup --window --heartbeat)
  check_exit "$line"
  record queue "$(field seconds "$line")"
  gap queue "$line"
  rm -rf "$WORK/data"
}
find_sorted() { find "$WORK/scan-tree" -printf '%p %s %T@\n' | sort -f >/dev/null; }
export -f find_sorted
export WORK

for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then
    idle_once; clone_once; cp_once; scan_once; measure find-sort bash -c find_sorted; monitor_once; save_once; queue_once
  else
    queue_once; save_once; monitor_once; cp_once; clone_once; measure find-sort bash -c find_sorted; scan_once; idle_once
  fi
done

clone=$(median_seconds clone)
cp_time=$(median_seconds cp)
scan=$(median_seconds scan)
peer=$(median_seconds find-sort)
echo "with the window shown (offscreen), $ROUNDS rounds:"
echo "  scan + clone of $FILES files: worst UI gap $(worst clone) (each round: $(paste -sd' ' "$WORK/clone.gaps")); target <= 50 ms"
echo "    replivo ${clone}s, cp -r ${cp_time}s: speed $(ratio "$cp_time" "$clone")"
echo "  scan of $SCAN_FILES files: worst UI gap $(worst scan) (each round: $(paste -sd' ' "$WORK/scan.gaps")); target <= 50 ms"
echo "    replivo ${scan}s, find -printf | sort -f ${peer}s: ratio $(ratio "$scan" "$peer")"
echo "  monitor set-up on $MONITOR_FOLDERS folders: worst UI gap $(worst monitor) (each round: $(paste -sd' ' "$WORK/monitor.gaps")); target <= 50 ms"
echo "    $(median_seconds monitor)s from the start until every folder is watched"
echo "  save of a $LINES-entry queue: worst UI gap $(worst save) (each round: $(paste -sd' ' "$WORK/save.gaps")); target <= 50 ms"
echo "    $(median_seconds save)s from the first change until the queue file was replaced; peak memory $(peak_mib save-before) MiB before the save, $(peak_mib save) MiB after it"
queue=$(median_seconds queue)
echo "  a start with a queue of $LINES entries: worst UI gap $(worst queue) (each round: $(paste -sd' ' "$WORK/queue.gaps")); target <= 50 ms"
echo "    replivo ${queue}s until \"Replivo started.\""
echo "  a start with nothing to do: worst UI gap $(worst idle) (each round: $(paste -sd' ' "$WORK/idle.gaps"))"
table_row "worst UI gap, scan + clone of $FILES files, window shown" "$(worst clone) (clone ${clone} s)" "cp -r ${cp_time} s" "$(ratio "$cp_time" "$clone") (speed)" "<= 50 ms"
table_row "worst UI gap, scan of $SCAN_FILES files, window shown" "$(worst scan) (scan ${scan} s)" "find -printf | sort -f ${peer} s" "$(ratio "$scan" "$peer") (time)" "<= 50 ms"
table_row "worst UI gap, monitor set-up on $MONITOR_FOLDERS folders, window shown" "$(worst monitor) (set-up $(median_seconds monitor) s)" "-" "-" "<= 50 ms"
table_row "worst UI gap, save of a $LINES-entry queue, window shown" "$(worst save) (peak $(peak_mib save-before) -> $(peak_mib save) MiB)" "-" "-" "<= 50 ms"
table_row "worst UI gap, a start with a $LINES-entry queue, window shown" "$(worst queue) (started ${queue} s)" "-" "-" "<= 50 ms"
table_row "worst UI gap, a start with nothing to do, window shown" "$(worst idle)" "-" "-" "-"
