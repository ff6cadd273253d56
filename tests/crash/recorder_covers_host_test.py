#!/usr/bin/env python3
"""Every call of platform::Host is passed on by CrashHost, not left to the Host default.

A call that CrashHost does not override answers with Host's default instead of the MemHost's,
and a file operation added to Host would then go by unrecorded: the disks built from the record
would miss its steps. Fails with the names of the calls that CrashHost does not override.

Usage: recorder_covers_host_test.py ROOT
"""

import re
import sys

VIRTUAL = re.compile(r"virtual\s+[^;{()]*?\b(\w+)\s*\(", re.S)


def class_body(text, name):
    start = text.index("class %s " % name)
    depth, i = 0, text.index("{", start)
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return text[i:j]
    raise ValueError(name)


def main():
    root = sys.argv[1]
    host = class_body(open(root + "/platform/host.h", encoding="utf-8").read(), "Host")
    crash = open(root + "/platform/crash_host.h", encoding="utf-8").read()
    calls = sorted(set(VIRTUAL.findall(host)) - {"Host"})
    missing = [c for c in calls if not re.search(r"\b%s\s*\([^;{]*\)\s*(const\s*)?override" % c,
                                                 crash, re.S)]
    if missing:
        print("CrashHost does not pass on: " + ", ".join(missing))
        return 1
    print("ok     CrashHost passes on all %d calls of Host" % len(calls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
