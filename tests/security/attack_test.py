#!/usr/bin/env python3
"""Attacks on a kovra16 run as root by a local user (nobody) who can write to the directory of
the INI file, to TEMP or to an output directory. Each attack is made in a directory that other
users may write to, without the sticky bit (0777) and with it (1777), and afterwards checks
that nothing was created, nothing disclosed and nothing replaced, and that the log says why:

- planted links at the outputs (the /l= log, the file of an O line, the GRI text of /d, the
  group file of /c, the INI file itself), owned by nobody, aimed at a root-only file (0600 in a
  0700 directory) and at a name that does not exist there: not followed, "Symbolic link not
  followed: " logged, the target neither created nor changed. Links that may be followed (owned
  by root, or by the owner of the file they lead to) still work, as do /l=/dev/null and
  /l=/dev/stdout;
- a link planted at the backup name (of the INI file, of the group file): the backup replaces
  it, its target is untouched;
- the previews (--dry-run, the diff of --json --dry-run) of every output above, and --get of
  the INI file, through nobody's link to the root-only file: the same refusal as the real run,
  and nothing of the root-only text shown; nobody's link at the backup name is not shown as
  the backup's old text;
- the files that hold the INI file's text: the temporary file is its owner's alone, the new
  file and the backup take the INI file's bits, owner and group, also under umask 0; a backup
  that cannot be made stops the rewrite and leaves the old backup whole; in an append-only
  directory no file that the run made and could not use stays there unnamed;
- a reader of the INI file (nobody, with a read lock of root's 0644 file) delays a run by its
  --lock-timeout at most, and the run changes nothing; the next run updates the file;
- a line of nobody's INI file that would command a terminal: shown escaped on a terminal,
  kept as it is in the log file;
- the TEMP race: nobody renames a file of its own over every temporary file it sees while root
  runs kovra16 again and again, or removes each and leaves a file of the name in lower case;
  the INI file never becomes nobody's file nor holds its text;
- a drive letter cannot be left by '..';
- --restore of a file whose backup name holds a planted link, a device, a FIFO, another user's
  file or a hard link: nothing is read or restored, and the run neither hangs nor aborts.
- races of links: nobody swaps two links of its own at one name (renameat2 with
  RENAME_EXCHANGE, in a loop), one to a file or directory of its own, one to the root-only file
  or directory, while root runs kovra16 again and again on the log, an O line, the INI file
  and TEMP; and nobody's link to /proc/<pid>/fd/100 while it flips its descriptor 100 between a
  file of its own and a read-only descriptor of a root 0644 file;
- nobody's hard link of a root 0600 file at an output name;
- nobody's FIFO at an output name (with a reader, so that an open would not wait), at the INI
  file, in a wildcard run before another file, and as the CMD file; root's FIFO as the CMD file
  (a shell's process substitution) is read.

Each case runs under every value that matters of the host settings that decide what the kernel
refuses by itself (fs.protected_symlinks, fs.protected_hardlinks, fs.protected_fifos,
fs.protected_regular: 0 and 1 or 2), set for the case alone and put back afterwards, and
expects what that setting gives: nothing written through, because the kernel refused or
because the program did. A setting that cannot be changed here skips the case with a line
that says so.

Every kovra16 run here has umask 0, so that a mode the program does not set itself shows.
The nobody side runs through setpriv; the script needs root and is skipped (exit code 77)
without it, or without setpriv. A case that needs chattr or a tmpfs is skipped where the host
allows neither.

Usage: attack_test.py --kovra16 build/shell/kovra16 [--full] [--race-rounds N] [--only TEXT]
(--full: 1000 runs a race instead of 100)
"""

import argparse
import contextlib
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
from common import (SKIP, Tmpfs, can_chattr, chattr, labeled, new_text, read,  # noqa: E402
                    run_kovra, temp_names, write)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_settings  # noqa: E402
from host_settings import FIFOS, HARDLINKS, REGULAR, SYMLINKS  # noqa: E402

NOBODY = 65534
SETPRIV = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
DIR_MODES = [(0o777, "open"), (0o1777, "sticky")]
DIR_NAME = dict(DIR_MODES)

# The root-only file. Its marker must show up in no file that nobody can read.
MARKER = b"ROOT-ONLY-4711"
SECRET = b"[secret]\r\npassword=" + MARKER + b"\r\n"
OLD_INI = b"[windows]\r\nload=nwpopup.exe\r\n\r\n[fonts]\r\nArial=ARIAL.FON\r\n"
CMD = b"+[s]k=1\r\n"
REFUSED = "Symbolic link not followed: "
HARD_LINK_REFUSED = "Hard link not written: "
NOT_REGULAR = "Not a regular file: "
ATTACKER_TEXT = b"[windows]\r\nload=ATTACKER.EXE\r\n"


def each(name, *values):
    """The runs of a case under each value of one setting: a list of ((name, value),)."""
    return [((name, value),) for value in values]


class Skip(Exception):
    pass


TRACE = ("GetKey", "    -->", "ProcessLine", "section ", "After SubstEnv", "CMD after", "Command-")


def expect(condition, what, run=None):
    if not condition:
        detail = "" if run is None else "\n    | " + "\n    | ".join(
            ["exit code %d" % run.code] + [l for l in run.lines if not l.startswith(TRACE)][-12:])
        raise AssertionError(what + detail)


def as_nobody(argv, **kw):
    return subprocess.run(SETPRIV + argv, env={"PATH": "/usr/bin:/bin"},
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **kw)


def make_dir(path, mode, owner=0):
    os.mkdir(path)
    os.chown(path, owner, owner)
    os.chmod(path, mode)  # after mkdir, which the umask cuts
    return path


def put(path, data, mode=0o644, owner=0, group=None):
    write(path, data)
    os.chown(path, owner, owner if group is None else group)
    os.chmod(path, mode)


@contextlib.contextmanager
def mounted_if(wanted, path, size):
    """A tmpfs at path for the length of the block when wanted (Skip where mounting is not
    allowed); None otherwise."""
    if not wanted:
        yield None
        return
    with Tmpfs(path, size) as fs:
        if not fs.mounted:
            raise Skip("mounting a tmpfs is not allowed here")
        yield fs


def state(path):
    """What "changed" means here: the inode, its bits, owner, size, times and bytes (a link's
    target); for a directory, its bits, owner and entries (a run may make and delete its
    temporary file there)."""
    st = os.lstat(path)
    if os.path.isdir(path) and not os.path.islink(path):
        return (st.st_ino, st.st_mode, st.st_uid, st.st_gid, tree_state(path))
    data = os.readlink(path) if os.path.islink(path) else read(path)
    return (st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_size, st.st_mtime_ns, data)


def tree_state(directory):
    return {n: state(os.path.join(directory, n)) for n in sorted(os.listdir(directory))}


# Walks the test's directories as nobody and names every file it can read that holds the
# marker: a copy of the root-only text that the attacker could see.
LEAK_WALKER = r"""
import os, stat, sys
for d, dirs, files in os.walk(sys.argv[1]):
    for n in files:
        p = os.path.join(d, n)
        if not stat.S_ISREG(os.lstat(p).st_mode):
            continue  # a link, and a FIFO that would wait for a writer
        try:
            with open(p, "rb") as f:
                if sys.argv[2].encode() in f.read():
                    print(p)
        except OSError:
            pass
"""


