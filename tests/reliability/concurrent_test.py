#!/usr/bin/env python3
"""Two kovra16 runs edit the same INI file at the same moment, many times: the second starts at a
random moment within the time one run takes, so that it meets the first in its scan, its copy
back or its rename. Each run rewrites the
file by a rename of a whole new file, so afterwards the file must be one complete result: the
edit of one run applied to the old text or to the other run's result, never a mixture or a part.
Both runs must end with exit code 0 and without an error message, and leave no file behind.

Usage: concurrent_test.py --kovra16 build/shell/kovra16 [--rounds 200] [--size-kb 512] [--seed N]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from common import labeled, new_text, read, sample_ini, temp_names, write

CMD_A = b"+[windows]run=a.exe\r\n+[A]key=1\r\n"
CMD_B = b"-[fonts]\r\n+[B]key=2\r\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--size-kb", type=int, default=512)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    old = sample_ini(args.size_kb * 1024)
    started = time.monotonic()
    a = new_text(kovra16, old, CMD_A)
    one_run = time.monotonic() - started
    b = new_text(kovra16, old, CMD_B)
    results = {a: "A", b: "B", new_text(kovra16, a, CMD_B): "A then B",
               new_text(kovra16, b, CMD_A): "B then A"}
    seen = {name: 0 for name in results.values()}
    root = tempfile.mkdtemp(prefix="kovra-two-", dir=args.work)
    failures = []
    try:
        for i in range(args.rounds):
            work = os.path.join(root, "run")
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(os.path.join(work, "TEMP"))
            write(os.path.join(work, "WIN.INI"), old)
            write(os.path.join(work, "A.CMD"), CMD_A)
            write(os.path.join(work, "B.CMD"), CMD_B)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                   "TEMP": os.path.join(work, "TEMP")}
            # Every other round without TEMP: both temporary files beside the INI file.
            if i % 2:
                del env["TEMP"]
            procs = []
            for cmd in ("A.CMD", "B.CMD"):
                if procs:
                    time.sleep(rng.uniform(0, one_run))
                procs.append(subprocess.Popen([kovra16, "WIN.INI", cmd, "/v1"], cwd=work,
                                              env=env, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
            outputs = [p.communicate()[0].decode("latin-1") for p in procs]
            codes = [p.returncode for p in procs]
            result = results.get(read(os.path.join(work, "WIN.INI")), "a torn or mixed file")
            left = sorted(set(os.listdir(work)) - {"WIN.INI", "A.CMD", "B.CMD", "TEMP"})
            left += temp_names(os.path.join(work, "TEMP"))
            messages = [l for o in outputs for l in o.splitlines()
                        if not l.startswith("kovra16 - ")]
            if result in seen:
                seen[result] += 1
            if result not in seen or codes != [0, 0] or left or messages:
                failures.append("round %d: %s, exit codes %r, left %r, messages %r"
                                % (i, result, codes, left, messages))
        print("%d rounds of two runs at once (seed %d): " % (args.rounds, seed) +
              ", ".join("%s %d" % (k, v) for k, v in seen.items()) +
              ", anything else %d" % len(failures))
        for f in failures[:20]:
            print("FAIL", f)
        return 1 if failures else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
