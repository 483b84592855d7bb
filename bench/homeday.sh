#!/usr/bin/env bash
# A day in a home folder (bench/homeday.py says what happens in it): the program with its
# default options and default exclusions, real-time cloning on, watching a home folder of
# the run's own listed whole, while a browser, a download, an office suite, Vim, npm, a
# build, a screen recording and git write into it for about four minutes on a fixed
# schedule with fixed seeds. Afterwards the program is given time to catch up and ended.
# One run (ROUNDS does not apply: it is one day, not a measure to take a median of).
#
# Reported beside the figures of an earlier run of the same kind (56,002 copies, 22.8 GiB
# written, 4,891 versions, for 4.09 GiB of sources): copies made, bytes the program wrote
# (write_bytes of /proc/<pid>/io), versions kept, copies in the mirror whose source is
# gone, anything of an excluded place in the storage folder, copies per document save, git
# fsck of the repository's copy, and the copies of the recording and of the download.
# Targets: written <= 1.5 x the bytes of the sources the exclusions leave in; one copy per
# document save; git fsck passes; the recording copied once; nothing excluded stored.
#
#   DAY_SECONDS=240      the day's length (every moment of its schedule scales with it)
#   RECORDING_MIB=1024   the recording's size at the day's end
#   STORAGE_GIB=16       the storage folder on an ext4 drive of this size, made for the run
#                        on a loop device (as root), so that a program that keeps many large
#                        versions meets its own space guard there instead of filling the
#                        work disk; 0 for a plain folder on the work disk
#   NPM_FILES=30000 BUILD_OBJECTS=20000 DOWNLOAD_MIB=60  smaller for a quick try
source "$(dirname "$0")/common.sh"
bench_prepare
DAY_SECONDS=${DAY_SECONDS:-240}
RECORDING_MIB=${RECORDING_MIB:-1024}
STORAGE_GIB=${STORAGE_GIB:-16}
NPM_FILES=${NPM_FILES:-30000}
BUILD_OBJECTS=${BUILD_OBJECTS:-20000}
DOWNLOAD_MIB=${DOWNLOAD_MIB:-60}
command -v git >/dev/null || { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends git; }

bench_work homeday
STORAGE=$WORK/storage
if [ "$STORAGE_GIB" != 0 ]; then
  truncate -s "${STORAGE_GIB}G" "$WORK/drive.img"
  mkfs.ext4 -q -F "$WORK/drive.img"
  LOOP=$(losetup -f --show "$WORK/drive.img")
  mkdir "$WORK/drive"
  BENCH_UNDO='umount "$WORK/drive" 2>/dev/null; losetup -d "$LOOP" 2>/dev/null'
  mount "$LOOP" "$WORK/drive"
  STORAGE=$WORK/drive/Backup
fi

python3 "$ROOT/bench/homeday.py" --bin "$REPLIVO" --work "$WORK" --storage "$STORAGE" --seconds "$DAY_SECONDS" \
  --recording-mib "$RECORDING_MIB" --download-mib "$DOWNLOAD_MIB" --npm-files "$NPM_FILES" \
  --build-objects "$BUILD_OBJECTS" >"$WORK/figures"
v() { sed -n "s/^$1=//p" "$WORK/figures"; }
gib() { awk -v b="$1" 'BEGIN { printf "%.2f GiB", b / 1073741824 }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.0f MiB", b / 1048576 }'; }
check_exit "exit=$(v exit)"
# met WHAT: "met" or "NOT met" for an awk condition on the figures given as variables.
met() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "NOT met"; fi; }

storage_kind="a plain folder on the work disk"
[ "$STORAGE_GIB" = 0 ] || storage_kind="an ext4 drive of $STORAGE_GIB GiB"
ratio_written=$(v ratio_written)
office_per_save=$(ratio "$(v office_copies)" "$(v office_saves)")
vim_per_save=$(ratio "$(v vim_copies)" "$(v vim_saves)")
echo "a day in a home folder, $(v day_seconds) s (ended early: $(v ended_early)), storage folder on $storage_kind:"
echo "  before the day: $(v start_up_files) files copied in $(v start_up_seconds) s, $(mib "$(v start_up_written)") written"
echo "  the day: browser $(v browser_commits) commits, $(v cache_entries) cache entries, download $DOWNLOAD_MIB MiB," \
  "$(v office_saves) office saves, $(v vim_saves) Vim saves, npm $(v npm_files) files in $(v npm_seconds) s," \
  "build $(v build_objects) objects, recording $(mib "$(v recording_bytes)"), $(v git_commits) git commits in all"
