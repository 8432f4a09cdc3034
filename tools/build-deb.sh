#!/usr/bin/env bash
# Builds the Debian package tavrel_<version>_amd64.deb in build-deb/ (a Release
# build without tests, benchmarks or fuzzers) and prints its path.
#   tools/build-deb.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-deb}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCHMARKS=OFF -DTAVREL_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$build" -j8 >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
version="$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
deb="$build/tavrel_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "build-deb: $deb was not made" >&2; exit 1; }
echo "$deb"
