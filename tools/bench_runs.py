#!/usr/bin/env python3
"""Times whole runs of tavrel-cli on large synthetic boards.

Builds a Release tree if needed, writes (or reuses) the boards of
tools/make_boards.py, and for each board measures, in the same run:
  - the floor: reading the file's bytes (`cat FILE > /dev/null`, best of 3);
  - tavrel-cli on the file: wall time and peak resident memory (best of N);
each on 1 CPU, 2 CPUs and all of them (--cpus), every process pinned
(taskset) to the same CPUs as its read floor, the floor, the run and the
baseline's run taking turns; then prints a table with the ratios and checks the
targets:
  - 20,000-footprint KiCad board: run within 8x of the read on one CPU, 5x on
    two, 3x on all; peak memory within 1.3x of the file's size;
  - cost per footprint at 300,000 footprints within 1.2x of that at 10,000.

Usage: bench_runs.py [--build DIR] [--boards DIR] [--sizes 1000,10000,...]
                     [--formats kicad,json] [--cpus 1,2,all] [--runs N]
                     [--large-runs N] [--pin CPU] [--baseline OLD-CLI] [--exports]
                     [--no-build] [--markdown] [--micro]
"""

import argparse
import glob
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DEFAULT_SIZES = [1000, 10000, 20000, 100000, 300000]
EXTENSIONS = {"kicad": ".kicad_pcb", "json": ".json"}
# tavrel-cli --list-formats: every built-in format, for --exports.
EXPORT_FORMATS = ["kicad-pos", "kicad-csv", "jlcpcb", "pcbway", "neoden4", "yy1", "macrofab", "dpv"]
TARGET_SIZE = 20000
# Run/read targets by the CPUs the run may use ("all": the machine's).
TARGET_READ_RATIOS = {1: 8.0, 2: 5.0, "all": 3.0}
TARGET_MEMORY_RATIO = 1.3
SCALE_FROM, SCALE_TO, TARGET_SCALE_RATIO = 10000, 300000, 1.2
BUILD_JOBS = min(8, os.cpu_count() or 1)  # the machine is shared


def pinned(argv, cpus):
    """argv run on the given CPUs only (None: wherever the system likes)."""
    if cpus is None or not shutil.which("taskset"):
        return argv
    return ["taskset", "-c", ",".join(str(c) for c in sorted(cpus))] + argv


def cpu_sets(spec, first):
    """[(label, set of CPUs)] for a spec such as "1,2,all": n CPUs from `first` on
    among those this process may use, "all" for every one of them."""
    allowed = sorted(os.sched_getaffinity(0))
    start = allowed.index(first) if first in allowed else 0
    sets = []
    for item in (x.strip() for x in spec.split(",")):
        if not item:
            continue
        if item == "all":
            sets.append(("all", set(allowed)))
            continue
        n = int(item)
        if n < 1 or n > len(allowed):
            sys.exit("bench_runs: --cpus %s: this process may use %d CPUs" % (item, len(allowed)))
        chosen = [allowed[(start + i) % len(allowed)] for i in range(n)]
        sets.append((n, set(chosen)))
    return sets


def run_measured(argv, stdout=subprocess.DEVNULL):
    """Runs argv; returns (exit status, wall seconds, CPU seconds, peak RSS bytes, stderr text).

    wait4 gives the rusage of this one child, so every run's peak is its own."""
    with tempfile.TemporaryFile() as err:
        started = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=stdout, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - started
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        cpu = usage.ru_utime + usage.ru_stime
        return proc.returncode, wall, cpu, usage.ru_maxrss * 1024, err.read().decode(errors="replace")


def baseline_path(output):
    """Where the baseline writes the file the current build writes to output."""
    folder = os.path.join(os.path.dirname(output), "baseline")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, os.path.basename(output))


def read_floor(path, repeats=3, cpus=None):
    best = None
    with open(os.devnull, "wb") as null:
        for _ in range(repeats):
            rc, wall, _, _, err = run_measured(pinned(["cat", path], cpus), stdout=null)
            if rc != 0:
                sys.exit("bench_runs: cat %s failed: %s" % (path, err))
            best = wall if best is None else min(best, wall)
    return best


