#!/usr/bin/env python3
"""Writes the files of the benchmark: a generated INI file and CMD files that edit it.

  gen.py ini LINES PATH        an INI file of about LINES lines (50 bytes a line on average)
  gen.py cmd LINES COUNT PATH  COUNT commands of every kind, spread over the sections of the
                               INI file of LINES lines
  gen.py one LINES PATH        the one-key edit that sed and crudini also make (see run.sh)
  gen.py section LINES         prints the section of that edit
  gen.py s LINES PATH          one S line on a key near the end, and an O and a W line that
                               write the value it found to S.TXT
  gen.py encode ENC SRC PATH   the text of SRC with a byte-order mark, in ENC (utf-8 or
                               utf-16-le)

The files are the same for the same arguments, so runs can be compared.
"""
import sys

LINES_PER_SECTION = 20  # header, comment, 18 key lines; one empty line before each header


def section_count(lines):
    return max(1, lines // (LINES_PER_SECTION + 1))


def section_name(i):
    return "Section%06d" % i


def write_ini(lines, path):
    n = section_count(lines)
    with open(path, "w", newline="\n") as f:
        f.write("; generated INI file for the benchmark\n")
        for i in range(n):
            out = []
            if i:
                out.append("")
            commented = i % 50 == 49
            head = "[%s]" % section_name(i)
            out.append(";" + head if commented else head)
            out.append("; settings of section %d, written by the generator of the benchmark files" % i)
            for k in range(10):
                out.append("Key%02d=value %d of section %06d, some text to give the line its length" % (k, k, i))
            out.append("Device1=vdd%04d.386 /port=%03X" % (i % 10000, (i * 16) % 4096))
            out.append("Device2=vxd%04d.386 /irq=%d" % (i % 10000, i % 16))
            out.append("Device3=vnet%04d.386 /buffers=16 /size=1500" % (i % 10000))
            out.append("load=a.exe b.exe nwpopup.exe c%04d.exe" % (i % 10000))
            out.append("path=c:\\dos;c:\\bin;c:\\win%04d;c:\\net" % (i % 10000))
            out.append(";Old%02d=an old value that was commented out" % (i % 100))
            out.append(";Font=Arial %d" % (i % 100))
            out.append("Server=FS%03d ; the file server of this group of PCs" % (i % 1000))
            if commented:
                out = [out[0], out[1]] + [";" + l if l[:1] != ";" else l for l in out[2:]]
            f.write("\n".join(out))
            f.write("\n")


# One command of each kind, for the section number i: %(s)s is its section, %(c)s the next
# commented-out section, %(k)d, %(m)d and %(o)d the numbers its lines hold.
KINDS = [
    "+[%(s)s]Key03=changed value %(i)d",
    "+[%(s)s]NewKey=added %(i)d",
    "?+[%(s)s]Key04=not replaced",
    "=+[%(s)s]Spaced=value %(i)d",
    "&[%(s)s]Device1=other.386",
    "*[%(s)s]Server=fs%(k)03d ; the file server of this group of PCs",
    "![%(s)s]Device=added%(i)d.386",
    "-[%(s)s]Key05",
    "-[%(s)s]Key06=value 6 of section %(i)06d, some text to give the line its length",
    "_[%(s)s]Key07=value 7 of section %(i)06d, some text to give the line its length",
    "~[%(s)s]Device=vnet%(m)04d.386 /buffers=16 /size=1500",
    "~[%(s)s]Device",
    "#[%(s)s]Key08",
    "#[%(s)s]Key09=value 9 of section %(i)06d, some text to give the line its length",
    "@[%(s)s]Font",
    "@[%(s)s]Old%(o)02d=an old value that was commented out",
    ">[%(s)s]load=net%(i)d.exe",
    "/[%(s)s]path=c:\\first;",
    "<[%(s)s]load=nwpopup.exe",
    "r[%(s)s]some text=other text",
    "R[%(s)s]FS=SRV",
    "-[%(s)s]",
    "#[%(s)s]",
    "@[%(c)s]",
    "+[New%(s)s]Key=in a new section",
]


def write_cmd(lines, count, path):
    n = section_count(lines)
    with open(path, "w", newline="\n") as f:
        f.write("; generated CMD file: %d commands over %d sections\n" % (count, n))
        # One rule for the whole file, as an admin renames a server everywhere.
        if count > 1:
            f.write("r[]FS999=FS000\n")
            count -= 1
        for c in range(count):
            i = (c * n) // count if count < n else c % n
            kind = KINDS[c % len(KINDS)]
            # Every 50th section of the file is commented out; '@[s]' revives one of them.
            c_sec = section_name(min(n - 1, i - i % 50 + 49))
            values = {"s": section_name(i), "c": c_sec, "i": i, "k": i % 1000, "m": i % 10000,
                      "o": i % 100}
            f.write(kind % values + "\n")


def live_section(i):
    """The section i, or the one after it when i is commented out."""
    return section_name(i + 1 if i % 50 == 49 else i)


def one_section(lines):
    return live_section(section_count(lines) // 2 + 1)


def write_one(lines, path):
    with open(path, "w", newline="\n") as f:
        f.write("+[%s]Key03=new\n" % one_section(lines))


def write_s(lines, path):
    # The file of the O line shows the value that the S line found.
    with open(path, "w", newline="\n") as f:
        f.write("S[%s]Server=BENCH_SERVER\n" % live_section(section_count(lines) - 3))
        f.write("O S.TXT\nW %BENCH_SERVER%\n")


def write_encoded(encoding, src, path):
    marks = {"utf-8": b"\xef\xbb\xbf", "utf-16-le": b"\xff\xfe"}
    with open(src, "rb") as f:
        text = f.read().decode("utf-8")
    with open(path, "wb") as f:
        f.write(marks[encoding] + text.encode(encoding))


def main(argv):
    what = argv[1]
    if what == "ini":
        write_ini(int(argv[2]), argv[3])
    elif what == "cmd":
        write_cmd(int(argv[2]), int(argv[3]), argv[4])
    elif what == "one":
        write_one(int(argv[2]), argv[3])
    elif what == "s":
        write_s(int(argv[2]), argv[3])
    elif what == "encode":
        write_encoded(argv[2], argv[3], argv[4])
    elif what == "section":
        print(one_section(int(argv[2])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
