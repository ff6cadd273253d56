#!/usr/bin/env python3
"""Kill test of the built kovra16: an INI update of a large INI file is killed with SIGKILL at
random moments, again and again. After every kill the INI file must be byte for byte the old
text or the new text, never anything else, so that no temporary file it leaves behind holds the
only copy of anything; and nothing but the INI file, the CMD file, the backup and temporary
files may be left. A run that ends by itself must end with exit code 0.

The kills take turns among the three ways the new text reaches the INI file:
- TEMP on another file system: the new text is copied into a new file beside the INI file,
  which is renamed over it. These kills are aimed at that copy: each waits until the new file
  appears and falls uniformly within the time the copy takes.
- TEMP on the INI file's file system: the temporary file itself is flushed and renamed over the
  INI file. The kill falls uniformly within the time an uncut run takes, a little beyond.
- No TEMP: the temporary file lies beside the INI file; as before.
Every fourth run keeps a backup (/b).

Where the INI file's directory takes no new file, the file is rewritten in place, which no kill
can find whole at every moment. There the guarantee is that nothing is lost: after every kill
the INI file is the old or the new text, or the temporary file, which is deleted only after the
rewrite, holds the whole new text. A tenth of the kills test this, aimed at the rewrite, with
the directory made immutable (chattr +i; skipped where that is not allowed).

Usage: kill_test.py --kovra16 build/shell/kovra16 [--kills 300] [--size-mb 20] [--seed N]
CI runs a few dozen kills; the full count is its own command (docs/reliability.md).
"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from common import can_chattr, chattr, new_text, read, temp_names, write


def large_ini(size):
    """An INI file of about size bytes in CR LF lines, with sections of forty keys."""
    parts = [b"[windows]\r\nload=nwpopup.exe\r\nrun=\r\n"]
    total = len(parts[0])
    n = 0
    while total < size:
        line = (b"\r\n[Section%06d]\r\n" % n if n % 40 == 0 else b"") + \
            b"Key%07d=C:\\WINDOWS\\SYSTEM\\DRIVER%07d.DRV,%d\r\n" % (n, n, n * 7)
        parts.append(line)
        total += len(line)
        n += 1
    return b"".join(parts)


# Changes the first section, every section (the replace rule) and adds one at the end, so that
# the old and the new text differ from the start to the end.
CMD = b"+[windows]run=calc.exe\r\nr[]SYSTEM=SYSTEM32\r\n+[Added]key=value\r\n"


def digest(data):
    return hashlib.sha256(data).digest()


class Variant:
    def __init__(self, name, temp_root, aimed):
        self.name = name
        self.temp_root = temp_root  # where TEMP is made; None: no TEMP
        self.aimed = aimed  # kills aimed at the copy beside the INI file
        self.counts = {"old": 0, "new": 0, "in the copy": 0}


class Trial:
    """One run on a fresh copy of the old INI file."""

    def __init__(self, kovra16, root, old_path, variant, backup):
        self.ini_dir = os.path.join(root, "ini")
        self.temp_dir = None if variant.temp_root is None else os.path.join(variant.temp_root,
                                                                            "temp")
        for d in (self.ini_dir, self.temp_dir):
            if d is None:
                continue
            if os.path.isdir(d):
                chattr("-i", d)
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        shutil.copyfile(old_path, os.path.join(self.ini_dir, "WIN.INI"))
        write(os.path.join(self.ini_dir, "LOGIN.CMD"), CMD)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        if self.temp_dir is not None:
            self.env["TEMP"] = self.temp_dir
        self.argv = [kovra16, "WIN.INI", "LOGIN.CMD", "/v0"] + (["/b"] if backup else [])

    def start(self):
        self.started = time.monotonic()
        self.proc = subprocess.Popen(self.argv, cwd=self.ini_dir, env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def wait(self):
        code = self.proc.wait()
        return code, time.monotonic() - self.started

    def temps(self):
        """Temporary files beside the INI file, and in TEMP."""
        apart = [] if self.temp_dir is None else temp_names(self.temp_dir)
        return temp_names(self.ini_dir), apart

    def wait_for_copy(self, limit):
        """Waits until the new file of the copy appears beside the INI file, or the run ends;
        True when it appeared."""
        end = time.monotonic() + limit
        while time.monotonic() < end and self.proc.poll() is None:
            if self.temps()[0]:
                return True
            time.sleep(0.0005)
        return False


def other_file_system(root):
    """A directory on another file system than root for TEMP, or None: /dev/shm where it is."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.stat(shm).st_dev != os.stat(root).st_dev:
        return tempfile.mkdtemp(prefix="kovra-kill-", dir=shm)
    return None