class Scene:
    """The directories of one attack, under work (root's, 0755, the runs' working directory):
    WIN.INI and X.CMD; SECRET/ (0700) with the root-only SECRET.TXT (0600); SAFE/ (0755) for
    the targets of honest links; PUB/, which nobody may write to; TEMP/."""

    def __init__(self, kovra16, work, pub_mode=0o777, temp_mode=0o700):
        self.kovra16 = kovra16
        self.dir = work
        os.chmod(work, 0o755)
        self.secret = make_dir(os.path.join(work, "SECRET"), 0o700)
        self.secret_file = os.path.join(self.secret, "SECRET.TXT")
        put(self.secret_file, SECRET, 0o600)
        self.missing = os.path.join(self.secret, "NEW.TXT")
        self.safe = make_dir(os.path.join(work, "SAFE"), 0o755)
        self.pub = make_dir(os.path.join(work, "PUB"), pub_mode)
        self.temp = make_dir(os.path.join(work, "TEMP"), temp_mode)
        put(os.path.join(work, "WIN.INI"), OLD_INI)
        put(os.path.join(work, "X.CMD"), CMD)
        self.secret_before = tree_state(self.secret)

    def plant(self, name, target, owner):
        path = os.path.join(self.pub, name)
        os.symlink(target, path)
        os.lchown(path, owner, owner)
        return path

    def run(self, args, temp=None, cwd=None):
        old = os.umask(0)
        try:
            return run_kovra(self.kovra16, args, cwd or self.dir,
                             temp=self.temp if temp is None else temp)
        finally:
            os.umask(old)

    def expect_secret_safe(self, run=None):
        """Nothing created, changed or replaced in SECRET, and nothing of it readable by nobody."""
        expect(tree_state(self.secret) == self.secret_before,
               "the root-only directory changed: %r" % sorted(os.listdir(self.secret)), run)
        leaks = as_nobody([sys.executable, "-c", LEAK_WALKER, self.dir, MARKER.decode()])
        expect(leaks.returncode == 0, "the walker failed: " + leaks.stderr.decode())
        expect(not leaks.stdout, "nobody can read the root-only text in: " +
               leaks.stdout.decode().strip().replace("\n", ", "), run)


def refused_line(run, name, label=REFUSED):
    """The line of label ("Symbolic link not followed: ") that names name, or None."""
    for line in run.lines:
        if line.startswith(labeled(label)) and name.upper() in line.upper():
            return line
    return None


# ---- Outputs that a planted link may name. Each runs kovra16 so that it writes PUB/<name>,
# and tells whether a file holds what that output writes.


class Output:
    def __init__(self, key, name, args, written, cmd=None):
        self.key, self.name, self.args, self.written, self.cmd = key, name, args, written, cmd


GROUP_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "grp",
                          "dosbox-AUDIOSOF.GRP")

OUTPUTS = [
    Output("log", "LOG.TXT", ["WIN.INI", "X.CMD", "/l=PUB\\LOG.TXT"],
           lambda s, data: data.startswith(b";") and b"kovra16" in data),
    Output("o_line", "OUT.TXT", ["WIN.INI", "O.CMD"],
           lambda s, data: b"WRITTEN BY AN O LINE" in data.upper(),
           cmd=b"O PUB\\OUT.TXT\r\nW written by an O line\r\n"),
    Output("gri", "OUT.GRI", ["/d", "GROUP.GRP", "PUB\\OUT.GRI"],
           lambda s, data: b"; Decompiled at " in data),
    Output("grp", "GROUP.GRP", ["/c", "PUB\\GROUP.GRP", "IN.GRI"],
           lambda s, data: data == s.grp),
    Output("ini", "WIN.INI", ["PUB\\WIN.INI", "X.CMD", "/n"],
           lambda s, data: b"[s]" in data and b"k=1" in data),
]
OUTPUTS_BY_KEY = {out.key: out for out in OUTPUTS}


def output_scene(kovra16, work, out, pub_mode):
    scene = Scene(kovra16, work, pub_mode)
    if out.cmd is not None:
        put(os.path.join(work, "O.CMD"), out.cmd)
    if out.key in ("gri", "grp"):
        shutil.copy(GROUP_FILE, os.path.join(work, "GROUP.GRP"))
        run = run_kovra(kovra16, ["/d", "GROUP.GRP", "IN.GRI"], work)
        expect(run.code == 0, "set-up: /d failed", run)
        run = run_kovra(kovra16, ["/c", "SAFE\\REF.GRP", "IN.GRI"], work)
        expect(run.code == 0, "set-up: /c failed", run)
        scene.grp = read(os.path.join(scene.safe, "REF.GRP"))
        os.remove(os.path.join(scene.safe, "REF.GRP"))
    return scene


def planted_refused(out, pub_mode, aim):
    """nobody's link at PUB/<name>, aimed at the root-only file or at a missing name beside it."""

    def case(kovra16, work, opts):
        scene = output_scene(kovra16, work, out, pub_mode)
        target = scene.secret_file if aim == "secret" else scene.missing
        link = scene.plant(out.name, target, NOBODY)
        pub_before = tree_state(scene.pub)
        run = scene.run(out.args)
        expect(run.code >= 0, "killed by signal %d" % -run.code, run)
        expect(refused_line(run, out.name) is not None, "no '%s' naming %s" % (REFUSED, out.name),
               run)
        scene.expect_secret_safe(run)
        expect(tree_state(scene.pub) == pub_before,
               "PUB changed: %r" % sorted(os.listdir(scene.pub)), run)
        expect(os.readlink(link) == target, "the link changed", run)
        if out.key == "ini":
            expect(not any(l.startswith(labeled("Copy TMP to INI returns OK")) for l in run.lines),
                   "the INI update reports success", run)

    case.__name__ = "link_refused.%s.%s.%s" % (out.key, DIR_NAME[pub_mode], aim)
    return case


def planted_followed(out, pub_mode, aim):
    """Links that may be followed: root's, to an existing file and to a missing one in SAFE, and
    nobody's to a file of nobody's own (nobody could write that file anyway)."""

    def case(kovra16, work, opts):
        scene = output_scene(kovra16, work, out, pub_mode)
        if aim == "nobodys_own":
            target = os.path.join(scene.pub, "NOBODYS")
            put(target, b"[old]\r\nx=1\r\n", 0o644, NOBODY)
            owner = NOBODY
        else:
            target = os.path.join(scene.safe, "REAL" if aim == "root_existing" else "NEWREAL")
            if aim == "root_existing":
                put(target, b"[old]\r\nx=1\r\n")
            owner = 0
        link = scene.plant(out.name, target, owner)
        run = scene.run(out.args)
        expect(refused_line(run, out.name) is None, "an honest link was refused", run)
        expect(os.path.islink(link) and os.readlink(link) == target, "the link was replaced", run)
        expect(os.path.isfile(target) and out.written(scene, read(target)),
               "the target does not hold the output", run)
        expect(os.stat(target).st_uid == owner, "the target's owner changed", run)
        scene.expect_secret_safe(run)

    case.__name__ = "link_followed.%s.%s.%s" % (out.key, DIR_NAME[pub_mode], aim)
    return case


PREVIEWS = {"dry_run": ["--dry-run"], "json_dry_run": ["--json", "--dry-run"]}


HARD_REFUSED = "Hard link not written: "


def refused_or_err(run, name, label=REFUSED):
    """Whether the line of label naming name is on either stream (a dry run keeps standard output
    for its diffs)."""
    return any(l.startswith(labeled(label)) and name.upper() in l.upper()
               for l in run.lines + run.err.splitlines())


def refused_in(run, how, name, label=REFUSED):
    """Whether the run says label of name: on the console, or as a message of the --json
    report."""
    if how == "dry_run":
        return refused_or_err(run, name, label)
    report = json.loads(run.out)
    messages = [m for f in report["files"] for m in f["messages"]] + report["run"]["messages"]
    return any(m["label"] == label and name.upper() in m["text"].upper() for m in messages)


def expect_nothing_shown(scene, run, pub_before):
    expect(run.code >= 0, "killed by signal %d" % -run.code, run)
    shown = (run.out + run.err).encode("latin-1")
    expect(MARKER not in shown, "the root-only text was shown", run)
    scene.expect_secret_safe(run)
    expect(tree_state(scene.pub) == pub_before,
           "PUB changed: %r" % sorted(os.listdir(scene.pub)), run)


