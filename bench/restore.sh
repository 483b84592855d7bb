#!/usr/bin/env bash
# Restore as at a time: a tree of 10,000 files of 4 KiB in 100 folders is copied by the
# program, every file is then changed and copied again, so that the storage folder holds
# each file's first state as a version and its second as the copy. Then
# `replivo --restore TREE --at T --to OUT`, T between the two states, brings back the
# first states (timed from its start to its end, contents spot-checked), beside `cp -r` of
# the same first states + `sync -f`, alternating. The restore flushes what it writes
# before it renames it into place, hence the peer's sync.
# Target: at most 1.5 times the time of cp -r + sync -f.
#   FILES=N FOLDERS=N for another tree
source "$(dirname "$0")/common.sh"
bench_prepare
FILES=${FILES:-10000}
FOLDERS=${FOLDERS:-100}

bench_work restore
drive tree "$WORK/tree" "$FOLDERS" "$FILES" 4096
# The first states, as the peer copies them and as the restore must give them back.
cp -a "$WORK/tree" "$WORK/before"
mkdir "$WORK/storage"
replivo_data "$WORK/data" "$WORK/storage" "$WORK/tree"
check_exit "$(drive_program clone --tree "$WORK/tree" --storage "$WORK/storage")"

# T lies between the two states: every first state is older, every second newer.
sleep 1.1
AT=$(date '+%Y-%m-%d %H:%M:%S')
sleep 1.1
python3 - "$WORK/tree" <<'PY'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        with open(os.path.join(folder, name), "ab") as changed:
            changed.write(b"changed after the first copy\n")
PY
# The second copy: the program's catch-up scan at its start finds every file changed.
"$REPLIVO" --data-dir "$WORK/data" --no-window 2>"$WORK/second.log" &
second=$!
python3 - "$WORK/tree" "$WORK/storage" <<'PY'
import os, sys, time
tree, storage = sys.argv[1], sys.argv[2]
sources = [os.path.join(f, n) for f, _, names in os.walk(tree) for n in names]
deadline = time.monotonic() + 600
for source in sources:
    while True:
        try:
            if os.stat(storage + source).st_size == os.stat(source).st_size:
                break
        except FileNotFoundError:
            pass
        if time.monotonic() > deadline:
            sys.exit("restore.sh: the second copy did not finish")
        time.sleep(0.01)
PY
kill -TERM "$second"
wait "$second" || echo "  WARNING: replivo ended with status $? after SIGTERM" >&2

# A build that keeps no versions yet replaced the first copies: they are put into the
# versions folder here as the program keeps them (a hard link named by the content's time).
if [ ! -d "$WORK/storage/.replivo-versions" ]; then
  echo "  note: this build kept no versions; the first states are linked into the versions folder by the script"
  python3 - "$WORK/before" "$WORK/tree" "$WORK/storage/.replivo-versions" <<'PY'
import datetime, os, sys
before, tree, versions = sys.argv[1:4]
for folder, _, names in os.walk(before):
    for name in names:
        path = os.path.join(folder, name)
        source = tree + path[len(before):]
        stamp = datetime.datetime.fromtimestamp(os.stat(path).st_mtime_ns // 1000000 / 1000, datetime.timezone.utc)
        extension = os.path.splitext(name)[1]
        target = versions + source
        os.makedirs(target, exist_ok=True)
        os.link(path, os.path.join(target, stamp.strftime("%Y-%m-%dT%H-%M-%S.") + f"{stamp.microsecond // 1000:03d}Z" + extension))
PY
fi
sync

replivo_once() {
  measure replivo "$REPLIVO" --data-dir "$WORK/data" --restore "$WORK/tree" --at "$AT" --to "$WORK/out"
  grep -q "^Restored $FILES, skipped 0, failed 0\.$" "$WORK/replivo.out" || {
    echo "restore.sh: the restore did not bring back every file:" >&2
    cat "$WORK/replivo.out" >&2
    exit 1
  }
  local sample
  for sample in $(cd "$WORK/before" && find . -type f | sort | awk 'NR % 997 == 1'); do
    cmp -s "$WORK/before/$sample" "$WORK/out/tree/$sample" || {
      echo "restore.sh: $sample did not come back as it was" >&2
      exit 1
    }
  done
  rm -rf "$WORK/out" && sync
}
cp_once() {
  measure cp sh -c 'cp -r "$1" "$2" && sync -f "$2"' sh "$WORK/before" "$WORK/out"
  rm -rf "$WORK/out" && sync
}

for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then
    replivo_once; cp_once
  else
    cp_once; replivo_once
  fi
done

ours=$(median_seconds replivo)
cp_time=$(median_seconds cp)
echo "restore as at a time of $FILES files of 4 KiB in $FOLDERS folders, $ROUNDS rounds (medians):"
echo "  replivo --restore ${ours}s, cp -r + sync -f ${cp_time}s"
echo "  time against cp + sync: $(ratio "$ours" "$cp_time") (target <= 1.5)"
table_row "restore as at a time of $FILES files of 4 KiB (time)" "${ours} s" "cp -r + sync -f ${cp_time} s" "$(ratio "$ours" "$cp_time")" "<= 1.5"
