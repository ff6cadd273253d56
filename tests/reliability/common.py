"""What the reliability tests share: running kovra16 on real files, and the host's switches
(chattr, a tmpfs) that make a file system refuse what a run as root would otherwise be allowed."""

import os
import shutil
import subprocess
import tempfile

SKIP = 77  # CTest's SKIP_RETURN_CODE for these scripts


def labeled(label, text=""):
    """A message line as kovra16 writes it: the label padded with blanks to 30 columns."""
    return label.ljust(30) + text


class Run:
    def __init__(self, proc):
        self.code = proc.returncode
        self.out = proc.stdout.decode("latin-1")
        self.err = proc.stderr.decode("latin-1")
        # The messages: on standard output, or on standard error in a run that prints a result
        # there (a one-line operation, a dry run).
        self.lines = self.out.splitlines() + self.err.splitlines()

    def has(self, line):
        return line in self.lines

    def errors(self):
        """The lines of level-1 messages that a test expects, or not, by their labels."""
        return [l for l in self.lines if l.startswith(ERROR_LABELS)]


# Labels of the level-1 messages of the INI update and the group compiler.
ERROR_LABELS = ("Copy TMP to INI returns NOT OK", "Copy INI to BAK returns NOT OK",
                "ScanINI returns bad status", "Can't open", "Removefile failed", "Problem",
                "New text kept in TMPfile", "CMDFile not opened", "INI File not found")


def run_kovra(kovra16, args, cwd, temp=None, extra_env=None, timeout=300, memory_limit=None):
    """Runs kovra16; memory_limit (bytes) caps its address space, so that a run that would hold
    more fails its allocations instead of taking the machine's memory."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if temp is not None:
        env["TEMP"] = temp
    env.update(extra_env or {})

    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))

    proc = subprocess.run([kovra16] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          preexec_fn=limit if memory_limit is not None else None)
    return Run(proc)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def temp_names(directory, twins=False):
    """The temporary files kovra16 leaves in directory (K16 + five characters + .TMP); with
    twins, the files of such names in lower case instead."""
    head, tail = ("k16", ".tmp") if twins else ("K16", ".TMP")
    return sorted(n for n in os.listdir(directory)
                  if n.startswith(head) and n.endswith(tail) and len(n) == 12)


def new_text(kovra16, ini_bytes, cmd_bytes, args=("WIN.INI", "LOGIN.CMD")):
    """The text a plain run makes of ini_bytes with cmd_bytes: what a rewrite must produce."""
    work = tempfile.mkdtemp(prefix="kovra-expect-")
    try:
        write(os.path.join(work, "WIN.INI"), ini_bytes)
        write(os.path.join(work, "LOGIN.CMD"), cmd_bytes)
        run = run_kovra(kovra16, list(args), work)
        if run.code != 0:
            raise RuntimeError("the plain run failed:\n" + run.out + run.err)
        return read(os.path.join(work, "WIN.INI"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def chattr(flag, path):
    """chattr +i / -i; False where the file system or the rights do not allow it."""
    return subprocess.run(["chattr", flag, path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def can_chattr(directory):
    probe = os.path.join(directory, "chattr-probe")
    write(probe, b"")
    ok = chattr("+i", probe)
    if ok:
        chattr("-i", probe)
    os.remove(probe)
    return ok


class Tmpfs:
    """A small tmpfs mounted for one test: `with Tmpfs(dir, "1m") as mnt:`; mounted is False
    where mounting is not permitted."""

    def __init__(self, directory, size):
        self.path = directory
        self.size = size
        self.mounted = False

    def __enter__(self):
        os.makedirs(self.path, exist_ok=True)
        self.mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=" + self.size, "tmpfs", self.path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        return self

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", self.path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        return False


def sample_ini(size):
    """A WIN.INI of CR LF lines, about size bytes, for runs on one file at once."""
    lines = [b"[windows]\r\nload=nwpopup.exe\r\n\r\n[fonts]\r\nArial=ARIAL.FON\r\n"]
    total = len(lines[0])
    n = 0
    while total < size:
        line = (b"\r\n[S%05d]\r\n" % n if n % 30 == 0 else b"") + b"Key%06d=Value %06d\r\n" % (n, n)
        lines.append(line)
        total += len(line)
        n += 1
    return b"".join(lines)
