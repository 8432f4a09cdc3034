#!/usr/bin/env bash
# The native window's tests under Wine on a display of their own (Xvfb), in a
# Wine prefix of their own (they write registry values), and the installer
# installed and uninstalled there. tools/build-windows.sh --test calls it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-win32}" && pwd)
# The registry tests rewrite system-information keys: they run only where
# TAVREL_SCRATCH_PREFIX says that the prefix is this throw-away one.
. "$root/tools/wine-scratch.sh"
export TAVREL_SCRATCH_PREFIX=1
ctest --test-dir "$build" -L win32-window --output-on-failure

version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup=$build/tavrel-$version-setup.exe
if [ -f "$setup" ]; then
  target='C:\Tavrel-test'
  wine "$setup" /S "/D=$target"
  installed=$WINEPREFIX/drive_c/Tavrel-test
  [ -f "$installed/tavrel.exe" ] && [ -f "$installed/uninstall.exe" ] || { echo "installer: nothing installed" >&2; exit 1; }
  wine reg query 'HKCR\Tavrel.KiCadBoard\shell\open\command' >/dev/null
  wine "$installed/uninstall.exe" /S "_?=$target"
  wineserver -w
  [ ! -f "$installed/tavrel.exe" ] || { echo "uninstaller: tavrel.exe is still there" >&2; exit 1; }
  ! wine reg query 'HKCR\Tavrel.KiCadBoard' >/dev/null 2>&1 || { echo "uninstaller: the file type is still there" >&2; exit 1; }
  echo "installer: installed and uninstalled under Wine"
fi
