#!/usr/bin/env python3
"""The one-shot operations against their CMD lines, on the real binary and the real files.

For every INI, PROTOCOL.INI and NET.CFG file of data/ini, a key, a section and a list item are
picked from the file itself; then each of --set (a key that is there, a new key, a new section),
--del (a key, a section, a key with --value), --add, --list-add (blank and ','), --list-del,
--comment and --uncomment (a key, a section) runs in one copy of the file and the CMD line it
stands for (+, -, &, >, <, # and @) in another, with and without /b, and in both layouts: the
one-shot operation as it is against the CMD file run with --keep-layout, and with --reflow
against the CMD file run as it is. Both copies must end byte for byte alike, the exit codes
must agree, and the one-shot operation must print nothing on standard output. --get must print
the value as the file holds it, which the S line reads too (upper-cased on its way through W),
and --get FILE the name of every section head. NET.CFG files run in mode /w1.

The one difference that the CMD line keeps: '>' on a key line without a delimiter glues the
item to the key ('emptyITEM'), where --list-add writes 'empty=ITEM'; such a key is never picked.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data", "ini")


def lines_of(path):
    with open(path, "rb") as f:
        data = f.read()
    data = data.split(b"\x1a", 1)[0]
    return [line.rstrip(b"\r").decode("latin-1") for line in data.split(b"\n")]


def is_netcfg(name):
    return name.upper().endswith("NET.CFG")


def split_key(line, netcfg):
    """Key and value as the program splits a line: at the first '=', else in NET.CFG mode at the
    last space (not at index 0)."""
    if "=" in line:
        key, value = line.split("=", 1)
        return key.strip(" \t"), value.strip(" \t")
    if netcfg:
        t = line.rstrip(" \t")
        s = t.rfind(" ")
        if s >= 1:
            return line[:s].strip(" \t"), line[s + 1:].strip(" \t")
    return line.strip(" \t"), ""


def sections_of(path, netcfg):
    """[(header as written, [(key, value), ...])] in file order; keys as the file holds them. The
    lines before the first header are the section '[]'."""
    result = [("[]", [])]
    for raw in lines_of(path):
        line = raw.rstrip(" \t")
        if not line or line.startswith(";"):
            continue
        head = line.startswith("[") if not netcfg else (line[0] not in " \t" and "=" not in line)
        if head:
            result.append((line, []))
        else:
            result[-1][1].append(split_key(line, netcfg))
    return result


def usable(text):
    # Texts that a CMD line would substitute, or that begin like a switch, are not picked.
    return text and "%" not in text and "$(" not in text and text[0] not in "-/;[ "


def pick(path, netcfg):
    """A section with a key whose value is a plain word, and that key; None when there is none.
    Only a file without headers is picked from the part before the first one ('[]', mode /w2)."""
    sections = sections_of(path, netcfg)
    if len(sections) > 1:
        sections = sections[1:]
    for header, keys in sections:
        name = header if netcfg or header == "[]" else header[1:-1]
        if not header.endswith("]") and not netcfg:
            continue
        if name != "[]" and (not usable(name) or "]" in name or " " in name and not netcfg):
            continue
        seen = {}
        for key, value in keys:
            seen[key.upper()] = seen.get(key.upper(), 0) + 1
        for key, value in keys:
            if seen[key.upper()] != 1 or not usable(key) or "=" in key:
                continue
            if not value or " " in value or "=" in value or not usable(value):
                continue
            return name, key, value
    return None


def run(binary, args, cwd):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": cwd}
    return subprocess.run([binary] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def cmd_section(name, netcfg):
    return name if name == "[]" else "[%s]" % name


def cases(section, key, value, netcfg):
    """(label, one-shot words after FILE, CMD line, extra options, CMD line run first in both
    copies or None)."""
    sep = " " if netcfg else "="
    first_item = value.replace(",", " ").replace(";", " ").split()[0]
    s = cmd_section(section, netcfg)
    yield ("set existing key", ["--set", section, key, "Kovra1"], "+%s%s%sKovra1" % (s, key, sep),
           [], None)
    yield ("set new key", ["--set", section, "KovraKey", "v2"], "+%sKovraKey%sv2" % (s, sep), [],
           None)
    yield ("set new section", ["--set", "KovraNew", "KovraKey", "v3"],
           "+[KovraNew]KovraKey%sv3" % sep, [], None)
    yield ("del key", ["--del", section, key], "-%s%s" % (s, key), [], None)
    yield ("del key of a value", ["--del", section, key], "-%s%s%s%s" % (s, key, sep, value),
           ["--value=" + value], None)
    if section != "[]":  # a flat file has no section to delete
        yield ("del section", ["--del", section], "-%s" % s, [], None)
    yield ("add repeated key", ["--add", section, key, "Kovra2"], "&%s%s%sKovra2" % (s, key, sep),
           [], None)
    yield ("list-add blank", ["--list-add", section, key, "kovra.exe"],
           ">%s%s%skovra.exe" % (s, key, sep), [], None)
    yield ("list-add comma", ["--list-add", section, key, "kovra.exe"],
           ">%s%s%s,kovra.exe" % (s, key, sep), ["--separator=,"], None)
    yield ("list-del", ["--list-del", section, key, first_item],
           "<%s%s%s%s" % (s, key, sep, first_item), [], None)
    yield ("comment key", ["--comment", section, key], "#%s%s" % (s, key), [], None)
    yield ("uncomment key", ["--uncomment", section, key], "@%s%s" % (s, key), [],
           "#%s%s" % (s, key))
    if section != "[]":
        yield ("comment section", ["--comment", section], "#%s" % s, [], None)
        yield ("uncomment section", ["--uncomment", section], "@%s" % s, [], "#%s" % s)


def section_names(path, netcfg):
    """The names that --get FILE prints: every head, in INI files between its brackets."""
    names = []
    for header, _ in sections_of(path, netcfg)[1:]:
        names.append(header if netcfg else header[1:-1].strip(" \t"))
    return names


def check_file(binary, name, work):
    failures = []
    src = os.path.join(DATA, name)
    netcfg = is_netcfg(name)
    mode = ["/w1"] if netcfg else []
    picked = pick(src, netcfg)
    if picked is None:
        return ["%s: no key to pick" % name]
    section, key, value = picked
    if section == "[]" and not netcfg:
        mode = ["/w2"]  # a flat file: its keys stand before any header
    print("%s: %s [%s] %s = %s" % (name, " ".join(mode) or "INI", section, key, value))

    def fresh(label):
        d = tempfile.mkdtemp(dir=work, prefix=label.replace(" ", "_") + ".")
        shutil.copyfile(src, os.path.join(d, name))
        return d

    # --get against the S line.
    d = fresh("get")
    got = run(binary, mode + ["--get", "--", name, section, key], d)
    if got.returncode != 0 or got.stdout.decode("latin-1") != value + "\n":
        failures.append("%s: --get %s %s gave %r (%d), the file holds %r" %
                        (name, section, key, got.stdout, got.returncode, value))
    with open(os.path.join(d, "GET.CMD"), "w", encoding="latin-1") as f:
        f.write("S%s%s=KOVRAGOT\nO GOT.TXT\nW %%KOVRAGOT%%\n" % (cmd_section(section, netcfg), key))
    run(binary, mode + ["/v0", "/!", name, "GET.CMD"], d)
    with open(os.path.join(d, "GOT.TXT"), "rb") as f:
        by_s = f.read().decode("latin-1").rstrip("\r\n")
    if by_s.upper() != value.upper():
        failures.append("%s: the S line read %r, --get %r" % (name, by_s, value))

    # --get FILE: the sections.
    if not (section == "[]" and not netcfg):
        got = run(binary, mode + ["--get", "--", name], fresh("sections"))
        want = "".join(n + "\n" for n in section_names(src, netcfg))
        if got.returncode != 0 or got.stdout.decode("latin-1") != want:
            failures.append("%s: --get FILE gave %r (%d), the heads are %r" %
                            (name, got.stdout, got.returncode, want))

    def run_cmd(line, layout, d):
        with open(os.path.join(d, "EDIT.CMD"), "w", encoding="latin-1") as f:
            f.write(line + "\n")
        done = run(binary, mode + layout + ["/v0", "/!", name, "EDIT.CMD"], d)
        os.remove(os.path.join(d, "EDIT.CMD"))
        return done

    layouts = (([], ["--keep-layout"]), (["--reflow"], []))
    for label, words, cmd_line, extra, prep in cases(section, key, value, netcfg):
        for (one_layout, cmd_layout), backup in [(l, b) for l in layouts for b in ([], ["/b"])]:
            one = fresh("one")
            by_cmd = fresh("cmd")
            if prep is not None:
                run_cmd(prep, [], one)
                run_cmd(prep, [], by_cmd)
            before = open(os.path.join(one, name), "rb").read()
            a = run(binary, mode + backup + extra + one_layout +
                    ["/v0", words[0], "--", name] + words[1:], one)
            b = run_cmd(cmd_line, backup + cmd_layout, by_cmd)
            tag = "%s: %s%s%s (%s)" % (name, label, " /b" if backup else "",
                                       " " + one_layout[0] if one_layout else "", cmd_line)
            if a.returncode != b.returncode:
                failures.append("%s: exit codes %d and %d" % (tag, a.returncode, b.returncode))
            if a.stdout:
                failures.append("%s: standard output %r" % (tag, a.stdout))
            left_a = sorted(os.listdir(one))
            left_b = sorted(os.listdir(by_cmd))
            if left_a != left_b:
                failures.append("%s: files %s and %s" % (tag, left_a, left_b))
                continue
            for f_name in left_a:
                with open(os.path.join(one, f_name), "rb") as fa, \
                        open(os.path.join(by_cmd, f_name), "rb") as fb:
                    if fa.read() != fb.read():
                        failures.append("%s: %s differs" % (tag, f_name))
            with open(os.path.join(one, name), "rb") as fa:
                if fa.read() == before:
                    failures.append("%s: nothing changed" % tag)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kovra16", required=True)
    args = parser.parse_args()
    binary = os.path.abspath(args.kovra16)
    names = sorted(n for n in os.listdir(DATA) if n.upper().endswith((".INI", ".CFG")))
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            failures += check_file(binary, name, work)
    for f in failures:
        print("FAIL " + f)
    print("%d passed, %d failed" % (len(names) - len({f.split(":")[0] for f in failures}),
                                      len({f.split(":")[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
