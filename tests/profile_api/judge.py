#!/usr/bin/env python3
"""The profile functions of Windows (under wine) as the judge of kovra16's edits.

For every INI file given, a table of edits (set, add, delete key, delete section, comment out,
list merge, new section) is applied by kovra16, one copy of the file for each edit, all of them
in one ICM batch. Then profile_tool reads every key of every result through
GetPrivateProfileString (the wide functions for a file with a byte-order mark, the 8-bit ones
for the others): a key that an edit set has the value it set, a key it deleted is absent, and
every other key reads as it read before the edit.

A file with a byte-order mark must keep it, and its decoded text must differ from the old one
only in the lines the edit concerns (empty lines aside: the scanner lays them out anew) and be
the very text that the same edit makes of the file's twin without the mark, which the batch
edits too. With --make, profile_tool first writes its UTF-16 files anew, as a Windows program
does, and they are judged as well. Wine starts three or four times in all, however many files
and edits there are.

  judge.py --kovra16 build/shell/kovra16 --tool build-windows/tests/profile_api/profile_tool.exe \
           --wine-run build-windows/wine-run --make tests/data/ini tests/data/profile_api

--kovra16 may name the Windows build (a .exe), which then runs under wine too.
"""

import argparse
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

# The value of every set and new key: non-ASCII, as UTF-8 (the form the README asks for).
NEW_VALUE = "judge é ß 日本".encode("utf-8")
MERGE_ITEM = b"judgeitem"
NEW_SECTION = "Judge Neu".encode("utf-8")
NEW_KEY = "Schlüssel".encode("utf-8")
ADDED_KEY = b"JudgeAdded"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def has_mark(data):
    return data[:2] in (b"\xff\xfe", b"\xfe\xff") or data[:3] == b"\xef\xbb\xbf"


def text_of(data):
    """The file's text as bytes of UTF-8 (a marked file) or as its own bytes, up to a 0x1A."""
    if data[:2] == b"\xff\xfe":
        data = data[2:].decode("utf-16-le").encode("utf-8")
    elif data[:2] == b"\xfe\xff":
        data = data[2:].decode("utf-16-be").encode("utf-8")
    elif data[:3] == b"\xef\xbb\xbf":
        data = data[3:]
    return data.split(b"\x1a", 1)[0]


def raw_sections(data):
    """Section header (upper-cased, without brackets) -> (count of headers, {KEY: count})."""
    sections = {}
    current = None
    for line in text_of(data).split(b"\n"):
        line = line[:-1] if line.endswith(b"\r") else line
        stripped = line.rstrip(b" \t")
        if stripped.startswith(b"["):
            if stripped.endswith(b"]"):
                current = stripped[1:-1].upper()
                count, keys = sections.get(current, (0, {}))
                sections[current] = (count + 1, keys)
            else:
                current = None
        elif current is not None and b"=" in line and not line.startswith(b";"):
            key = line.split(b"=", 1)[0].strip(b" \t").upper()
            keys = sections[current][1]
            keys[key] = keys.get(key, 0) + 1
    return sections


def parse_dump(data):
    """path -> {(SECTION, KEY): (section, key, value)} from profile_tool's output (bytes)."""
    files = {}
    current = None
    for line in data.split(b"\n"):
        if line.startswith(b"== "):
            current = files.setdefault(line[3:].decode(), {})
        elif line and current is not None:
            section, key, value = line.split(b"\t", 2)
            # A 0x1A ends kovra16's text and is no key: a reader that goes past it sees one.
            if key.startswith(b"\x1a"):
                continue
            current[(section.upper(), key.upper())] = value
    return files


def simple_keys(keys, raw, section):
    """The keys of section that stand on one line of one header, unquoted, in raw's terms."""
    count, raw_keys = raw.get(section, (0, {}))
    if count != 1:
        return []
    out = []
    for (s, k), value in keys.items():
        if s != section or raw_keys.get(k) != 1 or k.startswith((b";", b"[")):
            continue
        if value.startswith(b'"') or b"\t" in k or k != k.strip():
            continue
        out.append(k)
    return out


def pick_targets(keys, raw):
    """S: the first section with two simple keys; T: another section with a key."""
    sections = []
    for (s, _k) in keys:
        if s not in sections:
            sections.append(s)
    s_target = None
    for s in sections:
        if len(simple_keys(keys, raw, s)) >= 2:
            s_target = s
            break
    t_target = None
    for s in reversed(sections):
        if s != s_target and raw.get(s, (0, {}))[0] == 1 and b"=" not in s:
            t_target = s
            break
    return s_target, t_target


