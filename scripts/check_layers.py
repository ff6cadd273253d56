#!/usr/bin/env python3
"""Fails when a folder of the program includes from a folder above it.

The folders are layers, written once here from the bottom up: each may include its own headers
and those of the folders below it, never those above. tandorf is a program of its own that shares
only the NetWare interface with kovra16, so it may include netware/ and nothing else. Every .h and
.cc file of these folders counts, tests included. fuzz/, bench/ and tests/ drive the whole
program from outside and are not layers.

Usage: check_layers.py [ROOT]   (default: the project's root)
"""

import os
import re
import sys

LAYERS = ["base", "platform", "netware", "conditions", "commands", "ini", "groups", "preview",
          "shell"]
ONLY = {"tandorf": {"netware"}}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')


def allowed(folder):
    if folder in ONLY:
        return ONLY[folder] | {folder}
    return set(LAYERS[:LAYERS.index(folder) + 1])


def check(root):
    problems = []
    for folder in LAYERS + sorted(ONLY):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        ok = allowed(folder)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cc")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in LAYERS + list(ONLY) and m.group(1) not in ok:
                            problems.append("%s:%d: %s/ includes from %s/, a layer above it" % (
                                os.path.relpath(path, root), number, folder, m.group(1)))
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print("layer order, bottom up: " + " < ".join(LAYERS) + "; tandorf: netware only")
        return 1
    print("layers: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
