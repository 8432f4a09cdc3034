#!/usr/bin/env bash
# Packs build-win32/dist/: tavrel-1.0.5-setup.exe (NSIS) and a portable zip,
# both in build-win32/. tools/build-windows.sh calls it after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-win32}
dist=$build/dist
[ -f "$dist/tavrel.exe" ] || { echo "windows-package: $dist/tavrel.exe is missing: build first" >&2; exit 1; }
makensis -V2 -DDIST="$dist" -DOUTFILE="$build/tavrel-1.0.5-setup.exe" "$root/packaging/tavrel.nsi"
rm -f "$build/tavrel-1.0.5-portable.zip"
(cd "$dist" && zip -q -r "$build/tavrel-1.0.5-portable.zip" .)
echo "windows-package: $build/tavrel-1.0.5-setup.exe, $build/tavrel-1.0.5-portable.zip"
