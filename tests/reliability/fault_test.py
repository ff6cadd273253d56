#!/usr/bin/env python3
"""Fault tests of the built kovra16: each case makes the host refuse one thing during an INI
update (or a group compile) and checks that the run ends with the messages of that failure,
exit code 1 where the file was not updated (0 where it was rewritten in place, 2 where the group
compiler cannot write), and the file whole: the old text or the new one, never a part. Needs
root: the refusals come from chattr +i and a small tmpfs that a case mounts and unmounts, since
permission bits do not stop root; a case the host does not allow is skipped. The cases that
need no such set-up are end-to-end cases in tests/e2e (TEMP naming a missing directory or a
file, the log on /dev/full, a directory as the backup).

Usage: fault_test.py --kovra16 build/shell/kovra16 [--work DIR]
"""

import argparse
import os
import shutil
import sys
import tempfile

from common import (SKIP, Tmpfs, can_chattr, chattr, labeled, new_text, read, run_kovra,
                    temp_names, write)


class Skip(Exception):
    pass


def sample_ini(size):
    """A WIN.INI of CR LF lines, about size bytes."""
    head = b"[windows]\r\nload=nwpopup.exe\r\nrun=\r\n\r\n[fonts]\r\nArial=ARIAL.FON\r\n\r\n"
    body = []
    total = len(head)
    n = 0
    while total < size:
        line = (b"\r\n[Section%05d]\r\n" % n if n % 40 == 0 else b"") + \
            b"Key%06d=C:\\WINDOWS\\SYSTEM\\VALUE%06d.DLL\r\n" % (n, n)
        body.append(line)
        total += len(line)
        n += 1
    return head + b"".join(body)


CMD = b"+[windows]run=calc.exe\r\n-[fonts]\r\n+[new]key=value\r\n"


class Case:
    """One fault: a directory with WIN.INI and LOGIN.CMD, and a TEMP directory beside it."""

    def __init__(self, kovra16, work, ini_size=2000):
        self.kovra16 = kovra16
        self.dir = os.path.join(work, "ini")
        self.temp = os.path.join(work, "temp")
        os.makedirs(self.dir)
        os.makedirs(self.temp)
        self.old = sample_ini(ini_size)
        self.new = new_text(kovra16, self.old, CMD)
        self.put()

    def put(self, directory=None):
        directory = directory or self.dir
        write(os.path.join(directory, "WIN.INI"), self.old)
        write(os.path.join(directory, "LOGIN.CMD"), CMD)

    def run(self, *args, temp=None, cwd=None):
        return run_kovra(self.kovra16, ["WIN.INI", "LOGIN.CMD", "/v9"] + list(args),
                         cwd or self.dir, temp=self.temp if temp is None else temp)

    def ini(self, directory=None):
        return read(os.path.join(directory or self.dir, "WIN.INI"))


def expect(condition, what, run=None):
    if not condition:
        detail = "" if run is None else "\n--- output:\n" + "\n".join(
            l for l in run.lines if not l.startswith(("GetKey", "    -->", "ProcessLine")))[-3000:]
        raise AssertionError(what + detail)


def expect_kept_temp(case, run, directory, failed="Copy TMP to INI returns NOT OK"):
    """The rewrite failed (or was not made, failed naming the step): the INI file is the old
    text, and the temporary file that holds the new text byte for byte is kept and named. The
    run ends with exit code 1: the file was not updated."""
    expect(run.code == 1, "exit code %d" % run.code, run)
    expect(run.has(labeled(failed)), "no " + failed, run)
    kept = temp_names(directory)
    expect(len(kept) == 1, "kept temporary files: %r" % kept, run)
    expect(run.has(labeled("New text kept in TMPfile: ", directory + "/" + kept[0])),
           "the kept file is not named", run)
    expect(read(os.path.join(directory, kept[0])) == case.new, "kept text is not the new text")
    expect(case.ini() == case.old, "the INI file is not the old text")


def need_chattr(work):
    if not can_chattr(work):
        raise Skip("chattr +i is not allowed here")


# ---- The cases


def read_only_ini(kovra16, work):
    """No write bit on the INI file: it is not replaced (as a read-only file on DOS)."""
    case = Case(kovra16, work)
    os.chmod(os.path.join(case.dir, "WIN.INI"), 0o444)
    run = case.run()
    expect_kept_temp(case, run, case.temp)
    expect(os.stat(os.path.join(case.dir, "WIN.INI")).st_mode & 0o777 == 0o444, "mode changed")


def immutable_ini(kovra16, work):
    """An immutable INI file under /b: the backup is made, the file is not replaced."""
    need_chattr(work)
    case = Case(kovra16, work)
    ini = os.path.join(case.dir, "WIN.INI")
    chattr("+i", ini)
    try:
        run = case.run("/b")
    finally:
        chattr("-i", ini)
    expect_kept_temp(case, run, case.temp)
    expect(run.has(labeled("Copy INI to BAK returns OK")), "no backup", run)
    expect(read(os.path.join(case.dir, "WIN.bak")) == case.old, "backup is not the old text")


def read_only_directory(kovra16, work):
    """The INI file's directory takes no new file (immutable): the file is rewritten in place."""
    need_chattr(work)
    case = Case(kovra16, work)
    ini = os.path.join(case.dir, "WIN.INI")
    inode = os.stat(ini).st_ino
    chattr("+i", case.dir)
    try:
        run = case.run()
    finally:
        chattr("-i", case.dir)
    expect(run.code == 0, "exit code %d" % run.code, run)
    expect(run.has(labeled("Copy TMP to INI returns OK")), "rewrite not OK", run)
    expect(case.ini() == case.new, "the INI file is not the new text", run)
    expect(os.stat(ini).st_ino == inode, "the file was replaced, not rewritten in place")
    expect(sorted(os.listdir(case.dir)) == ["LOGIN.CMD", "WIN.INI"], "stray files")
    expect(temp_names(case.temp) == [], "temporary file left")


