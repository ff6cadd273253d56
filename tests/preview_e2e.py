#!/usr/bin/env python3
"""The dry run against the real run, on the real binary.

For the example and for every INI update case of e2e/ (real INI, NET.CFG and PROTOCOL.INI files):
1. a dry run in a copy of the case changes no byte and no date in its directory;
2. `patch -p0`, fed the dry run's standard output in a second copy, and the real run in a third
   copy leave the same files, byte for byte.
Then: a dry run of a CMD file with an E line starts nothing (a marker program that the real run
does start); '--' followed by absolute paths of an INI and a CMD file edits that INI file.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def snapshot(root):
    """Maps each path below root to (bytes, mtime in ns), directories included."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            st = os.lstat(full)
            data = None
            if os.path.isfile(full) and not os.path.islink(full):
                with open(full, "rb") as f:
                    data = f.read()
            state[os.path.relpath(full, root)] = (data, st.st_mtime_ns)
    state["."] = (None, os.lstat(root).st_mtime_ns)
    return state


def files_of(root):
    return {rel: data for rel, (data, _) in snapshot(root).items() if data is not None}


def case_env(case, run_dir):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env_file = os.path.join(case, "env")
    if os.path.exists(env_file):
        with open(env_file, encoding="latin-1") as f:
            for line in f.read().splitlines():
                if "=" in line:
                    name, value = line.split("=", 1)
                    env[name] = value.replace("{dir}", run_dir)
    return env


def run(binary, args, cwd, env):
    return subprocess.run([binary] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def check_case(binary, name, in_dir, args, env_case, work):
    """Returns a list of failure texts for one input directory and command line."""
    failures = []
    dirs = {}
    for kind in ("dry", "patched", "real"):
        dirs[kind] = os.path.join(work, name, kind)
        shutil.copytree(in_dir, dirs[kind], symlinks=True)
    before = snapshot(dirs["dry"])
    time.sleep(0.01)  # a rewrite now would get another date
    dry = run(binary, args + ["--dry-run", "/v0", "/!"], dirs["dry"], case_env(env_case, dirs["dry"]))
    if dry.returncode not in (0, 1):
        failures.append("%s: dry run exit code %d: %r" % (name, dry.returncode, dry.stderr))
    if snapshot(dirs["dry"]) != before:
        failures.append("%s: the dry run changed its directory" % name)
    patched = subprocess.run(["patch", "-p0", "--quiet", "--batch"], cwd=dirs["patched"],
                             input=dry.stdout, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if patched.returncode != 0:
        failures.append("%s: patch failed: %s" % (name, patched.stdout.decode("latin-1")))
    real = run(binary, args + ["/v0", "/!"], dirs["real"], case_env(env_case, dirs["real"]))
    if (dry.returncode == 1) != (files_of(dirs["real"]) != files_of(in_dir)):
        failures.append("%s: dry run exit code %d, but the real run changed %s" %
                        (name, dry.returncode, "nothing" if dry.returncode else "files"))
    got, want = files_of(dirs["patched"]), files_of(dirs["real"])
    if got != want:
        for rel in sorted(set(got) | set(want)):
            if got.get(rel) != want.get(rel):
                failures.append("%s: %s differs: patched %r, real %r" %
                                (name, rel, (got.get(rel) or b"")[:200], (want.get(rel) or b"")[:200]))
    del real
    return failures


def ini_cases():
    """The example and the INI update cases of e2e/: (name, in dir, args, case dir for env)."""
    yield ("example", os.path.join(HERE, "..", "examples"), ["WIN.INI", "LOGIN.CMD", "/b"], "")
    e2e = os.path.join(HERE, "e2e")
    for name in sorted(os.listdir(e2e)):
        case = os.path.join(e2e, name)
        if not name.startswith("ini_") or not os.path.isdir(os.path.join(case, "in")):
            continue
        with open(os.path.join(case, "cmdline"), encoding="latin-1") as f:
            args = [a for a in f.read().strip("\r\n").split(" ") if a]
        yield (name, os.path.join(case, "in"), args, case)


def check_no_start(binary, work):
    """An E line and an EA line of a dry run start nothing; the real run starts both."""
    failures = []
    for kind in ("dry", "real"):
        d = os.path.join(work, "start", kind)
        os.makedirs(d)
        marker = os.path.join(d, "MARK.SH")
        with open(marker, "w") as f:
            f.write("#!/bin/sh\necho started > \"$1\"\n")
        os.chmod(marker, 0o755)
        with open(os.path.join(d, "WIN.INI"), "w") as f:
            f.write("[a]\nk=1\n")
        with open(os.path.join(d, "LOGIN.CMD"), "w") as f:
            # The reader upper-cases the lines: upper-case names keep their spelling.
            f.write("E .\\MARK.SH NOW\nEA .\\MARK.SH AFTER\n+[a]k=2\n")
        args = ["WIN.INI", "LOGIN.CMD", "/v0"] + (["--dry-run"] if kind == "dry" else [])
        proc = run(binary, args, d, {"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        # A started program runs detached: give it a second to leave its mark.
        deadline = time.time() + 1.0
        while time.time() < deadline and not all(
                os.path.exists(os.path.join(d, n)) for n in ("NOW", "AFTER")):
            time.sleep(0.02)
        started = [n for n in os.listdir(d) if n in ("NOW", "AFTER")]
        if kind == "dry":
            if started:
                failures.append("dry run started a program: %s" % started)
            # A message: on standard error, beside the diff on standard output.
            shown = proc.stderr.decode("latin-1")
            if shown.count("Dry run, not started :") != 2 or "Dry run" in proc.stdout.decode():
                failures.append("dry run did not name the two programs: %r" % shown)
        elif len(started) != 2:
            failures.append("the real run did not start the marker (the check is void): %s" % started)
    return failures


def check_absolute_paths(binary, work):
    """'--' and then absolute paths: the INI file they name is edited, from another directory."""
    d = os.path.join(work, "abs", "etc", "app")
    os.makedirs(d)
    cwd = os.path.join(work, "abs", "elsewhere")
    os.makedirs(cwd)
    with open(os.path.join(d, "win.ini"), "w") as f:
        f.write("[windows]\nload=\n")
    with open(os.path.join(d, "edit.cmd"), "w") as f:
        f.write(">[windows]load=nwpopup.exe\n")
    proc = run(binary, ["/b", "/v0", "--", os.path.join(d, "win.ini"), os.path.join(d, "edit.cmd")],
               cwd, {"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    failures = []
    with open(os.path.join(d, "win.ini"), "rb") as f:
        if f.read() != b"[windows]\nload=nwpopup.exe\n\n":
            failures.append("'--' with absolute paths did not edit the INI file")
    if not os.path.exists(os.path.join(d, "win.bak")):
        failures.append("'--' with absolute paths made no backup beside the INI file")
    if os.listdir(cwd) or proc.returncode != 0:
        failures.append("'--' with absolute paths: exit %d, left %s" % (proc.returncode, os.listdir(cwd)))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    args = ap.parse_args()
    binary = os.path.abspath(args.kovra16)
    work = tempfile.mkdtemp(prefix="kovra-preview-")
    failures = []
    try:
        count = 0
        for name, in_dir, case_args, env_case in ini_cases():
            failures += check_case(binary, name, in_dir, case_args, env_case, work)
            count += 1
        failures += check_no_start(binary, work)
        failures += check_absolute_paths(binary, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    print("%d INI cases previewed and patched, %d failures" % (count, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
