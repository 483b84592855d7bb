#!/usr/bin/env bash
# Builds Qt 6 (Core, Gui, Widgets, Network) for 64-bit Windows with MinGW-w64,
# from Debian's own qt6-base source package, so the Windows program is built
# against the same Qt release as the Linux one and nothing comes from outside
# Debian's archive.
#
#   tools/windows/build-qt.sh            # build and install, or reuse
#
# Environment:
#   REPLIVO_QT_WINDOWS      install prefix   (default $XDG_CACHE_HOME/replivo/qt6-mingw-x86_64,
#                           $XDG_CACHE_HOME being ~/.cache when unset)
#   REPLIVO_QT_WINDOWS_SRC  scratch folder   (default $XDG_CACHE_HOME/replivo/qt6-mingw-src)
#   JOBS                    ninja -j         (default 2)
#
# The build takes most of an hour on two cores. Once the prefix is complete
# the script only says so; delete the prefix to build again.
#
# Changes to the system: besides installing the Debian packages it needs, the
# script, run as root, adds deb-src entries to apt's sources when apt has none
# for qt6-base, since `apt-get source` needs them: it appends "deb-src" to the
# Types: line of each /etc/apt/sources.list.d/*.sources file (deb822 format),
# or, for the one-line format, writes the deb-src twins of the deb lines of
# /etc/apt/sources.list into /etc/apt/sources.list.d/replivo-deb-src.list;
# then it runs apt-get update. It says which file it changes before it does.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
# Nothing is written outside the project and the user's cache folder unless asked.
cache="${XDG_CACHE_HOME:-$HOME/.cache}/replivo"
prefix="${REPLIVO_QT_WINDOWS:-$cache/qt6-mingw-x86_64}"
scratch="${REPLIVO_QT_WINDOWS_SRC:-$cache/qt6-mingw-src}"
jobs="${JOBS:-2}"
toolchain="$repo/cmake/toolchains/mingw-w64-x86_64.cmake"
stamp="$prefix/.replivo-qt-complete"

stamp() { date -u '+%Y-%m-%d %H:%M:%S UTC'; }
say() { printf '[build-qt %s] %s\n' "$(date -u +%H:%M:%S)" "$*"; }

