#!/usr/bin/env bash
# Fuzzes the three design readers: builds the libFuzzer targets with clang in
# build-fuzz, replays every case in fuzz/regressions, then runs each target for
# the given number of seconds (default 60; 0 replays only) on a copy of its seed
# corpus. A crash, hang, leak, memory blow-up or sanitizer report fails the
# script; the input that caused it is kept in build-fuzz/findings for
# fuzz/regressions/<reader>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh [SECONDS]" >&2
  exit 2
fi
build=build-fuzz
findings=$build/findings
readers=(json kicad ipc2581)
limits=(-timeout=10 -rss_limit_mb=2048)

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_BUILD_FUZZERS=ON -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_GUI=OFF -DTAVREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"${TAVREL_JOBS:-$(nproc)}" --target fuzz_json_reader fuzz_kicad_reader fuzz_ipc2581_reader

# Leaks count as failures; the sanitizers stop at their first report.
export ASAN_OPTIONS=detect_leaks=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

failed=0
for reader in "${readers[@]}"; do
  fuzzer=$build/fuzz/fuzz_${reader}_reader
  mapfile -t cases < <(find "fuzz/regressions/$reader" -type f ! -name 'README*' | sort)
  if [ ${#cases[@]} -gt 0 ]; then
    if "$fuzzer" "${limits[@]}" "${cases[@]}" >"$work/replay-$reader.log" 2>&1; then
      echo "fuzz: $reader: ${#cases[@]} regression cases pass"
    else
      echo "fuzz: $reader: a regression case fails again:" >&2
      tail -n 40 "$work/replay-$reader.log" >&2
      failed=1
    fi
  fi
done

pids=()
if [ "$seconds" -gt 0 ]; then
  # The targets run side by side; each fuzzes a copy of its corpus so that the
  # seeds in the tree stay as they are.
  for reader in "${readers[@]}"; do
    cp -r "fuzz/corpus/$reader" "$work/corpus-$reader"
    "$build/fuzz/fuzz_${reader}_reader" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -dict="fuzz/$reader.dict" -artifact_prefix="$findings/$reader-" \
      "$work/corpus-$reader" "fuzz/regressions/$reader" >"$work/fuzz-$reader.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!readers[@]}"; do
    reader=${readers[$i]}
    if wait "${pids[$i]}"; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz-$reader.log")
      cov=$(grep -o 'cov: [0-9]*' "$work/fuzz-$reader.log" | tail -n 1)
      echo "fuzz: $reader: ${seconds}s, ${runs:-?} inputs, $cov, no findings"
    else
      cp "$work/fuzz-$reader.log" "$findings/$reader.log"
      echo "fuzz: $reader: FAILED; log in $findings/$reader.log, inputs in $findings/$reader-*:" >&2
      grep -E 'ERROR|SUMMARY|broken promise|runtime error|Test unit written' "$work/fuzz-$reader.log" | head -n 20 >&2
      failed=1
    fi
  done
fi
exit "$failed"
