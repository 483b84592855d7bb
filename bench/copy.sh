#!/usr/bin/env bash
# Cloning a queue of 20,000 files of 4 KiB, and one file of 1 GiB, into an empty storage
# folder, beside `cp -r` and `rsync -a` of the same tree.
# Targets: small files at least 0.7 of cp's files per second and faster than rsync;
# the big file at least 0.9 of cp's bytes per second.
source "$(dirname "$0")/common.sh"
bench_prepare bench_clone_queue

WORK=$(mktemp -d /var/tmp/replivo-bench-copy.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FILES=${FILES:-20000}
BIG_MIB=${BIG_MIB:-1024}

mkdir -p "$WORK/small" "$WORK/big"
head -c 4096 /dev/urandom >"$WORK/block"
for ((i = 0; i < FILES; i++)); do
  folder="$WORK/small/folder$((i / 100))"
  [ -d "$folder" ] || mkdir "$folder"
  cp "$WORK/block" "$folder/file$i.dat"
done
head -c "$((BIG_MIB << 20))" /dev/urandom >"$WORK/big/big.bin"
find "$WORK/small" -type f -printf '%p\r\n' >"$WORK/small.queue"
find "$WORK/big" -type f -printf '%p\r\n' >"$WORK/big.queue"
sync

# One copy of the tree into a fresh folder, by each tool; the folder is removed after.
copy_replivo() {
  mkdir "$WORK/out"
  measure "$1-replivo" "$BUILD/bench/bench_clone_queue" "$WORK/$1.queue" "$WORK/out" "$WORK/out.index.db"
  rm -rf "$WORK/out" "$WORK"/out.index.db* && sync
}
copy_cp() {
  measure "$1-cp" cp -r "$WORK/$1" "$WORK/out"
  rm -rf "$WORK/out" && sync
}
copy_rsync() {
  measure "$1-rsync" rsync -a "$WORK/$1/" "$WORK/out/"
  rm -rf "$WORK/out" && sync
}

# The order turns from round to round, so that no tool always runs first.
for round in $(seq "$ROUNDS"); do
  for tree in small big; do
    if ((round % 2)); then
      copy_replivo "$tree"; copy_cp "$tree"; copy_rsync "$tree"
    else
      copy_rsync "$tree"; copy_cp "$tree"; copy_replivo "$tree"
    fi
  done
done

ours=$(median_seconds small-replivo)
cp_time=$(median_seconds small-cp)
rsync_time=$(median_seconds small-rsync)
echo "copy of $FILES files of 4 KiB:"
echo "  replivo ${ours}s, cp -r ${cp_time}s, rsync -a ${rsync_time}s"
echo "  files per second against cp: $(ratio "$cp_time" "$ours") (target >= 0.7); against rsync: $(ratio "$rsync_time" "$ours") (target > 1)"
table_row "copy of $FILES files of 4 KiB (files/s)" "${ours} s" "cp -r ${cp_time} s" "$(ratio "$cp_time" "$ours")" ">= 0.7"
table_row "copy of $FILES files of 4 KiB (files/s)" "${ours} s" "rsync -a ${rsync_time} s" "$(ratio "$rsync_time" "$ours")" "> 1"
ours=$(median_seconds big-replivo)
cp_time=$(median_seconds big-cp)
rsync_time=$(median_seconds big-rsync)
echo "copy of one file of $BIG_MIB MiB:"
echo "  replivo ${ours}s, cp -r ${cp_time}s, rsync -a ${rsync_time}s"
echo "  bytes per second against cp: $(ratio "$cp_time" "$ours") (target >= 0.9)"
table_row "copy of one $BIG_MIB MiB file (bytes/s)" "${ours} s" "cp -r ${cp_time} s" "$(ratio "$cp_time" "$ours")" ">= 0.9"
