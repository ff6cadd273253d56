#!/usr/bin/env python3
"""The layer check of scripts/check_layers.py, on small trees made for it: it passes a tree whose
includes all run downward and fails, naming the line, one with an include that runs upward or
that leaves tandorf's own interface; then it passes the project itself.

Usage: check_layers_test.py
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "scripts", "check_layers.py")


def tree(files):
    root = tempfile.mkdtemp(prefix="kovra-layers-")
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


def run(root):
    p = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return p.returncode, p.stdout


def main():
    failures = []
    downward = {
        "base/text.h": '#include <string>\n',
        "ini/scanner.cc": '#include "ini/scanner.h"\n#include "base/text.h"\n#include "platform/host.h"\n',
        "tandorf/tandorf.cc": '#include "netware/client.h"\n#include "tandorf/membership.h"\n',
        "fuzz/all.cc": '#include "shell/kovra_app.h"\n',  # not a layer
    }
    cases = [
        ("downward only", {}, 0, None),
        ("base includes shell", {"base/run_context.h": '#include "shell/console_log.h"\n'}, 1,
         "base/run_context.h:1: base/ includes from shell/"),
        ("a test includes upward", {"ini/scanner_test.cc": '\n#include "groups/compile.h"\n'}, 1,
         "ini/scanner_test.cc:2: ini/ includes from groups/"),
        ("tandorf reaches base", {"tandorf/membership.cc": '#  include "base/text.h"\n'}, 1,
         "tandorf/membership.cc:1: tandorf/ includes from base/"),
    ]
    for name, extra, code, line in cases:
        files = dict(downward)
        files.update(extra)
        got_code, out = run(tree(files))
        if got_code != code or (line is not None and line not in out):
            failures.append("%s: exit %d, output:\n%s" % (name, got_code, out))
    code, out = run(os.path.join(HERE, ".."))
    if code != 0:
        failures.append("the project itself:\n" + out)
    for f in failures:
        print("FAIL " + f)
    print("%d passed, %d failed" % (len(cases) + 1 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
