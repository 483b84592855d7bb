#!/usr/bin/env bash
# Lays out a folder that runs on Windows as it stands: the program, the Qt
# DLLs and plugins it needs, and the MinGW runtime, nothing to install.
#
#   tools/windows/deploy.sh PROGRAM.exe FOLDER
#
# Environment:
#   REPLIVO_QT_WINDOWS      Qt prefix from build-qt.sh (default
#                           $XDG_CACHE_HOME/replivo/qt6-mingw-x86_64, ~/.cache when unset)
#   REPLIVO_WINDOWS_DLL_PATH  more folders to take DLLs from, colon-separated
#   REPLIVO_DEPLOY_STRIP    0 keeps debug symbols in the copies (default 1)
#
# The DLLs are found by reading the import tables of the program, the plugins
# and every DLL copied, so a library that the build starts to link later is
# picked up without a change here. Imports found in none of the folders are
# taken to be Windows' own and listed at the end.
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 PROGRAM.exe FOLDER" >&2
    exit 2
fi
exe="$1"
out="$2"
qt="${REPLIVO_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/replivo/qt6-mingw-x86_64}"
strip_copies="${REPLIVO_DEPLOY_STRIP:-1}"
triple=x86_64-w64-mingw32

[[ -f "$exe" ]] || { echo "no such program: $exe" >&2; exit 1; }
[[ -f "$qt/bin/Qt6Core.dll" ]] || {
    echo "no Qt for Windows in $qt; run tools/windows/build-qt.sh" >&2; exit 1; }

objdump="$triple-objdump"
strip="$triple-strip"

# Folders to take DLLs from, searched in order.
search=("$qt/bin")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$("$triple-g++-posix" -print-file-name="$dll")
    [[ "$path" == /* && -f "$path" ]] && search+=("$(dirname "$path")")
done
if [[ -n "${REPLIVO_WINDOWS_DLL_PATH:-}" ]]; then
    IFS=: read -r -a extra <<<"$REPLIVO_WINDOWS_DLL_PATH"
    search+=("${extra[@]}")
fi

rm -rf "$out"
mkdir -p "$out"

copy() {  # copy FILE DESTINATION
    cp -f "$1" "$2"
    if [[ "$strip_copies" != 0 ]]; then
        "$strip" --strip-unneeded "$2/$(basename "$1")"
    fi
}

# Plugins are loaded at run time, so no import table names them. The
# platform plugin is the one Qt cannot start without; the Vista style is what
# makes widgets look native; the ICO reader lets the tray take .ico icons.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll)

queue=("$exe")
copy "$exe" "$out"
for plugin in "${plugins[@]}"; do
    [[ -f "$qt/plugins/$plugin" ]] || continue
    mkdir -p "$out/$(dirname "$plugin")"
    copy "$qt/plugins/$plugin" "$out/$(dirname "$plugin")"
    queue+=("$qt/plugins/$plugin")
done

declare -A seen=()
system=()
while ((${#queue[@]})); do
    file="${queue[0]}"
    queue=("${queue[@]:1}")
    while read -r name; do
        key="${name,,}"
        [[ -n "${seen[$key]:-}" ]] && continue
        seen[$key]=1
        found=""
        for dir in "${search[@]}"; do
            # DLL names are case-insensitive on Windows.
            match=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
            if [[ -n "$match" ]]; then found="$match"; break; fi
        done
        if [[ -n "$found" ]]; then
            copy "$found" "$out"
            queue+=("$found")
        else
            system+=("$name")
        fi
    done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# Qt's DLLs go out under the LGPL, which asks that its text go with them, and where their
# source is. build-qt.sh keeps both in the prefix.
if [[ -d "$qt/licenses" ]]; then
    mkdir -p "$out/licenses/Qt"
    cp -f "$qt/licenses/"* "$out/licenses/Qt/"
else
    echo "warning: $qt/licenses is missing: Qt's licence texts are not in $out (run tools/windows/build-qt.sh)" >&2
fi

echo "laid out $(basename "$exe") in $out ($(du -sh "$out" | cut -f1)):"
(cd "$out" && find . -type f | sed 's|^\./|  |' | sort)
if ((${#system[@]})); then
    echo "left to Windows: $(printf '%s\n' "${system[@]}" | sort -f | tr '\n' ' ')"
fi
