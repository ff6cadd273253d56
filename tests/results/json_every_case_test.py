#!/usr/bin/env python3
"""Every end-to-end case of kovra16 (tests/e2e) once more with --json: standard output is one
JSON document, its status is the case's exit status, and every file that the run made, changed
or removed in its directory is named in the report.

Usage: json_every_case_test.py --kovra16 build/shell/kovra16 [case ...]
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from run_e2e import read_or, read_tree  # noqa: E402
from status_report_test import named  # noqa: E402


def check(kovra16, case, work):
    """The problems of one case, or None when the case is not one to run here."""
    if read_or(os.path.join(case, "program"), b"kovra16").strip() != b"kovra16":
        return None
    hosts = read_or(os.path.join(case, "hosts"), b"").split()
    if hosts and b"posix" not in hosts:
        return None
    cmdline = read_or(os.path.join(case, "cmdline"), b"").decode("latin-1").strip("\r\n")
    run_dir = os.path.join(work, os.path.basename(case))
    argv = ["--json"] + [a.replace("{dir}", run_dir) for a in cmdline.split(" ") if a != ""]
    if os.path.isdir(os.path.join(case, "in")):
        shutil.copytree(os.path.join(case, "in"), run_dir, symlinks=True)
    else:
        os.mkdir(run_dir)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    for line in read_or(os.path.join(case, "env"), b"").decode("latin-1").splitlines():
        if "=" in line:
            name, value = line.split("=", 1)
            env[name] = value.replace("{dir}", run_dir)
    before = read_tree(run_dir)
    with tempfile.TemporaryFile() as out:
        proc = subprocess.run([kovra16] + argv, cwd=run_dir, env=env, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=subprocess.DEVNULL, timeout=120)
        out.seek(0)
        stdout = out.read()
    problems = []
    try:
        report = json.loads(stdout)
    except ValueError as e:
        return ["standard output is no JSON document (%s): %r" % (e, stdout[:200])]
    expected = int(read_or(os.path.join(case, "exit_code"), b"0").strip() or b"0")
    if proc.returncode != expected:
        problems.append("exit status %d under --json, %d without" % (proc.returncode, expected))
    if report.get("status") != proc.returncode:
        problems.append("the report's status %r is not the exit status %d"
                        % (report.get("status"), proc.returncode))
    after = read_tree(run_dir)
    changed = {os.path.join(run_dir, rel) for rel in set(before) | set(after)
               if before.get(rel) != after.get(rel)}
    missing = sorted(changed - named(report))
    if missing:
        problems.append("changed but not named in the report: %s" % missing)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("cases", nargs="*")
    args = ap.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    cases = args.cases or sorted(glob.glob(os.path.join(HERE, "..", "e2e", "*", "")))
    work = tempfile.mkdtemp(prefix="kovra-json-")
    failed = checked = 0
    try:
        for case in cases:
            case = os.path.abspath(case)
            problems = check(kovra16, case, work)
            if problems is None:
                continue
            checked += 1
            if problems:
                failed += 1
                print("FAILED:", os.path.basename(case))
                for p in problems:
                    print("   ", p)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d cases, %d failed" % (checked, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
