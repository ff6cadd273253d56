#!/usr/bin/env python3
"""Backups over several runs of the real binary, on real files: what one case cannot show.

- /b of app.ini, then of app.conf: both keep app.bak, and --restore of app.ini then refuses,
  naming both files, and changes nothing; app.conf's own restore works.
- --backup=numbered twice keeps both old texts; --backup=numbered --restore puts the newer back.
- /b of two group compiles whose names share MAIN.GRb: the restore of the first is refused.
POSIX only: the backups record their file in an extended attribute, which the file system of
the test directory must keep (as ext4, xfs, btrfs and tmpfs do).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
INI = os.path.join(HERE, "data", "ini")
GRP = os.path.join(HERE, "data", "grp")
KOVRA16 = None
FAILURES = []


def run(cwd, *args):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": cwd}
    p = subprocess.run([KOVRA16, *args], cwd=cwd, env=env, capture_output=True, timeout=60)
    return p.returncode, (p.stdout + p.stderr).decode("latin-1")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(what, ok, detail=""):
    if not ok:
        FAILURES.append(f"{what}: {detail}")


def snapshot(d):
    return {n: read(os.path.join(d, n)) for n in sorted(os.listdir(d))}


def shared_dos_name(d):
    shutil.copy(os.path.join(INI, "w31-dosbox-CONTROL.INI"), os.path.join(d, "app.ini"))
    shutil.copy(os.path.join(INI, "w31-msdostools-CONTROL.INI"), os.path.join(d, "app.conf"))
    conf = read(os.path.join(d, "app.conf"))
    run(d, "/b", "--set", "app.ini", "a", "b", "1")
    run(d, "/b", "--set", "app.conf", "a", "b", "2")
    check("app.bak holds app.conf", read(os.path.join(d, "app.bak")) == conf)
    before = snapshot(d)
    code, out = run(d, "--restore", "app.ini")
    check("restore of app.ini refused", code == 1, f"exit {code}")
    check("the message names both files",
          r".\app.bak was made from .\app.conf, not from .\app.ini" in out, out)
    check("nothing changed", snapshot(d) == before)
    code, out = run(d, "--restore", "app.conf")
    check("app.conf restored", code == 0 and read(os.path.join(d, "app.conf")) == conf, out)


def numbered_twice(d):
    shutil.copy(os.path.join(INI, "w31-dosbox-WIN.INI"), os.path.join(d, "WIN.INI"))
    first = read(os.path.join(d, "WIN.INI"))
    run(d, "--backup=numbered", "--set", "WIN.INI", "windows", "load", "a.exe")
    second = read(os.path.join(d, "WIN.INI"))
    run(d, "--backup=numbered", "--set", "WIN.INI", "windows", "load", "b.exe")
    check("~1~ keeps the first text", read(os.path.join(d, "WIN.INI.~1~")) == first)
    check("~2~ keeps the second text", read(os.path.join(d, "WIN.INI.~2~")) == second)
    code, out = run(d, "--backup=numbered", "--restore", "WIN.INI")
    check("the newest is restored", code == 0 and read(os.path.join(d, "WIN.INI")) == second, out)
    check("it says which", r"Backup restored:              .\WIN.INI.~2~" in out, out)


def group_names(d):
    shutil.copy(os.path.join(GRP, "dosbox-MAIN.GRP"), os.path.join(d, "MAIN.GRP"))
    shutil.copy(os.path.join(GRP, "autodoxx-MAIN.GRP"), os.path.join(d, "MAIN.GRQ"))
    for grp in ("MAIN.GRP", "MAIN.GRQ"):
        run(d, "/d", grp, grp + ".GRI")
        code, out = run(d, "/b", "/c", grp, grp + ".GRI")
        check(f"compile of {grp}", code == 0, out)
    before = snapshot(d)
    code, out = run(d, "--restore", "MAIN.GRP")
    check("restore of MAIN.GRP refused", code == 1, f"exit {code}: {out}")
    check("the message names both group files",
          r".\MAIN.GRb was made from .\MAIN.GRQ, not from .\MAIN.GRP" in out, out)
    check("no group file changed", snapshot(d) == before)


def main():
    global KOVRA16
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kovra16", required=True)
    KOVRA16 = os.path.abspath(parser.parse_args().kovra16)
    for case in (shared_dos_name, numbered_twice, group_names):
        d = tempfile.mkdtemp(prefix="kovra-backups-")
        try:
            case(d)
        finally:
            shutil.rmtree(d)
    for failure in FAILURES:
        print("FAIL", failure)
    print(f"{len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
