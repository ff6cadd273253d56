#!/usr/bin/env python3
"""Big and endless input through the built kovra16.

Lines of 10 MB: the INI scan and every copy take a line of up to 16 MiB whole, also as the last
line of a file without any line end. The readers of CMD, ICM and GRI files keep their limits: a
CMD or ICM line of 1023 or more characters ends the reading there, as the end of the file would,
and a GRI line is read in pieces of 254 characters. Each such run must end with exit code 0 and
leave the files whole.

Input without an end, under a cap on the address space so that a run that tried to hold it would
fail (and, without its own handling, abort): a sparse INI file of 3 GiB in one line among other
users' files of a wildcard run, and under --get; a sparse group file of 3 GiB; /dev/zero as a CMD
and an ICM file; endless streams of short lines and of long ones through a FIFO, and of GRI
items; memory that runs out while a CMD file is stored; tandorf on /dev/zero and a sparse file
as the client state. Each must end with its exit code and a message, the file it could not take
as it was, no temporary file left, and the other files of the run edited. Generated here,
because such files do not belong in the repository.

Usage: big_input_test.py --kovra16 build/shell/kovra16 [--tandorf build/tandorf/tandorf]
                         [--no-memory-caps]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from common import labeled, read, run_kovra, temp_names, write

BIG = 10 * 1024 * 1024
# The cap on the address space of the runs on endless input: several times what they need, far
# below what holding the input would take.
MEMORY_LIMIT = 512 * 1024 * 1024
MAX_TEXT_LINE = 16 * 1024 * 1024
failures = []


def check(condition, what, run=None):
    if not condition:
        failures.append(what)
    print("ok  " if condition else "FAIL", what)
    if not condition and run is not None:
        print("     exit %d; the last lines:" % run.code)
        for line in (run.lines + run.err.splitlines())[-6:]:
            print("     " + line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--tandorf", help="also run tandorf on a client state file without end")
    ap.add_argument("--no-memory-caps", action="store_true",
                    help="run without caps on the address space (a sanitizer's build)")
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
        endless_input(kovra16, work, not args.no_memory_caps)
        if args.tandorf:
            endless_client_state(os.path.abspath(args.tandorf), work, not args.no_memory_caps)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


def ended_cleanly(run):
    """Exit code 1 with a message: no abort, no signal, no uncaught exception."""
    return run.code == 1 and "terminate" not in run.err and run.out + run.err != ""


def fed_by(fifo, shell_command):
    """A process that writes the output of shell_command into the FIFO until its reader is gone."""
    return subprocess.Popen(["sh", "-c", shell_command + ' > "$1"', "feeder", fifo],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(feeder):
    if feeder.poll() is None:
        feeder.kill()
    feeder.wait()


def endless_input(kovra16, work, caps):
    limit = MEMORY_LIMIT if caps else None
    old = b"[a]\nk=1\n"
    write(os.path.join(work, "WIN.INI"), old)
    write(os.path.join(work, "LOGIN.CMD"), b"+[a]k=2\n")

    # A wildcard run over home directories, one of which holds a sparse 3 GiB WIN.INI of one line:
    # that file is left as it is, the others are edited.
    homes = os.path.join(work, "HOME")
    for user in ("u1", "u2", "u3"):
        os.makedirs(os.path.join(homes, user))
        write(os.path.join(homes, user, "WIN.INI"), old)
    sparse = os.path.join(homes, "u2", "WIN.INI")
    write(sparse, b"")
    os.truncate(sparse, 3 * 1024 ** 3)
    before = os.stat(sparse)
    run = run_kovra(kovra16, ["HOME/*/WIN.INI", "LOGIN.CMD", "/b"], work,
                    memory_limit=limit, timeout=120)
    check(ended_cleanly(run) and any(l.startswith(labeled("Line too long in input file "))
                                     and "more than %d bytes" % MAX_TEXT_LINE in l
                                     for l in run.lines),
          "a sparse 3 GiB INI line ends that file's update with its message", run=run)
    after = os.stat(sparse)
    check((after.st_size, after.st_mtime_ns) == (before.st_size, before.st_mtime_ns)
          and not os.path.exists(os.path.join(homes, "u2", "WIN.bak")),
          "the sparse file is left as it was, without a backup")
    check(all(read(os.path.join(homes, u, "WIN.INI")) == b"[a]\nk=2\n\n" for u in ("u1", "u3")),
          "the other home directories' files are edited")
    check(temp_names(work) == [] and all(temp_names(os.path.join(homes, u)) == []
                                         for u in ("u1", "u2", "u3")),
          "no temporary file left by the wildcard run")
    run = run_kovra(kovra16, ["--get", "HOME/u2/WIN.INI", "a", "k"], work,
                    memory_limit=limit, timeout=120)
    check(ended_cleanly(run) and "Line too long in <" in run.err,
          "--get on the sparse file ends with its message", run=run)

    # A sparse group file of 3 GiB is no group file, and is not read to its end.
    write(os.path.join(work, "SPARSE.GRP"), b"")
    os.truncate(os.path.join(work, "SPARSE.GRP"), 3 * 1024 ** 3)
    run = run_kovra(kovra16, ["/d", "SPARSE.GRP", "SPARSE.GRI"], work, memory_limit=limit,
                    timeout=120)
    check(ended_cleanly(run) and run.has("Invalid GRP file"),
          "a sparse 3 GiB group file is refused as no group file", run=run)
    # A compile over it looks at its start only: no group file, so it is replaced.
    write(os.path.join(work, "ONE.GRI"), b"[Group Info]\nPRGName=One\n")
    run = run_kovra(kovra16, ["/c", "SPARSE.GRP", "ONE.GRI"], work, memory_limit=limit,
                    timeout=120)
    check(run.code == 0 and os.path.getsize(os.path.join(work, "SPARSE.GRP")) < 1024,
          "a compile over a sparse 3 GiB file replaces it without reading it whole", run=run)

    # /dev/zero as the CMD file and as the ICM file (through links of the run's own user).
    os.symlink("/dev/zero", os.path.join(work, "ZERO.CMD"))
    os.symlink("/dev/zero", os.path.join(work, "ZERO.ICM"))
    for args, what in ((["WIN.INI", "ZERO.CMD"], "CMD"), (["/c", "ZERO.ICM"], "ICM")):
        run = run_kovra(kovra16, args, work, memory_limit=limit, timeout=120)
        check(ended_cleanly(run) and read(os.path.join(work, "WIN.INI")) == old,
              "/dev/zero as the %s file ends the reading, nothing changed" % what, run=run)

    # Endless streams through a FIFO: short lines end at the bound of lines, long ones at the
    # bound of bytes; none of their lines takes effect. An ICM stream runs none of its lines.
    fifo = os.path.join(work, "STREAM")
    os.mkfifo(fifo)
    write(os.path.join(work, "A.CMD"), b"+[a]icm=a\n")
    streams = (
        (["WIN.INI", "STREAM"], "yes '+[a]k=3'", "more than 1000000 lines", "short CMD lines"),
        (["WIN.INI", "STREAM"], "yes '+[a]k=%s'" % ("v" * 1000), "more than 67108864 bytes",
         "long CMD lines"),
        (["/c", "STREAM"], "yes 'WIN.INI A.CMD'", "more than 1000000 lines", "ICM lines"),
    )
    for args, feed, bound, what in streams:
        feeder = fed_by(fifo, feed)
        try:
            run = run_kovra(kovra16, args, work, memory_limit=limit, timeout=120)
        finally:
            stop(feeder)
        check(ended_cleanly(run) and any(l.startswith(labeled("Reading stopped: ")) and bound in l
                                         for l in run.lines)
              and read(os.path.join(work, "WIN.INI")) == old,
              "an endless stream of %s stops at its bound, nothing changed" % what, run=run)

    # An endless GRI text of items stops where no group could hold more; nothing is written.
    feeder = fed_by(fifo, "yes '[]'")
    try:
        run = run_kovra(kovra16, ["/c", "STREAM.GRP", "STREAM"], work, memory_limit=limit,
                        timeout=120)
    finally:
        stop(feeder)
    check(run.code == 2 and "terminate" not in run.err
          and run.has("GRP file <.\\STREAM.GRP> not written: the group does not fit in 64 KB")
          and not os.path.exists(os.path.join(work, "STREAM.GRP")),
          "an endless GRI stream of items stops at what a group holds, nothing written", run=run)

    # Memory that runs out while a large CMD file is stored ends the run: a message, exit 1, the
    # INI file as it was and no temporary file.
    write(os.path.join(work, "MANY.CMD"),
          b"".join(b"+[a]key%07d=value\n" % i for i in range(900000)))
    # The caps meet the reading of its lines and the update of the INI file.
    for mib in (64, 160) if caps else ():
        run = run_kovra(kovra16, ["WIN.INI", "MANY.CMD"], work, memory_limit=mib * 1024 * 1024,
                        timeout=120)
        check(ended_cleanly(run) and read(os.path.join(work, "WIN.INI")) == old
              and temp_names(work) == []
              and any(l.startswith(("Out of memory, run ended", "Internal error"))
                      for l in run.lines + run.err.splitlines()),
              "memory that runs out (%d MiB) ends the run with a message, nothing changed" % mib,
              run=run)


def endless_client_state(tandorf, work, caps):
    """tandorf on a client state file without end: it cannot tell (2), and never says 1."""
    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))

    sparse = os.path.join(work, "SPARSE.STATE")
    write(sparse, b"")
    os.truncate(sparse, 3 * 1024 ** 3)
    for state in ("/dev/zero", sparse):
        proc = subprocess.run([tandorf, "ADMINS"], env={"NWCLIENT_STATE": state},
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120,
                              preexec_fn=limit if caps else None)
        check(proc.returncode == 2 and b"terminate" not in proc.stderr,
              "tandorf on %s as the client state cannot tell (exit %d)" % (state, proc.returncode))


if __name__ == "__main__":
    sys.exit(main())
