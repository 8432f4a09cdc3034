#!/usr/bin/env python3
"""Times whole runs of tavrel-cli on one board with and without a large rules
file, side by side (the runs alternate, so that the machine's load falls on
both alike), and prints the medians and their ratio.

  tools/bench_corrections.py --cli build/src/cli/tavrel-cli --board BOARD [--patterns 10000] [--runs 5]

The rules file is generated: mostly footprint patterns that match nothing on
the board (prefixes, classes, alternations, anchored and not), some value and
designator rules, and a few that hit the board's common footprints last, so
that every pattern is tried."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def rules_text(count):
    rows = ["match,pattern,rotation,dx,dy"]
    shapes = [
        "^SYN_FP_{0}_",
        "^R_0[2468]0{1}_X{0}$",
        "QFN-(8|12|{0})-1EP_Z",
        "SOIC-{0}_[0-9.]+x[0-9.]+mm_W",
        "^(C|L)_{0}_(Metric|Imperial)$",
        "TQFP-{0}.*_Q$",
    ]
    body = count - 14
    for i in range(body):
        kind = "designator" if i % 100 == 0 else ("value" if i % 50 == 0 else "footprint")
        rows.append("%s,%s,%d,%.2f,%.2f" % (kind, shapes[i % len(shapes)].format(i, i % 10), (i % 4) * 90,
                                            (i % 7) / 10.0, (i % 5) / 10.0))
    for pattern in ["^R_", "^C_", "^L_", "SOT-23", "SOIC-", "QFN-", "TQFP-", "LQFP-", "BGA-", "PinHeader",
                    "DIP-", "CP_Radial", "MountingHole", "Fiducial"]:
        rows.append("footprint,%s,90,0.1,0" % pattern)
    return "\n".join(rows[: count + 1]) + "\n"


def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--board", required=True)
    parser.add_argument("--patterns", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    board = os.path.abspath(args.board)
    with tempfile.TemporaryDirectory() as work:
        rules = os.path.join(work, "rules.csv")
        with open(rules, "w") as f:
            f.write(rules_text(args.patterns))
        plain = [cli, "--output", "plain.INS", board]
        corrected = [cli, "--output", "corrected.INS", "--corrections", rules, board]
        without, with_rules = [], []
        for _ in range(args.runs):
            without.append(timed(plain, work))
            with_rules.append(timed(corrected, work))
        a, b = statistics.median(without), statistics.median(with_rules)
        print("board %s, %d patterns, %d runs each" % (os.path.basename(board), args.patterns, args.runs))
        print("without corrections: median %.3f s (%s)" % (a, ", ".join("%.3f" % t for t in without)))
        print("with corrections:    median %.3f s (%s)" % (b, ", ".join("%.3f" % t for t in with_rules)))
        print("ratio: %.2f" % (b / a))


if __name__ == "__main__":
    sys.exit(main())
