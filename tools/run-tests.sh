#!/usr/bin/env bash
# Every test: set up, then build and run the suite twice, in the normal build and
# under AddressSanitizer + UndefinedBehaviorSanitizer, then a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test -j"$jobs" --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

# The 32-bit Windows build and its suite under Wine.
tools/build-windows.sh --test

if [ -x tools/fuzz.sh ]; then
  tools/fuzz.sh "${TAVREL_FUZZ_SECONDS:-60}"
fi
echo "run-tests: all passed"
