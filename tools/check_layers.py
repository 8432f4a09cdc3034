#!/usr/bin/env python3
"""Checks that every include in src/ follows the layers of docs/architecture.md:
a file includes headers of its own folder and of the layers below it only, and
only the toolkit layers include Qt. Run by CTest (layer_check); prints each
include that breaks the rule with its file and line."""
import os
import re
import sys

# The folders each layer's files may include from, besides their own.
ALLOWED = {
    "base": set(),
    "form": set(),
    "dbx": {"base", "version"},
    "design": {"dbx", "base", "version"},
    "corrections": {"dbx", "base"},
    "geometry": {"dbx", "base"},
    "table": {"base"},
    "output": {"table", "dbx", "base", "version"},
    "app": {"corrections", "geometry", "output", "table", "dbx", "base", "version"},
    "ui": {"base"},
    "about": {"ui", "form", "base", "version"},
    "preview": {"corrections", "app", "geometry", "output", "table", "dbx", "base", "version"},
    "window": {"corrections", "app", "preview", "about", "ui", "form", "geometry", "output", "table", "dbx", "base", "version"},
    "window_win32": {"corrections", "app", "preview", "about", "form", "geometry", "output", "table", "dbx", "base", "version"},
    "cli": {"corrections", "app", "preview", "design", "geometry", "output", "table", "dbx", "base", "version"},
}
# A program's main.cpp chooses the design library that serves the core.
PROGRAM_EXTRA = {"design"}
# Qt belongs to the toolkit layers: the shared helpers, the dialog and the window.
QT_FILES = re.compile(r"^src/(ui|window)/|^src/about/about_dialog\.|^src/preview/(show_placement|corrections)_action\.")
PROJECT = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"')
QT = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]+|Qt[A-Za-z]*/)")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    for layer in sorted(os.listdir(os.path.join(root, "src"))):
        folder = os.path.join(root, "src", layer)
        if not os.path.isdir(folder) or layer == "version":
            continue
        if layer not in ALLOWED:
            faults.append("src/%s: a folder that is no known layer (add it to tools/check_layers.py)" % layer)
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            relative = "src/%s/%s" % (layer, name)
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    included = PROJECT.match(line)
                    allowed = ALLOWED[layer] | (PROGRAM_EXTRA if name == "main.cpp" else set())
                    if included and included.group(1) != layer and included.group(1) not in allowed:
                        faults.append("%s:%d: %s may not include %s" % (relative, number, layer, line.strip()))
                    if QT.match(line) and not QT_FILES.match(relative):
                        faults.append("%s:%d: only the toolkit layers include Qt: %s" % (relative, number, line.strip()))
    for fault in faults:
        print(fault)
    print("check_layers: %d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
