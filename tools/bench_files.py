#!/usr/bin/env python3
"""Times whole tavrel-cli runs on the given design files (any kind: an IPC-2581
design and the same board as KiCad text, say) against the read floor, side by
side in one run: for each file and each CPU set, the floor (`cat FILE`), then
the run, taking turns, best of N; every process pinned to the same CPUs. Prints
one row per file and CPU set: bytes, floor, run, run/floor, peak memory and
peak/bytes.

    tools/bench_files.py [--cli PATH] [--cpus 1,2,all] [--runs N] [--markdown] FILE...

Uses the Release tree's tavrel-cli (tools/build.sh build-release
-DCMAKE_BUILD_TYPE=Release -- tavrel-cli) unless --cli names another.
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_runs import ROOT, cpu_sets, fmt_row, pinned, read_floor, run_measured  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", default=os.path.join(ROOT, "build-release", "src", "cli", "tavrel-cli"))
    parser.add_argument("--cpus", default="1,2,all")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if not os.path.exists(args.cli):
        sys.exit("bench_files: no %s (build it first)" % args.cli)
    work = tempfile.mkdtemp(prefix="tavrel-bench-files-")
    rows = [["file", "bytes", "CPUs", "read", "run", "run/read", "peak MB", "peak/bytes"]]
    try:
        for path in args.files:
            size = os.path.getsize(path)
            output = os.path.join(work, "out.INS")
            for label, cpus in cpu_sets(args.cpus, min(os.sched_getaffinity(0))):
                floor, best, peak = None, None, 0
                for _ in range(args.runs):
                    f = read_floor(path, repeats=1, cpus=cpus)
                    floor = f if floor is None else min(floor, f)
                    rc, wall, _, rss, err = run_measured(pinned([args.cli, "--output", output, path], cpus))
                    if rc != 0:
                        sys.exit("bench_files: %s failed: %s" % (path, err))
                    best = wall if best is None else min(best, wall)
                    peak = max(peak, rss)
                rows.append([os.path.basename(path), str(size), str(label), "%.1f ms" % (floor * 1e3),
                             "%.1f ms" % (best * 1e3), "%.1f" % (best / floor), "%.1f" % (peak / 1e6),
                             "%.2f" % (peak / size)])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for i, row in enumerate(rows):
        print(fmt_row(row, widths, args.markdown))
        if i == 0 and args.markdown:
            print("|" + "|".join("---" for _ in row) + "|")


if __name__ == "__main__":
    main()
