# -*- coding: utf-8 -*-
# Copyright (c) the kovra16 developers
# MIT License (see LICENSE at the root of the kovra16 sources)
#
# Ansible module: edit an INI or NET.CFG file on the managed host with the CMD commands of
# kovra16. The module runs the kovra16 binary and reads its exit status and JSON report; it
# holds none of the editing rules, file name rules or messages itself.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: kovra16
short_description: Edit INI and NET.CFG files with kovra16 CMD commands or keyed options
description:
  - Runs the C(kovra16) program on the managed host to apply a CMD file of one-line edit
    commands (add, change, delete, comment out, uncomment, merge into value lists, replace
    text, under IF/ELSE/ENDIF conditions) to one INI or NET.CFG file.
  - Or, keyed as other INI modules are, one edit named by I(section), I(option), I(value),
    I(state), I(list_add) or I(list_remove). Each keyed task runs one of kovra16's one-line
    operations (C(--set), C(--add), C(--del), C(--list-add), C(--list-del)). The keyed options
    and I(commands) or I(command_file) are mutually exclusive.
  - The CMD text is checked with C(kovra16 --lint) first; a CMD file with an error fails the
    task and nothing is run. Keyed tasks have no CMD text and no lint.
  - The file is rewritten only when its bytes change, through a temporary file and a rename.
    C(changed) is true exactly when the file was rewritten (in check mode, would be).
  - The module runs C(kovra16 --json) and reads its exit status and report. A status other than
    0 fails the task with the error messages of the report; the log comes back either way.
  - Check mode runs C(kovra16 --dry-run), which changes no file, starts no program and reports
    the change as a unified diff.
version_added: "2.51.0"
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
        Findings of the lint name its lines as C(commands:LINE).
      - Mutually exclusive with I(command_file) and the keyed options.
    type: str
  command_file:
    description:
      - A CMD file on the managed host. Mutually exclusive with I(commands) and the keyed
        options.
    type: path
  section:
    description:
      - Keyed task. The section, without its brackets (C(windows)), or in NET.CFG mode as the
        file writes it (C(Link Driver NE2000)). Omitted or empty, the lines before the first
        section header of a NET.CFG file (I(netcfg=1)) and the whole of a flat file
        (I(netcfg=2)); an INI file (I(netcfg=0)) needs a section.
    type: str
  option:
    description:
      - Keyed task. The key in I(section). Without it, I(state=absent) removes the whole
        section.
    type: str
    aliases: [key]
  value:
    description:
      - Keyed task. The value of I(option). Required with I(state=present).
    type: str
  state:
    description:
      - Keyed task. C(present) sets I(option) to I(value), making the section when it is
        missing; C(absent) removes I(option) (only its lines of I(value) when I(exclusive) is
        false and I(value) is given), or the whole section without I(option).
    type: str
    choices: [present, absent]
    default: present
  exclusive:
    description:
      - Keyed task, for a key that stands on several lines (C(device=) of SYSTEM.INI).
      - C(true) sets every line of I(option) to I(value) (C(kovra16 --set)), and with
        I(state=absent) removes every line of it.
      - C(false) adds a line of I(option) with I(value) unless one already has that value
        (C(kovra16 --add)), and with I(state=absent) and I(value) removes only the lines of that
        value (C(kovra16 --del --value)).
    type: bool
    default: true
  list_add:
    description:
      - Keyed task. An item to add to the value list of I(option) (C(load=a.exe b.exe)); nothing
        changes when the list has it. Mutually exclusive with I(value), I(state) absent and
        I(list_remove).
    type: str
  list_remove:
    description:
      - Keyed task. An item to take out of the value list of I(option).
    type: str
  separator:
    description:
      - Keyed task with I(list_add) or I(list_remove). The character between the items of the
        list (a blank when omitted), or any one character that is not a letter, a digit or a
        blank, such as C(,), C(;) or C(:).
    type: str
  keep_layout:
    description:
      - Keyed task. Change only the lines concerned and keep every other byte of the file
        (empty lines, comments, blanks, line ends). C(false) writes the file's structure anew
        as a CMD file run does (C(kovra16 --reflow)).
    type: bool
    default: true
  backup:
    description:
      - Keep a copy of the file before it is rewritten, under a numbered name of its own,
        C(WIN.INI.~1~), then C(WIN.INI.~2~) and so on (option C(--backup=numbered)). No older
        backup is replaced, and no two files share one. The result names it as I(backup_file).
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
      - A keyed task also takes C(true) for C(empty) and C(false) for C(no), and makes a
        missing file when this is omitted, as other INI modules do; a CMD-file task leaves it
        missing.
    type: raw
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
extends_documentation_fragment:
  - files
