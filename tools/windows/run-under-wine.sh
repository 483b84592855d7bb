#!/usr/bin/env bash
# Starts the Windows build under wine64 in a desktop window of its own on the
# current X display, to look at it without a Windows machine.
#
#   tools/windows/run-under-wine.sh [--exe PROGRAM.exe] [program arguments]
#
# Runs build-windows/Replivo/replivo.exe (from build-replivo.sh) unless --exe
# names another program. Without a DISPLAY, an Xvfb display works too:
#   Xvfb :77 -screen 0 1100x700x24 &  DISPLAY=:77 tools/windows/run-under-wine.sh
#
# Environment:
#   WINEPREFIX           wine's C: drive and registry (default
#                        $XDG_CACHE_HOME/replivo/wine, ~/.cache when unset)
#   REPLIVO_WINE_DESKTOP desktop size (default 1024x768)
#   WINEDEBUG            wine's own logging (default -all, wine is noisy)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
exe="$repo/build-windows/Replivo/replivo.exe"
if [[ "${1:-}" == --exe ]]; then
    exe="$2"
    shift 2
fi
[[ -f "$exe" ]] || { echo "no such program: $exe (run tools/windows/build-replivo.sh)" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "DISPLAY is not set; wine needs an X display" >&2; exit 1; }

# wine64 alone draws nothing readable: fonts-wine has the fonts below, and
# wine loads the X extensions it uses (RandR, XInput, Render...) at run time.
packages=(wine64 fonts-wine libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1
          libxinerama1 libxfixes3)
bash "$repo/tools/install-packages.sh" "${packages[@]}"

# Debian keeps the 64-bit loader out of PATH. WINELOADER makes wine start its
# helper processes with the same loader; without it they look for "wine".
wine=/usr/lib/wine/wine64
export WINELOADER="$wine"
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/replivo/wine}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Creating the wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Mono and Gecko are not packaged by Debian; without this wineboot
    # stops to offer a download.
    WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init
    /usr/lib/wine/wineserver -w
fi

# A fresh prefix has no fonts of its own: the title bar's minimise, maximise
# and close glyphs come from Marlett, and text from Tahoma, both in wine's
# font package.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in /usr/share/wine/fonts/*.ttf; do
    [[ -f "$font" ]] || continue
    [[ -f "$fonts/$(basename "$font")" ]] || cp "$font" "$fonts/"
done

# Wine maps the Unix root to Z:, so Z: plus the absolute path, in Windows form.
exe_abs="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
exe_win="Z:${exe_abs//\//\\}"
size="${REPLIVO_WINE_DESKTOP:-1024x768}"
cd "$(dirname "$exe_abs")"
exec "$wine" explorer "/desktop=Replivo,$size" "$exe_win" "$@"