def immutable_backup(kovra16, work):
    """The old backup cannot be replaced: without a new backup the INI file is not rewritten,
    the old backup stays whole and the new text is kept."""
    need_chattr(work)
    case = Case(kovra16, work)
    bak = os.path.join(case.dir, "WIN.bak")
    write(bak, b"the backup of last week\r\n")
    chattr("+i", bak)
    try:
        run = case.run("/b")
    finally:
        chattr("-i", bak)
    expect_kept_temp(case, run, case.temp, failed="Copy INI to BAK returns NOT OK")
    expect(not run.has(labeled("Copy TMP to INI returns OK")), "rewritten", run)
    expect(read(bak) == b"the backup of last week\r\n", "the old backup changed")
    expect(sorted(os.listdir(case.dir)) == ["LOGIN.CMD", "WIN.INI", "WIN.bak"],
           "stray files: %r" % sorted(os.listdir(case.dir)))


def disk_full_rewrite(kovra16, work):
    """The INI file's file system fills while the new text is written beside the old one."""
    with Tmpfs(os.path.join(work, "mnt"), "1m") as fs:
        if not fs.mounted:
            raise Skip("mounting a tmpfs is not allowed here")
        case = Case(kovra16, work, ini_size=600 * 1024)
        case.dir = fs.path
        case.put()
        run = case.run()
        expect_kept_temp(case, run, case.temp)
        expect(sorted(os.listdir(fs.path)) == ["LOGIN.CMD", "WIN.INI"], "the part written stays")


def disk_full_scan(kovra16, work):
    """TEMP is on the full file system: the scan cannot be written, the INI file is untouched."""
    with Tmpfs(os.path.join(work, "mnt"), "1m") as fs:
        if not fs.mounted:
            raise Skip("mounting a tmpfs is not allowed here")
        case = Case(kovra16, work, ini_size=600 * 1024)
        case.dir = fs.path
        case.put()
        run = case.run(temp=fs.path)
        expect(run.code == 1, "exit code %d" % run.code, run)
        expect(run.has(labeled("ScanINI returns bad status")), "no bad status", run)
        expect(not run.has(labeled("Copy TMP to INI returns OK")), "rewritten", run)
        expect(case.ini() == case.old, "the INI file is not the old text")


def disk_full_backup(kovra16, work):
    """Under /b the backup fills the file system: no part of a backup stays, the INI file is not
    rewritten, and the new text is kept."""
    with Tmpfs(os.path.join(work, "mnt"), "1m") as fs:
        if not fs.mounted:
            raise Skip("mounting a tmpfs is not allowed here")
        case = Case(kovra16, work, ini_size=600 * 1024)
        case.dir = fs.path
        case.put()
        run = case.run("/b")
        expect_kept_temp(case, run, case.temp, failed="Copy INI to BAK returns NOT OK")
        expect(not run.has(labeled("Copy TMP to INI returns OK")), "rewritten", run)
        expect(sorted(os.listdir(fs.path)) == ["LOGIN.CMD", "WIN.INI"], "a part of a backup stays")


def group_compile_disk_full(kovra16, work):
    """The new group file does not fit: exit code 2, the old group file whole, with /b its
    backup beside it (a hard link costs no space)."""
    with Tmpfs(os.path.join(work, "mnt"), "64k") as fs:
        if not fs.mounted:
            raise Skip("mounting a tmpfs is not allowed here")
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "grp")
        grp = read(os.path.join(data, "dosbox-AUDIOSOF.GRP"))
        write(os.path.join(fs.path, "MAIN.GRP"), grp)
        run = run_kovra(kovra16, ["/d", "MAIN.GRP", "MAIN.GRI"], fs.path)
        expect(run.code == 0, "decompile failed", run)
        fill_up(os.path.join(fs.path, "FILLER"))
        run = run_kovra(kovra16, ["/c", "/b", "MAIN.GRP", "MAIN.GRI"], fs.path)
        expect(run.code == 2, "exit code %d" % run.code, run)
        expect(run.has("Can't create outfile <.\\MAIN.GRP>"), "no message", run)
        expect(read(os.path.join(fs.path, "MAIN.GRP")) == grp, "the group file changed")
        expect(read(os.path.join(fs.path, "MAIN.GRb")) == grp, "the backup is not the old group")
        expect(sorted(os.listdir(fs.path)) == ["FILLER", "MAIN.GRI", "MAIN.GRP", "MAIN.GRb"],
               "stray files: %r" % sorted(os.listdir(fs.path)))


def fill_up(path):
    """Writes path until its file system is full."""
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass


CASES = [read_only_ini, immutable_ini, read_only_directory, immutable_backup, disk_full_rewrite,
         disk_full_scan, disk_full_backup, group_compile_disk_full]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--work", default=None, help="where to make the files (default: a new "
                    "directory in the system's temporary directory)")
    args = ap.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    root = tempfile.mkdtemp(prefix="kovra-faults-", dir=args.work)
    injected = skipped = failed = 0
    try:
        for case in CASES:
            work = os.path.join(root, case.__name__)
            os.makedirs(work)
            try:
                case(kovra16, work)
                injected += 1
                print("ok    ", case.__name__)
            except Skip as why:
                skipped += 1
                print("skip  ", case.__name__ + ":", why)
            except AssertionError as why:
                failed += 1
                print("FAIL  ", case.__name__ + ":", why)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d faults injected, %d survived whole, %d failed, %d skipped"
          % (injected + failed, injected, failed, skipped))
    if failed:
        return 1
    return SKIP if injected == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
