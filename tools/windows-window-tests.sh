#!/usr/bin/env bash
# The native window's tests under Wine on a display of their own (Xvfb), in a
# Wine prefix of their own (they write registry values), and the installer
# installed and uninstalled there, the system compared before and after.
# tools/build-windows.sh --test calls it; TAVREL_INSTALLER_ONLY=1 runs the
# installer's round trip alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-win32}" && pwd)
# The registry tests rewrite system-information keys: they run only where
# TAVREL_SCRATCH_PREFIX says that the prefix is this throw-away one.
. "$root/tools/wine-scratch.sh"
export TAVREL_SCRATCH_PREFIX=1
[ -n "${TAVREL_INSTALLER_ONLY:-}" ] || ctest --test-dir "$build" -L win32-window --output-on-failure

version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup=$build/tavrel-$version-setup.exe
if [ -f "$setup" ]; then
  fail() { echo "installer: $*" >&2; exit 1; }
  # setup.exe says what it is (Properties > Details): its version resource.
  python3 - "$setup" "$version" <<'PY' || fail "setup.exe has no version resource"
import sys
data = open(sys.argv[1], "rb").read()
want = [t.encode("utf-16-le") for t in ("VS_VERSION_INFO", "FileVersion", "ProductName", sys.argv[2])]
sys.exit(0 if all(w in data for w in want) else 1)
PY
  # Wine's desktop integration would copy the shortcut into this machine's own
  # menus, outside the prefix.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d"
  # Another program's association of .json, which the uninstaller must leave.
  wine reg add 'HKCR\.json' /ve /d jsonfile /f >/dev/null
  wineserver -w
  # What the system holds before: the registry's Software keys (without Wine's
  # own, and without the stamps of their last writes) and every file. The
  # device keys under System and the network cards change with each start of Wine; a pending rename
  # is the uninstaller's copy in the temporary folder, removed at the next start.
  snapshot() {
    wineserver -w
    python3 - "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" <<'PY'
import re, sys
for hive in sys.argv[1:]:
    keep = False
    for line in open(hive, encoding="utf-8", errors="replace"):
        if line.startswith("["):
            key = re.sub(r"\] \d+$", "]", line.rstrip("\n"))
            lower = key.lower()
            keep = lower.startswith("[software\\") and not lower.startswith("[software\\wine") and \
                "\\networkcards" not in lower  # Wine makes it afresh at each start
            if keep:
                print(hive.rsplit("/", 1)[-1], key)
        elif keep and not line.startswith("#time=") and "PendingFileRenameOperations" not in line:
            print("  " + line.rstrip("\n"))
PY
    # The uninstaller runs from a copy in the temporary folder, which the
    # system clears in its own time.
    (cd "$WINEPREFIX/drive_c" && find . \( -path ./windows -o -iname temp \) -prune -o -print | sort)
  }
  before=$(mktemp) after=$(mktemp)
  trap 'rm -f "$before" "$after"; tavrel_wine_cleanup' EXIT
  snapshot >"$before"

  target='C:\Tavrel-test'
  wine "$setup" /S "/D=$target"
  wineserver -w
  installed=$WINEPREFIX/drive_c/Tavrel-test
  [ -f "$installed/tavrel.exe" ] && [ -f "$installed/uninstall.exe" ] || fail "nothing installed"
  wine reg query 'HKCR\Tavrel.KiCadBoard\shell\open\command' >/dev/null || fail "no file type"
  # Installed for all users: the shortcut is in the common Start menu.
  [ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavrel/Tavrel.lnk" ] ||
    fail "the Start-menu entry is not the one for all users"
  entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel'
  for value in DisplayIcon Publisher DisplayVersion; do
    wine reg query "$entry" /v "$value" >/dev/null 2>&1 || fail "the uninstall entry has no $value"
  done

  # It copies itself to the temporary folder and runs from there: the wait in
  # snapshot waits for that copy too.
  wine "$installed/uninstall.exe" /S
  snapshot >"$after"
  if ! diff "$before" "$after" >&2; then
    fail "the uninstall left the system other than it was before the install (above)"
  fi
  echo "installer: installed for all users and uninstalled under Wine, nothing left behind"
fi
