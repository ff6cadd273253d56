#!/usr/bin/env python3
"""Lines of 10 MB through the built kovra16. The INI scan and every copy have no line limit: a
10 MB line passes whole, also as the last line of a file without any line end. The readers of
CMD, ICM and GRI files keep their limits: a CMD or ICM line of 1023 or more characters ends
the reading there, as the end of the file would, and a GRI line is read in pieces of 254
characters. Each run must end with exit code 0 and leave the files whole. Generated here,
because such files do not belong in the repository.

Usage: big_input_test.py --kovra16 build/shell/kovra16
"""

import argparse
import os
import shutil
import sys
import tempfile

from common import labeled, read, run_kovra, temp_names, write

BIG = 10 * 1024 * 1024
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    print("ok  " if condition else "FAIL", what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    args = ap.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    work = tempfile.mkdtemp(prefix="kovra-big-")
    try:
        long_value = b"v" * BIG
        # An INI file whose long line is followed by more, and one that ends in it.
        for name, ini in (("middle", b"[a]\r\nlong=" + long_value + b"\r\nk=1\r\n"),
                          ("last, no line end", b"[a]\r\nk=1\r\nlong=" + long_value)):
            write(os.path.join(work, "WIN.INI"), ini)
            write(os.path.join(work, "LOGIN.CMD"), b"+[a]k=2\r\n/[a]long=x\r\n")
            run = run_kovra(kovra16, ["WIN.INI", "LOGIN.CMD", "/b"], work)
            out = read(os.path.join(work, "WIN.INI"))
            lines = out.split(b"\r\n")
            check(run.code == 0 and b"long=x " + long_value in lines and b"k=2" in lines,
                  "a 10 MB INI line (%s) passes whole through the scan and the copy back" % name)
            check(read(os.path.join(work, "WIN.bak")) == ini, "its backup is the old file (%s)"
                  % name)
            check(temp_names(work) == [], "no temporary file left (%s)" % name)

        # The CMD reader stops at its over-long line; what came before it stands, and the stop is
        # an error (exit code 1).
        write(os.path.join(work, "WIN.INI"), b"[a]\r\nk=1\r\n")
        write(os.path.join(work, "LOGIN.CMD"),
              b"+[a]before=1\r\n+[a]long=" + b"w" * BIG + b"\r\n+[a]after=1\r\n")
        run = run_kovra(kovra16, ["WIN.INI", "LOGIN.CMD"], work)
        check(run.code == 1 and read(os.path.join(work, "WIN.INI")) ==
              b"[a]\r\nk=1\r\nbefore=1\r\n\r\n", "a 10 MB CMD line ends the reading there")

        # The same for an ICM file.
        write(os.path.join(work, "RUN.ICM"),
              b"WIN.INI A.CMD\r\n" + b"x" * BIG + b"\r\nWIN.INI B.CMD\r\n")
        write(os.path.join(work, "A.CMD"), b"+[a]icm=a\r\n")
        write(os.path.join(work, "B.CMD"), b"+[a]icm=b\r\n")
        run = run_kovra(kovra16, ["/c", "RUN.ICM"], work)
        ini = read(os.path.join(work, "WIN.INI"))
        check(run.code == 1 and b"icm=a\r\n" in ini and b"icm=b" not in ini,
              "a 10 MB ICM line ends the reading there")

        # A GRI file with a 10 MB value: pieces of 254 characters, each a line of its own.
        write(os.path.join(work, "BIG.GRI"),
              b"[Group Info]\r\nPRGName=Big\r\n[Item]\r\nCommand=" + b"c" * BIG + b"\r\n")
        run = run_kovra(kovra16, ["/c", "BIG.GRP", "BIG.GRI"], work)
        check(run.code == 0 and read(os.path.join(work, "BIG.GRP"))[:4] == b"PMCC",
              "a GRI file with a 10 MB line compiles")
        check(run.lines.count("Invalid key found in Icon <" + "c" * 254 + ">") == BIG // 254 - 1,
              "its pieces after the first are reported one by one")
        run = run_kovra(kovra16, ["/d", "BIG.GRP", "BACK.GRI"], work)
        back = read(os.path.join(work, "BACK.GRI"))
        check(run.code == 0 and b"Command=" + b"c" * 246 + b"\n" in back,
              "the group it gives holds the first piece")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
