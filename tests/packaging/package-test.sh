#!/usr/bin/env bash
# Packages the existing build as a Debian package and checks its files and dependencies.
# Usage: package-test.sh CPACK BUILD_FOLDER
set -euo pipefail
cpack=$1 build=$2
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$build" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$output" >"$output/cpack.log") ||
  { cat "$output/cpack.log" >&2; exit 1; }
packages=("$output"/replivo_*.deb)
[ -f "${packages[0]}" ] || { echo "FAIL: no replivo_*.deb in $output" >&2; ls "$output" >&2; exit 1; }
deb=${packages[0]}

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for file in ./usr/bin/replivo ./usr/share/applications/replivo.desktop \
            ./usr/share/icons/hicolor/16x16/apps/replivo.png ./usr/share/icons/hicolor/256x256/apps/replivo.png \
            ./usr/share/icons/hicolor/scalable/apps/replivo.svg ./usr/share/man/man1/replivo.1 \
            ./usr/lib/systemd/user/replivo.service; do
  grep -qx "$file" <<<"$contents" || fail "the package holds no $file"
done

# The dependencies come from the libraries the executable links.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
dependedOn=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libicu72 libsqlite3-0; do
  grep -qxF "$package" <<<"$dependedOn" || fail "Depends names no $package"
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the section is not utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"

# Installed under /usr, the unit starts /usr/bin/replivo.
dpkg-deb -x "$deb" "$output/root"
grep -qx "ExecStart=/usr/bin/replivo --no-window" "$output/root/usr/lib/systemd/user/replivo.service" ||
  fail "the packaged unit does not start /usr/bin/replivo --no-window"

[ "$failures" -eq 0 ] && echo "package $(basename "$deb"): files and dependencies as expected"
exit $((failures > 0))