echo "  caught up $(v caught_up_seconds) s after the day ($(v missing_after_catch_up) copies missing or behind" \
  "then, first $(v missing_first)); exit status $(v exit); peak memory $(v peak_mib) MiB;" \
  "$(v overflows) watch overflows (max_queued_events $(v max_queued_events)); $(v copy_errors) copy errors"
echo "                                 this run            earlier run"
printf '  %-30s %-19s %s\n' "copies made" "$(v copies) (storage tells of $(v copies_told))" "56,002"
printf '  %-30s %-19s %s\n' "bytes written by the program" "$(gib "$(v written)")" "22.8 GiB"
printf '  %-30s %-19s %s\n' "  of it in copies placed" "$(gib "$(v copied_bytes)")" "-"
printf '  %-30s %-19s %s\n' "versions kept" "$(v versions) ($(gib "$(v version_bytes)"); $(v versions_removed) removed for room)" "4,891"
printf '  %-30s %-19s %s\n' "sources (not excluded)" "$(gib "$(v source_bytes)") in $(v source_files) files" "4.09 GiB"
echo "  written / sources: $ratio_written (target <= 1.5: $(met "$ratio_written <= 1.5"))"
echo "  copies thrown away because the file changed while it was copied: $(v thrown_away)" \
  "($(v recording_thrown_away) of them of the recording)"
echo "  copies in the mirror whose source is gone: $(v gone) ($(v gone_kinds))"
echo "  of excluded places in the storage folder: $(v excluded_copies) copies (first $(v excluded_copies_first))," \
  "$(v excluded_told) history lines of copies, $(v excluded_deleted_lines) of deletions (first" \
  "$(v excluded_deleted_first)); $(v own_files_copied) files of the data folder (target: none:" \
  "$(met "$(v excluded_copies) + $(v excluded_told) + $(v excluded_deleted_lines) + $(v own_files_copied) == 0"))"
echo "  copies per document save: LibreOffice $office_per_save ($(v office_copies) of report.odt for $(v office_saves)" \
  "saves, storage tells of $(v office_copies_told); $(v office_temp_copies) of its temporary files)," \
  "Vim $vim_per_save ($(v vim_copies) of report.txt for $(v vim_saves) saves, storage tells of $(v vim_copies_told);" \
  "$(v vim_probe_copies) of 4913; report.txt recorded deleted $(v vim_deleted_lines) times)" \
  "(target 1: $(met "$office_per_save == 1 && $vim_per_save == 1"))"
echo "  git fsck of the repository's copy: $(v git_fsck)"
echo "  recording: copied $(v recording_copies) times (storage tells of $(v recording_copies_told)," \
  "$(gib "$(v recording_version_bytes)") of versions kept), $(v recording_thrown_away) more copies of it thrown away," \
  "last copy whole: $(v recording_copy_whole)" \
  "(target once: $(met "$(v recording_copies) == 1"))"
echo "  browser: places.sqlite and its WAL copied $(v browser_copies) times for $(v browser_commits) commits"
echo "  download: debian.iso copied $(v download_copies) times, whole: $(v download_copy_whole);" \
  "debian.iso.part $(v download_part_copies) times"

day="a $(v day_seconds)-s home-folder day"
table_row "$day: copies made" "$(v copies) ($(v thrown_away) more thrown away, changed while copied)" \
  "earlier run 56,002" "-" "-"
table_row "$day: bytes written by the program / sources" \
  "$(gib "$(v written)") ($(gib "$(v copied_bytes)") in copies placed) for $(gib "$(v source_bytes)")" \
  "earlier run 22.8 GiB for 4.09 GiB" "$ratio_written" "<= 1.5"
table_row "$day: versions kept" "$(v versions) ($(v versions_removed) removed for room)" "earlier run 4,891" "-" "-"
table_row "$day: copies whose source is gone" "$(v gone)" "-" "-" "-"
table_row "$day: anything below an excluded place stored" \
  "$(($(v excluded_copies) + $(v excluded_told) + $(v excluded_deleted_lines)))" "-" "-" "none"
table_row "$day: copies per document save (LibreOffice, Vim)" "$office_per_save, $vim_per_save" "-" "-" "1"
table_row "$day: git fsck of the repository's copy" "$(v git_fsck)" "-" "-" "passes"
table_row "$day: copies of the $(mib "$(v recording_bytes)") recording" "$(v recording_copies)" "-" "-" "1"
