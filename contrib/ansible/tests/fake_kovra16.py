#!/usr/bin/python3
"""A stand-in for the kovra16 binary in the module's unit tests.

Each call appends one JSON line to the file named by FAKE_RECORD: its argument list and, for
the last argument (the CMD file), whether it exists, its mode and its text. What it does is
set by environment variables:
  FAKE_LINT_OUT, FAKE_LINT_RC  what --lint prints and its exit code
  FAKE_LOG                     lines of the log written to /l= after the seven header lines
  FAKE_OUT, FAKE_RC            what the update prints and its exit code
  FAKE_NEW                     new text written over the file named before the CMD file
"""
import json
import os
import stat
import sys


def main():
    args = sys.argv[1:]
    cmd = args[-1]
    record = {"argv": args, "cmd_exists": os.path.exists(cmd)}
    if record["cmd_exists"]:
        record["cmd_mode"] = stat.S_IMODE(os.stat(cmd).st_mode)
        with open(cmd, "rb") as f:
            record["cmd_text"] = f.read().decode("latin-1")
    with open(os.environ["FAKE_RECORD"], "a") as f:
        f.write(json.dumps(record) + "\n")

    if "--lint" in args:
        sys.stdout.write(os.environ.get("FAKE_LINT_OUT", ""))
        return int(os.environ.get("FAKE_LINT_RC", "0"))
    log = [a[3:] for a in args if a.startswith("/l=")][0]
    with open(log, "w") as f:
        f.write(";\n;banner\n;\n; Running at Tue Feb 27 14:05:09 1996\n;\n; %s\n;\n" % " ".join(args))
        f.write(os.environ.get("FAKE_LOG", ""))
    if "FAKE_NEW" in os.environ:
        with open(args[-2], "w") as f:
            f.write(os.environ["FAKE_NEW"])
    sys.stdout.write(os.environ.get("FAKE_OUT", ""))
    return int(os.environ.get("FAKE_RC", "0"))


if __name__ == "__main__":
    sys.exit(main())