notes:
  - The common file options (I(owner), I(group), I(mode), I(attributes) and the SELinux
    context) are applied to I(path) after the run, through Ansible's own file helpers.
  - A keyed I(value) or item is taken as written, with no C(%VAR%) or C($(...)) substitution.
  - kovra16 writes its temporary file in the module's own temporary directory (the module sets
    C(TEMP) to it), which only the connecting user can change.
  - C(E) and C(EA) lines of the CMD file start programs in a real run, and never in check mode.
  - In diff mode a real run is preceded by a dry run, whose diff the task shows.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
  safe_file_operations:
    support: full
requirements:
  - kovra16 2.51 or later on the managed host (with C(--json))
author:
  - The kovra16 developers
"""

EXAMPLES = r"""
- name: Add the message popup to every WIN.INI, with a backup
  kovra.kovra16.kovra16:
    path: /srv/pc/{{ inventory_hostname }}/WINDOWS/WIN.INI
    commands: |
      >[windows]load=nwpopup.exe
      +[Desktop]Wallpaper=LEAVES.BMP
      -[Turbo]
    backup: true

- name: Set the frame type in NET.CFG from a CMD file kept on the host
  kovra.kovra16.kovra16:
    path: /srv/pc/{{ inventory_hostname }}/NET.CFG
    command_file: /srv/login/NET.CMD
    netcfg: 1

- name: Set the wallpaper, keeping the layout of the file and numbered backups
  kovra.kovra16.kovra16:
    path: /srv/pc/{{ inventory_hostname }}/WINDOWS/WIN.INI
    section: Desktop
    option: Wallpaper
    value: LEAVES.BMP
    backup: true
    mode: "0644"

- name: Add a device line to SYSTEM.INI beside the others of that key
  kovra.kovra16.kovra16:
    path: /srv/pc/{{ inventory_hostname }}/WINDOWS/SYSTEM.INI
    section: 386Enh
    option: device
    value: vnetbios.386
    exclusive: false

- name: Start the message popup with Windows
  kovra.kovra16.kovra16:
    path: /srv/pc/{{ inventory_hostname }}/WINDOWS/WIN.INI
    section: windows
    option: load
    list_add: nwpopup.exe

- name: Drop a whole section
  kovra.kovra16.kovra16:
    path: /srv/pc/{{ inventory_hostname }}/WINDOWS/WIN.INI
    section: PLAYSONY
    state: absent

- name: Make a missing SYSTEM.INI from a standard one
  kovra.kovra16.kovra16:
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
  description: The exit status of the kovra16 run, 0 when it did what it was asked, 1 when an
    error was reported, 2 when nothing could run.
  returned: when kovra16 ran, not in check mode
  type: int
dry_run_rc:
  description: The exit status of C(kovra16 --dry-run), 0 when the run would change no file,
    1 when it would change some file, 2 when it could not be previewed or an error was reported.
  returned: in check mode, when kovra16 ran
  type: int
cmd:
  description: The argument list kovra16 ran with.
  returned: when kovra16 ran
  type: list
  elements: str
report:
  description: The JSON report of the run (C(kovra16 --json)), as kovra16's README describes it.
  returned: when kovra16 ran
  type: dict
path_found:
  description: The file that kovra16 edited, as it found it on the host (DOS names match
    without regard to case).
  returned: when kovra16 ran
  type: str
errors:
  description: The error messages that failed the task (of the report, or findings of the lint).
  returned: failure
  type: list
  elements: str
lint:
  description: "The findings of C(kovra16 --lint) on the CMD file, one line each in the form
    C(FILE:LINE: level: text), with C(commands) for the text of I(commands)."
  returned: always
  type: list
  elements: str