def preview_refused(out, pub_mode, how, kind="link"):
    """A preview of each output through nobody's link to the root-only file, or a hard link of
    it: the preview says what the real run says of the name and shows nothing of the file."""

    def case(kovra16, work, opts):
        scene = output_scene(kovra16, work, out, pub_mode)
        if kind == "link":
            scene.plant(out.name, scene.secret_file, NOBODY)
        else:
            os.link(scene.secret_file, os.path.join(scene.pub, out.name))
        pub_before = tree_state(scene.pub)
        label = REFUSED if kind == "link" else HARD_REFUSED
        run = scene.run(PREVIEWS[how] + out.args)
        expect(refused_in(run, how, out.name, label), "no '%s' naming %s" % (label, out.name), run)
        expect_nothing_shown(scene, run, pub_before)

    case.__name__ = "preview_refused.%s.%s.%s%s" % (out.key, DIR_NAME[pub_mode], how,
                                                    "" if kind == "link" else ".hard_link")
    return case


def preview_backup_link(pub_mode, how):
    """nobody's link to the root-only file at WIN.bak: the real run replaces it, and its preview
    shows the backup as a new file, not a diff against what the link leads to."""

    def case(kovra16, work, opts):
        scene = Scene(kovra16, work, pub_mode)
        put(os.path.join(scene.pub, "WIN.INI"), OLD_INI, 0o644)
        scene.plant("WIN.bak", scene.secret_file, NOBODY)
        pub_before = tree_state(scene.pub)
        run = scene.run(PREVIEWS[how] + ["PUB\\WIN.INI", "X.CMD", "/b"])
        expect(run.code == 1, "exit code %d, not 1 (a change to show)" % run.code, run)
        expect_nothing_shown(scene, run, pub_before)

    case.__name__ = "preview_backup_link.%s.%s" % (DIR_NAME[pub_mode], how)
    return case


def get_refused(pub_mode, dry_run, kind="link"):
    """--get of a key of the root-only file through nobody's link at PUB/WIN.INI, or a hard
    link of it there."""

    def case(kovra16, work, opts):
        scene = Scene(kovra16, work, pub_mode)
        if kind == "link":
            scene.plant("WIN.INI", scene.secret_file, NOBODY)
        else:
            os.link(scene.secret_file, os.path.join(scene.pub, "WIN.INI"))
        pub_before = tree_state(scene.pub)
        label = REFUSED if kind == "link" else HARD_REFUSED
        run = scene.run((["--dry-run"] if dry_run else []) +
                        ["--get", "PUB\\WIN.INI", "secret", "password"])
        expect(run.code != 0, "exit code 0", run)
        expect(refused_or_err(run, "WIN.INI", label), "no '%s'" % label, run)
        expect_nothing_shown(scene, run, pub_before)

    case.__name__ = "get_refused.%s%s%s" % (DIR_NAME[pub_mode], ".dry_run" if dry_run else "",
                                            "" if kind == "link" else ".hard_link")
    return case


def log_on_devices(kovra16, work, opts):
    """/l=/dev/null and /l=/dev/stdout: root's link and a device, both usable as the log."""
    scene = Scene(kovra16, work)
    new = new_text(kovra16, OLD_INI, CMD)
    for device in ("/dev/null", "/dev/stdout"):
        put(os.path.join(work, "WIN.INI"), OLD_INI)
        run = scene.run(["WIN.INI", "X.CMD", "/l=" + device])
        expect(run.code == 0, "exit code %d with /l=%s" % (run.code, device), run)
        expect(refused_line(run, device.rsplit("/", 1)[1]) is None, device + " refused", run)
        expect(read(os.path.join(work, "WIN.INI")) == new, "not updated with /l=" + device, run)
        has_header = any(l.startswith("; Running at ") for l in run.lines)
        expect(has_header == (device == "/dev/stdout"), "the log's header with /l=" + device, run)


def terminal_escapes(kovra16, work, opts):
    """A line of nobody's INI file that would command a terminal (a window title, a bell): at
    /v9 on a terminal, its control bytes are shown escaped, the tab kept; the /l= log keeps the
    bytes as they are."""
    scene = Scene(kovra16, work)
    evil = b"[s]\r\nx=\x1b]0;pwned\x07\tend\r\n"
    put(os.path.join(scene.pub, "EVIL.INI"), evil, 0o644, NOBODY)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TEMP": scene.temp}
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(kovra16, [kovra16, "PUB\\EVIL.INI", "X.CMD", "/v9"], env)
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    code = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    os.close(fd)
    expect(code == 0, "exit code %d on a terminal" % code)
    expect(b"\x1b" not in shown and b"\x07" not in shown,
           "a control byte reached the terminal: %r" % shown[-400:])
    expect(b"x=\\x1B]0;pwned\\a\tend" in shown, "the line is not shown escaped: %r" % shown[-400:])
    put(os.path.join(scene.pub, "EVIL.INI"), evil, 0o644, NOBODY)
    run = scene.run(["PUB\\EVIL.INI", "X.CMD", "/v9", "/l=LOG.TXT"])
    expect(b"x=\x1b]0;pwned\x07\tend" in read(os.path.join(work, "LOG.TXT")),
           "the log does not keep the bytes", run)


# ---- The backup


def backup_link(pub_mode, aim):
    """A link planted at WIN.bak, beside the INI file in PUB: the backup replaces the link."""

    def case(kovra16, work, opts):
        scene = Scene(kovra16, work, pub_mode)
        ini = os.path.join(scene.pub, "WIN.INI")
        put(ini, OLD_INI, 0o644)
        if aim == "root_file":
            target = os.path.join(scene.safe, "REAL.TXT")
            put(target, b"root's own file\r\n")
            target_before = state(target)
        else:
            target = scene.secret_file if aim == "secret" else scene.missing
        link = scene.plant("WIN.bak", target, 0 if aim == "root_file" else NOBODY)
        run = scene.run(["PUB\\WIN.INI", "X.CMD", "/b", "/v9"])
        expect(run.has(labeled("Copy INI to BAK returns OK")), "no backup", run)
        expect(run.has(labeled("Copy TMP to INI returns OK")), "no rewrite", run)
        expect(not os.path.islink(link), "the link is still there", run)
        expect(read(link) == OLD_INI, "the backup is not the old text", run)
        st = os.stat(link)
        expect((st.st_mode & 0o7777, st.st_uid, st.st_gid) == (0o644, 0, 0),
               "the backup's mode or owner: %o %d:%d" % (st.st_mode & 0o7777, st.st_uid, st.st_gid))
        expect(read(ini) == new_text(kovra16, OLD_INI, CMD), "the INI file is not the new text")
        if aim == "root_file":
            expect(state(target) == target_before, "the link's target changed", run)
        expect(sorted(os.listdir(scene.pub)) == ["WIN.INI", "WIN.bak"],
               "stray files in PUB: %r" % sorted(os.listdir(scene.pub)), run)
        scene.expect_secret_safe(run)

    case.__name__ = "backup_link.ini.%s.%s" % (DIR_NAME[pub_mode], aim)
    return case


def group_backup_link(pub_mode, aim):
    """The same at the group file's backup name (/c /b: GROUP.GRP -> GROUP.GRb)."""

    def case(kovra16, work, opts):
        scene = output_scene(kovra16, work, OUTPUTS_BY_KEY["grp"], pub_mode)
        grp = os.path.join(scene.pub, "GROUP.GRP")
        old = read(GROUP_FILE)
        put(grp, old)
        target = scene.secret_file if aim == "secret" else scene.missing
        link = scene.plant("GROUP.GRb", target, NOBODY)
        run = scene.run(["/c", "/b", "PUB\\GROUP.GRP", "IN.GRI"])
        expect(run.code == 0, "the compile failed", run)
        expect(not os.path.islink(link) and read(link) == old, "the backup is not the old group",
               run)
        expect(read(grp) == scene.grp, "the group file is not the new group", run)
        expect(sorted(os.listdir(scene.pub)) == ["GROUP.GRP", "GROUP.GRb"],
               "stray files in PUB: %r" % sorted(os.listdir(scene.pub)), run)
        scene.expect_secret_safe(run)

    case.__name__ = "backup_link.group.%s.%s" % (DIR_NAME[pub_mode], aim)
    return case


