#!/usr/bin/env bash
# Cross-builds replivo.exe for 64-bit Windows and lays out a folder that runs
# there as it stands (build-windows/Replivo/ by default), and a zip of it named
# with the version (build-windows/package/Replivo-VERSION-windows-x86_64.zip):
# copy either to a Windows machine, or try it here with
# tools/windows/run-under-wine.sh.
#
#   tools/windows/build-replivo.sh [extra CMake arguments]
#
# Environment:
#   REPLIVO_QT_WINDOWS   Qt for Windows (default $XDG_CACHE_HOME/replivo/
#                        qt6-mingw-x86_64, ~/.cache when unset); built
#                        by build-qt.sh first if it is not there, which takes
#                        most of an hour
#   BUILD_DIR            build folder (default build-windows in the repository)
#   BUILD_TYPE           CMake build type (default Release)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
qt="${REPLIVO_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/replivo/qt6-mingw-x86_64}"
build="${BUILD_DIR:-$repo/build-windows}"
build_type="${BUILD_TYPE:-Release}"
export REPLIVO_QT_WINDOWS="$qt"

# absl's headers come from the build machine (see the top CMakeLists.txt); the
# program's icon is drawn by a helper built for the build machine, with its Qt.
packages=(g++-mingw-w64-x86-64-posix cmake ninja-build qt6-base-dev qt6-base-dev-tools
          libabsl-dev)
bash "$repo/tools/install-packages.sh" "${packages[@]}"

# Returns at once when Qt is already there.
"$here/build-qt.sh"

# moc, rcc and uic run here, so CMake takes them from Debian's Qt of the same
# release (QT_HOST_PATH); the libraries it links come from the Windows prefix.
cmake -S "$repo" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DREPLIVO_BUILD_TESTS=OFF \
    -DREPLIVO_BUILD_BENCH=OFF \
    "$@"
cmake --build "$build" --target replivo

# The install step, which cpack runs, lays the folder out with deploy.sh; the
# zip holds what it installs.
(cd "$build" && cpack -G ZIP -B "$build/package")
zip=$(ls -t "$build"/package/Replivo-*-windows-x86_64.zip | head -n 1)
echo "Windows program: $build/Replivo/replivo.exe ($(du -sh "$build/Replivo" | cut -f1) in all)"
echo "Zip of it: $zip ($(du -h "$zip" | cut -f1)), holding:"
cmake -E tar tf "$zip" | grep -v '/$' | sort | sed 's|^|  |'