backup_file:
  description: The backup kovra16 made of the file.
  returned: changed and I(backup) is true and the file existed before
  type: str
  sample: /srv/pc/pc17/WINDOWS/WIN.INI.~1~
"""

import base64
import json
import os
import re
import tempfile

from ansible.module_utils.basic import AnsibleModule


def decode_text(data):
    """Bytes as text for the result: UTF-8 where they are valid UTF-8, else one byte a
    character (DOS files are mostly 8-bit code pages)."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def report_text(value):
    """A text of the report: a string, or for bytes that are no UTF-8 an object whose base64
    gives the bytes back."""
    if isinstance(value, dict):
        return decode_text(base64.b64decode(value["base64"]))
    return value


def report_path(value):
    """A file name of the report as the host's own name: the bytes kovra16 found."""
    if isinstance(value, dict):
        return os.fsdecode(base64.b64decode(value["base64"]))
    return value


KEYED = ("section", "option", "value", "list_add", "list_remove", "separator")


def is_keyed(params):
    """Whether the task names its edit by keyed options instead of CMD text."""
    return params["commands"] is None and params["command_file"] is None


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


def normalize_keyed_create(value):
    """create of a keyed task: a missing file is made unless create says no."""
    if value is None or value is True:
        return ("empty", None)
    return normalize_create(value)


def validate_keyed(params):
    """The keyed options that go together; returns an error text or None."""
    listed = params["list_add"] is not None or params["list_remove"] is not None
    if params["list_add"] is not None and params["list_remove"] is not None:
        return "list_add and list_remove are mutually exclusive"
    if listed and params["option"] is None:
        return "list_add and list_remove need option"
    if listed and (params["value"] is not None or params["state"] == "absent"):
        return "list_add and list_remove go with neither value nor state=absent"
    if params["separator"] is not None and not listed:
        return "separator goes with list_add or list_remove"
    if not listed and params["state"] == "present":
        if params["option"] is None:
            return "state=present needs option and value"
        if params["value"] is None:
            return "state=present needs value"
    if not params["section"] and params["netcfg"] == 0:
        # [] names the lines before the first header only in NET.CFG modes.
        return ("section is required in an INI file (netcfg 0); a file of keys without "
                "sections is edited with netcfg 2")
    return None


def validate(params):
    """Checks what AnsibleModule does not check itself; returns an error text or None."""
    if not is_keyed(params):
        given = [name for name in KEYED if params[name] is not None]
        if given:
            return "%s and commands or command_file are mutually exclusive" % given[0]
    if len(params["delimiter"].encode("utf-8")) != 1:
        return "delimiter must be a single one-byte character"
    if params["delimiter"] == "\0":
        return "delimiter must not be the NUL byte"
    if not 1 <= params["verbose"] <= 99:
        return "verbose must be from 1 to 99"
    if "*" in params["path"] or "?" in params["path"]:
        return "path must name one file: kovra16 would expand its wildcards"
    if is_keyed(params):
        return validate_keyed(params)
    return None


def build_switches(params, create):
    """The kovra16 switches for the options, in a fixed order."""
    switches = ["/v%d" % params["verbose"]]
    keyed = is_keyed(params)
    if params["backup"]:
        switches.append("--backup=numbered")
    if keyed and not params["keep_layout"]:
        switches.append("--reflow")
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


def keyed_operation(params):
    """The one-line operation of a keyed task: its options and its words after the file, one
    operation a task."""
    section = params["section"] or "[]"
    option = params["option"]
    if params["list_add"] is not None or params["list_remove"] is not None:
        options = []
        if params["separator"] is not None:
            options.append("--separator=" + params["separator"])
        if params["list_add"] is not None:
            return options + ["--list-add"], [section, option, params["list_add"]]
        return options + ["--list-del"], [section, option, params["list_remove"]]
    if params["state"] == "absent":
        if option is None:
            return ["--del"], [section]
        if params["value"] is not None and not params["exclusive"]:
            return ["--value=" + params["value"], "--del"], [section, option]
        return ["--del"], [section, option]
    if params["exclusive"]:
        return ["--set"], [section, option, params["value"]]
    return ["--add"], [section, option, params["value"]]