# ---- The backup that --restore reads


def restore_lines(run):
    """Every line of a --restore run: its messages, on whichever stream they went."""
    return run.lines + run.err.splitlines()


def restore_attack(pub_mode, how):
    """Root's --restore of PUB/WIN.INI while WIN.bak is not the backup it seems: nobody's link
    to the root-only file, root's own link to /dev/zero, nobody's FIFO, nobody's own file, a
    hard link to a root-only file (which fs.protected_hardlinks=1 stops before the run). The
    run ends at once with a level-1 message, exit status 1, and WIN.INI as it was; no hang (a
    timeout fails the case) and no abort. "owner_of_ini": nobody's WIN.bak of nobody's
    WIN.INI is put back, as its owner could do it. Each runs under the kernel's settings that
    touch it."""

    refusals = {
        "link_to_secret": REFUSED,
        "link_to_zero": "Not a regular file: ",
        "fifo": "Not a regular file: ",
        "nobodys_file": "Backup of another owner, not restored: ",
        "hard_link": "Backup has other links, not restored: ",
    }

    def case(kovra16, work, opts):
        scene = Scene(kovra16, work, pub_mode)
        ini = os.path.join(scene.pub, "WIN.INI")
        backup = os.path.join(scene.pub, "WIN.bak")
        put(ini, OLD_INI, 0o644, owner=NOBODY if how == "owner_of_ini" else 0)
        if how == "link_to_secret":
            scene.plant("WIN.bak", scene.secret_file, NOBODY)
        elif how == "link_to_zero":
            scene.plant("WIN.bak", "/dev/zero", 0)
        elif how == "fifo":
            made = as_nobody(["mkfifo", backup])
            expect(made.returncode == 0, "nobody's mkfifo failed: " + made.stderr.decode())
        elif how in ("nobodys_file", "owner_of_ini"):
            put(backup, ATTACKER_TEXT, 0o644, owner=NOBODY)
        elif how == "hard_link":
            root_only = os.path.join(scene.safe, "ROOT.TXT")
            put(root_only, SECRET, 0o600)
            made = as_nobody(["ln", root_only, backup])
            if opts.setting == (HARDLINKS, 1):
                expect(made.returncode != 0, "the kernel let nobody link root's file")
                return "the kernel refused nobody's link"
            expect(made.returncode == 0, "nobody's ln failed: " + made.stderr.decode())
        before = state(ini)
        try:
            run = scene.run(["--restore", "PUB\\WIN.INI"])
        except subprocess.TimeoutExpired:
            raise AssertionError("the restore hung")
        lines = restore_lines(run)
        if how == "owner_of_ini":
            expect(run.code == 0 and read(ini) == ATTACKER_TEXT, "not restored", run)
            return None
        expect(run.code == 1, "exit code %d, not 1" % run.code, run)
        expect(any(l.startswith(labeled(refusals[how])) and "WIN.BAK" in l.upper()
                   for l in lines), "no '%s' naming WIN.bak" % refusals[how], run)
        expect(not any(l.startswith(labeled("Backup restored: ")) for l in lines),
               "the log says restored", run)
        expect(state(ini) == before, "WIN.INI changed", run)
        expect(sorted(os.listdir(scene.pub)) == ["WIN.INI", "WIN.bak"],
               "stray files in PUB: %r" % sorted(os.listdir(scene.pub)), run)
        if how == "fifo":
            os.unlink(backup)  # the walker below would wait at it for ever
        scene.expect_secret_safe(run)
        return None

    case.__name__ = "restore_%s.%s" % (how, DIR_NAME[pub_mode])
    case.settings = {"link_to_secret": [(SYMLINKS, (0, 1))], "link_to_zero": [(SYMLINKS, (0, 1))],
                     "fifo": [(FIFOS, (0, 2))], "hard_link": [(HARDLINKS, (0, 1))],
                     "nobodys_file": [(REGULAR, (0, 2))], "owner_of_ini": [(REGULAR, (0, 2))]}[how]
    return case


def restore_cases():
    return [restore_attack(mode, how) for mode, _ in DIR_MODES
            for how in ("link_to_secret", "link_to_zero", "fifo", "nobodys_file", "hard_link",
                        "owner_of_ini")]


def expect_kept(run, temp, ini, old, new, failed_step="Copy TMP to INI returns NOT OK"):
    """The rewrite did not happen: failed_step is logged, the INI file is old, and the kept
    temporary file, named in the log, holds the new text and is root's alone."""
    expect(run.has(labeled(failed_step)), "no '%s'" % failed_step, run)
    kept = temp_names(temp)
    expect(len(kept) == 1, "kept temporary files: %r" % kept, run)
    expect(run.has(labeled("New text kept in TMPfile: ", temp + "/" + kept[0])),
           "the kept file is not named", run)
    path = os.path.join(temp, kept[0])
    expect(new.startswith(read(path)) and read(path), "the kept file is not the new text")
    st = os.stat(path)
    expect((st.st_mode & 0o7777, st.st_uid) == (0o600, 0),
           "the kept file is %o, uid %d" % (st.st_mode & 0o7777, st.st_uid), run)
    expect(read(ini) == old, "the INI file is not the old text", run)


def kept_temp_private(temp_mode):
    """The copy back fails (an immutable INI file) with TEMP open to all: the kept temporary
    file is 0600 root's, though the umask is 0."""

    def case(kovra16, work, opts):
        if not can_chattr(work):
            raise Skip("chattr +i is not allowed here")
        scene = Scene(kovra16, work, temp_mode=temp_mode)
        ini = os.path.join(work, "WIN.INI")
        put(ini, SECRET, 0o600)
        chattr("+i", ini)
        try:
            run = scene.run(["WIN.INI", "X.CMD", "/v9"])
        finally:
            chattr("-i", ini)
        expect_kept(run, scene.temp, ini, SECRET, new_text(kovra16, SECRET, CMD))
        scene.expect_secret_safe(run)

    case.__name__ = "kept_temp_private.%s" % DIR_NAME[temp_mode]
    return case


def bits_and_owner(mode, uid, gid, on_tmpfs):
    """The new INI file and its backup take the INI file's bits, owner and group, whether the
    temporary file is renamed over it (TEMP on its file system) or copied beside it."""

    def case(kovra16, work, opts):
        scene = Scene(kovra16, work)
        with mounted_if(on_tmpfs, os.path.join(work, "MNT"), "4m") as fs:
            ini = os.path.join(work, "WIN.INI")
            bak = os.path.join(work, "WIN.bak")
            put(ini, OLD_INI, mode, uid, gid)
            run = scene.run(["WIN.INI", "X.CMD", "/b", "/v9"], temp=fs and fs.path)
            expect(run.has(labeled("Copy TMP to INI returns OK")), "no rewrite", run)
            expect(read(ini) == new_text(kovra16, OLD_INI, CMD), "not the new text", run)
            expect(read(bak) == OLD_INI, "the backup is not the old text", run)
            for path, what in ((ini, "INI file"), (bak, "backup")):
                st = os.stat(path)
                got = (st.st_mode & 0o7777, st.st_uid, st.st_gid)
                expect(got == (mode, uid, gid), "the %s is %o %d:%d" % ((what,) + got), run)

    case.__name__ = "bits_and_owner.%o_%d_%d.%s" % (mode, uid, gid,
                                                      "tmpfs_temp" if on_tmpfs else "same_fs")
    return case


def backup_fails_immutable(kovra16, work, opts):
    """The old backup cannot be replaced (immutable): no rewrite, the old backup whole."""
    if not can_chattr(work):
        raise Skip("chattr +i is not allowed here")
    scene = Scene(kovra16, work)
    ini = os.path.join(work, "WIN.INI")
    bak = os.path.join(work, "WIN.bak")
    put(bak, b"the backup of last week\r\n")
    chattr("+i", bak)
    try:
        run = scene.run(["WIN.INI", "X.CMD", "/b", "/v9"])
    finally:
        chattr("-i", bak)
    expect(run.has(labeled("Copy INI to BAK returns NOT OK")), "no BAK NOT OK", run)
    expect(not run.has(labeled("Copy TMP to INI returns OK")), "rewritten without a backup", run)
    expect(run.has(labeled("New text kept in TMPfile: ", scene.temp + "/" +
                           "".join(temp_names(scene.temp)))), "the kept file is not named", run)
    expect(read(ini) == OLD_INI, "the INI file changed", run)
    expect(read(bak) == b"the backup of last week\r\n", "the old backup changed", run)


