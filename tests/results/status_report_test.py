#!/usr/bin/env python3
"""The exit status and the JSON report of the built kovra16, case by case: a clean edit, no
change, missing files, a temporary directory or INI file that cannot be written, a full disk, a
bad switch, a wrong number of names, a group compile that cannot make its file and an ICM batch
of which one run fails, each as a real run and under --dry-run. Each case runs twice, without
and with --json: the status is the same, and the report says what the directory shows.

Needs root: the refusals come from chattr +i and a small tmpfs, since permission bits do not
stop root; a case the host does not allow is reported and passed over.

Usage: status_report_test.py --kovra16 build/shell/kovra16
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
from common import Tmpfs, can_chattr, chattr  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
with open(os.path.join(DATA, "fleet", "w31-dosboxx-WIN.INI"), "rb") as f:
    WIN_INI = f.read()  # a real WIN.INI of CR LF lines
GRP = os.path.join(DATA, "grp", "autodoxx-MAIN.GRP")
EDIT = b"+[windows]load=nwpopup.exe\n"
SAME = b"+[windows]run=\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def snapshot(root):
    files = {}
    for base, _, names in os.walk(root):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


class Case:
    def __init__(self, name, setup, args, status, dry_status, check=None, needs=None):
        self.name = name
        self.setup = setup      # setup(dir) -> env additions (dict), or raises Skip
        self.args = args        # the command line, with {dir} for the run directory
        self.status = status
        self.dry_status = dry_status
        self.check = check      # check(report, dir, dry_run) -> error text or None
        self.needs = needs      # "chattr" or "tmpfs"


class Skip(Exception):
    pass


def ini_and_cmd(cmd=EDIT):
    def setup(d):
        write(os.path.join(d, "WIN.INI"), WIN_INI)
        write(os.path.join(d, "A.CMD"), cmd)
        return {}
    return setup


def only_cmd(d):
    write(os.path.join(d, "A.CMD"), EDIT)
    return {}


def only_ini(d):
    write(os.path.join(d, "WIN.INI"), WIN_INI)
    return {}


def temp_not_writable(d):
    ini_and_cmd()(d)
    temp = os.path.join(d, "temp")
    os.makedirs(temp)
    if not can_chattr(d):
        raise Skip("chattr +i is not allowed here")
    chattr("+i", temp)
    return {"TEMP": temp}


def ini_read_only(d):
    ini_and_cmd()(d)
    os.makedirs(os.path.join(d, "temp"))
    if not can_chattr(d):
        raise Skip("chattr +i is not allowed here")
    chattr("+i", os.path.join(d, "WIN.INI"))
    return {"TEMP": os.path.join(d, "temp")}


def disk_full(d):
    # The INI file and TEMP on a tmpfs of 64 KB, filled up but for a few bytes: the new text
    # does not fit.
    write(os.path.join(d, "A.CMD"), EDIT)
    mount = Tmpfs(os.path.join(d, "small"), "64k")
    mount.__enter__()
    if not mount.mounted:
        raise Skip("mounting a tmpfs is not allowed here")
    CLEANUP.append(mount)
    big = WIN_INI + b"".join(b"Key%05d=%s\n" % (i, b"v" * 40) for i in range(600))
    write(os.path.join(mount.path, "WIN.INI"), big)
    os.makedirs(os.path.join(mount.path, "temp"))
    try:
        with open(os.path.join(mount.path, "FILL"), "wb") as f:
            while True:
                f.write(b"x" * 512)
                f.flush()
    except OSError:
        pass
    return {"TEMP": os.path.join(mount.path, "temp")}


def gri_only(d):
    shutil.copy(GRP, os.path.join(d, "MAIN.GRP"))
    subprocess.run([KOVRA16[0], "/!", "/d", "MAIN.GRP", "MAIN.GRI"], cwd=d, check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(os.path.join(d, "MAIN.GRP"))
    return {}


def icm_with_one_failure(d):
    ini_and_cmd()(d)
    write(os.path.join(d, "SYSTEM.INI"), WIN_INI)
    write(os.path.join(d, "LOGIN.ICM"), b"WIN.INI A.CMD\nSYSTEM.INI MISSING.CMD\n")
    return {}


CLEANUP = []
KOVRA16 = []


def named(report):
    """Every host path that the report says was written, backed up, kept or removed."""
    paths = set()
    for entry in report["files"] + [report["run"]]:
        for key in ("written",):
            paths.update(item["path"]["found"] for item in entry.get(key, []))
        for key in ("kept_temp", "removed"):
            paths.update(item["found"] for item in entry.get(key, []))
        if entry.get("backup"):
            paths.add(entry["backup"]["found"])
    if report.get("log_file"):
        paths.add(report["log_file"]["found"])
    return paths


def errors_of(report):
    return [m["label"] + m["text"] for e in report["files"] + [report["run"]]
            for m in e["messages"] if m["error"]]


def expect_changed(changed, *labels):
    """The first entry changed or not, and these labels among the error messages."""
    def check(report, d, dry_run):
        if not report["files"]:
            return "no file entry"
        entry = report["files"][0]
        if entry["changed"] != changed:
            return "changed is %s" % entry["changed"]
        if dry_run and changed and not entry["diff"]:
            return "no diff under --dry-run"
        errors = errors_of(report)
        for label in labels:
            if not any(e.startswith(label) for e in errors):
                return "no error message %r in %r" % (label, errors)
        if not labels and errors:
            return "unexpected errors %r" % errors
        return None
    return check


def expect_kept_temp(report, d, dry_run):
    if dry_run:
        return None
    kept = report["files"][0]["kept_temp"]
    if len(kept) != 1 or not os.path.exists(kept[0]["found"]):
        return "kept_temp %r does not name the file kept" % kept
    return expect_changed(False, "Copy TMP to INI returns NOT OK")(report, d, dry_run)


def expect_icm(report, d, dry_run):
    actions = [e["action"] for e in report["files"]]
    if actions != ["icm batch", "ini update", "ini update"]:
        return "entries %r" % actions
    if report["files"][1]["parent"] != 0 or report["files"][2]["parent"] != 0:
        return "the runs do not name their batch"
    if report["files"][1]["changed"] is not True:
        return "the first run's change is not reported"
    if not any(m["label"].startswith("CMDFile not opened") for m in report["files"][2]["messages"]):
        return "the second run's failure is not in its entry"
    return None


def expect_wrong_count(report, d, dry_run):
    if report["files"]:
        return "a file entry where nothing ran"
    if not any(m["label"].startswith("Wrong number of parameters") for m in report["run"]["messages"]):
        return "the message is not among the run's own"
    return None


def expect_compile_failed(report, d, dry_run):
    entry = report["files"][0]
    if entry["action"] != "compile" or entry["changed"]:
        return "entry %r" % entry
    if not entry["source"]["found"].endswith("/MAIN.GRI"):
        return "the GRI file is not the source"
    return None


def expect_invalid_switch(report, d, dry_run):
    if "Invalid Option <t> found" not in report["run"]["console"]:
        return "the switch's message is not in the run's console lines"
    entry = report["files"][0]
    return None if entry["changed"] else "the edit after the bad switch is not reported"


CASES = [
    Case("clean edit", ini_and_cmd(), ["WIN.INI", "A.CMD", "/b"], 0, 1, expect_changed(True)),
    Case("no change", ini_and_cmd(SAME), ["WIN.INI", "A.CMD"], 0, 0, expect_changed(False)),
    Case("missing INI with /n", only_cmd, ["WIN.INI", "A.CMD", "/n"], 0, 1, expect_changed(True)),
    Case("missing INI without /n", only_cmd, ["WIN.INI", "A.CMD"], 1, 2,
         expect_changed(False, "INI File not found, CreateFile not specified")),
    Case("missing CMD file", only_ini, ["WIN.INI", "A.CMD"], 1, 2,
         expect_changed(False, "CMDFile not opened correctly :")),
    # The preview keeps its files in memory: it cannot know that the directory refuses them.
    Case("temporary directory not writable", temp_not_writable, ["WIN.INI", "A.CMD"], 1, 1,
         lambda report, d, dry_run: (expect_changed(True) if dry_run else expect_changed(
             False, "Can't open outputfile "))(report, d, dry_run), needs="chattr"),
    Case("read-only INI file", ini_read_only, ["WIN.INI", "A.CMD"], 1, 1, expect_kept_temp,
         needs="chattr"),
    Case("full disk", disk_full, ["small/WIN.INI", "A.CMD"], 1, 1, None, needs="tmpfs"),
    Case("invalid switch", ini_and_cmd(), ["WIN.INI", "A.CMD", "/t"], 1, 2, expect_invalid_switch),
    Case("wrong number of parameters", ini_and_cmd(), ["WIN.INI"], 2, 2, expect_wrong_count),
    Case("group compile cannot create its file", gri_only, ["/c", "nodir/MAIN.GRP", "MAIN.GRI"],
         2, 2, expect_compile_failed),
    Case("ICM batch with one failed run", icm_with_one_failure, ["/c", "LOGIN.ICM"], 1, 2,
         expect_icm),
]


def run(kovra16, args, d, env_extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update(env_extra)
    return subprocess.run([kovra16] + args, cwd=d, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def unlock(d):
    for base, dirs, names in os.walk(d):
        for name in dirs + names:
            subprocess.run(["chattr", "-i", os.path.join(base, name)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def check_case(kovra16, work, case, dry_run):
    """Runs the case without and with --json, each in a fresh directory; returns the problems."""
    problems = []
    statuses = []
    for with_json in (False, True):
        d = os.path.join(work, "%s-%d-%d" % (case.name.replace(" ", "_"), dry_run, with_json))
        os.makedirs(d)
        try:
            env = case.setup(d)
            before = snapshot(d)
            args = (["--json"] if with_json else []) + (["--dry-run"] if dry_run else []) + \
                case.args
            proc = run(kovra16, args, d, env)
            statuses.append(proc.returncode)
            if not with_json:
                continue
            try:
                report = json.loads(proc.stdout)
            except ValueError as e:
                problems.append("standard output is no JSON document (%s): %r" % (e, proc.stdout[:300]))
                continue
            if report["status"] != proc.returncode:
                problems.append("the report's status %s is not the exit status %s"
                                % (report["status"], proc.returncode))
            after = snapshot(d)
            changed = {os.path.join(d, rel) for rel in set(before) | set(after)
                       if before.get(rel) != after.get(rel)}
            missing = changed - named(report)
            if missing:
                problems.append("files changed but not named in the report: %s" % sorted(missing))
            if case.check:
                problem = case.check(report, d, dry_run)
                if problem:
                    problems.append(problem)
        finally:
            while CLEANUP:
                CLEANUP.pop().__exit__(None, None, None)
            unlock(d)
    expected = case.dry_status if dry_run else case.status
    if statuses[0] != expected:
        problems.append("exit status %d, expected %d" % (statuses[0], expected))
    if len(statuses) == 2 and statuses[0] != statuses[1]:
        problems.append("--json changed the exit status: %d, then %d" % tuple(statuses))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    args = ap.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    KOVRA16.append(kovra16)
    work = tempfile.mkdtemp(prefix="kovra-status-")
    failed = 0
    try:
        for case in CASES:
            for dry_run in (False, True):
                title = case.name + (" (--dry-run)" if dry_run else "")
                try:
                    problems = check_case(kovra16, work, case, dry_run)
                except Skip as e:
                    print("skipped: %s: %s" % (title, e))
                    continue
                if problems:
                    failed += 1
                    print("FAILED: %s" % title)
                    for p in problems:
                        print("   ", p)
                else:
                    print("ok: %s" % title)
    finally:
        unlock(work)
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