def calibrate(kovra16, root, old_path, variants):
    """The time of an uncut run for each variant and backup, and the longest time a copy beside
    the INI file takes."""
    run_time = {}
    copy_time = 0.0
    for v in variants:
        for backup in (False, True):
            t = Trial(kovra16, root, old_path, v, backup)
            t.start()
            seen = v.aimed and t.wait_for_copy(600)
            copy_start = time.monotonic()
            code, took = t.wait()
            if code != 0:
                raise RuntimeError("an uncut run failed with %d" % code)
            run_time[v, backup] = took
            if seen:
                copy_time = max(copy_time, time.monotonic() - copy_start)
    return run_time, copy_time


def in_place_kills(kovra16, root, old_path, texts, new_digest, kills, rng):
    """Kills of the rewrite in place (the INI file's directory immutable, TEMP apart). Returns
    the failures: kills after which neither the INI file nor the kept temporary file holds the
    new text, nor the INI file the old text."""
    variant = Variant("in place", root, aimed=False)
    old_size = os.path.getsize(old_path)

    def trial():
        t = Trial(kovra16, root, old_path, variant, backup=False)
        chattr("+i", t.ini_dir)
        return t

    def wait_for_rewrite(t, limit):
        """Waits until the INI file is emptied for its rewrite, or the run ends."""
        ini = os.path.join(t.ini_dir, "WIN.INI")
        end = time.monotonic() + limit
        while time.monotonic() < end and t.proc.poll() is None:
            if os.path.getsize(ini) != old_size:
                return True
            time.sleep(0.0005)
        return False

    t = trial()
    t.start()
    seen = wait_for_rewrite(t, 600)
    rewrite_start = time.monotonic()
    code, longest = t.wait()
    rewrite = time.monotonic() - rewrite_start if seen else 0.0
    chattr("-i", t.ini_dir)
    if code != 0 or texts.get(digest(read(os.path.join(t.ini_dir, "WIN.INI")))) != "new":
        return ["an uncut run in place did not give the new text"]
    counts = {"old": 0, "new": 0, "torn, the new text kept": 0}
    failures = []
    for i in range(kills):
        t = trial()
        t.start()
        # Aimed at the rewrite, the moment that matters.
        wait_for_rewrite(t, longest * 2)
        time.sleep(rng.uniform(0, rewrite * 1.2))
        t.proc.send_signal(signal.SIGKILL)
        code, _ = t.wait()
        chattr("-i", t.ini_dir)
        outcome = texts.get(digest(read(os.path.join(t.ini_dir, "WIN.INI"))))
        kept = t.temps()[1]
        # The temporary file holds the new text byte for byte, its empty last line included.
        if outcome is None and len(kept) == 1 and \
                digest(read(os.path.join(t.temp_dir, kept[0]))) == new_digest:
            outcome = "torn, the new text kept"
        if outcome is None or code not in (0, -signal.SIGKILL):
            failures.append("kill %d in place: exit code %d, the new text lost" % (i, code))
        else:
            counts[outcome] += 1
    print("in place: %d kills: " % kills + ", ".join("%s %d" % kv for kv in counts.items()) +
          ", lost %d" % len(failures))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--size-mb", type=float, default=20)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    kovra16 = os.path.abspath(args.kovra16)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    root = tempfile.mkdtemp(prefix="kovra-kill-", dir=args.work)
    other = other_file_system(root)
    try:
        old = large_ini(int(args.size_mb * 1024 * 1024))
        old_path = os.path.join(root, "old.ini")
        write(old_path, old)
        new = new_text(kovra16, old, CMD)
        if new == old:
            raise RuntimeError("the CMD file changes nothing")
        texts = {digest(old): "old", digest(new): "new"}
        new_digest = digest(new)
        del old, new

        variants = [Variant("TEMP on the INI file's file system", root, aimed=False),
                    Variant("no TEMP", None, aimed=False)]
        if other is not None:
            variants.insert(0, Variant("TEMP on another file system", other, aimed=True))
        else:
            print("no other file system for TEMP here: the copy beside the INI file is not "
                  "killed")
        run_time, copy_time = calibrate(kovra16, root, old_path, variants)
        print("file %.1f MB, an uncut run takes %.2f s, a copy beside it %.2f s, seed %d"
              % (os.path.getsize(old_path) / 1e6, max(run_time.values()), copy_time, seed))

        torn = left = 0
        failures = []
        for i in range(args.kills):
            v = variants[i % len(variants)]
            backup = i % 4 == 0
            t = Trial(kovra16, root, old_path, v, backup)
            t.start()
            if v.aimed:
                t.wait_for_copy(run_time[v, backup] * 2)
                delay = rng.uniform(0, copy_time * 1.2)
            else:
                delay = rng.uniform(0, run_time[v, backup] * 1.1)
            time.sleep(delay)
            t.proc.send_signal(signal.SIGKILL)
            code, _ = t.wait()
            ini = read(os.path.join(t.ini_dir, "WIN.INI"))
            outcome = texts.get(digest(ini), "torn")
            beside, apart = t.temps()
            left += len(beside) + len(apart)
            if outcome == "torn":
                torn += 1
            else:
                v.counts[outcome] += 1
                # The new file of a copy lies beside the INI file, the scan's file in TEMP.
                if v.aimed and outcome == "old" and beside:
                    v.counts["in the copy"] += 1
            allowed = {"WIN.INI", "LOGIN.CMD", "WIN.bak"} | set(beside)
            stray = sorted(set(os.listdir(t.ini_dir)) - allowed)
            if t.temp_dir is not None:
                stray += sorted(set(os.listdir(t.temp_dir)) - set(apart))
            if outcome == "torn" or stray or code not in (0, -signal.SIGKILL):
                failures.append("kill %d, %.3f s (%s%s): exit code %d, INI file %s, %d bytes; "
                                "stray files %r" % (i, delay, v.name, ", /b" if backup else "",
                                                    code, outcome, len(ini), stray))
        print("%d kills: INI file old %d, new %d, torn %d"
              % (args.kills, sum(v.counts["old"] for v in variants),
                 sum(v.counts["new"] for v in variants), torn))
        for v in variants:
            print("  %s: old %d (%d of them in the copy beside it), new %d"
                  % (v.name, v.counts["old"], v.counts["in the copy"], v.counts["new"])
                  if v.aimed else "  %s: old %d, new %d" % (v.name, v.counts["old"],
                                                            v.counts["new"]))
        print("temporary files left by the kills: %d (each beside a whole INI file)" % left)
        if can_chattr(root):
            failures += in_place_kills(kovra16, root, old_path, texts, new_digest,
                                       kills=max(5, args.kills // 10), rng=rng)
        else:
            print("in place: skipped, chattr +i is not allowed here")
        for f in failures:
            print("FAIL", f)
        return 1 if failures else 0
    finally:
        for d in (os.path.join(root, "ini"),):
            if os.path.isdir(d):
                chattr("-i", d)
        shutil.rmtree(root, ignore_errors=True)
        if other is not None:
            shutil.rmtree(other, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