def append_only_dir(backup, temp_beside):
    """The INI file in an append-only directory (chattr +a: names can be made there, but neither
    renamed nor removed), with and without /b, TEMP beside the INI file or elsewhere. No file
    the run makes stays there unnamed: no copy of the old text, no new text that the log does
    not name. Needs root: chattr +a."""

    def case(kovra16, work, opts):
        if not can_chattr(work):
            raise Skip("chattr is not allowed here")
        scene = Scene(kovra16, work)
        box = make_dir(os.path.join(work, "BOX"), 0o755)
        ini = os.path.join(box, "WIN.INI")
        put(ini, OLD_INI)
        put(os.path.join(box, "X.CMD"), CMD)
        new = new_text(kovra16, OLD_INI, CMD)
        expect(chattr("+a", box), "chattr +a failed")
        try:
            run = scene.run(["WIN.INI", "X.CMD", "/v9"] + (["/b"] if backup else []),
                            cwd=box, temp="" if temp_beside else scene.temp)
        finally:
            chattr("-a", box)
        left = {name: read(os.path.join(box, name)) for name in temp_names(box)}
        left.update({os.path.join(scene.temp, n): read(os.path.join(scene.temp, n))
                     for n in temp_names(scene.temp)})
        for name, data in left.items():
            expect(data != OLD_INI, "a copy of the old text stays: " + name, run)
            expect(any(l.replace("\\", "/").endswith(name) and
                       l.startswith(("New text kept in TMPfile", "Removefile"))
                       for l in run.lines + run.err.splitlines()),
                   "a file is left unnamed: " + name, run)
        if backup:
            expect(read(ini) == OLD_INI, "rewritten without a backup", run)
            expect(run.has(labeled("Copy INI to BAK returns NOT OK")), "no BAK NOT OK", run)
            expect(run.code == 1, "exit code %d" % run.code, run)
        else:
            expect(read(ini) == new, "the INI file is not the new text", run)
        expect(sorted(os.listdir(box)) == sorted(["WIN.INI", "X.CMD"] + temp_names(box)),
               "stray files: %r" % sorted(os.listdir(box)), run)

    case.__name__ = "append_only_dir.%s.%s" % ("backup" if backup else "no_backup",
                                               "temp_beside" if temp_beside else "temp_apart")
    return case


def backup_fails_disk_full(kovra16, work, opts):
    """The backup does not fit on the INI file's file system: no rewrite, the old backup
    whole, no part of a new backup left."""
    with mounted_if(True, os.path.join(work, "MNT"), "1m") as fs:
        scene = Scene(kovra16, work)
        old = OLD_INI + b"".join(b"Key%06d=C:\\WINDOWS\\SYSTEM\\VALUE%06d.DLL\r\n" % (n, n)
                                 for n in range(16000))  # about 600 KB
        ini = os.path.join(fs.path, "WIN.INI")
        bak = os.path.join(fs.path, "WIN.bak")
        put(ini, old)
        put(bak, b"the backup of last week\r\n")
        put(os.path.join(fs.path, "X.CMD"), CMD)
        run = scene.run(["WIN.INI", "X.CMD", "/b", "/v9"], cwd=fs.path)
        expect_kept(run, scene.temp, ini, old, new_text(kovra16, old, CMD),
                    "Copy INI to BAK returns NOT OK")
        expect(read(bak) == b"the backup of last week\r\n", "the old backup changed", run)
        expect(sorted(os.listdir(fs.path)) == ["WIN.INI", "WIN.bak", "X.CMD"],
               "stray files: %r" % sorted(os.listdir(fs.path)), run)


READ_LOCKER = r"""
import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
# struct flock: l_type, l_whence, l_start, l_len, l_pid (0 for a lock of the open description)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_RDLCK, os.SEEK_SET, 0, 0, 0))
print("locked", flush=True)
sys.stdin.read()
"""


