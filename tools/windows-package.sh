#!/usr/bin/env bash
# Packs build-win32/dist/ into tavrel-VERSION-setup.exe (NSIS) and
# tavrel-VERSION-portable.zip (its files in one folder, tavrel-VERSION/), both
# in build-win32/. The version is the one of CMakeLists.txt, the publisher and
# texts of setup.exe's version resource those of the build's configuration.
# tools/build-windows.sh calls it after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: makensis reads the script from its own folder.
build=$(cd "${1:-$root/build-win32}" && pwd)
dist=$build/dist
version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "windows-package: no version in CMakeLists.txt" >&2; exit 1; }
[ -f "$dist/tavrel.exe" ] || { echo "windows-package: $dist/tavrel.exe is missing: build first" >&2; exit 1; }
configured() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
makensis -V2 -DDIST="$dist" -DVERSION="$version" -DOUTFILE="$build/tavrel-$version-setup.exe" \
  -DPUBLISHER="$(configured TAVREL_COMPANY_NAME)" -DDESCRIPTION="$(configured TAVREL_FILE_DESCRIPTION)" \
  -DCOPYRIGHT="$(configured TAVREL_LEGAL_COPYRIGHT)" "$root/packaging/tavrel.nsi"
rm -f "$build/tavrel-$version-portable.zip"
# Unpacked where the user chooses, the files stay together in their folder.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp -r "$dist" "$staging/tavrel-$version"
(cd "$staging" && zip -q -r "$build/tavrel-$version-portable.zip" "tavrel-$version")
echo "windows-package: $build/tavrel-$version-setup.exe, $build/tavrel-$version-portable.zip"
