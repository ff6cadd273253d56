# -*- coding: utf-8 -*-
# Ansible module: edit an INI or NET.CFG file on the managed host with the CMD commands of
# kovra16. The module runs the kovra16 binary; it holds none of the editing rules itself.
# It has no '#!' line: Ansible runs a Python module without one with the host's
# ansible_python_interpreter, as it does for '#!/usr/bin/python'.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: kovra16
short_description: Edit INI and NET.CFG files with kovra16 CMD commands
description:
  - Runs the C(kovra16) program on the managed host to apply a CMD file of one-line edit
    commands (add, change, delete, comment out, uncomment, merge into value lists, replace
    text, under IF/ELSE/ENDIF conditions) to one INI or NET.CFG file.
  - The CMD text is checked with C(kovra16 --lint) first; a CMD file with an error fails the
    task and nothing is run.
  - The file is rewritten only when its bytes change, through a temporary file and a rename.
    C(changed) is true exactly when the bytes of I(path) changed (in check mode, would change).
  - kovra16 ends with exit code 0 also when a step failed, so the module runs it with a log
    file and fails the task when that log holds an error message (a message of level 1). The
    log comes back in the result either way.
  - Check mode runs C(kovra16 --dry-run), which changes no file, starts no program and reports
    the change as a unified diff.
options:
  path:
    description:
      - The INI or NET.CFG file to edit, on the managed host. A relative path is taken from the
        module's working directory; wildcards are not expanded.
    type: path
    required: true
    aliases: [dest]
  commands:
    description:
      - The text of the CMD file, one command per line.
      - It is written to a temporary file, created exclusively and removed after the run.
      - Mutually exclusive with I(command_file).
    type: str
  command_file:
    description:
      - A CMD file on the managed host. Mutually exclusive with I(commands).
    type: path
  backup:
    description:
      - Keep a copy of the file, with the extension C(.bak), before it is rewritten (switch
        C(/b)). An older backup of that name is replaced.
    type: bool
    default: false
  netcfg:
    description:
      - The NET.CFG mode (switch C(/wN)). C(0) reads an INI file, C(1) a NET.CFG file
        (sections are unindented lines, keys are split at the last blank), C(2) a flat file of
        keys without sections.
    type: int
    default: 0
    choices: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]
  delimiter:
    description:
      - The character between key and value in the file and in the commands (switch C(/e=)),
        one byte.
    type: str
    default: "="
  create:
    description:
      - What to do when I(path) does not exist.
      - C(no) leaves a missing file missing and fails the task.
      - C(empty) treats it as empty, so that the commands can create it (switch C(/n)).
      - Any other value names a base file on the managed host; the missing file is made from
        it, edited by the commands (switch C(/n=)).
    type: raw
    default: "no"
  verbose:
    description:
      - The verbose level of the returned log (switch C(/vN)), from 1 (errors only) to 99.
        The default 4 shows errors and notices; 6 adds every change made to the file, 9 a trace.
    type: int
    default: 4
  executable:
    description:
      - The kovra16 program to run. A bare name is looked up on the PATH of the managed host.
    type: str
    default: kovra16
notes:
  - kovra16 writes its own temporary file in the directory named by C(TEMP) or C(TMP), and in
    the working directory when neither is set; set them through the task's C(environment).
  - C(E) and C(EA) lines of the CMD file start programs in a real run, and never in check mode.
  - Supports check mode and diff mode.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
requirements:
  - kovra16 2.51 or later on the managed host
author:
  - The kovra16 developers
"""

EXAMPLES = r"""
- name: Add the message popup to every WIN.INI, with a backup
  kovra16:
    path: /srv/pc/{{ inventory_hostname }}/WINDOWS/WIN.INI
    commands: |
      >[windows]load=nwpopup.exe
      +[Desktop]Wallpaper=LEAVES.BMP
      -[Turbo]
    backup: true

- name: Set the frame type in NET.CFG from a CMD file kept on the host
  kovra16:
    path: /srv/pc/{{ inventory_hostname }}/NET.CFG
    command_file: /srv/login/NET.CMD
    netcfg: 1

