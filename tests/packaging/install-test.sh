#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks every installed file.
# Usage: install-test.sh CMAKE BUILD_FOLDER VERSION
set -euo pipefail
cmake=$1 build=$2 version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# The executable, and the version it was built with.
[ -x "$prefix/bin/replivo" ] || fail "bin/replivo is missing or not executable"
[ "$("$prefix/bin/replivo" --version)" = "replivo $version" ] || fail "bin/replivo --version does not say $version"

# The desktop entry: valid, and naming the program, its icon and its menu category.
desktop=$prefix/share/applications/replivo.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects replivo.desktop"
  for line in "Type=Application" "Name=Replivo" "Exec=replivo" "Icon=replivo" "Categories=Utility;"; do
    grep -qx "$line" "$desktop" || fail "replivo.desktop has no line $line"
  done
else
  fail "share/applications/replivo.desktop is missing"
fi

# The icon theme: a PNG of each size whose header says that size, and the SVG.
png_dimension() {  # big-endian 32-bit number at byte offset $2
  od -An -tu1 -j "$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'
}
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/replivo.png
  if [ ! -f "$icon" ]; then fail "icon ${size}x${size} is missing"; continue; fi
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "icon ${size}x${size} is no PNG"
  [ "$(png_dimension "$icon" 16)x$(png_dimension "$icon" 20)" = "${size}x${size}" ] ||
    fail "icon ${size}x${size} is $(png_dimension "$icon" 16)x$(png_dimension "$icon" 20)"
done
svg=$prefix/share/icons/hicolor/scalable/apps/replivo.svg
[ -f "$svg" ] && grep -q "<svg " "$svg" || fail "the scalable SVG icon is missing"

# The user unit starts the installed executable without a window.
unit=$prefix/lib/systemd/user/replivo.service
if [ -f "$unit" ]; then
  grep -qx "ExecStart=$prefix/bin/replivo --no-window" "$unit" || fail "replivo.service has no ExecStart=$prefix/bin/replivo --no-window"
else
  fail "lib/systemd/user/replivo.service is missing"
fi

# The manual page, for the version built, compressed.
man=$prefix/share/man/man1/replivo.1.gz
if [ -f "$man" ]; then
  manText=$(zcat "$man")
  grep -q '^\.TH REPLIVO 1 .*Replivo '"$version" <<<"$manText" || fail "replivo.1.gz has no title line for $version"
  grep -q 'no\\-window' <<<"$manText" || fail "replivo.1.gz does not describe --no-window"
else
  fail "share/man/man1/replivo.1.gz is missing"
fi

# The AppStream metadata names the desktop entry, and the documentation folder holds the
# copyright and the changelog.
metainfo=$prefix/share/metainfo/org.replivo.Replivo.metainfo.xml
if [ -f "$metainfo" ]; then
  grep -q '<launchable type="desktop-id">replivo.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch replivo.desktop"
else
  fail "share/metainfo/org.replivo.Replivo.metainfo.xml is missing"
fi
[ -f "$prefix/share/doc/replivo/copyright" ] || fail "share/doc/replivo/copyright is missing"
[ -f "$prefix/share/doc/replivo/changelog.Debian.gz" ] || fail "share/doc/replivo/changelog.Debian.gz is missing"

[ "$failures" -eq 0 ] && echo "install into $prefix: all files present and valid"
exit $((failures > 0))
