#!/usr/bin/env python3
"""Times KiCad's own load and position export of the benchmark boards beside
tavrel-cli and the read floor, pinned to the same CPUs, turn about.

KiCad is driven through Debian's python3-pcbnew, which exists only for the
system's /usr/bin/python3; without it, or with a KiCad older than the boards'
format (Debian 12's KiCad 6 reads up to format 20211014, the benchmark boards
are KiCad 8's 20240108), this script says so and exits 0, so that it can sit in
a benchmark run on any machine.

Usage: bench_kicad.py [--boards DIR] [--sizes 10000,20000] [--cpus 1,2,all]
                      [--runs N] [--pin CPU] [--cli PATH]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_runs  # noqa: E402  (the measuring and pinning helpers)

KICAD_PYTHON = "/usr/bin/python3"

# Loads the board and writes the footprint positions, as the editor's own
# position export does; falls back to walking the footprints where the
# exporter's signature differs between KiCad versions.
KICAD_SCRIPT = r"""
import sys, pcbnew
board = pcbnew.LoadBoard(sys.argv[1])
try:
    exporter = pcbnew.PLACE_FILE_EXPORTER(board, False, False, False, False, True, True, False, True, False)
    text = exporter.GenPositionData()
except Exception:
    rows = []
    for fp in board.GetFootprints():
        pos = fp.GetPosition()
        rows.append("%s %s %.4f %.4f %.1f %s" % (fp.GetReference(), fp.GetValue(), pos.x / 1e6, pos.y / 1e6,
                                                 fp.GetOrientationDegrees(), "bottom" if fp.IsFlipped() else "top"))
    text = "\n".join(rows)
with open(sys.argv[2], "w") as f:
    f.write(text)
"""


def kicad_formats():
    """(KiCad's version, the newest board format it reads), or None without pcbnew."""
    if not os.access(KICAD_PYTHON, os.X_OK):
        return None
    done = subprocess.run([KICAD_PYTHON, "-c", "import pcbnew; print(pcbnew.GetBuildVersion(), "
                           "pcbnew.SEXPR_BOARD_FILE_VERSION)"], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    words = done.stdout.split()
    return words[0], int(words[1])


def board_format(path):
    """The (version N) a board file starts with, 0 when it names none."""
    with open(path, "rb") as f:
        head = f.read(4096).decode("utf-8", "replace")
    match = re.search(r"\(version\s+(\d+)\)", head)
    return int(match.group(1)) if match else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--boards", default=os.path.join(bench_runs.ROOT, "bench", "boards"))
    parser.add_argument("--sizes", default="10000,20000")
    parser.add_argument("--cpus", default="1,2,all")
    parser.add_argument("--runs", type=int, default=1, help="KiCad runs per board and CPU set, best kept")
    parser.add_argument("--pin", type=int, metavar="CPU")
    parser.add_argument("--cli", default=os.path.join(bench_runs.ROOT, "build-release", "src", "cli",
                                                      "tavrel-cli"))
    args = parser.parse_args()

    kicad = kicad_formats()
    if kicad is None:
        print("bench_kicad: %s cannot import pcbnew (Debian's python3-pcbnew is not installed); "
              "KiCad's load and export not measured, skipped" % KICAD_PYTHON)
        return 0
    kicad_version, newest_format = kicad

    sets = bench_runs.cpu_sets(args.cpus, args.pin)
    out_dir = tempfile.mkdtemp(prefix="tavrel-bench-kicad-")
    header = ["board", "CPUs", "file MB", "read s", "KiCad s", "KiCad MB", "KiCad/read", "tavrel s",
              "tavrel/read", "KiCad/tavrel"]
    rows = []
    for count in sorted(int(s) for s in args.sizes.split(",") if s.strip()):
        path = os.path.join(args.boards, "board-%d.kicad_pcb" % count)
        if not os.path.exists(path):
            print("bench_kicad: no %s (tools/make_boards.py writes it); skipped" % path, file=sys.stderr)
            continue
        if board_format(path) > newest_format:
            print("bench_kicad: KiCad %s reads board formats up to %d, %s is format %d; not measured, skipped"
                  % (kicad_version, newest_format, path, board_format(path)))
            continue
        size = os.path.getsize(path)
        for label, cpus in sets:
            floor = kicad = tavrel = None
            for _ in range(max(1, args.runs)):
                f = bench_runs.read_floor(path, 1, cpus)
                floor = f if floor is None else min(floor, f)
                rc, wall, _, peak, err = bench_runs.run_measured(bench_runs.pinned(
                    [KICAD_PYTHON, "-c", KICAD_SCRIPT, path, os.path.join(out_dir, "kicad.pos")], cpus))
                if rc != 0:
                    sys.exit("bench_kicad: KiCad failed on %s: %s" % (path, err.strip()[-2000:]))
                if kicad is None or wall < kicad[0]:
                    kicad = (wall, peak)
                if os.access(args.cli, os.X_OK):
                    rc, wall, _, _, err = bench_runs.run_measured(bench_runs.pinned(
                        [args.cli, "--output", os.path.join(out_dir, "tavrel.INS"), path], cpus))
                    if rc == 0 and (tavrel is None or wall < tavrel):
                        tavrel = wall
            cells = [str(count), str(label), "%.1f" % (size / 1e6), "%.3f" % floor, "%.2f" % kicad[0],
                     "%.0f" % (kicad[1] / 1e6), "%.0f" % (kicad[0] / floor)]
            cells += (["%.3f" % tavrel, "%.1f" % (tavrel / floor), "%.0f" % (kicad[0] / tavrel)]
                      if tavrel else ["-", "-", "-"])
            rows.append(cells)
    widths = [max(len(h), *(len(r[i]) for r in rows)) if rows else len(h) for i, h in enumerate(header)]
    print(bench_runs.fmt_row(header, widths, True))
    print("|" + "|".join("-" * (w + 1) + ":" for w in widths) + "|")
    for cells in rows:
        print(bench_runs.fmt_row(cells, widths, True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
