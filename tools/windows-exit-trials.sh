#!/usr/bin/env bash
# Exit at random moments of a run, as a user would press it: tavrel.exe under
# Wine on a display of its own opens DESIGN, Alt+S starts the run, and Esc
# (odd tries) or Alt+F4, closing the window (even tries), comes FROM to TO
# seconds later (EXIT_FROM, EXIT_TO; 0.05 and 0.75 by default). Each try must
# end the program within a second and leave no temporary beside the design;
# a try whose run had written its file before the key came is counted apart,
# and in every other the old insertion file must be as it was.
#   tools/windows-exit-trials.sh TAVREL_EXE DESIGN [TRIES]
# A large design (tools/make_boards.py --sizes 300000) makes the run long
# enough for the moments to fall inside it; time one run first.
set -euo pipefail
exe=$(realpath "$1")
design=$(realpath "$2")
tries=${3:-50}
from=${EXIT_FROM:-0.05}
to=${EXIT_TO:-0.75}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-scratch.sh"

folder=$(dirname "$design")
base=$(basename "$design")
old="$folder/${base%%.*}.INS"
printf 'an older insertion file\r\n' >"$old"
listing() { ls -A "$folder" | sort; }
before=$(listing)

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Tavrel$' 2>/dev/null | head -1); [ -n "$window" ]; }
now() { date +%s.%N; }
ended=0 hung=0 late=0 finished=0 left=0 worst=0 total=0
for try in $(seq "$tries"); do
  wine "$exe" "$design" >/dev/null 2>&1 &
  program=$!
  for _ in $(seq 1200); do find_window && break; sleep 0.1; done
  [ -n "$window" ] || { echo "try $try: the window did not appear" >&2; kill "$program"; exit 1; }
  xdotool key --window "$window" alt+s 2>/dev/null || true
  sleep "$(awk -v r="$RANDOM" -v a="$from" -v b="$to" 'BEGIN { printf "%.3f", a + (b - a) * r / 32767 }')"
  pressed=$(now)
  key=Escape
  [ $((try % 2)) -eq 0 ] && key=alt+F4
  xdotool key --window "$window" "$key" 2>/dev/null || true
  end=""
  for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || { end=$(now); break; }
    sleep 0.05
  done
  if [ -z "$end" ]; then
    hung=$((hung + 1))
    echo "try $try: still running 5 s after $key" >&2
    kill "$program" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
  else
    ended=$((ended + 1))
    took=$(awk -v a="$pressed" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    awk -v t="$took" 'BEGIN { exit !(t > 1.0) }' && late=$((late + 1))
    worst=$(awk -v t="$took" -v w="$worst" 'BEGIN { print (t > w ? t : w) }')
    total=$(awk -v t="$took" -v s="$total" 'BEGIN { print s + t }')
  fi
  wait "$program" 2>/dev/null || true
  [ "$(cat "$old")" = "$(printf 'an older insertion file\r')" ] || { finished=$((finished + 1)); printf 'an older insertion file\r\n' >"$old"; }
  [ "$(listing)" = "$before" ] || { left=$((left + 1)); echo "try $try: left $(comm -13 <(echo "$before") <(listing) | tr '\n' ' ')" >&2; }
  window=""
done
rm -f "$old"
mean=$(awk -v s="$total" -v n="$ended" 'BEGIN { printf "%.2f", (n > 0 ? s / n : 0) }')
echo "exit-trials: $tries tries, keys $from to $to s after Alt+S: $ended ended ($late later than 1 s;" \
  "mean $mean s, slowest $worst s), $hung hung; $finished runs had written their file first" \
  "(the old file kept in the other $((tries - finished))); temporaries left $left times"
[ "$hung" -eq 0 ] && [ "$late" -eq 0 ] && [ "$left" -eq 0 ]
