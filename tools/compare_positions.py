#!/usr/bin/env python3
"""Compares two CSV position files (Ref,Val,Package,PosX,PosY,Rot,Side) part by
part, to the last digit: ours (--csv or --export kicad-csv) against another
program's file of the same board, or two of ours (a board read from two design
sources, or two builds).

  tools/compare_positions.py OURS.csv [OTHER.csv]

Without OTHER.csv there is nothing to compare with and the script says so and
ends with status 0, so that a check can run it where no other program is at
hand. Parts are matched by designator, repeated designators by side, value and
package, then by the nearest point. Positions are compared after rounding the
finer file to the coarser one's decimals (halves to even, as the design
records round); rotations after bringing both into [0, 360) and rounding to
tenths (the records hold tenths of a degree). Prints the parts only one file
lists, every text, side or rotation that differs, and the points that differ
by size (within a digit of the last decimal, up to 1 um, more), and ends with
status 1 when anything differs."""
import csv
import sys
from collections import Counter, defaultdict
from decimal import ROUND_HALF_EVEN, Decimal


def read(path):
    """{designator: [row, ...]} and the decimals of the file's lengths."""
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))[1:]
    parts = defaultdict(list)
    decimals = 0
    for row in rows:
        if len(row) < 7:
            continue
        parts[row[0]].append(row)
        decimals = max(decimals, len(row[3].partition(".")[2]))
    return parts, decimals


def tenths(text):
    return int((Decimal(text) * 10).quantize(Decimal(1), ROUND_HALF_EVEN)) % 3600


def main():
    if len(sys.argv) == 2:
        print("compare_positions: no second file given; nothing compared")
        return 0
    if len(sys.argv) != 3:
        print("usage: tools/compare_positions.py OURS.csv [OTHER.csv]", file=sys.stderr)
        return 2
    (ours, ours_dec), (other, other_dec) = read(sys.argv[1]), read(sys.argv[2])
    step = Decimal(1).scaleb(-min(ours_dec, other_dec))

    def point(row):
        return tuple(Decimal(v).quantize(step, ROUND_HALF_EVEN) for v in row[3:5])

    faults = 0
    sizes = Counter()
    for ref in sorted(set(ours) | set(other)):
        a, b = list(ours.get(ref, [])), list(other.get(ref, []))
        while a and b:
            row = a.pop(0)
            same = [r for r in b if r[1:3] + r[6:7] == row[1:3] + row[6:7]] or b
            match = min(same, key=lambda r: sum(abs(x - y) for x, y in zip(point(r), point(row))))
            b.remove(match)
            for i, name in ((1, "Val"), (2, "Package"), (6, "Side")):
                if row[i] != match[i]:
                    faults += 1
                    print(f"{ref}: {name} {row[i]!r} / {match[i]!r}")
            if tenths(row[5]) != tenths(match[5]):
                faults += 1
                print(f"{ref}: Rot {row[5]} / {match[5]}")
            d = max(abs(x - y) for x, y in zip(point(row), point(match)))
            size = "same" if d == 0 else "last digit" if d <= step else "1 um" if d <= Decimal("0.001") else "more"
            sizes[size] += 1
            if size != "same":
                faults += 1
                print(f"{ref}: moved {size} ({row[3]}, {row[4]}) / ({match[3]}, {match[4]})")
        for row in a:
            faults += 1
            print(f"{ref}: only in {sys.argv[1]}")
        for row in b:
            faults += 1
            print(f"{ref}: only in {sys.argv[2]}")
    print("compare_positions: points " + ", ".join(f"{k} {v}" for k, v in sorted(sizes.items())) + f"; {faults} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
