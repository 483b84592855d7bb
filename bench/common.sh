# Shared by the benchmark scripts: builds the program, writes its data folder, starts it
# through drive.py and times the peers. Every benchmark starts the real program (the
# replivo binary, as a user starts it) and runs its peer on the same work in the same run,
# alternating rounds, and compares the medians: on a shared machine the ratio is what to
# read.
#   SRC=folder    the source tree to build (default: this checkout)
#   BUILD=folder  the build tree (default: build/ of this checkout); the binary is $BUILD/replivo
#   ROUNDS=N      rounds of each measure (default 3)
#   BENCH_WORK_ROOT=folder  where the work folders are made and removed (default
#                 /var/tmp/replivo-bench: a disk, not a tmpfs, and below no folder the
#                 program excludes by default, as the user's cache folder is)

set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SRC=${SRC:-$ROOT}
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-3}
BENCH_WORK_ROOT=${BENCH_WORK_ROOT:-/var/tmp/replivo-bench}
REPLIVO=$BUILD/replivo

bench_prepare() {
  bash "$ROOT/tools/install-deps.sh"
  local missing=()
  command -v rsync >/dev/null || missing+=(rsync)
  command -v inotifywait >/dev/null || missing+=(inotify-tools)
  command -v lsyncd >/dev/null || missing+=(lsyncd)
  command -v python3 >/dev/null || missing+=(python3)
  [ -x /usr/bin/time ] || missing+=(time)
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" --target replivo >/dev/null
}

# bench_work NAME: a fresh work folder in $WORK, removed at the end. drive.py ends the
# processes it started, also when it is interrupted or terminated.
bench_work() {
  mkdir -p "$BENCH_WORK_ROOT"
  WORK=$(mktemp -d "$BENCH_WORK_ROOT/$1.XXXXXX")
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}
# A script with more to undo sets BENCH_UNDO to a command.
bench_cleanup() {
  local status=$?
  if [ -n "${BENCH_UNDO:-}" ]; then eval "$BENCH_UNDO" || true; fi
  rm -rf "$WORK"
  return "$status"
}

# drive COMMAND ARGS...: bench/drive.py (see its head).
drive() { python3 "$ROOT/bench/drive.py" "$@"; }
# drive_program COMMAND ARGS...: the same for a command that starts the program with its
# data folder $WORK/data.
drive_program() {
  local command=$1
  shift
  drive "$command" --bin "$REPLIVO" --data "$WORK/data" --work "$WORK" "$@"
}

# replivo_data DATA STORAGE FOLDER...: a new data folder with real-time cloning on, "copy
# changed files only" and "record copies" on, the window left open at start, STORAGE as the
# storage folder (none when empty) and the folders as the watched ones.
replivo_data() {
  local data=$1 storage=$2
  shift 2
  rm -rf "$data"
  mkdir -p "$data"
  {
    printf '[Replivo]\r\n'
    [ -z "$storage" ] || printf 'StorageDir_Text=%s\r\n' "$storage"
    printf 'cbAutoClone_Checked=1\r\ncbCO_Checked=1\r\ncbSA_Checked=1\r\ncbMini_Checked=0\r\n\r\n'
  } >"$data/settings.dat"
  : >"$data/folders.dat"
  local folder
  for folder in "$@"; do printf '%s\r\n' "$folder" >>"$data/folders.dat"; done
}

# field NAME LINE: the value of NAME=value in a line of drive.py's.
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p"; }
# check_exit LINE: a program that did not end with status 0 after SIGTERM is reported.
check_exit() {
  local status
  status=$(field exit "$1")
  [ -z "$status" ] || [ "$status" = 0 ] || echo "  WARNING: replivo ended with status $status after SIGTERM" >&2
}

# seconds_since START: seconds from an $EPOCHREALTIME value until now, to the millisecond.
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'; }

# measure NAME COMMAND...: runs a peer's command once, appends "seconds peak_kib" to
# $WORK/NAME.times; the command's own output goes to $WORK/NAME.out.
measure() {
  local name=$1
  shift
  local began=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$WORK/$name.kib" "$@" >"$WORK/$name.out" 2>&1 || {
    echo "benchmark command failed: $*" >&2
    cat "$WORK/$name.out" >&2
    exit 1
  }
  echo "$(seconds_since "$began") $(tail -1 "$WORK/$name.kib")" >>"$WORK/$name.times"
}
# record NAME VALUE [KIB]: appends a figure of the program's to $WORK/NAME.times.
record() { echo "$2 ${3:-0}" >>"$WORK/$1.times"; }

