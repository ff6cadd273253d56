#!/usr/bin/env python3
"""Every damaged group file of data/grp-damaged through the kovra16 binary.

For each file of make_damaged_grp.DAMAGES, each run in a fresh directory:
  /d          the reader's messages, the note that the text holds what could be read, exit 1,
              and a GRI text;
  /g /b       the same messages, "GRP damaged, not rewritten: ", exit 1, the file byte for byte
              as it was and no other file left (no backup, no temporary file);
  /c /b       over the damaged file: the same refusal;
  /g --repair /b   exit 1, "GRP damaged, rewritten: ", a group file that reads back without
              damage and holds the edit, the damaged file kept byte for byte as the backup.
The saved files must also be what the functions of make_damaged_grp.py make of the real files.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import make_damaged_grp

WRAPPER = []  # the program that runs kovra16 (wine for the Windows build), or none
LABEL_WIDTH = 30
EDIT = b"+[Group Info]PosX=22\n"
GRI = b"[Group Info]\n[Write]\nCommand=WRITE.EXE\n"


def labeled(label, text):
    return label.ljust(LABEL_WIDTH) + text


def run(kovra16, cwd, *args):
    proc = subprocess.run([*WRAPPER, kovra16, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    lines = proc.stdout.decode("latin-1").splitlines()[1:]  # after the banner
    return proc.returncode, lines, proc.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def damage_lines(name, texts):
    shown = ".\\" + name
    return [t if t.startswith("Can't read") else labeled("GRP damaged: ", t.format(file=shown))
            for t in texts]


def check_file(kovra16, name, texts):
    problems = []
    source = os.path.join(make_damaged_grp.DAMAGED, name)
    damaged = read(source)
    shown = ".\\" + name
    found = damage_lines(name, texts)
    no_temp = "TEMP or TMP environment not found"

    def expect(what, got, want):
        if got != want:
            problems.append("%s: %r, expected %r" % (what, got, want))

    def in_fresh_dir(body):
        work = tempfile.mkdtemp(prefix="kovra-grp-damaged-")
        try:
            shutil.copyfile(source, os.path.join(work, name))
            with open(os.path.join(work, "EDIT.CMD"), "wb") as f:
                f.write(EDIT)
            with open(os.path.join(work, "NEW.GRI"), "wb") as f:
                f.write(GRI)
            body(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def decompile(work):
        status, lines, err = run(kovra16, work, "/d", name, "OUT.GRI")
        expect("/d", (status, lines, err), (1, found + [
            labeled("GRP damaged, GRI text holds what could be read: ", ".\\OUT.GRI")], b""))
        if b"[Group Info]" not in read(os.path.join(work, "OUT.GRI")):
            problems.append("/d: no GRI text")

    def refused(*args):
        def body(work):
            status, lines, err = run(kovra16, work, *args)
            want = ([no_temp] if "/g" in args else []) + found + [
                labeled("GRP damaged, not rewritten: ", shown)]
            expect(" ".join(args), (status, lines, err), (1, want, b""))
            expect(" ".join(args) + ": the file", read(os.path.join(work, name)) == damaged, True)
            expect(" ".join(args) + ": the files left", sorted(os.listdir(work)),
                   sorted([name, "EDIT.CMD", "NEW.GRI"]))
        return body

    def repaired(work):
        status, lines, err = run(kovra16, work, "/g", name, "EDIT.CMD", "--repair", "/b")
        expect("/g --repair", (status, lines, err),
               (1, [no_temp] + found + [no_temp, labeled("GRP damaged, rewritten: ", shown)],
                b""))  # the INI update of the text looks for TEMP again
        expect("/g --repair: the backup", read(os.path.join(work, name[:-1] + "b")) == damaged,
               True)
        status, lines, err = run(kovra16, work, "/d", name, "NEW.GRI")
        expect("/d of the repaired file", (status, lines, err), (0, [], b""))
        expect("/g --repair: the edit", b"PosX=22" in read(os.path.join(work, "NEW.GRI")), True)

    for body in (decompile, refused("/g", name, "EDIT.CMD", "/b"),
                 refused("/c", name, "NEW.GRI", "/b"), repaired):
        in_fresh_dir(body)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--wrapper", default="", help="a program to run the binary with (wine)")
    args = ap.parse_args()
    if args.wrapper:
        WRAPPER.append(os.path.abspath(args.wrapper))
    kovra16 = os.path.abspath(args.kovra16)
    failed = 0
    for entry in make_damaged_grp.DAMAGES:
        saved = os.path.join(make_damaged_grp.DAMAGED, entry[0])
        if not os.path.exists(saved) or read(saved) != make_damaged_grp.made(entry):
            print("%s: not what %s makes of %s" % (entry[0], entry[2].__name__, entry[1]))
            failed += 1
            continue
        problems = check_file(kovra16, entry[0], entry[3])
        for problem in problems:
            print("%s: %s" % (entry[0], problem))
        failed += bool(problems)
    print("%d damaged group files, %d failed" % (len(make_damaged_grp.DAMAGES), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
