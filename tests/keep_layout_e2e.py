#!/usr/bin/env python3
"""--keep-layout on the real binary and the real files: the diff holds only the lines concerned.

For every INI, PROTOCOL.INI and NET.CFG file of data/ini (NET.CFG files in mode /w1), a key that
stands once in its section is picked from the file itself (as one_shot_e2e.py picks it). Three
edits run on a copy of the file, each once as a one-shot operation and once as the CMD line it
stands for:

  change       --set SECTION KEY Kovra1          one line changed: the same line with the new value
  delete       --del SECTION KEY                 one line removed
  new section  --set KovraNew KovraKey v3        the header and the key appended, after one empty
                                                 line unless the file ends in one (a closing 0x1A
                                                 stays after them)

`diff --text` of the original and the result must print exactly the expected hunk: the line
numbers and the bytes of the lines (a CR LF line keeps its CR). Both runs must leave the same
bytes.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import one_shot_e2e as shared  # noqa: E402  (the fixtures' key picking and the run helper)

OPTIONS = ["--keep-layout", "/v0", "/!"]


def reader_lines(data):
    """The lines as the program reads them: up to a 0x1A, split at LF, each with its CR LF CR."""
    text = data.split(b"\x1a", 1)[0]
    pieces = text.split(b"\n")
    if pieces[-1] == b"":
        pieces.pop()
    return text, pieces


def text_of(raw):
    """A line without the CR of its CR LF, and that CR."""
    return (raw[:-1], b"\r") if raw.endswith(b"\r") else (raw, b"")


def is_head(text, netcfg):
    if netcfg:
        return text[:1] not in (b" ", b"\t", b";", b"") and b"=" not in text
    return text.startswith(b"[")


def find_key_line(lines, section, key, netcfg):
    """The 1-based number of the line of key in section; None when it is not found once."""
    want = section.encode("latin-1").upper()
    if not netcfg and want != b"[]":
        want = b"[" + want + b"]"
    current = b"[]"
    found = []
    for number, raw in enumerate(lines, 1):
        text = text_of(raw)[0].rstrip(b" \t")
        if not text or text.startswith(b";"):
            continue
        if is_head(text, netcfg):
            current = text.upper()
            continue
        if current != want:
            continue
        k, _ = shared.split_key(text.decode("latin-1"), netcfg)
        if k.upper() == key.upper():
            found.append(number)
    return found[0] if len(found) == 1 else None


def expected_hunks(data, section, key, value, netcfg, flat):
    """{edit: (one-shot words, CMD line, expected diff output)} for the file's bytes."""
    text, lines = reader_lines(data)
    n = find_key_line(lines, section, key, netcfg)
    if n is None or not text.endswith(b"\n"):
        return None
    old = lines[n - 1]
    old_text, cr = text_of(old)
    trimmed = old_text.rstrip(b" \t")
    if not trimmed.endswith(value.encode("latin-1")):
        return None
    new = trimmed[: len(trimmed) - len(value)] + b"Kovra1" + cr
    sep = " " if netcfg else "="
    s = shared.cmd_section(section, netcfg)
    edits = {
        "change": (["--set", section, key, "Kovra1"], "+%s%s%sKovra1" % (s, key, sep),
                   b"%dc%d\n< %s\n---\n> %s\n" % (n, n, old, new)),
        "delete": (["--del", section, key], "-%s%s" % (s, key),
                   b"%dd%d\n< %s\n" % (n, n - 1, old)),
    }
    if not flat:
        # New lines end as the first line of the file does.
        first_cr = text_of(lines[0])[1]
        last_text = text_of(lines[-1])[0]
        added = [] if last_text.strip(b" \t") == b"" else [b""]
        added += [b"KovraNew", b"        KovraKey v3"] if netcfg else [b"[KovraNew]", b"KovraKey=v3"]
        at = text.count(b"\n")
        head = b"%da%d,%d\n" % (at, at + 1, at + len(added))
        edits["new section"] = (["--set", "KovraNew", "KovraKey", "v3"],
                                "+[KovraNew]KovraKey%sv3" % sep,
                                head + b"".join(b"> " + line + first_cr + b"\n" for line in added))
    return edits


def check_file(binary, name, work):
    src = os.path.join(shared.DATA, name)
    netcfg = shared.is_netcfg(name)
    picked = shared.pick(src, netcfg)
    if picked is None:
        return ["%s: no key to pick" % name]
    section, key, value = picked
    flat = section == "[]" and not netcfg
    mode = ["/w1"] if netcfg else ["/w2"] if flat else []
    with open(src, "rb") as f:
        data = f.read()
    edits = expected_hunks(data, section, key, value, netcfg, flat)
    if edits is None:
        return ["%s: [%s] %s is not one line ending in its value" % (name, section, key)]
    failures = []
    for label, (words, cmd_line, want) in edits.items():
        results = []
        for how in ("one-shot", "CMD line"):
            d = tempfile.mkdtemp(dir=work, prefix=label.replace(" ", "_") + ".")
            shutil.copyfile(src, os.path.join(d, name))
            if how == "one-shot":
                args = mode + OPTIONS + [words[0], "--", name] + words[1:]
            else:
                with open(os.path.join(d, "EDIT.CMD"), "w", encoding="latin-1") as f:
                    f.write(cmd_line + "\n")
                args = mode + OPTIONS + [name, "EDIT.CMD"]
            ran = shared.run(binary, args, d)
            tag = "%s: %s by %s (%s)" % (name, label, how, cmd_line)
            if ran.returncode != 0:
                failures.append("%s: exit code %d, %r" % (tag, ran.returncode, ran.stderr))
            result = os.path.join(d, name)
            diff = subprocess.run(["diff", "--text", src, result], stdout=subprocess.PIPE).stdout
            if diff != want:
                failures.append("%s: the diff is\n%s\nnot\n%s" % (
                    tag, diff.decode("latin-1"), want.decode("latin-1")))
            with open(result, "rb") as f:
                results.append(f.read())
        if results[0] != results[1]:
            failures.append("%s: %s: the one-shot and the CMD line differ" % (name, label))
    print("%s: %s [%s] %s, %s" % (name, " ".join(mode) or "INI", section, key, ", ".join(edits)))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kovra16", required=True)
    args = parser.parse_args()
    binary = os.path.abspath(args.kovra16)
    names = sorted(n for n in os.listdir(shared.DATA) if n.upper().endswith((".INI", ".CFG")))
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            failures += check_file(binary, name, work)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
