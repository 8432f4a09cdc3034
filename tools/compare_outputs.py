#!/usr/bin/env python3
"""Runs two builds of tavrel-cli on the same designs and compares what they do:
the insertion file byte for byte (the banner's Date and Time lines masked),
standard output, standard error and the exit code.

  tools/compare_outputs.py --baseline OLD/tavrel-cli --candidate NEW/tavrel-cli
                           [DESIGN...] [--all-options DESIGN...]

Each DESIGN runs once, with the default options. Each --all-options design runs
with the 8 combinations of units (mil, mm), origin (centroid, pin1) and grid
(relative, absolute), and once more with the first of them and --verbose: 9 runs,
none with the default options (name the design among the DESIGNs as well for that)."""
import argparse
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

MASK = re.compile(rb"^%     (Date|Time) .*$", re.M)


def run(cli, design, options, work):
    """Copies the design into work (so that both builds write the same paths) and runs cli."""
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    copy = os.path.join(work, os.path.basename(design))
    shutil.copyfile(design, copy)
    done = subprocess.run([os.path.abspath(cli)] + options + [copy], cwd=work, capture_output=True, timeout=600)
    files = {}
    for name in sorted(os.listdir(work)):
        if name != os.path.basename(design):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = MASK.sub(rb"%     \1 (masked)", f.read())
    # Elapsed times in the verbose summary are not behaviour.
    out = re.sub(rb"\d+(\.\d+)? ?(s|ms)\b", b"<t>", done.stdout)
    return done.returncode, out, done.stderr, files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--candidate", required=True)
    parser.add_argument("--all-options", nargs="*", default=[])
    parser.add_argument("designs", nargs="*")
    args = parser.parse_args()

    combos = [[]]
    full = [["--units", u, "--origin", o, "--grid", g]
            for u, o, g in itertools.product(["mil", "mm"], ["centroid", "pin1"], ["relative", "absolute"])]
    full += [opts + ["--verbose"] for opts in full[:1]]
    cases = [(d, c) for d in args.designs for c in combos] + [(d, c) for d in args.all_options for c in full]
    differ = 0
    with tempfile.TemporaryDirectory() as work:
        for design, options in cases:
            old = run(args.baseline, design, options, work)
            new = run(args.candidate, design, options, work)
            label = design + " " + " ".join(options)
            if old != new:
                differ += 1
                print("DIFFERS:", label)
                for what, a, b in zip(("exit code", "stdout", "stderr", "files"), old, new):
                    if a != b:
                        print("   ", what, repr(a)[:300], "->", repr(b)[:300])
    print("compare_outputs: %d runs, %d differ" % (len(cases), differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
