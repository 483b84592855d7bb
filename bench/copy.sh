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

# run_set TREE: one round of Replivo, cp and rsync on the tree, each into a fresh folder.
run_set() {
  local tree=$1
  rm -rf "$WORK/out" && mkdir "$WORK/out"
  measure "$tree-replivo" "$BUILD/bench/bench_clone_queue" "$WORK/$tree.queue" "$WORK/out" "$WORK/out.index.db"
  rm -rf "$WORK/out" "$WORK"/out.index.db* && sync
  measure "$tree-cp" cp -r "$WORK/$tree" "$WORK/out"
  rm -rf "$WORK/out" && sync
  measure "$tree-rsync" rsync -a "$WORK/$tree/" "$WORK/out/"
  rm -rf "$WORK/out" && sync
}

for round in $(seq "$ROUNDS"); do
  run_set small
  run_set big
done

ours=$(median_seconds small-replivo)
cp_time=$(median_seconds small-cp)
rsync_time=$(median_seconds small-rsync)
echo "copy of $FILES files of 4 KiB:"
echo "  replivo ${ours}s, cp -r ${cp_time}s, rsync -a ${rsync_time}s"
echo "  files per second against cp: $(ratio "$cp_time" "$ours") (target >= 0.7); against rsync: $(ratio "$rsync_time" "$ours") (target > 1)"
ours=$(median_seconds big-replivo)
cp_time=$(median_seconds big-cp)
rsync_time=$(median_seconds big-rsync)
echo "copy of one file of $BIG_MIB MiB:"
echo "  replivo ${ours}s, cp -r ${cp_time}s, rsync -a ${rsync_time}s"
echo "  bytes per second against cp: $(ratio "$cp_time" "$ours") (target >= 0.9)"
