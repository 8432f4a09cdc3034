#!/usr/bin/env bash
# The benchmark command: builds a Release tree (build-release), writes or reuses
# the synthetic boards (bench/boards) and times whole tavrel-cli runs against the
# time to read each file's bytes. Arguments go to tools/bench_runs.py
# (--sizes, --formats, --runs, --markdown, --micro, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 tools/bench_runs.py "$@"
