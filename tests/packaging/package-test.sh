#!/usr/bin/env bash
# Packages the existing build as a Debian package, checks its files, dependencies, copyright
# and AppStream metadata, has lintian find no error in it, and installs it with apt-get as
# a user would (as root, or through sudo), removing it afterwards if it was not installed.
# Usage: package-test.sh CPACK BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
cpack=$1 build=$2 source=$3
output=$(mktemp -d)
installedHere=0
lintianPid=
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
cleanUp() {
  if [ -n "$lintianPid" ]; then kill "$lintianPid" 2>/dev/null || true; wait "$lintianPid" 2>/dev/null || true; fi
  if [ "$installedHere" -eq 1 ]; then
    "${as_root[@]}" dpkg --purge replivo >/dev/null || echo "could not remove the test's replivo package" >&2
  fi
  rm -rf "$output"
}
trap cleanUp EXIT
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
            ./usr/share/icons/hicolor/scalable/apps/replivo.svg ./usr/share/man/man1/replivo.1.gz \
            ./usr/lib/systemd/user/replivo.service ./usr/share/metainfo/org.replivo.Replivo.metainfo.xml \
            ./usr/share/doc/replivo/copyright ./usr/share/doc/replivo/changelog.Debian.gz; do
  grep -qx "$file" <<<"$contents" || fail "the package holds no $file"
done

# The dependencies come from the libraries the executable links.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
dependedOn=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libicu72 libsqlite3-0; do
  grep -qxF "$package" <<<"$dependedOn" || fail "Depends names no $package"
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the section is not utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"

# Lintian takes a while: it runs beside the other checks and the installation.
lintian --tag-display-limit 0 "$deb" >"$output/lintian.log" 2>&1 &
lintianPid=$!

# Installed under /usr, the unit starts /usr/bin/replivo.
dpkg-deb -x "$deb" "$output/root"
grep -qx "ExecStart=/usr/bin/replivo --no-window" "$output/root/usr/lib/systemd/user/replivo.service" ||
  fail "the packaged unit does not start /usr/bin/replivo --no-window"

# Compressed as Debian wants: gzip without name and time stamp.
for file in usr/share/man/man1/replivo.1.gz usr/share/doc/replivo/changelog.Debian.gz; do
  gzip -t "$output/root/$file" || fail "$file is no gzip file"
  # Header bytes 3 to 7: flags without a file name (bit 3), and a zero time stamp.
  [ "$(od -An -tx1 -j3 -N5 "$output/root/$file" | tr -d ' \n')" = 0000000000 ] ||
    fail "$file records a name or time stamp (not made with gzip -n)"
done

# The changelog's top entry is this package's version.
version=$(dpkg-deb -f "$deb" Version)
zcat "$output/root/usr/share/doc/replivo/changelog.Debian.gz" >"$output/changelog"
changelogVersion=$(dpkg-parsechangelog -l "$output/changelog" -S Version)
[ "$changelogVersion" = "$version" ] ||
  fail "the changelog's top entry is $changelogVersion, the package $version"

# The copyright file is machine-readable and carries the licence of LICENSE.
copyright=$output/root/usr/share/doc/replivo/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
  fail "the copyright file has no DEP-5 Format line"
grep -qx 'Files: \*' "$copyright" && grep -qx 'License: Expat' "$copyright" ||
  fail "the copyright file does not put Files: * under License: Expat"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not name $holder"
licence=$(awk 'on; previous == "" && $0 == "License: Expat" { on = 1 } { previous = $0 }' "$copyright" |
          sed 's/^ //; s/^\.$//')
[ "$licence" = "$(sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '1{/^$/d}')" ] ||
  fail "the licence in the copyright file differs from LICENSE"

# The AppStream metadata validates (without looking anything up on the network).
appstreamcli validate --no-net "$output/root/usr/share/metainfo/org.replivo.Replivo.metainfo.xml" >"$output/appstream.log" 2>&1 ||
  { cat "$output/appstream.log" >&2; fail "appstreamcli validate rejects the metainfo"; }

# apt-get installs it with its dependencies, as the README says, and the installed program
# runs. Its dependencies are Debian packages, so apt needs no other source than Debian's.
if dpkg-query -W -f='${Status}' replivo 2>/dev/null | grep -q "install ok installed"; then
  echo "replivo is installed already: the test installs its package over it and leaves it there"
else
  installedHere=1
fi
chmod 755 "$output" && chmod 644 "$deb"  # readable by apt's unprivileged user _apt
if (cd "$output" && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends \
      -o DPkg::Lock::Timeout=120 "./$(basename "$deb")") >"$output/apt.log" 2>&1; then
  [ "$(dpkg-query -W -f='${Status} ${Version}' replivo)" = "install ok installed $version" ] ||
    fail "after apt-get install, dpkg does not list replivo $version as installed"
  [ "$(/usr/bin/replivo --version)" = "replivo ${version%-*}" ] || fail "the installed /usr/bin/replivo does not run"
  [ -f /usr/share/doc/replivo/copyright ] || fail "the installed package has no /usr/share/doc/replivo/copyright"
else
  cat "$output/apt.log" >&2; fail "apt-get install ./$(basename "$deb") fails"
fi

# Lintian finds no error; its warnings are shown.
lintianStatus=0
wait "$lintianPid" || lintianStatus=$?
lintianPid=
grep -E '^[EW]: ' "$output/lintian.log" || true
if grep -q '^E: ' "$output/lintian.log"; then
  fail "lintian reports errors"
elif [ "$lintianStatus" -ne 0 ]; then
  cat "$output/lintian.log" >&2; fail "lintian ended with status $lintianStatus"
fi

[ "$failures" -eq 0 ] && echo "package $(basename "$deb"): files, dependencies, metadata and installation as expected"
exit $((failures > 0))