median_seconds() { sort -g "$WORK/$1.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
largest() { sort -g "$WORK/$1.times" | awk 'END { print $1 }'; }
peak_mib() { sort -n -k2 "$WORK/$1.times" | awk 'END { printf "%.0f", $2 / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }

# table_row MEASURE REPLIVO PEER RATIO TARGET: one row for bench/run's table, appended to
# $BENCH_TABLE when a whole run collects them ("-" where a column has nothing to say).
table_row() {
  [ -n "${BENCH_TABLE:-}" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$BENCH_TABLE"
}

# queue_file LINES FILE: a queue file of LINES plausible paths of about 80 bytes, CRLF,
# shuffled: a home folder's paths, a few levels of common folder names, then a varied name.
queue_file() {
  awk -v lines="$1" 'BEGIN {
    srand(20261215)
    split("Documents Projects Photos Music src engine build Archive notes Reports 2024 backup Invoices drafts Thesis chapter Data cache", w, " ")
    chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
    for (i = 0; i < lines; i++) {
      path = "/home/ann"
      while (length(path) < 56) path = path "/" w[int(rand() * 18) + 1]
      name = ""
      for (j = 0; j < 10 + int(rand() * 10); j++) name = name substr(chars, int(rand() * 64) + 1, 1)
      printf "%s/%s-%d.txt\r\n", path, name, i
    }
  }' | shuf --random-source=<(yes) >"$2"
}

# exclusion_list DATA HOME: DATA/exclusions.dat with 50 lines, as a user who added to the
# defaults keeps it: the default lines for the home folder HOME (what the program holds
# without the file: the cache directory tag, the cache folder, the trash, the work files
# of editors and browsers) and lines users commonly add, the same 50 as
# bench/ExclusionBench.cpp's. None of them matches a path of drive.py's trees or of the
# intake generator, so that the same files are reported and queued as without the file.
exclusion_list() {
  local data=$1 home=$2 line
  {
    printf '%s\r\n' CACHEDIR.TAG "$home/.cache/" "$home/.local/share/Trash/" '.Trash-*/' \
      '.~lock.*#' '*.swp' '*.swx' '*~' '~$*' '.#*' '*.part' '*.crdownload' '*.download' '*.partial'
    for line in 'node_modules/' '.git/' '__pycache__/' '*.pyc' '*.o' '*.obj' '*.class' 'target/' 'build/' \
      'dist/' '.venv/' '*.log' '!important.log' '*.tmp' '*.bak' '*.iso' '/Downloads/*.torrent' \
      'Videos/**/*.mkv' '**/.idea/' '.DS_Store' 'Thumbs.db' '*.[oa]' 'core.[0-9]*' '*.sw[a-p]' \
      '/tmp/' '.gradle/' '.m2/repository/' '*.egg-info/' '.tox/' '.mypy_cache/' '.pytest_cache/' \
      'coverage/' 'docs/**/generated/' '!src/**/keep.o' '*.crash' '*.dmp'; do
      printf '%s\r\n' "$line"
    done
  } >"$data/exclusions.dat"
  [ "$(wc -l <"$data/exclusions.dat")" = 50 ] || { echo "exclusion_list: not 50 lines" >&2; exit 1; }
}

# exclusions_in_force: one start of the program with the list of exclusion_list on a small
# tree holding a file that a line of it leaves out, a folder another leaves out and a file
# that none does, ended once its start-up scan is complete; fails unless the queue it saves
# holds the last file alone, so that a list the program did not read shows.
exclusions_in_force() {
  local tree=$WORK/exclusions-probe
  mkdir -p "$tree/node_modules/left" "$WORK/probe-data"
  : >"$tree/kept.txt"
  : >"$tree/left.tmp"
  : >"$tree/node_modules/left/index.js"
  replivo_data "$WORK/probe-data" "" "$tree"
  exclusion_list "$WORK/probe-data" "$WORK/home"
  drive scan --bin "$REPLIVO" --data "$WORK/probe-data" --work "$WORK" >/dev/null
  local queued
  queued=$(tr -d '\r' <"$WORK/probe-data/queue.dat")
  if [ "$queued" != "$tree/kept.txt" ]; then
    echo "the exclusion list was not in force: the queue held [$queued], not $tree/kept.txt alone" >&2
    exit 1
  fi
  rm -rf "$tree" "$WORK/probe-data"
}
