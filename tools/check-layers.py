#!/usr/bin/env python3
"""Fails when a layer of src/ includes a header of a layer above it.

Usage: tools/check-layers.py LAYER... (lowest first, as CMakeLists.txt's VTQ_LAYERS lists them)

Every source and header under src/LAYER/ may include headers of its own layer and of the layers
before it in the list, never of one after it. Two kinds of file stand outside the order: unit
tests (*_test.cpp, *_test.h), which build their scene from whatever layers they need, and the
host's process entry point (entry.cpp), which is the program itself, above every layer.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def outside_the_order(name):
    return name.endswith(("_test.cpp", "_test.h")) or name == "entry.cpp"


def violations(layers):
    rank = {layer: index for index, layer in enumerate(layers)}
    for layer in layers:
        for folder, _, names in os.walk(os.path.join(ROOT, "src", layer)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")) or outside_the_order(name):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if match and rank.get(match.group(1), -1) > rank[layer]:
                            yield "%s:%d: %s includes %s/, a layer above it" % (
                                os.path.relpath(path, ROOT), number, layer, match.group(1))


def main():
    layers = sys.argv[1:]
    if not layers:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    missing = [layer for layer in layers if not os.path.isdir(os.path.join(ROOT, "src", layer))]
    if missing:
        print("no such layer folder: src/" + ", src/".join(missing), file=sys.stderr)
        return 2
    unplaced = sorted(name for name in os.listdir(os.path.join(ROOT, "src"))
                      if os.path.isdir(os.path.join(ROOT, "src", name)) and name not in layers)
    found = ["src/%s/ is in no layer: add it to VTQ_LAYERS" % name for name in unplaced]
    found += violations(layers)
    for line in found:
        print(line)
    if found:
        print("layers, lowest first: " + " < ".join(layers))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
