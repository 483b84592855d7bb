#!/usr/bin/env bash
# Cross-builds the core library and its unit tests for 64-bit Windows with Debian's
# MinGW-w64 and runs them under Wine (no Qt needed); fails when a test fails. Tests that
# need what Wine does not do (the archive attribute kept cleared, changes below folders
# that were there before the watch, symbolic links) report themselves as skipped.
#
#   tools/windows/build-core-tests.sh [--i686]
#
# --i686 also builds core with the 32-bit tool chain (build only: running it needs the
# 32-bit Wine loader). The build folders are build-win-core and build-win-core-i686, or
# REPLIVO_WIN_BUILD_DIR and that name with "-i686".
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${REPLIVO_WIN_BUILD_DIR:-build-win-core}
also_i686=no
for argument in "$@"; do
  case "$argument" in
    --i686) also_i686=yes ;;
    *) echo "usage: $0 [--i686]" >&2; exit 2 ;;
  esac
done

# What the build and the tests use, absl's headers among them: the Windows build takes them
# from the build machine (see the top CMakeLists.txt).
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest libabsl-dev)
if [ "$also_i686" = yes ]; then packages+=(g++-mingw-w64-i686-posix); fi
bash tools/install-packages.sh "${packages[@]}"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREPLIVO_CORE_ONLY=ON -DREPLIVO_BUILD_TESTS=ON
cmake --build "$build"
# The Wine prefix lives in the build folder and is made by the first test (a fixture).
ctest --test-dir "$build" --output-on-failure --parallel 2 --timeout 300

# Which cases each program skipped, and why: the programs' own lines, from ctest's log.
echo "Skipped here, and why:"
grep -h -A1 ": Skipped$" "$build/Testing/Temporary/LastTest.log" 2>/dev/null | grep -v "^--$\|: Skipped$" | sort -u || true

if [ "$also_i686" = yes ]; then
  cmake -S . -B "$build-i686" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREPLIVO_CORE_ONLY=ON -DREPLIVO_BUILD_TESTS=OFF
  # "core" itself is an interface library with nothing to build; without the tests the
  # default target is every part of core.
  cmake --build "$build-i686"
fi
