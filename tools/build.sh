#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh FOLDER [CMAKE OPTIONS...]
# [-- TARGETS...]. Installs nothing (tools/install-deps.sh does); the folder is
# configured once and reconfigured with any options given later.
#   tools/build.sh build -DCMAKE_BUILD_TYPE=Release -- tavrel-cli
#   tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=address
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: tools/build.sh FOLDER [CMAKE OPTIONS...] [-- TARGETS...]" >&2
  exit 2
fi
folder=$1
shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done

# Shared machines: TAVREL_JOBS caps the parallel jobs (default: every core).
jobs=${TAVREL_JOBS:-$(nproc)}
cmake -S . -B "$folder" -G Ninja "${options[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$folder" -j"$jobs" --target "${targets[@]}"
else
  cmake --build "$folder" -j"$jobs"
fi
