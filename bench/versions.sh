#!/usr/bin/env bash
# Keeping earlier versions: the program, started on a tree of 20,000 files of 4 KiB in
# 2,000 folders whose copies it made before and whose every file has changed since (a line
# appended to each), timed from its start until every copy is the changed file, with
# earlier versions kept (each replaced copy becomes a version) against the same run with
# them off (KeepVersions=FALSE in settings.dat), alternating. Each run begins from its own
# first clone of the tree, which is not timed.
# Target: with versions, at least 0.9 of the speed without.
#   FILES=N FOLDERS=N for another tree
#   OFF_BUILD=folder  take the runs without versions from this build's binary instead
#                     (for comparing against a build that does not read the option)
source "$(dirname "$0")/common.sh"
bench_prepare
FILES=${FILES:-20000}
FOLDERS=${FOLDERS:-2000}
OFF_REPLIVO=${OFF_BUILD:+$OFF_BUILD/replivo}
OFF_REPLIVO=${OFF_REPLIVO:-$REPLIVO}

bench_work versions
drive tree "$WORK/tree" "$FOLDERS" "$FILES" 4096
sync

# reclone_once NAME KEEP BINARY: a first clone of the tree, every file changed, then the
# timed second run.
reclone_once() {
  local name=$1 keep=$2 binary=$3
  mkdir "$WORK/storage"
  replivo_data "$WORK/data" "$WORK/storage" "$WORK/tree"
  # The option goes into the section, before its closing empty line.
  truncate -s -2 "$WORK/data/settings.dat"
  printf 'KeepVersions=%s\r\n\r\n' "$keep" >>"$WORK/data/settings.dat"
  local line
  line=$(drive clone --bin "$binary" --data "$WORK/data" --work "$WORK" --tree "$WORK/tree" --storage "$WORK/storage")
  check_exit "$line"
  drive append "$WORK/tree"
  sync
  line=$(drive reclone --bin "$binary" --data "$WORK/data" --work "$WORK" --tree "$WORK/tree" --storage "$WORK/storage")
  check_exit "$line"
  record "$name" "$(field seconds "$line")"
  local versions
  versions=$(field versions "$line")
  echo "  $name: $(field seconds "$line")s, $versions versions"
  if [ "$keep" = TRUE ] && [ "$versions" != "$FILES" ]; then
    echo "  WARNING: $versions versions kept for $FILES replaced copies" >&2
  fi
  if [ "$keep" = FALSE ] && [ "$versions" != 0 ]; then
    echo "  WARNING: $versions versions kept with KeepVersions=FALSE: this build does not read the option" >&2
  fi
  rm -rf "$WORK/storage" "$WORK/data" && sync
}

# The order turns from round to round, so that neither always runs first.
for round in $(seq "$ROUNDS"); do
  if ((round % 2)); then
    reclone_once kept TRUE "$REPLIVO"; reclone_once plain FALSE "$OFF_REPLIVO"
  else
    reclone_once plain FALSE "$OFF_REPLIVO"; reclone_once kept TRUE "$REPLIVO"
  fi
done

kept=$(median_seconds kept)
plain=$(median_seconds plain)
echo "second scan + clone of $FILES changed files of 4 KiB in $FOLDERS folders, $ROUNDS rounds (medians):"
echo "  with versions kept ${kept}s, without ${plain}s from the start"
echo "  speed with versions against without: $(ratio "$plain" "$kept") (target >= 0.9)"
table_row "second scan + clone of $FILES changed files, versions kept (speed)" "${kept} s" "versions off ${plain} s" "$(ratio "$plain" "$kept")" ">= 0.9"
