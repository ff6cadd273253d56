#!/usr/bin/env python3
"""An ICM batch against its lines run one by one, on generated batches.

Each round makes a few INI files (one of them in a subdirectory, one missing at first), a few
CMD files of key edits and IF INFILE tests on those files, and an ICM batch of lines that name
the INI files under several spellings (as written, with '.\\', in lower case, through 'SUB\\..'),
some with /b. The batch runs once with /c in one copy of the directory; in another copy each of
its lines runs as a process of its own. The two copies must end byte for byte alike, file for
file, and the batch's exit status must be the worst of the lines' statuses. The batches hold no
assignments, so nothing but the files carries from one line to the next.

    tests/icm_batch_property.py --kovra16 build/shell/kovra16                 # a few rounds
    tests/icm_batch_property.py --kovra16 build/shell/kovra16 --rounds 2000 --seed 7
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

SECTIONS = ["a", "b"]
KEYS = ["k", "j", "m"]
VALUES = ["1", "2"]
# The INI files by their name as made, and the spellings that name each one.
FILES = {
    "A.INI": ["A.INI", ".\\A.INI", "a.ini", "SUB\\..\\A.INI"],
    "B.INI": ["B.INI", ".\\b.ini", "b.INI"],
    "SUB/C.INI": ["SUB\\C.INI", ".\\SUB\\C.INI", "sub\\c.ini", "SUB\\.\\C.INI"],
}


def spelling(rng, name):
    return rng.choice(FILES[name])


def edit_line(rng):
    section, key = rng.choice(SECTIONS), rng.choice(KEYS)
    if rng.random() < 0.7:
        return "+[%s]%s=%s" % (section, key, rng.choice(VALUES))
    return "-[%s]%s" % (section, key)


def cmd_text(rng):
    lines = []
    for _ in range(rng.randint(1, 3)):
        if rng.random() < 0.4:
            tested = rng.choice(list(FILES))
            lines.append("IF INFILE %s KEY [%s] %s" %
                         (spelling(rng, tested), rng.choice(SECTIONS), rng.choice(KEYS)))
            lines.append(edit_line(rng))
            if rng.random() < 0.3:
                lines.append("ELSE")
                lines.append(edit_line(rng))
            lines.append("ENDIF")
        else:
            lines.append(edit_line(rng))
    return "\n".join(lines) + "\n"


def make_round(rng, root):
    """Writes the files of one round into root and returns the ICM lines."""
    os.makedirs(os.path.join(root, "SUB"))
    for name in FILES:
        if rng.random() < 0.2:
            continue  # missing: a line on it fails, and an IF INFILE on it is false
        text = "".join("[%s]\n%s=0\n" % (s, rng.choice(KEYS)) for s in SECTIONS)
        with open(os.path.join(root, name), "w", newline="") as f:
            f.write(text)
    cmd_names = ["E%d.CMD" % i for i in range(4)]
    for name in cmd_names:
        with open(os.path.join(root, name), "w", newline="") as f:
            f.write(cmd_text(rng))
    lines = []
    for _ in range(rng.randint(2, 6)):
        line = "%s %s" % (spelling(rng, rng.choice(list(FILES))), rng.choice(cmd_names))
        if rng.random() < 0.3:
            line += " /b"
        lines.append(line)
    with open(os.path.join(root, "RUN.ICM"), "w", newline="") as f:
        f.write("\n".join(lines) + "\n")
    return lines


def run(kovra16, args, cwd):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    return subprocess.run([kovra16] + args, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60).returncode


def tree(root):
    files = {}
    for dirpath, _, names in os.walk(root):
        for name in names:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def one_round(kovra16, rng, work):
    batch, alone = os.path.join(work, "batch"), os.path.join(work, "alone")
    lines = make_round(rng, batch)
    shutil.copytree(batch, alone)
    batch_status = run(kovra16, ["/c", "RUN.ICM"], batch)
    alone_status = 0
    for line in lines:
        alone_status = max(alone_status, run(kovra16, line.split(), alone))
    problems = []
    if batch_status != alone_status:
        problems.append("exit status: batch %d, lines alone %d" % (batch_status, alone_status))
    got, want = tree(batch), tree(alone)
    for name in sorted(set(got) | set(want)):
        if got.get(name) != want.get(name):
            problems.append("%s: batch %r, lines alone %r" % (name, got.get(name), want.get(name)))
    if problems:
        icm = open(os.path.join(batch, "RUN.ICM")).read()
        cmds = "".join("--- %s\n%s" % (n, open(os.path.join(alone, n)).read())
                       for n in sorted(os.listdir(alone)) if n.endswith(".CMD"))
        return "RUN.ICM:\n%s%s%s" % (icm, cmds, "\n".join(problems))
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kovra16", required=True)
    parser.add_argument("--rounds", type=int, default=25)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    rng = random.Random(args.seed)
    for number in range(args.rounds):
        with tempfile.TemporaryDirectory() as work:
            failure = one_round(kovra16, rng, work)
        if failure:
            print("round %d (seed %d) differs:\n%s" % (number, args.seed, failure))
            return 1
    print("%d rounds: every batch ended as its lines run alone" % args.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
