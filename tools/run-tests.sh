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

# Every suite's output also goes to one log, so that the last line can count
# the cases of all of them: "N passed, N failed" (CI reads it). A suite that
# stops the script counts as one failure more.
log=$(mktemp "${TMPDIR:-/tmp}/tavrel-tests.XXXXXX")
logged() { "$@" 2>&1 | tee -a "$log"; }
# GoogleTest binaries run outside CTest: their own closing lines are counted.
logged_gtest() { "$@" 2>&1 | sed 's/^\[  \(PASSED\|FAILED\)  \]/[gtest \1]/' | tee -a "$log" | sed 's/^\[gtest \(PASSED\|FAILED\)\]/[  \1  ]/'; }
summary() {
  local status=$? passed failed
  read -r passed failed < <(python3 - "$log" <<'PY'
import re, sys
passed = failed = 0
for line in open(sys.argv[1], errors="replace"):
    ctest = re.search(r"tests passed, (\d+) tests? failed out of (\d+)", line)
    gtest = re.match(r"\[gtest (PASSED|FAILED)\] (\d+) tests?[,.]", line)
    if ctest:
        failed += int(ctest.group(1))
        passed += int(ctest.group(2)) - int(ctest.group(1))
    elif gtest:
        if gtest.group(1) == "PASSED":
            passed += int(gtest.group(2))
        else:
            failed += int(gtest.group(2))
print(passed, failed)
PY
  )
  rm -f "$log"
  [ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
  echo "$passed passed, $failed failed"
  exit "$status"
}
trap summary EXIT

# The layout of .clang-format on every C++ file of the tree.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

tools/build.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
logged ctest --test-dir build-test -j"$jobs" --output-on-failure

# Optimised as released: a leak that only an optimising build makes (a store
# it drops) shows here too; leak detection is on.
tools/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=address "$werror"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  logged ctest --test-dir build-asan -j"$jobs" --output-on-failure

# The readers' scalar scans (what a machine without SSE2 runs), built and
# tested on every change.
tools/build.sh build-scalar -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SCALAR_SCAN=ON -DTAVREL_BUILD_GUI=OFF \
  "$werror" -- kicad_reader_test kicad_lexer_test kicad_lexer_blocks_test kicad_exact_test kicad_number_test \
  kicad_shapes_test kicad_wild_boards_test kicad_example_test fuzz_regressions_test json_reader_test
for test in build-scalar/tests/design/kicad/*_test build-scalar/tests/design/fuzz_regressions_test \
  build-scalar/tests/design/json/json_reader_test; do
  logged_gtest "$test" --gtest_brief=1
done

# The reader's pieces, the component walk over walk views and the insertion
# file's row pieces run on threads of their own; the rest of the program has none.
tools/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=thread -DTAVREL_BUILD_GUI=OFF \
  "$werror" -- kicad_reader_test json_reader_test output_test split_walk_test base_test
# The tests that fork and signal their child are left to the other builds:
# the threads that earlier tests leave idle make the process multi-threaded
# when it forks, and the sanitizer then holds the child's signal back.
for test in build-tsan/tests/design/kicad/kicad_reader_test build-tsan/tests/design/json/json_reader_test \
  build-tsan/tests/output/output_test \
  build-tsan/tests/app/split_walk_test build-tsan/tests/base/base_test; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 logged_gtest "$test" --gtest_brief=1 \
    --gtest_filter=-AtomicFile.ATerminatingSignalDuringTheWriteRemovesTheTemporary:OutputSetTest.AnEndingSignalDuringTheWriteRemovesEveryTemporary
done

# The 32-bit Windows build and its suite under Wine.
logged tools/build-windows.sh --test

if [ -x tools/fuzz.sh ]; then
  tools/fuzz.sh "${TAVREL_FUZZ_SECONDS:-60}"
fi
echo "run-tests: all passed"
