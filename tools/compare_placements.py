#!/usr/bin/env python3
"""Compares the parts of two insertion files part by part: which parts joined or
left, which changed section and which moved (by how much, in the file's units).

  tools/compare_placements.py OLD.INS NEW.INS

Parts are matched by designator (repeated designators by their order)."""
import math
import sys

SECTIONS = ("$THROUGH-TOP", "$THROUGH-BOTTOM", "$SMT-TOP", "$SMT-BOTTOM")


def parts(path):
    """{(designator, n): (section, x, y, angle)} of one insertion file."""
    with open(path, "rb") as f:
        lines = f.read().decode("cp1252").splitlines()
    found = {}
    seen = {}
    section = None
    pending = None
    for line in lines:
        head = line.strip()
        if line.startswith("$"):
            section = head if head in SECTIONS else None
            continue
        if section is None or not head:
            continue
        # Fixed columns: designator 1-11, X 12-25, Y 27-40, angle 42-50. A
        # designator too long for its column ends its line (the rest follows on
        # the next); a long type puts the pattern on a line of its own.
        if len(line.split()) == 1 and not line.startswith(" "):
            pending = line.strip()
            continue
        if not line[:50].strip():
            continue
        ref = pending if pending is not None else line[:11].strip()
        pending = None
        seen[ref] = seen.get(ref, 0) + 1
        found[(ref, seen[ref])] = (section, float(line[11:25]), float(line[26:40]), line[41:50].strip())
    return found


def main():
    old, new = parts(sys.argv[1]), parts(sys.argv[2])
    for key in sorted(old.keys() - new.keys()):
        print(f"left out: {key[0]} ({old[key][0]})")
    for key in sorted(new.keys() - old.keys()):
        print(f"new: {key[0]} ({new[key][0]})")
    for key in sorted(old.keys() & new.keys()):
        (s0, x0, y0, a0), (s1, x1, y1, a1) = old[key], new[key]
        moved = math.hypot(x1 - x0, y1 - y0)
        if s0 != s1:
            print(f"section: {key[0]} {s0} -> {s1}")
        if moved > 0 or a0 != a1:
            print(f"moved: {key[0]} by {moved:.2f} ({x0:g}, {y0:g}) -> ({x1:g}, {y1:g})")


if __name__ == "__main__":
    main()
