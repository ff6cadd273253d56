#!/usr/bin/env python3
"""The examples of crudini's manual page that have a one-line counterpart, run by both programs.

Each example runs crudini on one copy of a small INI file and its kovra16 counterpart on another.
Where the README ("Beside crudini") documents no difference, both copies must end byte for byte
alike, standard output must be the same and the exit statuses must agree. Where it documents
one, kovra16's file and output must be the ones the difference gives, so that the table below
stays the list of the differences. The examples without a counterpart (--existing, --merge,
--format=sh and =lines, --ini-options=nospace without a key) are not run.

Needs the crudini program (Debian's package, which scripts/test.sh installs); without it the
test is skipped (exit code 77).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

BASE = ("glob = 1\n"
        "\n"
        "[section]\n"
        "parameter = old\n"
        "list = a, b\n"
        "wlist = a b\n"
        "other=x\n"
        "\n"
        "[second]\n"
        "k = v\n")


def base_with(old, new):
    assert old in BASE
    return BASE.replace(old, new)


# (example of the manual, crudini's words after the program, kovra16's words, and for a
# documented difference kovra16's file and standard output; None: the same as crudini's).
EXAMPLES = [
    ("Add/Update a var", ["--set", "F", "section", "parameter", "value"],
     ["--set", "F", "section", "parameter", "value"], None),
    # A new key line is written as its CMD line writes it, without blanks around '='.
    ("Add/Update a var (a new one)", ["--set", "F", "section", "newp", "value"],
     ["--set", "F", "section", "newp", "value"],
     (base_with("other=x\n", "other=x\nnewp=value\n"), "")),
    ("Add/Update a var, name=value format",
     ["--ini-options=nospace", "--set", "F", "section", "parameter", "value"],
     ["--set", "F", "section", "parameter", "value"],
     # crudini rewrites every line in that format; kovra16 changes the one value.
     (base_with("parameter = old", "parameter = value"), "")),
    # '[]' is a section of that name in an INI file, as in a CMD line: the keys before the first
    # header are not reached.
    ("Add/Update a var in the root or global area", ["--set", "F", "", "glob", "2"],
     ["--set", "F", "[]", "glob", "2"], (BASE + "\n[]\nglob=2\n", "")),
    # '>' puts the separator alone before the new item, as the CMD line does.
    ("Add/Append a value to a comma separated list",
     ["--set", "--list", "F", "section", "list", "c"],
     ["--separator=,", "--list-add", "F", "section", "list", "c"],
     (base_with("list = a, b", "list = a, b,c"), "")),
    ("Add/Append a value to a comma separated list (there already)",
     ["--set", "--list", "F", "section", "list", "b"],
     ["--list-sep=,", "--list-add", "F", "section", "list", "b"], None),
    ("Add/Append a value to a whitespace separated list",
     ["--set", "--list", "--list-sep=", "F", "section", "wlist", "c"],
     ["--list-add", "F", "section", "wlist", "c"], None),
    ("Delete a value of a list", ["--del", "--list", "F", "section", "list", "a"],
     ["--separator=,", "--list-del", "F", "section", "list", "a"], None),
    ("Delete a var", ["--del", "F", "section", "parameter"],
     ["--del", "F", "section", "parameter"], None),
    ("Delete a var that is not there", ["--del", "F", "section", "nope"],
     ["--del", "F", "section", "nope"], None),
    ("Delete a section", ["--del", "F", "second"], ["--del", "F", "second"], None),
    ("output a value", ["--get", "F", "section", "parameter"],
     ["--get", "F", "section", "parameter"], None),
    ("output a global value not in a section", ["--get", "F", "", "glob"],
     ["--get", "F", "[]", "glob"], (BASE, "")),
    # The key lines as the file holds them, not the names of the keys.
    ("output a section", ["--get", "F", "section"], ["--get", "F", "section"],
     (BASE, "parameter = old\nlist = a, b\nwlist = a b\nother=x\n")),
    # The heads of the file; the keys before the first one make no 'DEFAULT'.
    ("output the sections", ["--get", "F"], ["--get", "F"], (BASE, "section\nsecond\n")),
]


def run(argv, cwd):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": cwd}
    return subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def in_copy(work, label, argv, program):
    d = tempfile.mkdtemp(dir=work)
    path = os.path.join(d, "app.ini")
    with open(path, "w") as f:
        f.write(BASE)
    done = run([program] + ["app.ini" if w == "F" else w for w in argv], d)
    with open(path) as f:
        return done, f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kovra16", required=True)
    args = parser.parse_args()
    crudini = shutil.which("crudini")
    if crudini is None:
        print("skipped: no crudini here (scripts/install-deps.sh crudini installs it)")
        return SKIPPED
    kovra16 = os.path.abspath(args.kovra16)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for label, c_argv, k_argv, difference in EXAMPLES:
            c, c_text = in_copy(work, label, c_argv, crudini)
            k, k_text = in_copy(work, label, k_argv, kovra16)
            k_out = k.stdout.decode()
            if difference is None:
                if k_text != c_text:
                    failures.append("%s: the files differ:\n%s\n%s" % (label, c_text, k_text))
                if k_out != c.stdout.decode():
                    failures.append("%s: standard output %r, crudini's %r" %
                                    (label, k_out, c.stdout.decode()))
                if (k.returncode == 0) != (c.returncode == 0):
                    failures.append("%s: exit status %d, crudini's %d" %
                                    (label, k.returncode, c.returncode))
            else:
                want_text, want_out = difference
                if (k_text, k_out) != (want_text, want_out):
                    failures.append("%s: %r and %r, not the documented %r and %r" %
                                    (label, k_text, k_out, want_text, want_out))
                # A documented difference is still a difference: if crudini came to agree, the
                # row and the README are out of date.
                if (c_text, c.stdout.decode()) == (want_text, want_out):
                    failures.append("%s: crudini gives the same now" % label)
            print("%s %s" % ("same" if difference is None else "documented", label))
    for f in failures:
        print("FAIL " + f)
    print("%d examples, %d failures" % (len(EXAMPLES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