- name: Make a missing SYSTEM.INI from a standard one
  kovra16:
    path: /srv/pc/{{ inventory_hostname }}/WINDOWS/SYSTEM.INI
    command_file: /srv/login/SYSTEM.CMD
    create: /srv/login/STD/SYSTEM.INI
"""

RETURN = r"""
log:
  description: The log of the run at the level of I(verbose), header lines included; empty
    when the lint failed and nothing ran.
  returned: always
  type: str
rc:
  description: The exit code of the kovra16 run, 0 also when a step failed (the log says so).
  returned: when kovra16 ran, not in check mode
  type: int
dry_run_rc:
  description: The exit code of C(kovra16 --dry-run), 0 when the run would change no file,
    1 when it would change some file, 2 when it could not be previewed.
  returned: in check mode, when kovra16 ran
  type: int
cmd:
  description: The argument list kovra16 ran with.
  returned: when kovra16 ran
  type: list
  elements: str
stdout:
  description: What kovra16 wrote to standard output (the unified diff in check mode).
  returned: when kovra16 ran
  type: str
errors:
  description: The error messages that failed the task (log lines, or findings of the lint).
  returned: failure
  type: list
  elements: str
lint:
  description: "The findings of C(kovra16 --lint) on the CMD file, one line each in the form
    C(FILE:LINE: level: text)."
  returned: always
  type: list
  elements: str
backup_file:
  description: The backup kovra16 made of the file.
  returned: changed and I(backup) is true and the file existed before
  type: str
  sample: /srv/pc/pc17/WINDOWS/WIN.bak
"""

import os
import re
import tempfile

from ansible.module_utils.basic import AnsibleModule

# The messages kovra16 logs at level 1 that report a failure, as each line of the log begins.
# A log at a higher level holds other messages too; these are told apart by their labels, which
# no message of another level begins with.
LEVEL1_ERRORS = (
    "Can't open input file ",
    "INI File not found, CreateFile not specified",
    "Can't open outputfile ",
    "Read error in input file ",
    "ScanINI returns bad status",
    "Copy INI to BAK returns NOT OK",
    "Copy TMP to INI returns NOT OK",
    "New text kept in TMPfile: ",
    "Removefile failed: ",
    "Problem: ",
    "CMDFile not opened correctly :",
    "Create Outfile failed : ",
    "Write Outfile failed : ",
    "Execute failed",
    "Missing ) in if line : ",
    "Too many ( or NOT in if line : ",
    "Unknown operator : ",
    "Syntax error : ",
    ":= expected at ",
    "Token found  : ",
    "---NOT IMPLEMENTED CONDITION  ",
    "NWCallsInit: failed ",
    "NWGetDefaultConnectionID: failed",
    "NWGetConnectionNumber: failed",
    "NWGetConnectionInformation: failed",
    "Wildcards only supported in filename 1 !!!!",
    "Wrong number of parameters for ",
    "Type KOVRA -? for detailed help",
    "-L option found with no = sign",
    "-L option with no filename found",
    "-N= option with no filename found",
    "-E option found with no = sign",
    "Invalid Verbosemode ",
    "Invalid Option ",
    "ICMFile open returns BAD for :",
    "Unknown swapmode found",
    "Invalid SwapMode found !!!!",
    "GRP-DC    : Can't create outputfile :",
    "GRP-DC    : Can't write outputfile :",
    "Reading stopped: ",
    "Symbolic link not followed: ",
    "File is locked, not updated: ",
    "TMPfile replaced by another file: ",
)

# Level-1 messages that report what a sound run does: a program started or stored by an E or EA
# line, and a missing file taken as empty under /n.
LEVEL1_NOTICES = (
    "Execute processing :",
    "Execute after processing stored : ",
    "Empty file is used",
)

# The log of /l= opens with seven header lines, each beginning with ';'.
LOG_HEADER_LINES = 7


def decode_text(data):
    """Bytes as text for the result: UTF-8 where they are valid UTF-8, else one byte a
    character (DOS files are mostly 8-bit code pages)."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def split_lines(text, keep_ends=False):
    """Lines ended by LF, a CR before it going with the line end. Unlike str.splitlines, a
    lone CR or a form feed inside a line of an INI file does not split it."""
    lines = re.findall(r"[^\n]*\n|[^\n]+\Z", text)
    if keep_ends:
        return lines
    return [re.sub(r"\r?\n\Z", "", line) for line in lines]