def header_as_written(data, section):
    """The section's name as the file writes it, for the CMD line."""
    for line in text_of(data).split(b"\n"):
        stripped = line.rstrip(b"\r").rstrip(b" \t")
        if stripped.startswith(b"[") and stripped[1:-1].upper() == section:
            return stripped[1:-1]
    return section


def key_of(line):
    return line.split(b"=", 1)[0].strip(b" \t").upper() if b"=" in line else None


def section_lines(data, section):
    """The lines of the section (its header included), as the file holds them."""
    lines = set()
    inside = False
    for line in text_of(data).split(b"\n"):
        stripped = line.rstrip(b"\r").rstrip(b" \t")
        if stripped.startswith(b"[") and stripped.endswith(b"]"):
            inside = stripped[1:-1].upper() == section
        if inside:
            lines.add(line)
    return lines


def only_key(key):
    """An edit of one key: it removes and adds only lines of that key."""
    return lambda line, added: key_of(line) == key


def edits_for(data, keys):
    """[(name, cmd line, expected keys, concerns)] for the file, from its keys before. concerns
    (line, added) tells whether the edit may remove (added False) or add that line."""
    raw = raw_sections(data)
    s, t = pick_targets(keys, raw)
    edits = []

    def expect(change):
        after = dict(keys)
        change(after)
        return after

    if s is not None:
        k1, k2 = simple_keys(keys, raw, s)[:2]
        sn = header_as_written(data, s)
        edits.append(("set", b"+[" + sn + b"]" + k1 + b"=" + NEW_VALUE,
                      expect(lambda a: a.__setitem__((s, k1), NEW_VALUE)), only_key(k1)))
        if (s, ADDED_KEY.upper()) not in keys:
            edits.append(("add", b"+[" + sn + b"]" + ADDED_KEY + b"=neu",
                          expect(lambda a: a.__setitem__((s, ADDED_KEY.upper()), b"neu")),
                          lambda line, added: added and key_of(line) == ADDED_KEY.upper()))
        edits.append(("delete_key", b"-[" + sn + b"]" + k1,
                      expect(lambda a: a.pop((s, k1))),
                      lambda line, added: not added and key_of(line) == k1))
        old = keys[(s, k2)]
        merged = old + b"," + MERGE_ITEM if old else MERGE_ITEM
        edits.append(("list_merge", b">[" + sn + b"]" + k2 + b"=," + MERGE_ITEM,
                      expect(lambda a: a.__setitem__((s, k2), merged)), only_key(k2)))
    if t is not None:
        tn = header_as_written(data, t)

        def drop_section(a):
            for key in [key for key in a if key[0] == t]:
                del a[key]
        in_t = section_lines(data, t)
        edits.append(("delete_section", b"-[" + tn + b"]", expect(drop_section),
                      lambda line, added: not added and line in in_t))
        edits.append(("comment_out", b"#[" + tn + b"]", expect(drop_section),
                      lambda line, added: (line[1:] if added else line) in in_t and
                      (not added or line.startswith(b";"))))
    new_lines = {b"[" + NEW_SECTION + b"]", NEW_KEY + b"=" + NEW_VALUE}
    edits.append(("new_section", b"+[" + NEW_SECTION + b"]" + NEW_KEY + b"=" + NEW_VALUE,
                  expect(lambda a: a.__setitem__((NEW_SECTION.upper(), NEW_KEY.upper()),
                                                 NEW_VALUE)),
                  lambda line, added: added and line.rstrip(b"\r") in new_lines))
    return edits


def unconcerned_lines(old, new, concerns):
    """The lines, other than empty ones (the scanner's layout), that the edit changed but does not
    concern, in the decoded texts."""
    def lines(data):
        return [line for line in text_of(data).split(b"\n") if line.rstrip(b"\r")]
    a, b = lines(old), lines(new)
    wrong = []
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        wrong += ["-" + repr(line) for line in a[i1:i2] if not concerns(line, False)]
        wrong += ["+" + repr(line) for line in b[j1:j2] if not concerns(line, True)]
    return wrong


def unmarked(data):
    """The same text without the mark, as 8-bit (UTF-8) bytes."""
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data[2:].decode("utf-16-be" if data[:1] == b"\xfe" else "utf-16-le").encode()
    return data[3:] if data[:3] == b"\xef\xbb\xbf" else data


