#!/usr/bin/env bash
# Pictures of the native Windows window after a run and of its About dialog,
# taken under Wine on a display of its own: docs/screenshot-win32-main-window.png
# and docs/screenshot-win32-about.png. Build first (tools/build-windows.sh).
#   tools/windows-screenshots.sh [BUILD_DIR] [DESIGN]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-win32}" && pwd)
design=${2:-$root/examples/demo.kicad_pcb}
exe=$build/dist/tavrel.exe
[ -f "$exe" ] || { echo "windows-screenshots: $exe is missing: run tools/build-windows.sh" >&2; exit 1; }
missing=()
for package in imagemagick xvfb xdotool; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "windows-screenshots: installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
. "$root/tools/wine-scratch.sh"

# A folder of a fixed name: its path shows in the pictures.
work=/tmp/tavrel-screenshots-win32
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"; tavrel_wine_cleanup' EXIT
name=$(basename "$design")
cp "$design" "$work/$name"
board=$work/${name%%.*}
wine "$exe" "$work/$name" >"$work/wine.log" 2>&1 &

window_named() {  # window_named SECONDS PATTERN: the first visible window of that title
  local found=""
  for _ in $(seq $(( $1 * 10 ))); do
    found=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
main=$(window_named 60 '^Tavrel$') || { echo "windows-screenshots: the window did not appear" >&2; exit 1; }
for _ in $(seq 100); do
  [ -s "$board.INS" ] && break
  xdotool key --window "$main" alt+s 2>/dev/null || true
  sleep 0.3
done
[ -s "$board.INS" ] || { echo "windows-screenshots: Start wrote nothing" >&2; exit 1; }
sleep 1.5  # the last status line and the elapsed time are drawn
import -window "$main" "$root/docs/screenshot-win32-main-window.png"

# The "?" menu's first item, by the keyboard: F10 opens the menu bar.
xdotool key --window "$main" F10 Right Return Return
about=$(window_named 20 '^About') || { echo "windows-screenshots: the About dialog did not appear" >&2; exit 1; }
sleep 1
import -window "$about" "$root/docs/screenshot-win32-about.png"
xdotool key --window "$about" Escape
sleep 0.3
xdotool key --window "$main" Escape
echo "windows-screenshots: docs/screenshot-win32-main-window.png, docs/screenshot-win32-about.png"