def normalize_create(value):
    """The create option as (mode, base file): ('no', None), ('empty', None) or
    ('base', path). YAML turns a bare no/false into False. Raises ValueError on a value
    that names no mode, such as true."""
    if value is None or value is False:
        return ("no", None)
    if value is True:
        raise ValueError("create must be no, empty or the path of a base file, not true")
    text = str(value)
    if text.lower() in ("no", "false", ""):
        return ("no", None)
    if text == "empty":
        return ("empty", None)
    return ("base", os.path.abspath(os.path.expanduser(text)))


def validate(params):
    """Checks what AnsibleModule does not check itself; returns an error text or None."""
    if len(params["delimiter"].encode("utf-8")) != 1:
        return "delimiter must be a single one-byte character"
    if params["delimiter"] == "\0":
        return "delimiter must not be the NUL byte"
    if not 1 <= params["verbose"] <= 99:
        return "verbose must be from 1 to 99"
    if "*" in params["path"] or "?" in params["path"]:
        return "path must name one file: kovra16 would expand its wildcards"
    return None


def build_switches(params, create):
    """The kovra16 switches for the options, in a fixed order. '/!' drops the banner line, so
    that standard output holds only what a dry run prints."""
    switches = ["/!", "/v%d" % params["verbose"]]
    if params["backup"]:
        switches.append("/b")
    if params["netcfg"]:
        switches.append("/w%d" % params["netcfg"])
    if params["delimiter"] != "=":
        switches.append("/e=" + params["delimiter"])
    mode, base = create
    if mode == "empty":
        switches.append("/n")
    elif mode == "base":
        switches.append("/n=" + base)
    return switches


def build_run_argv(executable, switches, log_path, path, cmd_path, dry_run):
    """The argument list of the update. '--' ends the options, so that absolute paths, which
    begin with '/', are file names."""
    argv = [executable]
    if dry_run:
        argv.append("--dry-run")
    argv.extend(switches)
    argv.append("/l=" + log_path)
    argv.extend(["--", path, cmd_path])
    return argv


def build_lint_argv(executable, params, cmd_path):
    argv = [executable, "/!"]
    if params["netcfg"]:
        argv.append("/w%d" % params["netcfg"])
    if params["delimiter"] != "=":
        argv.append("/e=" + params["delimiter"])
    argv.extend(["--lint", "--", cmd_path])
    return argv


def log_errors(log_text):
    """The lines of a kovra16 log that report a failure, in their order. "Can't open input
    file" before "Empty file is used" is the missing file that /n takes as empty."""
    lines = split_lines(log_text)[LOG_HEADER_LINES:]
    errors = []
    for i, line in enumerate(lines):
        if not line.startswith(LEVEL1_ERRORS):
            continue
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if line.startswith("Can't open input file ") and following.startswith("Empty file is used"):
            continue
        errors.append(line.rstrip())
    return errors


def lint_findings(stdout, stderr):
    """The lines of a lint in the form FILE:LINE: level: text, and those that are errors."""
    pattern = re.compile(r"^.*?:\d+: (\w+): ")
    findings, errors = [], []
    for line in split_lines(stdout) + split_lines(stderr):
        match = pattern.match(line)
        if match is None:
            continue
        findings.append(line)
        if match.group(1) == "error":
            errors.append(line)
    return findings, errors


HUNK_HEAD = re.compile(r"^@@ -\d+(?:,(\d+))? \+\d+(?:,(\d+))? @@")


