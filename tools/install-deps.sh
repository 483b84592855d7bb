#!/usr/bin/env bash
# Installs the Debian 12 packages that building Replivo needs, with "test" also those that
# its tests need, and with "fuzz" the clang tool chain that tests/fuzz/run.sh builds with.
# Runs apt-get only when a package is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkgconf qt6-base-dev libgl-dev libicu-dev libsqlite3-dev libabsl-dev
          fonts-dejavu-core)
if [ "${1:-}" = "test" ]; then
  packages+=(libgtest-dev libgmock-dev desktop-file-utils dpkg-dev strace lintian appstream
             googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64)
elif [ "${1:-}" = "fuzz" ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