def build_run_argv(executable, switches, log_path, path, cmd_path, dry_run, operation=None):
    """The argument list of the update: of a CMD file at cmd_path, or of the one-line
    operation (options, words). '--' ends the options, so that absolute paths, which begin
    with '/', and values that begin with '-' or '/' are names."""
    argv = [executable, "--json"]
    if dry_run:
        argv.append("--dry-run")
    argv.extend(switches)
    argv.append("/l=" + log_path)
    if operation is None:
        argv.extend(["--", path, cmd_path])
    else:
        options, words = operation
        argv.extend(options)
        argv.extend(["--", path] + words)
    return argv


def build_lint_argv(executable, params, cmd_path):
    argv = [executable, "/!"]
    if params["netcfg"]:
        argv.append("/w%d" % params["netcfg"])
    if params["delimiter"] != "=":
        argv.append("/e=" + params["delimiter"])
    argv.extend(["--lint", "--", cmd_path])
    return argv


def lint_findings(stdout, stderr, cmd_path, shown_name):
    """The lines of a lint in the form FILE:LINE: level: text, with the CMD file named
    shown_name, and those that are errors."""
    pattern = re.compile(r"^(.*?):(\d+): (\w+): ")
    findings, errors = [], []
    for line in (stdout + stderr).splitlines():
        match = pattern.match(line)
        if match is None:
            continue
        if match.group(1) == cmd_path:
            line = shown_name + line[len(cmd_path):]
        findings.append(line)
        if match.group(3) == "error":
            errors.append(line)
    return findings, errors


def report_errors(report):
    """The error messages of a report, in the order of the run: label and text as kovra16 logs
    them."""
    errors = []
    for entry in report.get("files", []) + [report.get("run", {})]:
        for message in entry.get("messages", []):
            if message.get("error"):
                text = report_text(message["label"]) + report_text(message["text"])
                errors.append(text.rstrip())
    return errors


def own_entry(report):
    """The report's entry of the update."""
    for entry in report.get("files", []):
        if entry.get("action") == "ini update":
            return entry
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


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (IOError, OSError):
        return None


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
        section=dict(type="str"),
        option=dict(type="str", aliases=["key"]),
        value=dict(type="str"),
        state=dict(type="str", choices=["present", "absent"], default="present"),
        exclusive=dict(type="bool", default=True),
        list_add=dict(type="str"),
        list_remove=dict(type="str"),
        separator=dict(type="str"),
        keep_layout=dict(type="bool", default=True),
        backup=dict(type="bool", default=False),
        netcfg=dict(type="int", default=0, choices=list(range(10))),
        delimiter=dict(type="str", default="="),
        create=dict(type="raw"),
        verbose=dict(type="int", default=4),
        executable=dict(type="str", default="kovra16"),
    )


def run(module, argv):
    """Runs argv without a shell, with kovra16's temporary files in the module's own folder;
    its output comes back as bytes and is decoded here, since a lint of a DOS file need not be
    UTF-8."""
    rc, out, err = module.run_command(argv, encoding=None,
                                      environ_update={"TEMP": module.tmpdir})
    return rc, out, decode_text(err)


def lint(module, executable, cmd_path, shown_name, result):
    """Runs --lint on the CMD file; fails the task on an error finding."""
    rc, out, err = run(module, build_lint_argv(executable, module.params, cmd_path))
    findings, errors = lint_findings(decode_text(out), err, cmd_path, shown_name)
    result["lint"] = findings
    if rc != 0 or errors:
        module.fail_json(msg="kovra16 --lint: " + "; ".join(errors or findings or [err.strip()]),
                         errors=errors, rc=rc, stderr=err, **result)
    for finding in findings:
        module.warn(finding)


def run_report(module, make_argv, tmpdir, result):
    """Runs the argument list that make_argv gives for a new log file (it holds --json) and
    returns (status, report, log); fails the task when standard output holds no report."""
    log_path = new_log_file(tmpdir)
    argv = make_argv(log_path)
    try:
        rc, out, err = run(module, argv)
        log = decode_text(read_bytes(log_path) or b"")
    finally:
        remove_quietly(log_path)
    result.update(cmd=argv, stderr=err, log=log)
    try:
        report = json.loads(out.decode("utf-8"))
    except ValueError:
        module.fail_json(msg="kovra16 wrote no JSON report (exit status %d): %s"
                         % (rc, err.strip() or decode_text(out[:500])), rc=rc, **result)
    return rc, report, log