def file_diff(stdout, path):
    """The unified diff a dry run printed for path, or '' when it printed none. Its hunks are
    read by the line counts of their '@@' heads, so that a changed line which itself begins
    with '--- ' or '@@' cannot end or start a section."""
    lines = split_lines(stdout, keep_ends=True)
    i = 0
    while i + 1 < len(lines):
        # A file the run would make has '--- /dev/null' and its name on the '+++' line.
        if not (lines[i].startswith("--- ") and lines[i + 1].startswith("+++ ")
                and (is_header(lines[i], "--- ", path) or is_header(lines[i + 1], "+++ ", path))):
            i += 1
            continue
        out = lines[i:i + 2]
        i += 2
        while i < len(lines):
            head = HUNK_HEAD.match(lines[i])
            if head is None:
                break
            old = int(head.group(1) or "1")
            new = int(head.group(2) or "1")
            out.append(lines[i])
            i += 1
            while i < len(lines) and (old > 0 or new > 0 or lines[i].startswith("\\")):
                kind = lines[i][:1]
                if kind in (" ", "\n", "\r", "-"):
                    old -= 1
                if kind in (" ", "\n", "\r", "+"):
                    new -= 1
                out.append(lines[i])
                i += 1
        return "".join(out)
    return ""


def is_header(line, marker, path):
    """True for '--- path' or '+++ path', alone or followed by a tab and a date."""
    text = line.rstrip("\r\n")
    return text == marker + path or text.startswith(marker + path + "\t")


def resolve_case(path):
    """The host file that kovra16 edits for path: each component as written when it exists,
    else the first entry of its directory in byte order that matches without regard to ASCII
    case (DOS file names are case-blind), else as written."""
    parts = path.split("/")
    current = "/" if path.startswith("/") else "."
    resolved = []
    for part in parts:
        if part in ("", "."):
            continue
        candidate = os.path.join(current, part)
        if not os.path.lexists(candidate) and os.path.isdir(current):
            try:
                names = sorted(os.listdir(current), key=lambda n: n.encode("utf-8", "surrogateescape"))
            except OSError:
                names = []
            folded = ascii_lower(part)
            for name in names:
                if ascii_lower(name) == folded:
                    candidate = os.path.join(current, name)
                    break
        resolved.append(os.path.basename(candidate))
        current = candidate
    return current if resolved else path


