#!/usr/bin/env bash
# Installs the Debian 12 packages that building Replivo needs, with "test" also those that
# its tests need, and with "fuzz" the clang tool chain that tests/fuzz/run.sh builds with.
# Runs apt-get only when a package is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkgconf qt6-base-dev libgl-dev libicu-dev libsqlite3-dev libabsl-dev
          fonts-dejavu-core)
if [ "${1:-}" = "test" ]; then
  packages+=(libgtest-dev libgmock-dev tzdata desktop-file-utils dpkg-dev strace lintian appstream
             googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64
             exfat-fuse exfatprogs sshfs openssh-server
             dbus-daemon xvfb dunst)
elif [ "${1:-}" = "fuzz" ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