def build(build_dir, targets):
    # Benchmarks are off in a plain configure; this build asks for them.
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DTAVREL_BUILD_TESTS=OFF",
                        "-DTAVREL_BUILD_GUI=OFF", "-DTAVREL_BUILD_BENCHMARKS=ON"],
                       check=True, stdout=subprocess.DEVNULL)
    else:
        subprocess.run(["cmake", "-B", build_dir, "-DTAVREL_BUILD_BENCHMARKS=ON"],
                       check=True, stdout=subprocess.DEVNULL)
    done = subprocess.run(["cmake", "--build", build_dir, "-j%d" % BUILD_JOBS, "--target"]
                          + targets, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit("bench_runs: the Release build failed:\n" + done.stdout[-5000:])


def machine_text():
    lines = []
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.split(":")[0].strip() in ("Model name", "CPU(s)", "L2 cache", "L3 cache"):
                lines.append(" ".join(line.split()))
    except OSError:
        pass
    try:
        with open("/proc/meminfo") as f:
            total = int(f.readline().split()[1]) * 1024
        lines.append("Memory: %.1f GiB" % (total / 2**30))
    except (OSError, ValueError, IndexError):
        pass
    lines.append("Kernel: %s %s" % (platform.system(), platform.release()))
    try:
        lines.append("Load average at the end: %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    except OSError:
        pass
    return lines


def fmt_row(cells, widths, markdown):
    if markdown:
        return "| " + " | ".join(c.rjust(w) for c, w in zip(cells, widths)) + " |"
    return "  ".join(c.rjust(w) for c, w in zip(cells, widths))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"))
    parser.add_argument("--boards", default=os.path.join(ROOT, "bench", "boards"))
    parser.add_argument("--sizes", default=",".join(str(s) for s in DEFAULT_SIZES))
    parser.add_argument("--formats", default="kicad,json")
    parser.add_argument("--runs", type=int, default=3, help="runs per board, best kept")
    parser.add_argument("--large-runs", type=int, default=1,
                        help="runs per board of 100,000 footprints or more")
    parser.add_argument("--cli", help="tavrel-cli to time (default: the Release build's)")
    parser.add_argument("--cpus", default="1,2,all",
                        help="the CPU counts to measure on, each pinned (default 1,2,all)")
    parser.add_argument("--pin", type=int, metavar="CPU",
                        help="the first CPU of the pinned sets (default: the first this process may "
                             "use); with --cpus 1, every run on this one CPU")
    parser.add_argument("--baseline", metavar="CLI",
                        help="another tavrel-cli (an older build) timed on the same boards, its runs "
                             "taking turns with the current one's, for before/after figures")
    parser.add_argument("--exports", action="store_true",
                        help="also time each run with every built-in --export, turn about with the plain run")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    parser.add_argument("--micro", action="store_true",
                        help="also run the Google Benchmark programs of the Release build")
    args = parser.parse_args()

    sizes = sorted(set(int(s) for s in args.sizes.split(",") if s.strip()))
    formats = [f.strip() for f in args.formats.split(",") if f.strip()]
    build_dir = os.path.abspath(args.build)
    cli = args.cli or os.path.join(build_dir, "src", "cli", "tavrel-cli")
    if not args.no_build and not args.cli:
        build(build_dir, ["tavrel-cli"])
    if not os.access(cli, os.X_OK):
        sys.exit("bench_runs: no tavrel-cli at %s" % cli)

    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_boards.py"), "--out",
                    args.boards, "--sizes", ",".join(str(s) for s in sizes), "--formats",
                    ",".join(formats)], check=True)
    sets = cpu_sets(args.cpus, args.pin)
    with open(os.path.join(args.boards, "boards-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)

    load = os.getloadavg()[0]
    if load > 1.5:
        print("bench_runs: the load average is %.1f: other work shares the machine and the "
              "times will be longer and noisier than on an idle one" % load, file=sys.stderr)
    results = {}
    header = ["board", "format", "CPUs", "file MB", "footprints", "pads", "read s", "run s", "CPU s", "run/read",
              "peak MB", "peak/file", "us/footprint"]
    widths = [len(h) for h in header]
    if args.baseline:
        header += ["baseline s", "baseline MB", "speed-up"]
    if args.exports:
        header += ["exports s", "exports/run"]
    widths = [len(h) for h in header]
    rows = []
    failures = []
    out_dir = tempfile.mkdtemp(prefix="tavrel-bench-")
    for count in sizes:
        for fmt in formats:
            name = "board-%d%s" % (count, EXTENSIONS[fmt])
            path = os.path.join(args.boards, name)
            info = manifest[name]
            size = os.path.getsize(path)
            for label, cpus in sets:
                output = os.path.join(out_dir, "board-%d-%s-%s.INS" % (count, fmt, label))
                best = None
                base_best = None
                export_best = None
                floor = None
                runs = args.large_runs if count >= 100000 else args.runs
                # Turn about: the floor, the run and the baseline's run in each
                # round, so that a change of load weighs on all three alike.
                for _ in range(max(1, runs)):
                    f = read_floor(path, 1, cpus)
                    floor = f if floor is None else min(floor, f)
                    rc, wall, cpu, peak, err = run_measured(pinned([cli, "--output", output, path], cpus))
                    if rc != 0:
                        failures.append("%s: exit %d: %s" % (name, rc, err.strip()[:500]))
                        break
                    if best is None or wall < best[0]:
                        best = (wall, cpu, peak)
                    if args.baseline:
                        # The same file name in another folder: the banner names it.
                        rc, bwall, _, bpeak, err = run_measured(
                            pinned([args.baseline, "--output", baseline_path(output), path], cpus))
                        if rc == 0 and (base_best is None or bwall < base_best[0]):
                            base_best = (bwall, bpeak)
                    if args.exports:
                        # The same run, every built-in format written beside its insertion file.
                        stem = os.path.join(out_dir, "exports", "board-%d-%s-%s" % (count, fmt, label))
                        os.makedirs(os.path.dirname(stem), exist_ok=True)
                        exports = []
                        for export in EXPORT_FORMATS:
                            exports += ["--export", "%s=%s.%s" % (export, stem, export)]
                        rc, ewall, _, _, err = run_measured(
                            pinned([cli, "--output", stem + ".INS"] + exports + [path], cpus))
                        if rc != 0:
                            failures.append("%s with exports: exit %d: %s" % (name, rc, err.strip()[:500]))
                        elif export_best is None or ewall < export_best:
                            export_best = ewall
                if best is None:
                    continue
                wall, cpu, peak = best
                results[(count, fmt, label)] = {"size": size, "read": floor, "run": wall, "peak": peak,
                                                "footprints": count, "pads": info["pads"]}
                cells = [str(count), fmt, "%s (%d)" % (label, len(cpus)) if label == "all" else str(label),
                         "%.1f" % (size / 1e6), str(count), str(info["pads"]),
                         "%.3f" % floor, "%.3f" % wall, "%.3f" % cpu, "%.1f" % (wall / floor),
                         "%.1f" % (peak / 1e6), "%.2f" % (peak / size), "%.2f" % (wall / count * 1e6)]
                if args.baseline:
                    cells += (["%.3f" % base_best[0], "%.1f" % (base_best[1] / 1e6),
                               "%.2f" % (base_best[0] / wall)] if base_best else ["-", "-", "-"])
                if args.exports:
                    cells += (["%.3f" % export_best, "%.2f" % (export_best / wall)] if export_best else ["-", "-"])
                rows.append(cells)
                widths = [max(w, len(c)) for w, c in zip(widths, cells)]
                print("bench_runs: %s on %s CPUs done (%.2f s)" % (name, label, wall), file=sys.stderr)

    print()
    print("tavrel-cli: %s" % cli)
    for line in machine_text():
        print(line)
    print()
    print(fmt_row(header, widths, args.markdown))
    if args.markdown:
        print("|" + "|".join("-" * (w + 1) + ":" for w in widths) + "|")
    for cells in rows:
        print(fmt_row(cells, widths, args.markdown))
    print()

    verdicts = []
    for label, _ in sets:
        r = results.get((TARGET_SIZE, "kicad", label))
        if not r:
            continue
        target = TARGET_READ_RATIOS.get(label)
        ratio = r["run"] / r["read"]
        if target is not None:
            verdicts.append("%s run/read on the %d-footprint KiCad board, %s CPUs: %.1fx (target <= %gx)" %
                            ("MET   " if ratio <= target else "MISSED", TARGET_SIZE, label, ratio, target))
        else:
            verdicts.append("       run/read on the %d-footprint KiCad board, %s CPUs: %.1fx" %
                            (TARGET_SIZE, label, ratio))
        ratio = r["peak"] / r["size"]
        verdicts.append("%s peak memory / file size on the %d-footprint KiCad board, %s CPUs: %.2fx "
                        "(target <= %gx)" % ("MET   " if ratio <= TARGET_MEMORY_RATIO else "MISSED",
                                             TARGET_SIZE, label, ratio, TARGET_MEMORY_RATIO))
    for fmt in formats:
        for label, _ in sets:
            a, b = results.get((SCALE_FROM, fmt, label)), results.get((SCALE_TO, fmt, label))
            if a and b:
                ratio = (b["run"] / b["footprints"]) / (a["run"] / a["footprints"])
                verdicts.append("%s cost per footprint %dk / %dk (%s, %s CPUs): %.2fx (target <= %gx)" %
                                ("MET   " if ratio <= TARGET_SCALE_RATIO else "MISSED", SCALE_TO // 1000,
                                 SCALE_FROM // 1000, fmt, label, ratio, TARGET_SCALE_RATIO))
    # Every run of a board must give the same insertion file: both readers, on
    # any number of CPUs, and the baseline. The banner (date, time, file names)
    # differs by nature.
    # A long path takes the banner's File Out line past its box onto two lines,
    # so the body is compared from $FORMAT on, not from a fixed line.
    def body(path):
        with open(path, "rb") as f:
            data = f.read()
        return data[data.find(b"\r\n$FORMAT\r\n"):]

    for count in sizes:
        reference = None
        for fmt in formats:
            for label, _ in sets:
                path = os.path.join(out_dir, "board-%d-%s-%s.INS" % (count, fmt, label))
                if not os.path.exists(path):
                    continue
                text = body(path)
                if reference is None:
                    reference = (fmt, label, text)
                elif text != reference[2]:
                    verdicts.append("NOTE   board-%d: the %s run on %s CPUs wrote another insertion file "
                                    "than the %s run on %s CPUs" % (count, fmt, label, reference[0],
                                                                    reference[1]))
                if args.baseline and os.path.exists(baseline_path(path)) and body(baseline_path(path)) != text:
                    verdicts.append("NOTE   board-%d (%s, %s CPUs): the baseline wrote another insertion "
                                    "file" % (count, fmt, label))
        if args.baseline and reference is not None:
            verdicts.append("       board-%d: the baseline's insertion files compared" % count)
    for v in verdicts:
        print(("- " if args.markdown else "") + v)
    for f in failures:
        print("FAILED " + f)
    shutil.rmtree(out_dir, ignore_errors=True)

    if args.micro:
        if not args.no_build:
            targets = []
            for source in glob.glob(os.path.join(ROOT, "bench", "*_bench.cpp")):
                targets.append(os.path.splitext(os.path.basename(source))[0])
            if targets:
                build(build_dir, sorted(targets))
        for program in sorted(glob.glob(os.path.join(build_dir, "bench", "*_bench"))):
            print("\n## %s\n" % os.path.basename(program))
            sys.stdout.flush()
            subprocess.run([program, "--benchmark_min_time=0.2"], check=False)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