prefix_complete() {
    [[ -f "$stamp" ]] &&
    [[ -f "$prefix/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]] &&
    [[ -f "$prefix/lib/cmake/Qt6Network/Qt6NetworkConfig.cmake" ]] &&
    [[ -f "$prefix/bin/Qt6Widgets.dll" ]] &&
    [[ -f "$prefix/plugins/platforms/qwindows.dll" ]]
}

# Qt's DLLs go out with the program under the LGPL, which asks that the licence texts go
# with them and that their source can be found: both are kept in the prefix, for
# deploy.sh to lay out beside the program.
keep_licenses() {  # keep_licenses SOURCE_FOLDER QT_VERSION
    [[ -d "$1/LICENSES" ]] || return 1
    mkdir -p "$prefix/licenses"
    cp -f "$1/LICENSES/"*.txt "$prefix/licenses/"
    printf 'Qt %s, built from Debian'"'"'s qt6-base %s source package:\n  apt-get source qt6-base=%s\n' \
        "${2%%[-+]*}" "$2" "$2" >"$prefix/licenses/SOURCE.txt"
}

if prefix_complete; then
    say "Qt for Windows is already installed in $prefix ($(cat "$stamp"))"
    if [[ ! -d "$prefix/licenses" ]]; then
        installed_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
        upstream_installed=${installed_version%%-*}
        keep_licenses "$scratch/qt6-base-${upstream_installed#*:}" "$installed_version" &&
            say "kept Qt's licence texts in $prefix/licenses"
    fi
    exit 0
fi

say "Qt for Windows will be installed in $prefix"
say "scratch folder: $scratch"
say "start: $(stamp)"
started=$(date +%s)

# --- packages --------------------------------------------------------------

# The host Qt provides moc, rcc, uic and syncqt for the cross build; it must
# be the very release whose source is built, hence qt6-base-dev here.
packages=(g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools
          cmake ninja-build dpkg-dev perl)
bash "$repo/tools/install-packages.sh" "${packages[@]}"

# --- Debian source ---------------------------------------------------------

# apt-get source needs deb-src entries, which a default Debian 12 install
# leaves out. Add them next to the existing deb entries, in whichever of the
# two formats the machine uses, and only once.
enable_deb_src() {
    local changed=0 f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] || continue
        if grep -Eq '^Types:.*\bdeb\b' "$f" && grep -Eq '^Types:' "$f" &&
           grep -E '^Types:' "$f" | grep -vq 'deb-src'; then
            say "changing $f: adding deb-src to its Types: line, so that apt-get source can fetch qt6-base"
            sed -i -E '/^Types:/{/deb-src/!s/^Types:(.*\bdeb\b.*)$/Types:\1 deb-src/}' "$f"
            changed=1
        fi
    done
    local list=/etc/apt/sources.list extra=/etc/apt/sources.list.d/replivo-deb-src.list
    if [[ -f "$list" && ! -f "$extra" ]] && grep -Eq '^[[:space:]]*deb[[:space:]]' "$list"; then
        local lines
        lines=$(grep -E '^[[:space:]]*deb[[:space:]]' "$list" | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' |
                while read -r l; do grep -Fqx "$l" "$list" || echo "$l"; done)
        if [[ -n "$lines" ]]; then
            say "writing $extra: deb-src lines for those of $list, so that apt-get source can fetch qt6-base"
            printf '%s\n' "$lines" >"$extra"
            changed=1
        fi
    fi
    return $((changed == 0))
}

qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
upstream=${qt_version%%-*}
upstream=${upstream#*:}
src_dir="$scratch/qt6-base-${upstream}"

mkdir -p "$scratch"
if [[ ! -f "$src_dir/.replivo-unpacked" ]]; then
    if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: ${qt_version}\$"; then
        if ((EUID != 0)); then
            say "apt has no deb-src entries for qt6-base; run this script as root once, to add them to apt's sources"
            exit 1
        fi
        enable_deb_src || true
        apt-get update
    fi
    say "fetching the qt6-base ${qt_version} source"
    rm -rf "$src_dir"
    (cd "$scratch" && apt-get source "qt6-base=${qt_version}")
    touch "$src_dir/.replivo-unpacked"
fi

# --- configure, build, install ----------------------------------------------

build_dir="$scratch/build-x86_64"
mkdir -p "$build_dir"
cd "$build_dir"

if [[ ! -f build.ninja ]]; then
    rm -f CMakeCache.txt
    # Choices not obvious from the option names:
    #  - the toolchain file, not -device-option CROSS_COMPILE, picks the
    #    -posix compilers (std::thread needs them);
    #  - Debian's host Qt sits in the multiarch folder, where -qt-host-path
    #    alone does not look for its CMake files;
    #  - Debian's source lacks the Wacom tablet headers the Windows platform
    #    plugin includes, so tablet events are left out;
    #  - bundled zlib, pcre, png, freetype and harfbuzz, because the MinGW
    #    sysroot has none of them; no ICU, OpenGL or D-Bus, which Replivo
    #    does not use and which would need more DLLs next to the program.
    say "configuring"
    "$src_dir/configure" \
        -prefix "$prefix" \
        -release -shared \
        -xplatform win32-g++ \
        -qt-host-path /usr \
        -nomake tests -nomake examples \
        -no-opengl -no-dbus -no-icu \
        -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz \
        -no-feature-sql -no-feature-testlib -no-feature-tabletevent \
        -- \
        -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
fi

say "building with ninja -j$jobs"
ninja -j"$jobs"
say "installing"
ninja install
keep_licenses "$src_dir" "$qt_version" || say "the source has no LICENSES folder: Qt's licence texts are not kept"

# Windows' loader finds DLLs next to the program only; keep the MinGW
# runtime beside Qt's DLLs so anything run from $prefix/bin works too.
for dll in libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    path=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")
    [[ -f "$path" ]] && cp -f "$path" "$prefix/bin/"
done

ended=$(date +%s)
elapsed=$((ended - started))
size=$(du -sh "$prefix" | cut -f1)
printf 'qt6-base %s, built %s in %dm%02ds\n' "$qt_version" "$(stamp)" \
    $((elapsed / 60)) $((elapsed % 60)) >"$stamp"
say "end: $(stamp)"
say "took $((elapsed / 60))m$(printf %02d $((elapsed % 60)))s; $prefix holds $size"
prefix_complete || { say "the install looks incomplete"; exit 1; }
say "Qt for Windows is ready in $prefix"