def update(module, executable, switches, path, cmd_path, tmpdir, result, operation=None):
    """Runs the update (a dry run in check mode) and fills result; fails the task on an error."""
    def argv(dry_run):
        return lambda log_path: build_run_argv(executable, switches, log_path, path, cmd_path,
                                               dry_run, operation)

    prepared = None
    if module._diff and not module.check_mode:
        # The diff of a real run is the one its dry run shows.
        _, preview, _ = run_report(module, argv(True), tmpdir, result)
        entry = own_entry(preview)
        if entry is not None and entry.get("diff"):
            prepared = report_text(entry["diff"])

    status, report, log = run_report(module, argv(module.check_mode), tmpdir, result)
    result["report"] = report
    # A dry run ends with 1 when a file would change: Ansible would take a non-zero 'rc' for a
    # failure, so the dry run's code has a name of its own.
    result["dry_run_rc" if module.check_mode else "rc"] = status
    entry = own_entry(report)
    if entry is not None:
        result["path_found"] = report_path(entry["path"]["found"])
        # Looked at before the errors: a run that fails after the rewrite (a temporary file
        # that cannot be removed) has still changed the file.
        result["changed"] = bool(entry.get("changed"))
        if module.check_mode and entry.get("diff"):
            prepared = report_text(entry["diff"])
        if not module.check_mode and result["changed"] and entry.get("backup"):
            result["backup_file"] = report_path(entry["backup"]["found"])
    if module._diff and result["changed"] and prepared:
        result["diff"] = dict(prepared=prepared)

    failed = status == 2 if module.check_mode else status != 0
    if failed:
        run_name = "kovra16 --dry-run" if module.check_mode else "kovra16"
        errors = report_errors(report) or ["%s ended with exit status %d" % (run_name, status)]
        module.fail_json(msg="kovra16: " + "; ".join(errors), errors=errors, **result)


def apply_file_arguments(module, path, result):
    """Owner, group, mode, attributes and SELinux context of the file, by Ansible's helpers
    (which leave the file alone in check mode and add to the diff)."""
    if not os.path.exists(path):
        return
    file_args = module.load_file_common_arguments(module.params, path=path)
    diff = dict(before=dict(path=path), after=dict(path=path)) if module._diff else None
    result["changed"] = module.set_fs_attributes_if_different(file_args, result["changed"],
                                                              diff=diff)
    if diff is not None and diff["before"] != diff["after"]:
        result.setdefault("diff", {}).update(before=diff["before"], after=diff["after"])


def main():
    module = AnsibleModule(
        argument_spec=module_arguments(),
        mutually_exclusive=[("commands", "command_file")],
        add_file_common_args=True,
        supports_check_mode=True,
    )
    params = module.params
    result = dict(changed=False, log="", lint=[])
    problem = validate(params)
    keyed = is_keyed(params)
    try:
        create = (normalize_keyed_create if keyed else normalize_create)(params["create"])
    except ValueError as e:
        problem = problem or str(e)
    if problem:
        module.fail_json(msg=problem, **result)

    executable = find_executable(module, params["executable"])
    path = os.path.abspath(params["path"])
    switches = build_switches(params, create)
    tmpdir = module.tmpdir
    cmd_path = None
    if keyed:
        update(module, executable, switches, path, None, tmpdir, result, keyed_operation(params))
        apply_file_arguments(module, path, result)
        module.exit_json(**result)
    try:
        if params["commands"] is not None:
            cmd_path = write_cmd_file(tmpdir, params["commands"])
            shown_name = "commands"
        else:
            cmd_path = os.path.abspath(params["command_file"])
            shown_name = cmd_path
            if not os.path.isfile(cmd_path):
                module.fail_json(msg="command_file not found: %s" % cmd_path, **result)
        lint(module, executable, cmd_path, shown_name, result)
        update(module, executable, switches, path, cmd_path, tmpdir, result)
    finally:
        if params["commands"] is not None:
            remove_quietly(cmd_path)
    apply_file_arguments(module, path, result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
