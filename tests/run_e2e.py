#!/usr/bin/env python3
"""Runs one end-to-end case folder (see e2e/README.md) and compares every byte it produces."""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIME_RE = re.compile(rb"(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
                     rb" [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")
TMP_RE = re.compile(rb"K16[0-9A-Z]{5}\.TMP")
TMP_NAME_RE = re.compile(r"K16[0-9A-Z]{5}\.TMP")


# The exit code that tells CTest a case was skipped (a case for another host).
SKIPPED = 77


def windows_path(path):
    """The path a program under wine sees for a POSIX path: wine's drive Z: is the root."""
    return "Z:" + path.replace("/", "\\")


# Variables that wine passes to a Windows program only when they are named with a "WINE" prefix:
# as they are, it takes them for POSIX paths of its own and drops them. (PATH is not one: wine
# appends WINEPATH to the PATH of its prefix.)
WINE_PREFIXED = ("TEMP", "TMP", "HOME", "PWD")


def mask(data, run_dirs):
    for run_dir in run_dirs:
        data = data.replace(run_dir.encode(), b"<DIR>")
    data = TIME_RE.sub(b"<TIME>", data)
    return TMP_RE.sub(b"<TMP>", data)


def same_bytes(expected, actual, host):
    """True when actual is expected, or, on Windows, expected with every LF written as CR LF.

    The expected files are recorded on POSIX, whose line end is LF; where the Windows program
    writes the host's line end (new text files, console lines, files edited from LF input) its
    file differs by exactly that. Nothing else is loosened: a file with a NUL byte is binary and
    must match as it is, and a file that keeps its input's bytes (a backup, a file edited from
    CR LF input) matches as it is.
    """
    if expected == actual:
        return True
    return host == "windows" and b"\0" not in expected and \
        expected.replace(b"\n", b"\r\n") == actual


def read_tree(root):
    """Maps relative path -> bytes for every file below root (symlinks as 'symlink -> target')."""
    files = {}
    if not os.path.isdir(root):
        return files
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames) + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            if os.path.islink(full):
                files[rel] = b"symlink -> " + os.readlink(full).encode()
            else:
                with open(full, "rb") as f:
                    files[rel] = f.read()
    return files


def read_or(path, default):
    if os.path.exists(path):
        with open(path, "rb") as f:
            return f.read()
    return default


def show_diff(what, expected, actual):
    exp = expected.decode("latin-1").splitlines(keepends=True)
    act = actual.decode("latin-1").splitlines(keepends=True)
    lines = list(difflib.unified_diff(exp, act, "expected " + what, "actual " + what))
    if not lines:  # differ only in bytes splitlines hides (a CR, a missing last line end)
        lines = ["expected %r\n" % expected[:400], "actual   %r\n" % actual[:400]]
    sys.stdout.write("".join(lines[:200]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--tandorf", default="")
    ap.add_argument("--wrapper", default="", help="a program to run the binary with (wine)")
    ap.add_argument("--host", default="posix", choices=["posix", "windows"],
                    help="the host the binaries were built for")
    ap.add_argument("--update", action="store_true")
    ap.add_argument("case")
    args = ap.parse_args()
    case = os.path.abspath(args.case)

    hosts = read_or(os.path.join(case, "hosts"), b"").split()
    if hosts and args.host.encode() not in hosts:
        print("skipped: case runs only on", b" ".join(hosts).decode())
        return SKIPPED
    if args.update and args.host != "posix":
        print("cases are recorded with the POSIX build")
        return 2

    program = read_or(os.path.join(case, "program"), b"kovra16").strip().decode()
    binary = os.path.abspath(args.tandorf if program == "tandorf" else args.kovra16)
    cmdline = read_or(os.path.join(case, "cmdline"), b"").decode("latin-1").strip("\r\n")
    argv = [a for a in cmdline.split(" ") if a != ""]

    work = tempfile.mkdtemp(prefix="kovra-e2e-")
    run_dir = os.path.join(work, "run")
    try:
        if os.path.isdir(os.path.join(case, "in")):
            shutil.copytree(os.path.join(case, "in"), run_dir, symlinks=True)
        else:
            os.mkdir(run_dir)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        # The program names the run directory as its host does.
        host_run_dir = windows_path(run_dir) if args.host == "windows" else run_dir
        for line in read_or(os.path.join(case, "env"), b"").decode("latin-1").splitlines():
            if "=" in line:
                name, value = line.split("=", 1)
                if args.host == "windows" and name.upper() in WINE_PREFIXED:
                    name = "WINE" + name
                env[name] = value.replace("{dir}", host_run_dir)
        # "{dir}" in an argument names the run directory as the host does: absolute paths.
        argv = [a.replace("{dir}", host_run_dir) for a in argv]
        command = ([os.path.abspath(args.wrapper)] if args.wrapper else []) + [binary] + argv
        # The streams go to files, not pipes: the run ends when the program ends, also where a
        # process that it leaves behind (a program of an E line, a service of wine) keeps them.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run(command, cwd=run_dir, env=env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=120)
            out.seek(0)
            err.seek(0)
            proc.stdout, proc.stderr = out.read(), err.read()
        # Also as a JSON string writes it (--json), where each backslash of wine's name is doubled.
        run_dirs = sorted({run_dir, host_run_dir, host_run_dir.replace("\\", "\\\\")}, key=len,
                          reverse=True)
        actual = {
            "stdout": mask(proc.stdout, run_dirs),
            "stderr": mask(proc.stderr, run_dirs),
            "exit_code": b"%d\n" % proc.returncode,
        }
        actual_files = {rel: mask(data, run_dirs) for rel, data in read_tree(run_dir).items()}
        actual_files = {TMP_NAME_RE.sub("<TMP>", rel): data for rel, data in actual_files.items()}

        if args.update:
            for name, data in actual.items():
                path = os.path.join(case, name)
                if data == (b"0\n" if name == "exit_code" else b""):
                    if os.path.exists(path):
                        os.remove(path)
                else:
                    with open(path, "wb") as f:
                        f.write(data)
            out_dir = os.path.join(case, "out")
            if os.path.isdir(out_dir):
                shutil.rmtree(out_dir)
            if actual_files != read_tree(os.path.join(case, "in")):
                for rel, data in actual_files.items():
                    os.makedirs(os.path.dirname(os.path.join(out_dir, rel)), exist_ok=True)
                    with open(os.path.join(out_dir, rel), "wb") as f:
                        f.write(data)
            print("recorded", case)
            return 0

        failed = False
        for name, data in actual.items():
            default = b"0\n" if name == "exit_code" else b""
            expected = read_or(os.path.join(case, name), default)
            if name == "exit_code":
                expected = expected.strip() + b"\n"
            if not same_bytes(expected, data, args.host):
                failed = True
                show_diff(name, expected, data)
        out_dir = os.path.join(case, "out")
        expected_files = read_tree(out_dir if os.path.isdir(out_dir) else os.path.join(case, "in"))
        for rel in sorted(set(expected_files) | set(actual_files)):
            if rel not in actual_files:
                failed = True
                print("missing file:", rel)
            elif rel not in expected_files:
                failed = True
                print("unexpected file:", rel)
            elif not same_bytes(expected_files[rel], actual_files[rel], args.host):
                failed = True
                show_diff(rel, expected_files[rel], actual_files[rel])
        if failed:
            print("FAILED:", os.path.basename(case), "(command:", " ".join(command) + ")")
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