class Wine:
    def __init__(self, wine_run, tool):
        self.wine_run = wine_run
        self.tool = tool

    def dump(self, work, paths):
        """Every key of every file, read through the profile functions in one start of wine."""
        listing = os.path.join(work, "dump.lst")
        out = os.path.join(work, "dump.out")
        with open(listing, "wb") as f:
            for path in paths:
                with open(path, "rb") as g:
                    kind = b"W" if has_mark(g.read(3)) else b"A"
                f.write(kind + b" " + windows_path(path).encode() + b"\n")
        subprocess.run([self.wine_run, self.tool, "dump", windows_path(listing),
                        windows_path(out)], check=True, stdin=subprocess.DEVNULL)
        with open(out, "rb") as f:
            dumped = parse_dump(f.read())
        return {path: dumped[windows_path(path)] for path in paths}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--tool", required=True, help="profile_tool.exe")
    ap.add_argument("--wine-run", required=True, help="the runner of the Windows build's programs")
    ap.add_argument("--make", action="store_true",
                    help="judge also the UTF-16 files that profile_tool makes in this run")
    ap.add_argument("dirs", nargs="+", help="folders of INI files")
    args = ap.parse_args()
    wine = Wine(os.path.abspath(args.wine_run), os.path.abspath(args.tool))
    kovra16 = os.path.abspath(args.kovra16)

    work = tempfile.mkdtemp(prefix="kovra-judge-")
    try:
        dirs = list(args.dirs)
        if args.make:
            made = os.path.join(work, "made")
            os.mkdir(made)
            subprocess.run([wine.wine_run, wine.tool, "make", windows_path(made)], check=True,
                           stdin=subprocess.DEVNULL)
            dirs.append(made)
        originals = []
        for d in dirs:
            for name in sorted(os.listdir(d)):
                if name.upper().endswith((".INI", ".CFG")):
                    originals.append(os.path.join(d, name))
        copies = []
        for i, path in enumerate(originals):
            case = os.path.join(work, "orig%02d" % i)
            os.mkdir(case)
            shutil.copyfile(path, os.path.join(case, "FILE.INI"))
            copies.append(os.path.join(case, "FILE.INI"))
        before = wine.dump(work, copies)

        cases = []  # (fixture, edit name, case dir, expected keys, concerns)
        icm = []

        def add_run(case, data, cmd):
            os.mkdir(os.path.join(work, case))
            with open(os.path.join(work, case, "FILE.INI"), "wb") as f:
                f.write(data)
            with open(os.path.join(work, case, "EDIT.CMD"), "wb") as f:
                f.write(cmd + b"\r\n")
            icm.append("%s\\FILE.INI %s\\EDIT.CMD" % (case, case))
            return os.path.join(work, case)

        for i, path in enumerate(originals):
            with open(path, "rb") as f:
                data = f.read()
            for name, cmd, expected, concerns in edits_for(data, before[copies[i]]):
                case = "c%02d_%s" % (i, name)
                cases.append((path, name, add_run(case, data, cmd), expected, concerns))
                # A marked file's twin without the mark: the same edit must give the same text.
                if has_mark(data):
                    add_run(case + "_twin", unmarked(data), cmd)
        with open(os.path.join(work, "ALL.ICM"), "w") as f:
            f.write("\r\n".join(icm) + "\r\n")

        command = [kovra16, "/c", "ALL.ICM", "/v1"]
        if kovra16.lower().endswith(".exe"):
            command = [wine.wine_run] + command
        run = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
        failures = []
        if run.returncode != 0:
            failures.append("kovra16 exited with %d:\n%s" % (
                run.returncode, run.stdout.decode("utf-8", "replace")))

        after = wine.dump(work, [os.path.join(c[2], "FILE.INI") for c in cases])
        failed_cases = 0
        for path, name, case, expected, concerns in cases:
            got = after[os.path.join(case, "FILE.INI")]
            with open(path, "rb") as f:
                old = f.read()
            with open(os.path.join(case, "FILE.INI"), "rb") as f:
                new = f.read()
            wrong = []
            for mark in (b"\xff\xfe", b"\xfe\xff", b"\xef\xbb\xbf"):
                if old.startswith(mark) and not new.startswith(mark):
                    wrong.append("the byte-order mark is gone")
            if has_mark(old):
                wrong += ["changed a line it does not concern: " + line
                          for line in unconcerned_lines(old, new, concerns)]
                with open(os.path.join(case + "_twin", "FILE.INI"), "rb") as f:
                    if unmarked(new) != f.read():
                        wrong.append("the text differs from the edit of the unmarked file")
            for key in sorted(set(expected) | set(got)):
                if expected.get(key) != got.get(key):
                    wrong.append("[%s] %s: expected %r, read %r" % (
                        key[0].decode("utf-8", "replace"), key[1].decode("utf-8", "replace"),
                        expected.get(key), got.get(key)))
            if wrong:
                failed_cases += 1
                failures += ["%s %s: %s" % (os.path.relpath(path, work) if path.startswith(work)
                                         else os.path.basename(path), name, w) for w in wrong]
        for line in failures:
            print(line)
        print("%d files, edits: %d passed, %d failed" % (
            len(originals), len(cases) - failed_cases, failed_cases))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
