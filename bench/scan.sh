#!/usr/bin/env bash
# "Scan folders" over 100,000 files in 10,000 folders:
#  - every file ("Clone changed files only" off), beside find -printf '%s %p' | sort -f;
#  - with the mark on a tree whose files are all recorded as copied (nothing to queue),
#    beside find -printf '%s %T@ %i %p'.
# Targets: at most 1.5 times each peer, on the same warm tree.
source "$(dirname "$0")/common.sh"
bench_prepare bench_scan_folders

WORK=$(mktemp -d /var/tmp/replivo-bench-scan.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FOLDERS=${FOLDERS:-10000}
PER_FOLDER=${PER_FOLDER:-10}
mkdir -p "$WORK/tree" "$WORK/storage"
for ((f = 0; f < FOLDERS; f++)); do
  folder="$WORK/tree/group$((f / 100))/folder$f"
  mkdir -p "$folder"
  for ((i = 0; i < PER_FOLDER; i++)); do : >"$folder/file$i.txt"; done
done
find "$WORK/tree" >/dev/null  # warm

# scan_all NAME [--marked-tree]: one run of the scan with a fresh data folder.
scan_once() {
  local name=$1
  shift
  rm -rf "$WORK/data" && mkdir "$WORK/data"
  QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_scan_folders" "$WORK/tree" "$WORK/storage" "$WORK/data" "$@" \
    >"$WORK/$name.out" 2>/dev/null
  awk '{ print $1, 0 }' "$WORK/$name.out" >>"$WORK/$name.times"
}
find_sorted() { find "$WORK/tree" -type f -printf '%s %p\n' | sort -f >/dev/null; }
export -f find_sorted
export WORK

for round in $(seq "$ROUNDS"); do
  scan_once all
  measure find-sort bash -c find_sorted
  scan_once marked --marked-tree
  measure find-stamps find "$WORK/tree" -type f -printf '%s %T@ %i %p\n' -fprint /dev/null
done

echo "scan of $((FOLDERS * PER_FOLDER)) files in $FOLDERS folders:"
echo "  every file: replivo $(median_seconds all)s ($(cut -d' ' -f3 "$WORK/all.out") queued), find | sort -f $(median_seconds find-sort)s: ratio $(ratio "$(median_seconds all)" "$(median_seconds find-sort)") (target <= 1.5)"
table_row "scan of $((FOLDERS * PER_FOLDER)) files, every file" "$(median_seconds all) s" "find | sort -f $(median_seconds find-sort) s" "$(ratio "$(median_seconds all)" "$(median_seconds find-sort)")" "<= 1.5"
table_row "scan of $((FOLDERS * PER_FOLDER)) files, marked, none changed" "$(median_seconds marked) s" "find -printf $(median_seconds find-stamps) s" "$(ratio "$(median_seconds marked)" "$(median_seconds find-stamps)")" "<= 1.5"
echo "  with the mark, nothing changed: replivo $(median_seconds marked)s ($(cut -d' ' -f3 "$WORK/marked.out") queued), find -printf $(median_seconds find-stamps)s: ratio $(ratio "$(median_seconds marked)" "$(median_seconds find-stamps)") (target <= 1.5)"
