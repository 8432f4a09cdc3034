#!/usr/bin/env python3
"""Makes a large IPC-2581 design for timing the reader: the components of a
given design and everything drawn or placed for them (every layer-feature Set,
every revision-B PadStack) repeated side by side in its board step, each copy
moved and its designators suffixed, until the file reaches the size asked for.

    tools/make_ipc2581_tiled.py IN.xml OUT.xml [MEGABYTES]   (default 100)
"""
import copy
import os
import sys
import xml.etree.ElementTree as ET

COORDINATES = {"x", "startX", "endX", "centerX", "lowerLeftX", "upperRightX"}
ORDINATES = {"y", "startY", "endY", "centerY", "lowerLeftY", "upperRightY"}


def local(tag):
    return tag.rsplit("}", 1)[-1]


def units_per_mm(root):
    for element in root.iter():
        if local(element.tag) == "CadHeader":
            return {"MILLIMETER": 1.0, "MICRON": 1000.0, "INCH": 1 / 25.4}.get(element.get("units"), 1.0)
    return 1.0


def moved(element, dx, dy, suffix):
    """A copy of element, every point moved by (dx, dy) and every designator suffixed."""
    twin = copy.deepcopy(element)
    for node in twin.iter():
        for name, value in list(node.attrib.items()):
            if name in COORDINATES:
                node.set(name, "%.6f" % (float(value) + dx))
            elif name in ORDINATES:
                node.set(name, "%.6f" % (float(value) + dy))
            elif name in ("refDes", "componentRef"):
                node.set(name, value + suffix)
    return twin


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    megabytes = float(sys.argv[3]) if len(sys.argv) == 4 else 100.0
    tree = ET.parse(source)
    root = tree.getroot()
    step = max((s for s in root.iter() if local(s.tag) == "Step"),
               key=lambda s: sum(1 for c in s if local(c.tag) == "Component"))
    parts = [c for c in step if local(c.tag) == "Component"]
    features = [c for c in step if local(c.tag) == "LayerFeature"]
    stacks = [c for c in step if local(c.tag) == "PadStack"]
    sets = {id(f): [s for s in f if local(s.tag) == "Set"] for f in features}
    copies = max(1, int(megabytes * 1e6 / os.path.getsize(source)))
    pitch = 200.0 * units_per_mm(root)  # 200 mm apart, nine to a row: within 32 bits for 900 copies
    first_feature = list(step).index(features[0]) if features else len(step)
    for k in range(1, copies):
        dx = pitch * ((k % 9) - 4)
        dy = pitch * (k // 9)
        suffix = "_T%d" % k
        for i, part in enumerate(parts):
            step.insert(first_feature + i, moved(part, dx, dy, suffix))
        first_feature += len(parts)
        for stack in stacks:
            step.append(moved(stack, dx, dy, suffix))
        for feature in features:
            for s in sets[id(feature)]:
                feature.append(moved(s, dx, dy, suffix))
    tree.write(target, encoding="utf-8", xml_declaration=True)
    print("%s: %d copies, %d bytes" % (target, copies, os.path.getsize(target)))


if __name__ == "__main__":
    main()
