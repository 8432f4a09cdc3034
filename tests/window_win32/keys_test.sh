#!/usr/bin/env bash
# tavrel.exe under Wine, driven as a person would: Alt+S runs, Esc ends.
# Needs DISPLAY (Xvfb) and xdotool. Usage: keys_test.sh TAVREL_EXE DESIGN
set -euo pipefail
exe=$1
design=$2
command -v xdotool >/dev/null || { echo "keys_test: xdotool is missing" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "keys_test: no DISPLAY" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$design" "$work/board.kicad_pcb"

wine "$exe" "$work/board.kicad_pcb" >"$work/wine.log" 2>&1 &
program=$!

wait_for() {  # wait_for SECONDS CONDITION...
  local tries=$(( $1 * 10 )); shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Tavrel$' 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for 60 find_window || { echo "keys_test: the window did not appear" >&2; kill "$program"; exit 1; }

# A window of that name from a program that just ended may still be listed:
# find it afresh for each try.
press_start() { find_window && xdotool key --window "$window" alt+s 2>/dev/null; sleep 0.5; test -s "$work/board.INS"; }
wait_for 20 press_start || { echo "keys_test: Alt+S wrote no insertion file" >&2; kill "$program"; exit 1; }
grep -q "U1" "$work/board.INS"
# No temporary file beside it.
[ "$(ls "$work" | grep -vc -e '^board\.' -e '^wine\.log$')" -eq 0 ]

gone() { ! kill -0 "$program" 2>/dev/null; }
# Wine may list a window that is already gone (BadWindow): find it afresh and
# press again until the program has ended.
press_escape() { gone || { find_window && xdotool key --window "$window" Escape 2>/dev/null; sleep 0.3; gone; }; }
wait_for 20 press_escape || { echo "keys_test: Esc did not end the program" >&2; kill "$program"; exit 1; }
wait "$program"
echo "keys_test: Alt+S wrote board.INS, Esc ended the program"
