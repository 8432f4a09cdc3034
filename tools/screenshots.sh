#!/usr/bin/env bash
# Renders the main window after a run, the About dialog and the About dialog
# with the pointer on its mail link to docs/*.png, and
# the program icon's PNG sizes to resources/icons, on the offscreen platform
# (no display needed): tools/screenshots.sh [DESIGN]
set -euo pipefail
cd "$(dirname "$0")/.."
design="${1:-}"
if [ -z "$design" ]; then
  design=examples/demo.kicad_pcb
  [ -f "$design" ] || design=tests/window/data/window_small.json
fi
cmake -S . -B build-screenshots -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-screenshots --target window_screenshots
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build-screenshots/tests/window/window_screenshots docs "$design"
QT_QPA_PLATFORM=offscreen build-screenshots/tests/window/window_screenshots --icons resources/icons
