#!/usr/bin/env python3
"""Checks that every include in src/ follows the layers of docs/architecture.md:
a file includes headers of its own folder and of the layers below it only, and
only the toolkit layers include Qt. Each design source is a layer of its own, a
folder under src/design. Run by CTest (layer_check); prints each include that
breaks the rule with its file and line."""
import os
import re
import sys

# The design sources, each a folder of src/design: above the design model
# (design.h), below the loader. A new source is one more name here.
DESIGN_SOURCES = ["kicad", "json", "ipc2581"]
DESIGN_MODEL = "design/design.h"

# The folders each layer's files may include from, besides their own (a header
# path allows that one header of a folder).
ALLOWED = {
    "base": set(),
    "form": set(),
    "dbx": {"base", "version"},
    "design": {"dbx", "base", "version"} | {"design/" + source for source in DESIGN_SOURCES},
    "corrections": {"dbx", "base"},
    "geometry": {"dbx", "base"},
    "table": {"base"},
    "output": {"table", "dbx", "base", "version"},
    "panel": {"geometry", "output", "table", "dbx", "base"},
    "app": {"corrections", "panel", "geometry", "output", "table", "dbx", "base", "version"},
    "ui": {"base"},
    "about": {"ui", "form", "base", "version"},
    "preview": {"corrections", "app", "panel", "geometry", "output", "table", "dbx", "base", "version"},
    "window": {"corrections", "app", "panel", "preview", "about", "ui", "form", "geometry", "output", "table", "dbx", "base", "version"},
    "window_win32": {"corrections", "app", "panel", "preview", "about", "form", "geometry", "output", "table", "dbx", "base", "version"},
    "cli": {"corrections", "app", "panel", "preview", "design", "geometry", "output", "table", "dbx", "base", "version"},
}
ALLOWED.update({"design/" + source: {DESIGN_MODEL, "dbx", "base", "version"} for source in DESIGN_SOURCES})
# A program's main.cpp chooses the design library that serves the core.
PROGRAM_EXTRA = {"design"}
# Qt belongs to the toolkit layers: the shared helpers, the dialog and the window.
QT_FILES = re.compile(r"^src/(ui|window)/|^src/about/about_dialog\.|^src/preview/(show_placement|corrections)_action\.")
PROJECT = re.compile(r'^\s*#\s*include\s+"(([a-z_0-9/]+)/[^"/]+)"')
QT = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]+|Qt[A-Za-z]*/)")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    src = os.path.join(root, "src")
    for folder, subfolders, names in sorted(os.walk(src)):
        subfolders.sort()
        layer = os.path.relpath(folder, src).replace(os.sep, "/")
        if layer == "." or layer == "version":
            continue
        if layer not in ALLOWED:
            faults.append("src/%s: a folder that is no known layer (add it to tools/check_layers.py)" % layer)
            continue
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            relative = "src/%s/%s" % (layer, name)
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    included = PROJECT.match(line)
                    allowed = ALLOWED[layer] | (PROGRAM_EXTRA if name == "main.cpp" else set())
                    if included and included.group(2) != layer and not {included.group(1), included.group(2)} & allowed:
                        faults.append("%s:%d: %s may not include %s" % (relative, number, layer, line.strip()))
                    if QT.match(line) and not QT_FILES.match(relative):
                        faults.append("%s:%d: only the toolkit layers include Qt: %s" % (relative, number, line.strip()))
    for fault in faults:
        print(fault)
    print("check_layers: %d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
