#!/usr/bin/python3
"""A stand-in for the kovra16 binary in the module's unit tests.

Each call appends one JSON line to the file named by FAKE_RECORD: its argument list, its TEMP
and, for the last argument (the CMD file, or the last word of a one-line operation), whether it
exists, its mode and its text. A run
prints a JSON report in the form of kovra16 --json. What it does is set by environment
variables:
  FAKE_LINT_OUT, FAKE_LINT_RC  what --lint prints ({cmd} stands for the CMD file) and its
                               exit code
  FAKE_LOG                     the text of the log written to /l=
  FAKE_STATUS                  the exit status of a run (also put in the report)
  FAKE_NEW                     new text written over the file of a real run; the report says
                               changed when it differs from the old text
  FAKE_DIFF                    the diff of the file's entry in a dry run (changed when set)
  FAKE_ERRORS                  a JSON list of [label, text] error messages of the entry
  FAKE_BACKUP                  the path of the backup the report names
  FAKE_NO_REPORT               print this text instead of a report
"""
import json
import os
import stat
import sys


def path_of(name):
    return {"named": name, "found": os.path.abspath(name)}


def entry(args, dry_run):
    # The file follows '--': the CMD file after it, or the words of a one-line operation.
    ini = args[args.index("--") + 1]
    cmd = args[-1]
    changed = False
    if dry_run:
        diff = os.environ.get("FAKE_DIFF")
        changed = diff is not None
    elif "FAKE_NEW" in os.environ:
        with open(ini, "rb") as f:
            old = f.read()
        new = os.environ["FAKE_NEW"].encode()
        with open(ini, "wb") as f:
            f.write(new)
        changed = old != new
    messages = [{"level": 1, "label": label, "text": text, "error": True}
                for label, text in json.loads(os.environ.get("FAKE_ERRORS", "[]"))]
    item = {
        "action": "ini update",
        "path": path_of(ini),
        "source": path_of(cmd),
        "parent": None,
        "changed": changed,
        "backup": path_of(os.environ["FAKE_BACKUP"]) if "FAKE_BACKUP" in os.environ else None,
        "kept_temp": [],
        "written": [{"path": path_of(ini)}] if changed else [],
        "removed": [],
        "messages": messages,
        "console": [],
    }
    if dry_run:
        item["diff"] = os.environ.get("FAKE_DIFF")
    return item


def main():
    args = sys.argv[1:]
    cmd = args[-1]
    record = {"argv": args, "temp": os.environ.get("TEMP"), "cmd_exists": os.path.exists(cmd)}
    if record["cmd_exists"]:
        record["cmd_mode"] = stat.S_IMODE(os.stat(cmd).st_mode)
        with open(cmd, "rb") as f:
            record["cmd_text"] = f.read().decode("latin-1")
    with open(os.environ["FAKE_RECORD"], "a") as f:
        f.write(json.dumps(record) + "\n")

    if "--lint" in args:
        sys.stdout.write(os.environ.get("FAKE_LINT_OUT", "").replace("{cmd}", cmd))
        return int(os.environ.get("FAKE_LINT_RC", "0"))
    log = [a[3:] for a in args if a.startswith("/l=")][0]
    with open(log, "w") as f:
        f.write(os.environ.get("FAKE_LOG", ";\n;banner\n;\n"))
    if "FAKE_NO_REPORT" in os.environ:
        sys.stdout.write(os.environ["FAKE_NO_REPORT"])
        return 2
    dry_run = "--dry-run" in args
    status = int(os.environ.get("FAKE_STATUS", "0"))
    report = {"program": "kovra16", "report": 1, "dry_run": dry_run,
              "files": [entry(args, dry_run)],
              "run": {"messages": [], "console": [], "written": []},
              "log_file": path_of(log), "status": status}
    json.dump(report, sys.stdout, indent=2)
    return status


if __name__ == "__main__":
    sys.exit(main())
