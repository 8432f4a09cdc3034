#!/usr/bin/env bash
# Every test: set up, then build and run the suite in the normal build and under
# AddressSanitizer + UndefinedBehaviorSanitizer, the KiCad reader's piece tests
# (its threads) under ThreadSanitizer, then a bounded fuzzing run.
# Every compiler warning is an error (TAVREL_WERROR=OFF turns that off).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${TAVREL_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
werror=-DTAVREL_WERROR=${TAVREL_WERROR:-ON}

tools/build.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
ctest --test-dir build-test -j"$jobs" --output-on-failure

# Optimised as released: a leak that only an optimising build makes (a store
# it drops) shows here too; leak detection is on.
tools/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=address "$werror"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

# The reader's pieces, the component walk over walk views and the insertion
# file's row pieces run on threads of their own; the rest of the program has none.
tools/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=thread -DTAVREL_BUILD_GUI=OFF \
  "$werror" -- kicad_reader_test json_reader_test output_test split_walk_test base_test
# The tests that fork and signal their child are left to the other builds:
# the threads that earlier tests leave idle make the process multi-threaded
# when it forks, and the sanitizer then holds the child's signal back.
for test in build-tsan/tests/design/kicad_reader_test build-tsan/tests/design/json_reader_test \
  build-tsan/tests/output/output_test \
  build-tsan/tests/app/split_walk_test build-tsan/tests/base/base_test; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$test" --gtest_brief=1 \
    --gtest_filter=-AtomicFile.ATerminatingSignalDuringTheWriteRemovesTheTemporary:OutputSetTest.AnEndingSignalDuringTheWriteRemovesEveryTemporary
done

# The 32-bit Windows build and its suite under Wine.
tools/build-windows.sh --test

if [ -x tools/fuzz.sh ]; then
  tools/fuzz.sh "${TAVREL_FUZZ_SECONDS:-60}"
fi
echo "run-tests: all passed"
