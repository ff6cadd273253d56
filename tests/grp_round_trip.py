#!/usr/bin/env python3
"""Round trip of every real group file through the kovra16 binary.

For each group file of the data folder and each swap mode 0 to 3, in a fresh directory:
/d turns it into GRI text, /c compiles the text back over it, /d turns the new group into text
again. The new group must hold the same items in the same order (titles, command lines, icon
paths and indexes, positions, working directories, hot keys, minimized flags; empty slots and
icon images go) and the same group header fields; the second text must equal the first apart
from its time line. The group files are read here by a decoder of this script's own.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

TIME_LINE = re.compile(rb"^; Decompiled at .*$", re.M)
WRAPPER = []  # the program that runs kovra16 (wine for the Windows build), or none


def u16(data, off):
    return struct.unpack_from("<H", data, off)[0]


def s16(data, off):
    return struct.unpack_from("<h", data, off)[0]


def string_at(data, off):
    if off == 0 or off >= len(data):
        return b""
    end = data.find(b"\0", off)
    return data[off:] if end < 0 else data[off:end]


def tags_by_slot(data, group_size):
    """Slot index -> {kind: value} from the tag chain (the first tag passed over)."""
    tags = {}
    pos = group_size + 10
    while pos + 6 <= len(data):
        tag_id, item, length = struct.unpack_from("<HHH", data, pos)
        if tag_id == 0xFFFF or length < 6:
            break
        entry = tags.setdefault(item, {})
        if tag_id == 0x8101:
            entry["dir"] = string_at(data[:pos + length], pos + 6)
        elif tag_id == 0x8102:
            entry["key"] = s16(data, pos + 6)
        elif tag_id == 0x8103:
            entry["min"] = True
        pos += length
    return tags


def decode(data):
    """The header fields and the items (in slot order) of a group file."""
    assert data[:4] == b"PMCC", "not a group file"
    group_size, show = u16(data, 6), u16(data, 8)
    header = (show,) + tuple(s16(data, off) for off in range(10, 22, 2)) + (
        string_at(data, u16(data, 22)),)
    tags = tags_by_slot(data, group_size)
    items = []
    for slot in range(u16(data, 32)):
        off = u16(data, 34 + 2 * slot)
        if off == 0:
            continue
        x, y, index = struct.unpack_from("<hhh", data, off)
        title, command, icon = (u16(data, off + f) for f in (18, 20, 22))
        t = tags.get(slot, {})
        items.append((x, y, index, string_at(data, title), string_at(data, command),
                      string_at(data, icon), t.get("dir"), t.get("key"), t.get("min", False)))
    return header, items


def run(kovra16, cwd, *args):
    proc = subprocess.run([*WRAPPER, kovra16, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    messages = proc.stdout.splitlines()[1:]  # after the banner
    if proc.returncode != 0 or messages or proc.stderr:
        raise AssertionError("kovra16 %s: exit %d, %r %r" % (" ".join(args), proc.returncode,
                                                            messages, proc.stderr))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def round_trip(kovra16, source, mode):
    work = tempfile.mkdtemp(prefix="kovra-grp-")
    try:
        shutil.copyfile(source, os.path.join(work, "G.GRP"))
        swap = "/s%d" % mode
        run(kovra16, work, "/d", "G.GRP", "FIRST.GRI", swap)
        run(kovra16, work, "/c", "G.GRP", "FIRST.GRI", swap)
        run(kovra16, work, "/d", "G.GRP", "SECOND.GRI", swap)
        before, after = decode(read(source)), decode(read(os.path.join(work, "G.GRP")))
        problems = []
        if before != after:
            problems.append("group differs:\n  %r\n  %r" % (before, after))
        first = TIME_LINE.sub(b"", read(os.path.join(work, "FIRST.GRI")))
        second = TIME_LINE.sub(b"", read(os.path.join(work, "SECOND.GRI")))
        if first != second:
            problems.append("GRI text differs")
        if not before[1] and b"[Group Info]" not in first:
            problems.append("no GRI text written")
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kovra16", required=True)
    ap.add_argument("--wrapper", default="", help="a program to run the binary with (wine)")
    ap.add_argument("data_dir")
    args = ap.parse_args()
    if args.wrapper:
        WRAPPER.append(args.wrapper)
    kovra16 = os.path.abspath(args.kovra16)
    names = sorted(n for n in os.listdir(args.data_dir) if n.upper().endswith(".GRP"))
    failed = 0
    for name in names:
        for mode in range(4):
            problems = round_trip(kovra16, os.path.join(args.data_dir, name), mode)
            for problem in problems:
                print("%s /s%d: %s" % (name, mode, problem))
            failed += bool(problems)
    print("%d group files, %d round trips, %d failed" % (len(names), 4 * len(names), failed))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main())
