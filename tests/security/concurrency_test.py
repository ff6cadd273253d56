#!/usr/bin/env python3
"""Concurrent kovra16 runs on one INI file. Each update holds the file's lock for its whole
read-modify-write, so runs that meet wait for each other and no edit is lost:

- rounds of 8 runs started at once, each adding a key of its own (+[s]kRUN_ROUND=1) to the same
  file; afterwards every key of every round is in the file exactly once, every run ended with
  exit code 0 and no level-1 message, and no temporary file is left. Every other round runs
  without TEMP, so that the temporary files lie beside the INI file;
- a lock that this script holds (fcntl.lockf on the INI file opened for writing): a run with
  --lock-timeout=1 logs "File is locked, not updated: " and changes nothing, and a run with the
  default time limit waits while the lock is held and makes its edit once it is released.

Prints the figures: rounds, runs, edits lost, the time of the rounds and of the longest run.

Usage: concurrency_test.py --kovra16 build/shell/kovra16 [--rounds 10] [--runs 8] [--size-kb 64]
"""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
from common import labeled, read, run_kovra, sample_ini, temp_names, write  # noqa: E402

LOCKED = "File is locked, not updated: "


def key(run, rnd):
    return b"k%d_%d=1" % (run, rnd)


def messages(output):
    """The lines of a /v1 run other than the banner: its level-1 messages."""
    return [l for l in output.decode("latin-1").splitlines() if not l.startswith("kovra16 - ")]


def many_at_once(kovra16, work, rounds, runs, old):
    """Returns (failures, lost edits, seconds, longest run in seconds)."""
    ini = os.path.join(work, "WIN.INI")
    temp = os.path.join(work, "TEMP")
    os.makedirs(temp)
    write(ini, old)
    failures = []
    longest = 0.0
    started = time.monotonic()
    for rnd in range(rounds):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        if rnd % 2 == 0:
            env["TEMP"] = temp
        for r in range(runs):
            write(os.path.join(work, "R%d.CMD" % r), b"+[s]" + key(r, rnd) + b"\r\n")
        procs = [(time.monotonic(),
                  subprocess.Popen([kovra16, "WIN.INI", "R%d.CMD" % r, "/v1"], cwd=work, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT))
                 for r in range(runs)]
        for r, (t0, p) in enumerate(procs):
            out = p.communicate(timeout=120)[0]
            longest = max(longest, time.monotonic() - t0)
            if p.returncode != 0 or messages(out):
                failures.append("round %d run %d: exit code %d, messages %r"
                                % (rnd, r, p.returncode, messages(out)))
        left = sorted(set(os.listdir(work)) - {"WIN.INI", "TEMP"} -
                      {"R%d.CMD" % r for r in range(runs)}) + temp_names(temp)
        if left:
            failures.append("round %d left %r" % (rnd, left))
    seconds = time.monotonic() - started

    data = read(ini)
    head = old + b"\r\n[s]\r\n"
    if not data.startswith(head) or not data.endswith(b"\r\n\r\n"):
        failures.append("the file is not the old text with one [s] section at its end")
        return failures, rounds * runs, seconds, longest
    lines = data[len(head):-2].split(b"\r\n")[:-1]
    wanted = {key(r, rnd) for r in range(runs) for rnd in range(rounds)}
    extra = [l for l in lines if l not in wanted]
    if extra or len(lines) != len(set(lines)):
        failures.append("[s] holds lines no run added, or a key twice: %r"
                        % (extra[:5] or sorted(l for l in lines if lines.count(l) > 1)[:5]))
    missing = sorted(wanted - set(lines))
    if missing:
        failures.append("edits lost, among them %r" % missing[:5])
    return failures, len(missing), seconds, longest


def held_lock(kovra16, work, old):
    """The script holds the lock: a run with a time limit of one second gives up, a run with
    the default limit waits for the lock and then edits."""
    failures = []
    ini = os.path.join(work, "WIN.INI")
    temp = os.path.join(work, "TEMP")
    os.makedirs(temp)
    write(ini, old)
    write(os.path.join(work, "X.CMD"), b"+[s]held=1\r\n")
    fd = os.open(ini, os.O_RDWR)

    def held_text():
        # Read through the locked descriptor: closing any other descriptor of the file would
        # release this process's record locks on it.
        return os.pread(fd, len(old) + 4096, 0)

    try:
        fcntl.lockf(fd, fcntl.LOCK_EX)
        run = run_kovra(kovra16, ["--lock-timeout=1", "WIN.INI", "X.CMD", "/v1"], work, temp=temp)
        if not any(l.startswith(labeled(LOCKED)) and l.upper().endswith("WIN.INI")
                   for l in run.lines):
            failures.append("--lock-timeout=1: no '%s' naming WIN.INI; output %r"
                            % (LOCKED, run.lines + run.err.splitlines()))
        if held_text() != old or os.stat(ini).st_ino != os.fstat(fd).st_ino:
            failures.append("--lock-timeout=1: the locked file changed")
        if temp_names(temp) or sorted(os.listdir(work)) != ["TEMP", "WIN.INI", "X.CMD"]:
            failures.append("--lock-timeout=1 left files: %r %r"
                            % (sorted(os.listdir(work)), temp_names(temp)))

        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TEMP": temp}
        proc = subprocess.Popen([kovra16, "WIN.INI", "X.CMD", "/v1"], cwd=work, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        time.sleep(1.0)
        if proc.poll() is not None or os.stat(ini).st_ino != os.fstat(fd).st_ino or \
                held_text() != old:
            failures.append("the run did not wait for the lock held")
    finally:
        os.close(fd)  # releases the lock
    out = proc.communicate(timeout=60)[0]
    if proc.returncode != 0 or messages(out) or b"\r\nheld=1\r\n" not in read(ini):
        failures.append("after the lock was released: exit code %d, messages %r, edited %s"
                        % (proc.returncode, messages(out), b"held=1" in read(ini)))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--runs", type=int, default=8)
    ap.add_argument("--size-kb", type=int, default=64)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    old = sample_ini(args.size_kb * 1024)
    root = tempfile.mkdtemp(prefix="kovra-concurrency-", dir=args.work)
    try:
        os.makedirs(os.path.join(root, "many"))
        failures, lost, seconds, longest = many_at_once(
            kovra16, os.path.join(root, "many"), args.rounds, args.runs, old)
        print("%d rounds of %d runs at once on one %d KB file: %d edits, %d lost; %.1f s for "
              "the rounds, the longest run %.2f s"
              % (args.rounds, args.runs, args.size_kb, args.rounds * args.runs, lost, seconds,
                 longest))
        os.makedirs(os.path.join(root, "held"))
        held = held_lock(kovra16, os.path.join(root, "held"), old)
        print("a lock held by another process: %s" % ("ok" if not held else "FAIL"))
        for f in (failures + held)[:20]:
            print("FAIL", f)
        return 1 if failures or held else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
