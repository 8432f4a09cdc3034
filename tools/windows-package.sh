#!/usr/bin/env bash
# Packs build-win32/dist/ into tavrel-VERSION-setup.exe (NSIS) and
# tavrel-VERSION-portable.zip, both in build-win32/. The version is the one of
# CMakeLists.txt. tools/build-windows.sh calls it after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: makensis reads the script from its own folder.
build=$(cd "${1:-$root/build-win32}" && pwd)
dist=$build/dist
version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "windows-package: no version in CMakeLists.txt" >&2; exit 1; }
[ -f "$dist/tavrel.exe" ] || { echo "windows-package: $dist/tavrel.exe is missing: build first" >&2; exit 1; }
makensis -V2 -DDIST="$dist" -DVERSION="$version" -DOUTFILE="$build/tavrel-$version-setup.exe" \
  "$root/packaging/tavrel.nsi"
rm -f "$build/tavrel-$version-portable.zip"
(cd "$dist" && zip -q -r "$build/tavrel-$version-portable.zip" .)
echo "windows-package: $build/tavrel-$version-setup.exe, $build/tavrel-$version-portable.zip"