def ascii_lower(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def backup_name(path):
    """The backup kovra16 makes of path: the extension of the file name replaced by '.bak'."""
    directory, name = os.path.split(path)
    stem = name[: name.rfind(".")] if "." in name else name
    return os.path.join(directory, stem + ".bak")


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (IOError, OSError):
        return None


def write_cmd_file(directory, text):
    """Writes the CMD text to a new file that no other file had the name of (mkstemp opens
    with O_CREAT|O_EXCL, mode 0600) and returns its path."""
    fd, name = tempfile.mkstemp(prefix="kovra16-", suffix=".CMD", dir=directory)
    data = text.encode("utf-8")
    if data and not data.endswith(b"\n"):
        data += b"\n"
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    return name


def new_log_file(directory):
    fd, name = tempfile.mkstemp(prefix="kovra16-", suffix=".log", dir=directory)
    os.close(fd)
    return name


def remove_quietly(path):
    if path is not None:
        try:
            os.unlink(path)
        except OSError:
            pass


def find_executable(module, name):
    if "/" in name:
        if os.path.isfile(name) and os.access(name, os.X_OK):
            return name
        module.fail_json(msg="kovra16 executable not found: %s" % name)
    return module.get_bin_path(name, required=True)


def module_arguments():
    return dict(
        path=dict(type="path", required=True, aliases=["dest"]),
        commands=dict(type="str"),
        command_file=dict(type="path"),
        backup=dict(type="bool", default=False),
        netcfg=dict(type="int", default=0, choices=list(range(10))),
        delimiter=dict(type="str", default="="),
        create=dict(type="raw", default="no"),
        verbose=dict(type="int", default=4),
        executable=dict(type="str", default="kovra16"),
    )


def run(module, argv):
    """Runs argv without a shell; its output comes back as bytes and is decoded here, since a
    diff of a DOS file need not be UTF-8."""
    rc, out, err = module.run_command(argv, encoding=None)
    return rc, decode_text(out), decode_text(err)


def lint(module, executable, cmd_path, result):
    """Runs --lint on the CMD file; fails the task on an error finding."""
    rc, out, err = run(module, build_lint_argv(executable, module.params, cmd_path))
    findings, errors = lint_findings(out, err)
    result["lint"] = findings
    if rc != 0 or errors:
        module.fail_json(msg="kovra16 --lint: " + "; ".join(errors or findings or [err.strip()]),
                         errors=errors, rc=rc, stdout=out, stderr=err, **result)
    for finding in findings:
        module.warn(finding)


def update(module, executable, switches, path, cmd_path, tmpdir, result):
    """Runs the update (a dry run in check mode) and fills result; fails the task on an error."""
    host_path = resolve_case(path)
    before = read_bytes(host_path)
    log_path = new_log_file(tmpdir)
    try:
        argv = build_run_argv(executable, switches, log_path, path, cmd_path, module.check_mode)
        rc, out, err = run(module, argv)
        log = decode_text(read_bytes(log_path) or b"")
    finally:
        remove_quietly(log_path)
    # A dry run ends with 1 when a file would change: Ansible would take a non-zero 'rc' for a
    # failure, so the dry run's code has a name of its own.
    result.update(cmd=argv, stdout=out, stderr=err, log=log)
    result["dry_run_rc" if module.check_mode else "rc"] = rc

    if module.check_mode:
        prepared = file_diff(out, path)
        result["changed"] = bool(prepared)
        if module._diff and prepared:
            result["diff"] = dict(prepared=prepared)
    else:
        # Looked at before the errors: a run that fails after the rewrite (a temporary file
        # that cannot be removed) has still changed the file.
        after = read_bytes(resolve_case(path))
        result["changed"] = before != after
        if module.params["backup"] and result["changed"] and before is not None:
            backup = resolve_case(backup_name(host_path))
            if read_bytes(backup) == before:
                result["backup_file"] = backup
        if module._diff and result["changed"]:
            result["diff"] = dict(before_header=path, after_header=path,
                                  before=decode_text(before or b""),
                                  after=decode_text(after or b""))

    errors = log_errors(log)
    if module.check_mode and rc not in (0, 1):
        errors = errors or [err.strip() or "kovra16 --dry-run could not preview the run"]
    elif not module.check_mode and rc != 0:
        errors = errors or [err.strip() or "kovra16 ended with exit code %d" % rc]
    if errors:
        module.fail_json(msg="kovra16: " + "; ".join(errors), errors=errors, **result)


def main():
    module = AnsibleModule(
        argument_spec=module_arguments(),
        mutually_exclusive=[("commands", "command_file")],
        required_one_of=[("commands", "command_file")],
        supports_check_mode=True,
    )
    params = module.params
    result = dict(changed=False, log="", lint=[])
    problem = validate(params)
    try:
        create = normalize_create(params["create"])
    except ValueError as e:
        problem = problem or str(e)
    if problem:
        module.fail_json(msg=problem, **result)

    executable = find_executable(module, params["executable"])
    path = os.path.abspath(params["path"])
    switches = build_switches(params, create)
    tmpdir = module.tmpdir
    cmd_path = None
    try:
        if params["commands"] is not None:
            cmd_path = write_cmd_file(tmpdir, params["commands"])
        else:
            cmd_path = os.path.abspath(params["command_file"])
            if not os.path.isfile(cmd_path):
                module.fail_json(msg="command_file not found: %s" % cmd_path, **result)
        lint(module, executable, cmd_path, result)
        update(module, executable, switches, path, cmd_path, tmpdir, result)
    finally:
        if params["commands"] is not None:
            remove_quietly(cmd_path)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
