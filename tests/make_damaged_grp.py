#!/usr/bin/env python3
"""Damaged group files, made from the real ones of data/grp by one damage each.

Each damage is a function from the bytes of a real group file to the damaged bytes; DAMAGES
names the file it makes, the real file it starts from, and what the reader says of it: the
texts of its messages after their label (the file shown as {file}), in the order written.

  make_damaged_grp.py            write the files into data/grp-damaged
  make_damaged_grp.py --check    fail when a file there is missing or differs from what the
                                 functions make (the saved files are what the tests read)
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REAL = os.path.join(HERE, "data", "grp")
DAMAGED = os.path.join(HERE, "data", "grp-damaged")


def u16(data, off):
    return struct.unpack_from("<H", data, off)[0]


def put_u16(data, off, value):
    return data[:off] + struct.pack("<H", value) + data[off + 2:]


def tag_offsets(data):
    """The offsets of the tags after the first one, the end tag last."""
    pos, found = u16(data, 6) + 10, []
    while pos + 6 <= len(data):
        found.append(pos)
        if u16(data, pos) == 0xFFFF:
            break
        pos += u16(data, pos + 4)
    return found


def tag_of_slot(data, slot):
    return next(pos for pos in tag_offsets(data) if u16(data, pos + 2) == slot)


# ---- The damages

def cut_in_last_string(data):
    """Cut 100 bytes in: the command line 'c:\\wind...' has no NUL before the end."""
    return data[:100]


def cut_300_bytes_in(data):
    """Cut 300 bytes in, in the icon image: the tags that held the working directory are gone."""
    return data[:300]


def cut_in_item_records(data):
    """Cut 1000 bytes in: six of the eight item records lie beyond the end."""
    return data[:1000]


def tag_beyond_end(data):
    """The working directory tag of slot 1, the last tag before the end, runs past the end."""
    return put_u16(data, tag_of_slot(data, 1) + 4, 0x0800)


def tag_of_length_zero(data):
    """The working directory tag of slot 0 has length 0: the chain stops there."""
    return put_u16(data, tag_of_slot(data, 0) + 4, 0)


def stray_bytes_for_end_tag(data):
    """The end tag is three stray bytes, too few for a tag head."""
    end = tag_offsets(data)[-1]
    return data[:end] + b"\xff\xff\xff"


def tag_of_empty_slot(data):
    """The working directory tag of slot 3 names slot 7, which is empty."""
    return put_u16(data, tag_of_slot(data, 3) + 2, 7)


def tag_beyond_slot_count(data):
    """The working directory tag of slot 3 names slot 11, of a file with 11 slots."""
    return put_u16(data, tag_of_slot(data, 3) + 2, 11)


def no_first_tag(data):
    """The 0x8000 tag is gone: the tag data starts with a working directory tag."""
    start = u16(data, 6)
    return data[:start] + data[start + 10:]


def group_size_beyond_end(data):
    return put_u16(data, 6, len(data) + 100)


def tags_offset_ffff(data):
    return put_u16(data, 6, 0xFFFF)


def name_offset_ffff(data):
    return put_u16(data, 22, 0xFFFF)


GROUP = "{file}, group: "

DAMAGES = [
    ("CUTSTR.GRP", "win31igdrv-TOOLS.GRP", cut_in_last_string,
     ["{file}, item 0: string without end (command line)",
      "{file}, item 0: string beyond the end of the file (icon path)",
      GROUP + "group size beyond the end of the file"]),
    ("CUT300.GRP", "win31igdrv-TOOLS.GRP", cut_300_bytes_in,
     [GROUP + "group size beyond the end of the file"]),
    ("CUTITEMS.GRP", "autodoxx-GAMES.GRP", cut_in_item_records,
     ["Can't read PRG Item Nr. 0", "Can't read PRG Item Nr. 1", "Can't read PRG Item Nr. 4",
      "Can't read PRG Item Nr. 5", "Can't read PRG Item Nr. 6", "Can't read PRG Item Nr. 7",
      GROUP + "group size beyond the end of the file"]),
    ("TAGEND.GRP", "autodoxx-GAMES.GRP", tag_beyond_end,
     ["{file}, item 1: tag beyond the end of the file"]),
    ("TAGZERO.GRP", "autodoxx-GAMES.GRP", tag_of_length_zero,
     ["{file}, item 0: tag shorter than its head"]),
    ("STRAY.GRP", "autodoxx-GAMES.GRP", stray_bytes_for_end_tag,
     [GROUP + "stray bytes after the last tag"]),
    ("EMPTYTAG.GRP", "dosbox-APPLICAT.GRP", tag_of_empty_slot,
     ["{file}, item 7: tag of an empty slot"]),
    ("SLOTTAG.GRP", "dosbox-APPLICAT.GRP", tag_beyond_slot_count,
     ["{file}, item 11: tag beyond the slot count"]),
    ("NOFIRST.GRP", "autodoxx-GAMES.GRP", no_first_tag,
     [GROUP + "tag data without its first tag"]),
    ("SIZE.GRP", "autodoxx-GAMES.GRP", group_size_beyond_end,
     [GROUP + "group size beyond the end of the file"]),
    ("TAGSFFFF.GRP", "autodoxx-GAMES.GRP", tags_offset_ffff,
     [GROUP + "group size beyond the end of the file"]),
    ("NAMEFFFF.GRP", "autodoxx-GAMES.GRP", name_offset_ffff,
     [GROUP + "string beyond the end of the file (group name)"]),
]


def made(name_source_damage):
    name, source, damage = name_source_damage[:3]
    with open(os.path.join(REAL, source), "rb") as f:
        return damage(f.read())


def main():
    check = sys.argv[1:] == ["--check"]
    os.makedirs(DAMAGED, exist_ok=True)
    bad = 0
    for entry in DAMAGES:
        path = os.path.join(DAMAGED, entry[0])
        data = made(entry)
        if not check:
            with open(path, "wb") as f:
                f.write(data)
            continue
        try:
            with open(path, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            print("%s: not what %s makes of %s" % (entry[0], entry[2].__name__, entry[1]))
            bad += 1
    if check:
        print("%d damaged group files, %d differ" % (len(DAMAGES), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
