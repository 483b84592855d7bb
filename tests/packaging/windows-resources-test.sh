#!/usr/bin/env bash
# Builds replivo.exe's resources (icon, version information, manifest) as the Windows build
# does, links them into a small Windows program and runs it under Wine, where it reads
# them back through Windows' own calls: what the loader, Explorer and the file's Properties
# find. Needs no Qt for Windows, only MinGW-w64 and Wine.
# Usage: windows-resources-test.sh RENDER_ICON RESOURCE_FOLDER VERSION LICENSE CHECK_SOURCE SIZE...
# RESOURCE_FOLDER holds replivo.rc, configured by the build, which names replivo.ico there.
set -euo pipefail
renderIcon=$1 resources=$2 version=$3 license=$4 checkSource=$5
shift 5
sizes=("$@")
triple=x86_64-w64-mingw32
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
export WINEPREFIX=$work/wine WINELOADER=$wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanUp() {
  [ -d "$WINEPREFIX" ] && /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanUp EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

QT_QPA_PLATFORM=offscreen "$renderIcon" --ico "$resources/replivo.ico" "${sizes[@]}"
"$triple-windres" -O coff "$resources/replivo.rc" -o "$work/resources.o"
"$triple-gcc-posix" -std=c11 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0A00 "$checkSource" "$work/resources.o" \
  -o "$work/resource-check.exe" -lversion
"$wine" wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
report=$("$wine" "$work/resource-check.exe" "${sizes[@]}" | tr -d '\r')
echo "$report"

# Windows keeps four version numbers: the project's, a missing one being 0.
IFS=. read -r -a numbers <<<"$version"
while [ ${#numbers[@]} -lt 4 ]; do numbers+=(0); done
versionNumbers=$(IFS=.; echo "${numbers[*]:0:4}")
copyright=$(sed -n 's/^Copyright (c) //p' "$license" | head -n 1)
holder=$(sed -E 's/^[0-9, -]+//' <<<"$copyright")

expected=(
  "file-version-numbers=$versionNumbers"
  "product-version-numbers=$versionNumbers"
  "file-type=application"
  "ProductName=Replivo"
  "FileVersion=$version"
  "ProductVersion=$version"
  "OriginalFilename=replivo.exe"
  "CompanyName=$holder"
  "LegalCopyright=Copyright (c) $copyright"
  "dpiAware=true/pm"
  "activeCodePage=UTF-8"
  "run-level=asInvoker"
  "supportedOS={35138b9a-5d96-4fbd-8e2d-a2440225f93a}"  # Windows 7
  "supportedOS={4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"  # Windows 8
  "supportedOS={1f676c76-80e1-4239-95bb-83d0f6d0da78}"  # Windows 8.1
  "supportedOS={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"  # Windows 10 and 11
)
for size in "${sizes[@]}"; do
  if [ "$size" -ge 256 ]; then
    expected+=("icon-$size=${size}x$size png decoded")
  else
    expected+=("icon-$size=${size}x$size bitmap-32 decoded")
  fi
done
for line in "${expected[@]}"; do
  grep -qxF -- "$line" <<<"$report" || fail "Windows does not read $line"
done
grep -qE '^FileDescription=Replivo' <<<"$report" || fail "the file description does not name Replivo"
# Per-monitor v2 first, for the systems that know it; Wine grants it as per-monitor.
grep -qE '^dpiAwareness=PerMonitorV2(,|$)' <<<"$report" || fail "dpiAwareness does not ask for PerMonitorV2 first"
grep -qE '^dpi-awareness=per-monitor' <<<"$report" || fail "the program does not start per-monitor DPI aware"
grep -qE '^common-controls=6\.' <<<"$report" || fail "the program does not get version 6 of the common controls"

[ "$failures" -eq 0 ] && echo "Windows reads replivo.exe's icon, version information and manifest as meant"
exit $((failures > 0))
