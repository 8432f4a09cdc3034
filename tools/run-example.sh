#!/usr/bin/env bash
# The main job: set up, build, and write the insertion file of the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_TESTS=OFF -- tavrel-cli
build/src/cli/tavrel-cli "${@:-examples/demo.kicad_pcb}"
