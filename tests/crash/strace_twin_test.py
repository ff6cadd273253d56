#!/usr/bin/env python3
"""The crash host is PosixHost's twin: the same steps on the disk, in the same order.

Each case below runs twice: the real kovra16 under strace, in a fresh directory with the case's
in/ files and env, and crash_replay --journal on the same case, which prints the steps the crash
host wrote down. The trace is turned into the same words (a file made, emptied, written with so
many bytes, flushed, closed; a rename, link or removal; a directory flushed; a lock taken) and
both lists must be equal. Names are those of the run directory, upper case, as C:\\ names them;
temporary names (K16 + five characters + .TMP) are masked, since each host draws its own.

Usage: strace_twin_test.py --kovra16 BIN --crash-replay BIN --cases DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The update paths: INI with and without a backup, a new file (/n, /n=), --restore, the one-line
# operations (with --keep-layout, numbered backups), UTF-16, an ICM batch, the GRP edit, /c and
# /d, a kept file.
CASES = [
    "ini_win_ini_with_backup",
    "ini_replace_rules",
    "ini_create_missing_file",
    "ini_base_file_creates_missing",
    "oneshot_restore",
    "oneshot_set_with_backup",
    "enc_utf16_profile_file_edited",
    "ini_mixed_line_ends",
    "oneshot_set_keeps_layout",
    "backup_restore_numbered_newest",
    "backup_numbered_after_an_older_one",
    "oneshot_restore_group_file",
    "enc_utf16_big_endian_base_file",
    "icm_ini_wildcards",
    "grp_edit_backup_swap2",
    "grp_compile_backup",
    "grp_decompile_main",
    "fault_backup_path_is_a_directory",
]

# Run again with TEMP on another file system (a tmpfs), which the crash host calls D:\TEMP: the
# scan's text is copied back instead of renamed.
OTHER_VOLUME_CASES = ["ini_win_ini_with_backup", "grp_edit_backup_swap2"]

SYSCALLS = ("openat,openat2,open,creat,write,fsync,fdatasync,rename,renameat,renameat2,link,"
            "linkat,unlink,unlinkat,fcntl,flock,close")

TEMP_NAME = re.compile(r"K16[0-9A-Z]{5}\.TMP$")
# pid syscall(args) = result, with -y paths as <...> after each descriptor.
LINE = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)(?:<([^>]*)>)?")
FD_PATH = re.compile(r"(-?\d+|AT_FDCWD)<([^>]*)>")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def mask(name):
    head, _, tail = name.rpartition("\\")
    if TEMP_NAME.match(tail):
        tail = "<TMP>"
    return head + "\\" + tail if head else tail


def dos_name(path, run_dir, temp_dir=None):
    """A host path of the run directory (or of the TEMP directory on another file system) as
    the crash host names it."""
    path = os.path.normpath(path)
    if temp_dir and (path == temp_dir or path.startswith(temp_dir + "/")):
        return mask("D:\\TEMP" + path[len(temp_dir):].upper().replace("/", "\\"))
    if path == run_dir:
        return "C:\\"
    if not path.startswith(run_dir + "/"):
        return None
    return mask("C:\\" + path[len(run_dir) + 1:].upper().replace("/", "\\"))


def join(dir_path, name):
    return name if name.startswith("/") else os.path.join(dir_path, name)


def trace_steps(trace, run_dir, temp_dir=None):
    def named(path):
        return dos_name(path, run_dir, temp_dir)

    steps = []
    writers = set()  # (pid, path) of descriptors opened to write a file
    dirs = set()     # paths opened as directories
    for line in trace.splitlines():
        m = LINE.match(line)
        if not m or int(m.group(4)) < 0:
            continue
        pid, call, args, ret_path = m.group(1), m.group(2), m.group(3), m.group(5)
        fds = FD_PATH.findall(args)
        strings = STRING.findall(args)
        if call in ("openat", "openat2", "open", "creat"):
            if ret_path is None:
                continue
            name = named(ret_path)
            if "O_DIRECTORY" in args:
                dirs.add(ret_path)
            if name is None or "O_PATH" in args:
                continue
            if "O_CREAT" in args or call == "creat":
                steps.append("create " + name)
                writers.add((pid, ret_path))
            elif "O_TRUNC" in args:
                steps.append("truncate " + name)
                writers.add((pid, ret_path))
        elif call == "write" and fds:
            name = named(fds[0][1])
            if name is not None and int(m.group(4)) > 0:
                steps.append("write %s %s" % (name, m.group(4)))
        elif call in ("fsync", "fdatasync") and fds:
            name = named(fds[0][1])
            if name is not None:
                kind = "fsync-dir" if fds[0][1] in dirs else "fsync"
                steps.append("%s %s" % (kind, name))
        elif call == "close" and fds:
            key = (pid, fds[0][1])
            if key in writers:
                writers.discard(key)
                steps.append("close " + named(fds[0][1]))
        elif call in ("rename", "renameat", "renameat2", "link", "linkat"):
            if call in ("rename", "link"):
                a, b = join(run_dir, strings[0]), join(run_dir, strings[1])
            else:
                a, b = join(fds[0][1], strings[0]), join(fds[1][1], strings[1])
            # A rename moves a writer's descriptor with its file.
            for pid_path in list(writers):
                if pid_path[1] == a:
                    writers.discard(pid_path)
                    writers.add((pid_path[0], b))
            kind = "rename" if call.startswith("rename") else "link"
            steps.append("%s %s %s" % (kind, named(a), named(b)))
        elif call in ("unlink", "unlinkat"):
            path = join(run_dir, strings[0]) if call == "unlink" else join(fds[0][1], strings[0])
            steps.append("unlink " + named(path))
        elif call == "fcntl" and ("F_OFD_SETLK" in args or "F_SETLK" in args) and "F_WRLCK" in args:
            steps.append("lock")
        elif call == "flock" and "LOCK_EX" in args:
            steps.append("lock")
    return steps


def journal_steps(crash_replay, case_dir, other_volume):
    volume = "--other-volume" if other_volume else "--same-volume"
    out = subprocess.run([crash_replay, "--journal", volume, case_dir],
                         capture_output=True, text=True, check=True).stdout
    steps = []
    for line in out.splitlines():
        words = line.split(" ")
        if words[0] == "write":
            steps.append("write %s %s" % (mask(words[1]), words[2]))
        else:
            steps.append(" ".join([words[0]] + [mask(w) for w in words[1:]]))
    return steps


def run_real(kovra16, case_dir, temp_dir=None):
    work = tempfile.mkdtemp(prefix="kovra-twin-")
    try:
        run_dir = os.path.realpath(os.path.join(work, "run"))
        src = os.path.join(case_dir, "in")
        if os.path.isdir(src):
            shutil.copytree(src, run_dir, symlinks=True)
        else:
            os.makedirs(run_dir)
        env = {"PATH": "/usr/bin:/bin"}
        env_file = os.path.join(case_dir, "env")
        if os.path.exists(env_file):
            for line in open(env_file, encoding="utf-8"):
                line = line.rstrip("\n")
                if "=" in line:
                    k, v = line.split("=", 1)
                    env[k] = v.replace("{dir}", run_dir)
        if temp_dir:
            env["TEMP"] = temp_dir
        args = open(os.path.join(case_dir, "cmdline"), encoding="utf-8").readline().split()
        args = [a.replace("{dir}", run_dir) for a in args]
        trace = os.path.join(work, "trace")
        subprocess.run(["strace", "-f", "-y", "-qq", "-s", "0", "-e", "trace=" + SYSCALLS,
                        "-o", trace, kovra16] + args,
                       cwd=run_dir, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return trace_steps(open(trace, encoding="utf-8", errors="replace").read(), run_dir,
                           temp_dir)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--crash-replay", required=True)
    ap.add_argument("--cases", required=True)
    opts = ap.parse_args()
    if shutil.which("strace") is None:
        print("strace is missing: scripts/install-deps.sh installs it")
        return 1
    failed = 0
    runs = [(case, False) for case in CASES]
    # /dev/shm is a tmpfs on Linux: another file system than the run directory's, if not the same.
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.stat(shm).st_dev != os.stat(tempfile.gettempdir()).st_dev:
        runs += [(case, True) for case in OTHER_VOLUME_CASES]
    else:
        print("skip   TEMP on another file system: /dev/shm is not one")
    for case, other_volume in runs:
        case_dir = os.path.join(opts.cases, case)
        label = case + (" (TEMP on another file system)" if other_volume else "")
        temp_dir = tempfile.mkdtemp(prefix="kovra-twin-", dir=shm) if other_volume else None
        try:
            real = run_real(os.path.realpath(opts.kovra16), case_dir,
                            os.path.realpath(temp_dir) if temp_dir else None)
        finally:
            if temp_dir:
                shutil.rmtree(temp_dir, ignore_errors=True)
        recorded = journal_steps(opts.crash_replay, case_dir, other_volume)
        if real == recorded:
            print("ok     %s: %d steps" % (label, len(real)))
            continue
        failed += 1
        print("FAIL   %s" % label)
        width = max(len(s) for s in recorded + ["crash host"])
        print("    %-*s | %s" % (width, "crash host", "PosixHost under strace"))
        for i in range(max(len(real), len(recorded))):
            a = recorded[i] if i < len(recorded) else ""
            b = real[i] if i < len(real) else ""
            print("  %s %-*s | %s" % ("  " if a == b else "!=", width, a, b))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
