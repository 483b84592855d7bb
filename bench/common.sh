# Shared by the benchmark scripts: builds the bench programs and measures commands.
# Every benchmark runs Replivo's code and its peer in the same run, alternating, and
# compares the medians: on a shared machine only the ratio means much.

set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-3}

bench_prepare() {
  bash "$ROOT/tools/install-deps.sh" test
  local missing=()
  command -v rsync >/dev/null || missing+=(rsync)
  [ -x /usr/bin/time ] || missing+=(time)
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" --target "$@" >/dev/null
}

# measure NAME COMMAND...: runs the command once, appends "seconds peak_kib" to
# $WORK/NAME.times; the command's own output goes to $WORK/NAME.out.
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/$name.one" "$@" >"$WORK/$name.out" 2>&1 || {
    echo "benchmark command failed: $*" >&2
    cat "$WORK/$name.out" >&2
    exit 1
  }
  cat "$WORK/$name.one" >>"$WORK/$name.times"
}

median_seconds() { sort -n "$WORK/$1.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak_mib() { sort -n -k2 "$WORK/$1.times" | awk 'END { printf "%.0f", $2 / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }

# table_row MEASURE REPLIVO PEER RATIO TARGET: one row for bench/run's table, appended to
# $BENCH_TABLE when a whole run collects them ("-" where a column has nothing to say).
table_row() {
  [ -n "${BENCH_TABLE:-}" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$BENCH_TABLE"
}
