#!/usr/bin/env python3
"""Times whole runs of tavrel-cli on a board and on a panel of it, side by side.

For each board of tools/make_boards.py (default: the 1,000-footprint KiCad
board) it runs tavrel-cli on the board alone and with --panel CxR (default
20x20, the pitch the board's extents plus 2 mm), the two taking turns, each
writing the insertion file and the CSV; it keeps the best wall time and its
peak resident memory of each and prints them beside each other with the
ratios and the rows written.

Usage: bench_panel.py [--build DIR] [--boards DIR] [--sizes 1000,...]
                      [--panel CxR] [--runs N] [--cpus N|all] [--no-build]
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import bench_runs

ROOT = bench_runs.ROOT


def extents_mm(ins_path):
    """The $BOARD-EXTENT numbers of a mm insertion file: min x, max y, max x, min y."""
    with open(ins_path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    at = lines.index("$BOARD-EXTENT")
    return [float(v) for v in lines[at + 1].split()]


def count_rows(csv_path):
    with open(csv_path, encoding="utf-8") as f:
        return sum(1 for _ in f) - 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"))
    parser.add_argument("--boards", default=os.path.join(ROOT, "bench", "boards"))
    parser.add_argument("--sizes", default="1000")
    parser.add_argument("--panel", default="20x20")
    parser.add_argument("--runs", type=int, default=5, help="runs of each, best kept")
    parser.add_argument("--cpus", default="all", help="the CPU count to pin the runs to (default all)")
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build)
    cli = os.path.join(build_dir, "src", "cli", "tavrel-cli")
    if not args.no_build:
        bench_runs.build(build_dir, ["tavrel-cli"])
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_boards.py"), "--out", args.boards,
                    "--sizes", ",".join(str(s) for s in sizes), "--formats", "kicad"], check=True)
    (_, cpus), = bench_runs.cpu_sets(args.cpus, None)
    out_dir = tempfile.mkdtemp(prefix="tavrel-bench-panel-")

    header = ["board", "panel", "rows", "single s", "panel s", "time x", "single MB", "panel MB", "memory x"]
    rows = []
    for count in sizes:
        board = os.path.join(args.boards, "board-%d.kicad_pcb" % count)
        single = [cli, "--units", "mm", "--output", os.path.join(out_dir, "single.INS"), "--csv",
                  os.path.join(out_dir, "single.csv"), board]
        rc, _, _, _, err = bench_runs.run_measured(single)
        if rc != 0:
            sys.exit("bench_panel: %s: exit %d: %s" % (board, rc, err))
        minx, maxy, maxx, miny = extents_mm(os.path.join(out_dir, "single.INS"))
        pitch = "%d,%d" % (math.ceil(maxx - minx) + 2, math.ceil(maxy - miny) + 2)
        panel = [cli, "--units", "mm", "--output", os.path.join(out_dir, "panel.INS"), "--csv",
                 os.path.join(out_dir, "panel.csv"), "--panel", args.panel, "--panel-pitch", pitch, board]
        best = {"single": None, "panel": None}
        for _ in range(max(1, args.runs)):
            for name, argv in (("single", single), ("panel", panel)):
                rc, wall, _, peak, err = bench_runs.run_measured(bench_runs.pinned(argv, cpus))
                if rc != 0:
                    sys.exit("bench_panel: %s: exit %d: %s" % (" ".join(argv), rc, err))
                if best[name] is None or wall < best[name][0]:
                    best[name] = (wall, peak)
        (s_wall, s_peak), (p_wall, p_peak) = best["single"], best["panel"]
        rows.append([str(count), "%s @ %s mm" % (args.panel, pitch),
                     "%d / %d" % (count_rows(os.path.join(out_dir, "single.csv")),
                                  count_rows(os.path.join(out_dir, "panel.csv"))),
                     "%.3f" % s_wall, "%.3f" % p_wall, "%.1f" % (p_wall / s_wall),
                     "%.1f" % (s_peak / 1e6), "%.1f" % (p_peak / 1e6), "%.1f" % (p_peak / s_peak)])

    print("tavrel-cli: %s" % cli)
    for line in bench_runs.machine_text():
        print(line)
    print()
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(header)]
    print("  ".join(h.rjust(w) for h, w in zip(header, widths)))
    for cells in rows:
        print("  ".join(c.rjust(w) for c, w in zip(cells, widths)))
    print("best of %d runs each, taking turns, on %d CPUs" % (args.runs, len(cpus)))


if __name__ == "__main__":
    main()