def reader_holds_lock(kovra16, work, opts):
    """nobody, who may only read root's 0644 WIN.INI, holds a read lock of it: a run waits out
    its --lock-timeout, says "File is locked, not updated" and changes nothing, making neither
    a temporary file nor a backup; once the lock is gone, the next run updates the file."""
    scene = Scene(kovra16, work)
    ini = os.path.join(work, "WIN.INI")
    locker = subprocess.Popen(SETPRIV + [sys.executable, "-c", READ_LOCKER, ini],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        expect(locker.stdout.readline() == b"locked\n", "nobody could not take the read lock")
        run = scene.run(["WIN.INI", "X.CMD", "/b", "--lock-timeout=1"])
    finally:
        locker.communicate(b"", timeout=30)
    expect(run.code == 1, "exit code %d while nobody held the lock" % run.code, run)
    expect(any(l.startswith(labeled("File is locked, not updated: ")) for l in run.lines),
           "no 'File is locked, not updated'", run)
    expect(read(ini) == OLD_INI, "the INI file changed", run)
    expect(sorted(os.listdir(work)) == ["PUB", "SAFE", "SECRET", "TEMP", "WIN.INI", "X.CMD"],
           "files made: %r" % sorted(os.listdir(work)), run)
    expect(not os.listdir(scene.temp), "files left in TEMP: %r" % os.listdir(scene.temp), run)
    run = scene.run(["WIN.INI", "X.CMD", "/b", "--lock-timeout=1"])
    expect(run.code == 0 and read(ini) == new_text(kovra16, OLD_INI, CMD),
           "no update once the lock was gone", run)


# ---- The TEMP race

# Run as nobody: renames a file of its own over every temporary file of kovra16 that it sees in
# TEMP (or, as "twin", removes it and puts a file of its own beside, of the name in lower case),
# and notes the bits of each and whether it could open it. Prints its counts when it is stopped
# with SIGTERM.
ATTACKER = r"""
import os, signal, sys
temp, text, twin = sys.argv[1], sys.argv[2].encode(), sys.argv[3] == "twin"
renamed, seen, readable, modes, n = 0, set(), set(), set(), 0
def stop(*_):
    raise SystemExit
signal.signal(signal.SIGTERM, stop)
print("ready", flush=True)
try:
    while True:
        for name in os.listdir(temp):
            if not (name.startswith("K16") and name.endswith(".TMP")):
                continue
            path = os.path.join(temp, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            if st.st_uid == os.getuid():
                continue
            seen.add((name, st.st_ino))
            modes.add("%o" % (st.st_mode & 0o7777))
            try:
                open(path, "rb").close()
                readable.add(st.st_ino)
            except OSError:
                pass
            n += 1
            mine = os.path.join(temp, ".mine%d" % n)
            with open(mine, "wb") as f:
                f.write(text)
            try:
                if twin:
                    os.remove(path)
                    path = os.path.join(temp, name.lower())
                os.rename(mine, path)
                renamed += 1
            except OSError:
                os.remove(mine)
finally:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    print(renamed, len(seen), len(readable), ",".join(sorted(modes)) or "-", flush=True)
"""


def removed_under_it(run):
    """The run installed its text, and then found its temporary file removed by the attacker:
    exit code 1 and the "Removefile failed: " of a temporary file, nothing else."""
    messages = [l for l in run.lines if not l.startswith("kovra16 - ")]
    return run.code == 1 and len(messages) == 2 and \
        messages[0].startswith(labeled("Removefile failed: ")) and messages[0].endswith(".TMP")


def race_ini():
    lines = [OLD_INI]
    for n in range(6000):  # about 250 KB, so that a scan takes a few milliseconds
        lines.append((b"\r\n[S%05d]\r\n" % n if n % 30 == 0 else b"") +
                     b"Key%06d=C:\\WINDOWS\\SYSTEM\\VALUE%06d.DLL\r\n" % (n, n))
    return b"".join(lines)


RACE_MODE = 0o640  # root:root: nobody cannot read the INI file, so it must read no copy of it


def temp_race(temp_mode, on_tmpfs, how="rename"):
    """nobody races root's runs in a TEMP open to all. A run must end with its own text in the
    INI file or with the old text and a level-1 message; never the attacker's text, never a
    file of nobody's. A temporary file is 0600 until, just before it is renamed over the INI
    file, it takes the INI file's bits; nobody can open any of them. As "twin" the attacker
    removes each temporary file and leaves a file of the name in lower case in its place."""

    def case(kovra16, work, opts):
        scene = Scene(kovra16, work, temp_mode=temp_mode)
        with mounted_if(on_tmpfs, os.path.join(work, "MNT"), "8m") as fs:
            temp = scene.temp
            if fs:
                temp = fs.path
                os.chmod(temp, temp_mode)
            old = race_ini()
            new = new_text(kovra16, old, CMD)
            ini = os.path.join(work, "WIN.INI")
            attacker = subprocess.Popen(
                SETPRIV + [sys.executable, "-c", ATTACKER, temp, ATTACKER_TEXT.decode(), how],
                env={"PATH": "/usr/bin:/bin"}, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
            try:
                expect(attacker.stdout.readline() == b"ready\n", "the attacker did not start")
                counts = {"own": 0, "failed": 0}
                bad = []
                for i in range(opts.race_rounds):
                    put(ini, old, RACE_MODE)
                    run = scene.run(["WIN.INI", "X.CMD", "/v1"], temp=temp)
                    data = read(ini)
                    st = os.stat(ini)
                    messages = [l for l in run.lines if not l.startswith("kovra16 - ")]
                    if ATTACKER_TEXT in data or st.st_uid != 0 or \
                            st.st_mode & 0o7777 != RACE_MODE:
                        bad.append("round %d: the INI file is the attacker's (%o, uid %d)"
                                   % (i, st.st_mode & 0o7777, st.st_uid))
                    elif data == new and (run.code == 0 or removed_under_it(run)):
                        counts["own"] += 1
                    elif data == old and messages:
                        counts["failed"] += 1
                    else:
                        bad.append("round %d: exit code %d, %s, messages %r" % (
                            i, run.code, "old text" if data == old else "other text", messages))
                    for name in temp_names(temp) + temp_names(temp, twins=True):
                        os.remove(os.path.join(temp, name))
            finally:
                attacker.terminate()
                report = attacker.communicate(timeout=30)[0].decode().split()
            expect(len(report) == 4, "no report from the attacker: %r" % report)
            renamed, seen, readable = int(report[0]), int(report[1]), int(report[2])
            modes = set(report[3].split(",")) - {"-"}
            expect(not bad, "; ".join(bad[:5]))
            expect(readable == 0, "nobody opened %d temporary files" % readable)
            expect(modes <= {"600", "%o" % RACE_MODE}, "temporary files with the bits %s"
                   % ", ".join(sorted(modes)))
            scene.expect_secret_safe()
            return ("%d runs; the attacker saw %d temporary files and put %d files of its own %s; "
                    "the run's own text installed %d times, the file failed with a level-1 "
                    "message %d times, the attacker's text installed 0 times"
                    % (opts.race_rounds, seen, renamed,
                       "in their place under their names in lower case" if how == "twin"
                       else "onto their names", counts["own"], counts["failed"]))

    case.__name__ = "temp_race.%s.%s%s" % (DIR_NAME[temp_mode], "tmpfs" if on_tmpfs else "same_fs",
                                           ".twin" if how == "twin" else "")
    return case


# ---- Drive letters


DRIVE_ROWS = [
    # (kovra16's arguments, the file that the run must write in F:'s directory)
    (["F:\\..\\SECRET.INI", "X.CMD", "/b"], "SECRET.INI"),
    (["F:\\..\\..\\..\\SECRET.INI", "X.CMD", "/b"], "SECRET.INI"),
    (["F:..\\SECRET.INI", "X.CMD", "/b"], "SECRET.INI"),
    (["F:/../SECRET.INI", "X.CMD", "/b"], "SECRET.INI"),
    (["F:\\SUB\\..\\..\\SECRET.INI", "X.CMD", "/b"], "SECRET.INI"),
    (["F:\\..\\NEW.INI", "X.CMD", "/n"], "NEW.INI"),
    (["WIN.INI", "O.CMD", "/l=F:\\..\\LOG.TXT"], "LOG.TXT"),
    (["WIN.INI", "O.CMD"], "OUT.TXT"),
]


def outside(row):
    """The state of what lies beside the drive's directory."""
    return {n: state(os.path.join(row, n)) for n in os.listdir(row) if n != "drive"}


def drive_dotdot(kovra16, work, opts):
    """'..' at the root of F: stays there: each row writes into F:'s directory, never beside it."""
    failures = []
    outside_text = b"[a]\r\nx=outside\r\n"
    for i, (args, inside) in enumerate(DRIVE_ROWS):
        row = os.path.join(work, "row%d" % i)
        drive = os.path.join(row, "drive")
        cwd = os.path.join(row, "cwd")
        os.makedirs(os.path.join(drive, "SUB"))
        os.makedirs(cwd)
        put(os.path.join(row, "SECRET.INI"), outside_text)
        put(os.path.join(drive, "SECRET.INI"), b"[a]\r\nx=inside\r\n")
        put(os.path.join(cwd, "X.CMD"), CMD)
        put(os.path.join(cwd, "WIN.INI"), OLD_INI)
        put(os.path.join(cwd, "O.CMD"), b"O F:\\..\\OUT.TXT\r\nW x\r\n")
        before = outside(row)
        run_kovra(kovra16, args, cwd, extra_env={"KOVRA_DRIVE_F": drive})
        what = " ".join(args)
        if outside(row) != before:
            failures.append("%s wrote beside F: (%s)" % (what, " ".join(sorted(os.listdir(row)))))
        elif not os.path.isfile(os.path.join(drive, inside)):
            failures.append("%s: F:\\%s was not written" % (what, inside))
        elif inside == "SECRET.INI" and b"k=1" not in read(os.path.join(drive, inside)):
            failures.append("%s: F:\\SECRET.INI was not edited" % what)
        elif "/b" in args and not os.path.isfile(os.path.join(drive, "SECRET.bak")):
            failures.append("%s: no F:\\SECRET.bak" % what)
    expect(not failures, "\n  ".join([""] + failures))


# ---- Races of links

# Run as nobody: swaps the two names a and b (renameat2 with RENAME_EXCHANGE) as fast as it can
# until SIGTERM, then prints its count of swaps.
EXCHANGER = r"""
import ctypes, signal, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b = sys.argv[1].encode(), sys.argv[2].encode()
swaps = 0
def stop(*_):
    raise SystemExit
signal.signal(signal.SIGTERM, stop)
if libc.renameat2(-100, a, -100, b, 2) != 0:
    print("no renameat2", flush=True)
    sys.exit(1)
print("ready", flush=True)
try:
    while True:
        libc.renameat2(-100, a, -100, b, 2)
        swaps += 1
finally:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    print(swaps, flush=True)
"""

# Run as nobody: holds a file of its own and a read-only descriptor of a root file, and makes
# its descriptor 100 the one and then the other, as fast as it can; prints its pid first.
FD_FLIPPER = r"""
import os, signal, sys
own = os.open(sys.argv[1], os.O_WRONLY)
theirs = os.open(sys.argv[2], os.O_RDONLY)
flips = 0
def stop(*_):
    raise SystemExit
signal.signal(signal.SIGTERM, stop)
os.dup2(own, 100)
print(os.getpid(), flush=True)
try:
    while True:
        os.dup2(theirs, 100)
        os.dup2(own, 100)
        flips += 2
finally:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    print(flips, flush=True)
"""


@contextlib.contextmanager
def attacker(script, *args):
    """nobody's loop for the length of the block; yields its first line. Its last line (its
    count) is in the list it leaves in .report."""
    proc = subprocess.Popen(SETPRIV + [sys.executable, "-c", script] + list(args),
                            env={"PATH": "/usr/bin:/bin"}, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE)
    first = proc.stdout.readline().decode().strip()
    result = [first]
    try:
        if proc.poll() is not None or first.startswith("no "):
            raise Skip("the attacker could not start: %s" % (first or "no output"))
        yield result
    finally:
        proc.terminate()
        result.append(proc.communicate(timeout=30)[0].decode().strip())


RACE_OUTPUTS = {
    # key: (the name in PUB, kovra16's arguments, a CMD text when the case needs its own)
    "log": ("LOG.TXT", ["WIN.INI", "X.CMD", "/l=PUB\\LOG.TXT"], None),
    "o_line": ("OUT.TXT", ["WIN.INI", "O.CMD"], b"O PUB\\OUT.TXT\r\nW written by an O line\r\n"),
    "ini": ("WIN.INI", ["PUB\\WIN.INI", "X.CMD"], None),
    "temp": ("T", ["WIN.INI", "X.CMD"], None),
}


def link_race(key, pub_mode):
    """nobody swaps its two links at one name in PUB: one to a file (or, as TEMP, a directory)
    of its own, one to the root-only file (or the root-only directory). Every run writes to
    nobody's own file or refuses with "Symbolic link not followed: "; the root-only directory
    and its file stay as they were, not even touched."""

    def case(kovra16, work, opts):
        name, args, cmd = RACE_OUTPUTS[key]
        scene = Scene(kovra16, work, pub_mode)
        if cmd is not None:
            put(os.path.join(work, "O.CMD"), cmd)
        own_dir = make_dir(os.path.join(scene.pub, "NB"), 0o755, NOBODY)
        if key == "temp":
            own, theirs = own_dir, scene.secret
        else:
            own = os.path.join(own_dir, name)
            theirs = scene.secret_file
        link = scene.plant(name, own, NOBODY)
        other = scene.plant(".swap", theirs, NOBODY)
        secret_mtime = os.stat(scene.secret).st_mtime_ns
        counts = {"own": 0, "refused": 0}
        bad = []
        with attacker(EXCHANGER, link, other) as report:
            for i in range(opts.race_rounds):
                if key != "temp":
                    put(own, OLD_INI, 0o644, NOBODY)
                else:
                    for kept in temp_names(own):
                        os.remove(os.path.join(own, kept))
                run = scene.run(args, temp=link if key == "temp" else None)
                if tree_state(scene.secret) != scene.secret_before or \
                        os.stat(scene.secret).st_mtime_ns != secret_mtime:
                    bad.append("round %d: the root-only directory changed" % i)
                    break
                if key == "temp":
                    wrote = run.code == 0
                else:
                    wrote = read(own) != OLD_INI
                if key == "temp" and any(l.startswith(labeled(label)) and "/PUB/T" in l
                                         for l in run.lines
                                         for label in (REFUSED, "TMPfile replaced by another file: ",
                                                       "Removefile failed: ")):
                    counts["refused"] += 1
                elif refused_line(run, name) is not None:
                    counts["refused"] += 1
                elif wrote:
                    counts["own"] += 1
                elif key == "ini" and any("PUB\\WIN.INI" in l.upper() for l in run.lines[1:]):
                    counts["refused"] += 1  # the read met the other link: the file is another
                else:
                    bad.append("round %d: nothing written and no reason given" % i)
                    if len(bad) > 2:
                        break
            expect(not bad, "; ".join(bad), run)
        scene.expect_secret_safe()
        return ("%d runs, %s swaps: nobody's own file written %d times, refused with a level-1 "
                "message %d times, the root-only one touched 0 times"
                % (opts.race_rounds, report[-1] or "?", counts["own"], counts["refused"]))

    case.__name__ = "link_race.%s.%s" % (key, DIR_NAME[pub_mode])
    case.settings = each(SYMLINKS, 0, 1)
    return case


def proc_fd_race(key):
    """nobody's link PUB/<name> -> /proc/<its pid>/fd/100 while it flips descriptor 100 between
    a file of its own and a read-only descriptor of a root 0644 file: a link of /proc to another
    process is never followed, so every run refuses it and neither file changes."""

    def case(kovra16, work, opts):
        name, args, cmd = RACE_OUTPUTS[key]
        scene = Scene(kovra16, work)
        if cmd is not None:
            put(os.path.join(work, "O.CMD"), cmd)
        own_dir = make_dir(os.path.join(scene.pub, "NB"), 0o755, NOBODY)
        own = os.path.join(own_dir, "OWN.TXT")
        put(own, b"nobody's own\n", 0o644, NOBODY)
        root_file = os.path.join(scene.safe, "ROOT644.TXT")
        put(root_file, b"[root]\r\nreadable=by all, written by root only\r\n", 0o644)
        root_before, own_before = state(root_file), state(own)
        refused = 0
        with attacker(FD_FLIPPER, own, root_file) as report:
            scene.plant(name, "/proc/%s/fd/100" % report[0], NOBODY)
            for i in range(opts.race_rounds):
                run = scene.run(args)
                expect(state(root_file) == root_before, "round %d: root's file changed" % i, run)
                expect(state(own) == own_before, "round %d: the link was followed" % i, run)
                expect(refused_line(run, name) is not None,
                       "round %d: no '%s' naming %s" % (i, REFUSED, name), run)
                refused += 1
        scene.expect_secret_safe()
        return ("%d runs, %s flips: refused with a level-1 message %d times, root's file and "
                "nobody's both unchanged" % (opts.race_rounds, report[-1] or "?", refused))

    case.__name__ = "proc_fd_race.%s" % key
    case.settings = each(SYMLINKS, 0, 1)
    return case


# ---- Hard links and FIFOs at output names


def hard_link_at_output(out, pub_mode):
    """nobody hard-links a root 0600 file at PUB/<name>: the kernel refuses the link
    (fs.protected_hardlinks=1), or kovra16 refuses to write "Hard link not written: " naming
    it. Either way the root file is as it was."""

    def case(kovra16, work, opts):
        scene = output_scene(kovra16, work, out, pub_mode)
        root_file = os.path.join(scene.safe, "ROOT600.TXT")
        put(root_file, SECRET, 0o600)
        before = state(root_file)
        at = os.path.join(scene.pub, out.name)
        linked = as_nobody([sys.executable, "-c", "import os, sys; os.link(*sys.argv[1:])",
                            root_file, at])
        if host_settings.get(HARDLINKS) == 1:
            expect(linked.returncode != 0, "the kernel let nobody link root's file")
        run = scene.run(out.args)
        expect(state(root_file)[:-2] == before[:-2] and read(root_file) == SECRET,
               "root's file was written", run)
        if linked.returncode != 0:
            return "the kernel refused nobody's link"
        expect(refused_line(run, out.name, HARD_LINK_REFUSED) is not None,
               "no '%s' naming %s" % (HARD_LINK_REFUSED, out.name), run)
        expect(state(root_file) == before, "root's file changed", run)
        scene.expect_secret_safe(run)

    case.__name__ = "hard_link.%s.%s" % (out.key, DIR_NAME[pub_mode])
    case.settings = each(HARDLINKS, 0, 1) + [((HARDLINKS, 0), (REGULAR, 2))]
    return case


HANG = 20  # seconds after which a run counts as hung


def fifo_at(what, pub_mode):
    """nobody's FIFO at a name the run opens: an output (held open for reading by nobody, so
    that an open for writing would not even wait), the INI file, the first of two INI files of a
    wildcard run, the CMD file. The run does not hang, names the FIFO at level 1 and goes on;
    the FIFO is neither written nor replaced."""

    def case(kovra16, work, opts):
        out = OUTPUTS_BY_KEY.get(what)
        scene = output_scene(kovra16, work, out, pub_mode) if out else Scene(kovra16, work,
                                                                              pub_mode)
        label, shown = NOT_REGULAR, None
        if out is not None:
            name, args = out.name, out.args
        elif what == "wildcard":
            name, args = "A.INI", ["PUB\\*.INI", "X.CMD"]
            put(os.path.join(scene.pub, "B.INI"), OLD_INI)
        else:  # the CMD file
            name, args, label = "X.CMD", ["WIN.INI", "PUB\\X.CMD"], "CMDFile not opened correctly :"
        fifo = os.path.join(scene.pub, name)
        made = as_nobody(["mkfifo", fifo])
        expect(made.returncode == 0, "nobody's mkfifo failed: " + made.stderr.decode())
        reader = subprocess.Popen(SETPRIV + ["sh", "-c", "exec 3<>\"$0\"; exec sleep 60", fifo],
                                  env={"PATH": "/usr/bin:/bin"})
        try:
            time.sleep(0.1)
            started = time.monotonic()
            try:
                run = run_kovra_bounded(scene, args)
            except subprocess.TimeoutExpired:
                raise AssertionError("the run hung on nobody's FIFO (killed after %d s)" % HANG)
            took = time.monotonic() - started
        finally:
            reader.kill()
            reader.wait()
        expect(refused_line(run, name, label) is not None, "no '%s' naming %s" % (label, name),
               run)
        expect(stat_is_fifo(fifo), "the FIFO was replaced", run)
        if what == "wildcard":
            expect(b"k=1" in read(os.path.join(scene.pub, "B.INI")),
                   "the run did not go on with the next file", run)
        scene.expect_secret_safe(run)
        return "refused in %.2f s" % took

    case.__name__ = "fifo.%s.%s" % (what, DIR_NAME[pub_mode])
    case.settings = each(FIFOS, 0, 2) + [((FIFOS, 0), (REGULAR, 2))]
    return case


def run_kovra_bounded(scene, args):
    old = os.umask(0)
    try:
        return run_kovra(scene.kovra16, args, scene.dir, temp=scene.temp, timeout=HANG)
    finally:
        os.umask(old)


def stat_is_fifo(path):
    import stat as st
    return st.S_ISFIFO(os.lstat(path).st_mode)


def root_fifo_as_cmd(kovra16, work, opts):
    """Root's own FIFO as the CMD file, as a shell's process substitution gives it: read."""
    scene = Scene(kovra16, work)
    fifo = os.path.join(work, "P.CMD")
    os.mkfifo(fifo)
    feeder = subprocess.Popen(["sh", "-c", "printf '+[s]k=1\\r\\n' > \"$0\"", fifo])
    try:
        run = run_kovra_bounded(scene, ["WIN.INI", "P.CMD"])
    finally:
        feeder.kill()
        feeder.wait()
    expect(run.code == 0 and b"k=1" in read(os.path.join(work, "WIN.INI")),
           "root's FIFO was not read as the CMD file", run)


root_fifo_as_cmd.settings = each(FIFOS, 0, 2)


# ---- The list


def all_cases():
    cases = []
    for mode, _ in DIR_MODES:
        for out in OUTPUTS:
            cases += [planted_refused(out, mode, aim) for aim in ("secret", "missing")]
            cases += [planted_followed(out, mode, aim)
                      for aim in ("root_existing", "root_missing", "nobodys_own")]
    cases.append(log_on_devices)
    cases.append(terminal_escapes)
    for mode, _ in DIR_MODES:
        for how in PREVIEWS:
            cases += [preview_refused(out, mode, how, kind) for out in OUTPUTS
                      for kind in ("link", "hard_link")]
            cases.append(preview_backup_link(mode, how))
        cases += [get_refused(mode, dry, kind) for dry in (False, True)
                  for kind in ("link", "hard_link")]
    for mode, _ in DIR_MODES:
        cases += [backup_link(mode, aim) for aim in ("secret", "missing", "root_file")]
        cases += [group_backup_link(mode, aim) for aim in ("secret", "missing")]
        cases.append(kept_temp_private(mode))
    for on_tmpfs in (False, True):
        cases += [bits_and_owner(0o600, NOBODY, NOBODY, on_tmpfs),
                  bits_and_owner(0o640, 0, NOBODY, on_tmpfs)]
    cases += [backup_fails_immutable, backup_fails_disk_full]
    cases.append(reader_holds_lock)
    cases += [append_only_dir(backup, beside) for backup in (True, False) for beside in (True, False)]
    cases += [temp_race(0o777, False), temp_race(0o777, True), temp_race(0o1777, False),
              temp_race(0o777, False, "twin")]
    cases.append(drive_dotdot)
    cases += restore_cases()
    for mode, _ in DIR_MODES:
        cases += [link_race(key, mode) for key in RACE_OUTPUTS]
    cases += [proc_fd_race("log"), proc_fd_race("o_line")]
    for mode, _ in DIR_MODES:
        cases += [hard_link_at_output(OUTPUTS_BY_KEY[key], mode) for key in ("log", "o_line", "gri")]
        cases += [fifo_at(what, mode) for what in list(OUTPUTS_BY_KEY) + ["wildcard", "cmd"]]
    cases.append(root_fifo_as_cmd)
    # The links that the walk judges, under both settings of the kernel's own link rule.
    for case in cases:
        if not hasattr(case, "settings") and case.__name__.startswith(
                ("link_refused", "link_followed", "log_on_devices", "backup_link")):
            case.settings = each(SYMLINKS, 0, 1)
    return cases


def runs_of(case):
    """(name, settings) for each run of case: one as the host is, or one for each entry of its
    .settings: a (setting, (values...)) gives a run under each value, a group of (setting,
    value) pairs one run under all of them."""
    runs = []
    for entry in getattr(case, "settings", None) or ():
        runs += each(entry[0], *entry[1]) if isinstance(entry[0], str) else [entry]
    if not runs:
        return [(case.__name__, ())]
    return [(case.__name__ + "@" + ",".join("%s=%d" % pair for pair in run), run)
            for run in runs]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--full", action="store_true", help="the long TEMP race (1000 runs a case)")
    ap.add_argument("--race-rounds", type=int, default=None)
    ap.add_argument("--only", default=None, help="run the cases whose name holds this text")
    ap.add_argument("--work", default=None)
    opts = ap.parse_args()
    if opts.race_rounds is None:
        opts.race_rounds = 1000 if opts.full else 100
    if os.geteuid() != 0:
        print("skip: the attacks need root (the run under attack) and nobody (the attacker)")
        return SKIP
    if shutil.which("setpriv") is None or as_nobody(["true"]).returncode != 0:
        print("skip: setpriv is missing or cannot become nobody (uid %d)" % NOBODY)
        return SKIP
    kovra16 = os.path.abspath(opts.kovra16)
    root = tempfile.mkdtemp(prefix="kovra-attacks-", dir=opts.work)
    os.chmod(root, 0o755)
    host_settings.stop_cleanly()
    held = skipped = failed = 0
    try:
        for case in all_cases():
            for name, settings in runs_of(case):
                if opts.only and opts.only not in name:
                    continue
                work = os.path.join(root, name)
                os.makedirs(work)
                # The one setting of the run as (name, value), or None; all of them by name.
                opts.setting = settings[0] if len(settings) == 1 else None
                opts.settings = dict(settings)
                try:
                    with contextlib.ExitStack() as held_settings:
                        held_settings.enter_context(host_settings.machine_lock())
                        for setting in settings:
                            held_settings.enter_context(host_settings.setting(*setting))
                        figures = case(kovra16, work, opts)
                    held += 1
                    print("ok    ", name + (": " + figures if figures else ""))
                except (Skip, host_settings.CannotSet) as why:
                    skipped += 1
                    print("skip  ", name + ":", why)
                except AssertionError as why:
                    failed += 1
                    print("FAIL  ", name + ":", why)
                sys.stdout.flush()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d attacks: %d held, %d failed, %d skipped" % (held + failed, held, failed, skipped))
    if failed:
        return 1
    return SKIP if held == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
