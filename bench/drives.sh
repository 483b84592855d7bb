#!/usr/bin/env bash
# Scan and clone onto the drives users back up to: the storage folder at the root of a
# local folder, an exFAT and an NTFS image (Debian's FUSE drivers on a loop device), a
# folder reached through sshfs from an sshd on 127.0.0.1, and an rclone mount of a local
# remote. On each, the program starts with real-time cloning on over 2,000 files of 64 KiB
# in 200 folders and an empty storage folder, timed until every copy exists, beside
# `cp -r` + `sync -f` onto the same mount, alternating. Needs root and /dev/fuse; a kind
# whose driver cannot be had is passed over with its reason.
#   FILES=N FOLDERS=N SIZE=BYTES for another tree; KINDS="local exfat ..." for fewer kinds
source "$(dirname "$0")/common.sh"
bench_prepare
FILES=${FILES:-2000}
FOLDERS=${FOLDERS:-200}
SIZE=${SIZE:-65536}
KINDS=${KINDS:-local exfat ntfs sshfs rclone}

missing=()
command -v mount.exfat-fuse >/dev/null || missing+=(exfat-fuse)
command -v mkfs.exfat >/dev/null || missing+=(exfatprogs)
command -v ntfs-3g >/dev/null || missing+=(ntfs-3g)
command -v sshfs >/dev/null || missing+=(sshfs)
[ -x /usr/sbin/sshd ] || missing+=(openssh-server)
command -v rclone >/dev/null || missing+=(rclone)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

bench_work drives
drive tree "$WORK/tree" "$FOLDERS" "$FILES" "$SIZE"
sync
MOUNT=$WORK/mount
mkdir -p "$MOUNT"
LOOP=
SSHD_PID=
BENCH_UNDO='unmount_drive'

unmount_drive() {
  mountpoint -q "$MOUNT" && { umount "$MOUNT" || umount -l "$MOUNT"; }
  [ -z "$LOOP" ] || losetup -d "$LOOP" 2>/dev/null || true
  LOOP=
  [ -z "$SSHD_PID" ] || kill "$SSHD_PID" 2>/dev/null || true
  SSHD_PID=
  rm -f "$WORK/drive.img"
}

# The image of a FUSE file system on a loop device: exfat-fuse and ntfs-3g want a block device.
loop_image() {
  truncate -s 1G "$WORK/drive.img"
  LOOP=$(losetup -f --show "$WORK/drive.img")
}

# An sshd of the benchmark's own on 127.0.0.1, root's login by a key made here.
start_sshd() {
  local dir=$WORK/ssh port=22$((RANDOM % 90 + 10))
  mkdir -p "$dir" /run/sshd "$WORK/remote"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key"
  cat >"$dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
AuthorizedKeysFile $dir/client_key.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
UsePAM no
PidFile $dir/sshd.pid
StrictModes no
Subsystem sftp internal-sftp
EOF
  /usr/sbin/sshd -D -f "$dir/sshd_config" &
  SSHD_PID=$!
  for _ in $(seq 50); do
    sshfs -p "$port" -o IdentityFile="$dir/client_key",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null \
      root@127.0.0.1:"$WORK/remote" "$MOUNT" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "sshfs to the benchmark's sshd failed" >&2
  return 1
}

mount_drive() {
  case "$1" in
    local) ;;
    exfat) loop_image && mkfs.exfat "$LOOP" >/dev/null && mount.exfat-fuse "$LOOP" "$MOUNT" ;;
    ntfs) loop_image && mkntfs -Q -F "$LOOP" >/dev/null 2>&1 && ntfs-3g "$LOOP" "$MOUNT" ;;
    sshfs) start_sshd ;;
    # Writes go straight through and their failures reach the writer: no write cache.
    rclone)
      mkdir -p "$WORK/remote"
      rclone mount ":local:$WORK/remote" "$MOUNT" --vfs-cache-mode off --daemon
      for _ in $(seq 50); do mountpoint -q "$MOUNT" && return 0; sleep 0.1; done
      return 1
      ;;
  esac
}

# Empties the drive between rounds, so that each copies into an empty storage folder.
empty_drive() { find "$MOUNT" -mindepth 1 -delete 2>/dev/null || rm -rf "${MOUNT:?}"/* "$MOUNT"/.[!.]*; sync; }

replivo_once() {
  local storage=$MOUNT/storage
  mkdir "$storage"
  replivo_data "$WORK/data" "$storage" "$WORK/tree"
  local line
  line=$(drive_program clone --tree "$WORK/tree" --storage "$storage")
  check_exit "$line"
  record "replivo-$kind" "$(field seconds "$line")"
  rm -rf "$WORK/data"
  empty_drive
}
cp_once() {
  measure "cp-$kind" sh -c 'cp -r "$1" "$2" && sync -f "$2"' sh "$WORK/tree" "$MOUNT/out"
  empty_drive
}

echo "scan + clone of $FILES files of $SIZE bytes in $FOLDERS folders onto each kind of drive, $ROUNDS rounds (medians):"
for kind in $KINDS; do
  if ! mount_drive "$kind"; then
    echo "  $kind: passed over, its drive could not be mounted here"
    unmount_drive
    continue
  fi
  [ "$kind" = local ] && { rm -rf "$MOUNT"; mkdir -p "$MOUNT"; }
  for round in $(seq "$ROUNDS"); do
    if ((round % 2)); then replivo_once; cp_once; else cp_once; replivo_once; fi
  done
  ours=$(median_seconds "replivo-$kind")
  theirs=$(median_seconds "cp-$kind")
  echo "  $kind: replivo ${ours}s from its start, cp -r + sync -f ${theirs}s, speed against cp + sync $(ratio "$theirs" "$ours")"
  table_row "scan + clone of $FILES files of $SIZE bytes onto $kind (speed)" "${ours} s" "cp -r + sync -f ${theirs} s" \
    "$(ratio "$theirs" "$ours")" "-"
  unmount_drive
done
