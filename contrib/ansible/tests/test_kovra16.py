"""Unit tests of the kovra16 Ansible module: its argument handling, the argument lists it
runs, the CMD temporary file, and how it reads logs, lints and dry-run diffs.

Run with Debian's Python, which has Ansible's module_utils:
    /usr/bin/python3 -m unittest discover -s contrib/ansible/tests
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(os.path.dirname(HERE), "kovra16.py")
FAKE = os.path.join(HERE, "fake_kovra16.py")
SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))

sys.path.insert(0, os.path.dirname(MODULE))
import kovra16  # noqa: E402


class ModuleRun(unittest.TestCase):
    """Runs the module as Ansible does, a process reading its arguments from a JSON file, with
    the fake binary as its executable."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kovra16-module-test-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.ini = os.path.join(self.dir, "WIN.INI")
        with open(self.ini, "w") as f:
            f.write("[windows]\nload=\n")
        self.record = os.path.join(self.dir, "calls.jsonl")
        # The folder Ansible gives a module for its temporary files; Ansible removes it only
        # after the whole task, so the module must remove its own files.
        self.tmpdir = os.path.join(self.dir, "module-tmp")
        os.mkdir(self.tmpdir)

    def run_module(self, env=None, check=False, diff=False, **args):
        args.setdefault("path", self.ini)
        args.setdefault("executable", FAKE)
        args.update(_ansible_check_mode=check, _ansible_diff=diff, _ansible_tmpdir=self.tmpdir)
        args_file = os.path.join(self.dir, "args.json")
        with open(args_file, "w") as f:
            json.dump({"ANSIBLE_MODULE_ARGS": args}, f)
        full_env = dict(os.environ, FAKE_RECORD=self.record, **(env or {}))
        proc = subprocess.run([sys.executable, MODULE, args_file], env=full_env, cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        result = json.loads(proc.stdout.decode())
        calls = []
        if os.path.exists(self.record):
            with open(self.record) as f:
                calls = [json.loads(line) for line in f]
            os.unlink(self.record)
        return result, calls


class ArgumentsTest(ModuleRun):
    def test_options_become_switches_before_the_names(self):
        base = os.path.join(self.dir, "STD.INI")
        cases = [
            ({}, ["/!", "/v4"]),
            ({"backup": True, "verbose": 9}, ["/!", "/v9", "/b"]),
            ({"netcfg": 1, "delimiter": ":"}, ["/!", "/v4", "/w1", "/e=:"]),
            ({"create": "empty"}, ["/!", "/v4", "/n"]),
            ({"create": False}, ["/!", "/v4"]),  # YAML reads a bare 'no' as false
            ({"create": base}, ["/!", "/v4", "/n=" + base]),
        ]
        for options, switches in cases:
            with self.subTest(options=options):
                result, calls = self.run_module(commands="+[a]b=1", **options)
                self.assertFalse(result.get("failed"), result.get("msg"))
                lint, update = calls
                cmd = update["argv"][-1]
                self.assertEqual(["--", self.ini, cmd], update["argv"][-3:])
                self.assertEqual(switches, update["argv"][:len(switches)])
                self.assertTrue(update["argv"][len(switches)].startswith("/l="))
                self.assertEqual(len(switches) + 4, len(update["argv"]))
                self.assertEqual(["--lint", "--", cmd], lint["argv"][-3:])
                self.assertEqual([FAKE] + update["argv"], result["cmd"])

    def test_check_mode_runs_a_dry_run(self):
        _, calls = self.run_module(check=True, commands="+[a]b=1")
        self.assertEqual("--dry-run", calls[1]["argv"][0])

    def test_invalid_arguments_fail_before_anything_runs(self):
        cmd_file = os.path.join(self.dir, "X.CMD")
        open(cmd_file, "w").close()
        cases = [
            ({"commands": "+[a]b=1", "command_file": cmd_file}, "mutually exclusive"),
            ({}, "one of the following is required"),
            ({"commands": "+[a]b=1", "create": True}, "create must be"),
            ({"commands": "+[a]b=1", "delimiter": "ab"}, "delimiter"),
            ({"commands": "+[a]b=1", "delimiter": "\u00e9"}, "one-byte"),
            ({"commands": "+[a]b=1", "verbose": 0}, "verbose"),
            ({"commands": "+[a]b=1", "verbose": 100}, "verbose"),
            ({"commands": "+[a]b=1", "netcfg": 10}, "netcfg"),
            ({"commands": "+[a]b=1", "path": os.path.join(self.dir, "*.INI")}, "wildcards"),
            ({"command_file": os.path.join(self.dir, "NONE.CMD")}, "command_file not found"),
            ({"commands": "+[a]b=1", "executable": os.path.join(self.dir, "nope")},
             "executable not found"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                result, calls = self.run_module(**options)
                self.assertTrue(result.get("failed"))
                self.assertIn(message, result["msg"])
                self.assertEqual([], calls)


class DocumentationTest(unittest.TestCase):
    def test_the_documented_options_are_the_module_arguments(self):
        import yaml
        options = yaml.safe_load(kovra16.DOCUMENTATION)["options"]
        arguments = kovra16.module_arguments()
        self.assertEqual(sorted(arguments), sorted(options))
        for name, entry in arguments.items():
            with self.subTest(option=name):
                for key in ("type", "default", "choices", "required", "aliases"):
                    self.assertEqual(entry.get(key), options[name].get(key), key)

    def test_examples_and_return_are_yaml(self):
        import yaml
        self.assertTrue(all("kovra16" in task for task in yaml.safe_load(kovra16.EXAMPLES)))
        self.assertIn("log", yaml.safe_load(kovra16.RETURN))


class CmdTempFileTest(ModuleRun):
    def test_commands_pass_through_a_private_file_removed_afterwards(self):
        for env in ({}, {"FAKE_LOG": "ScanINI returns bad status    \n"}):
            with self.subTest(env=env):
                result, calls = self.run_module(env=env, commands="+[a]b=1\n-[Turbo]")
                self.assertEqual(bool(env), bool(result.get("failed")))
                for call in calls:
                    self.assertTrue(call["cmd_exists"])
                    self.assertEqual(0o600, call["cmd_mode"])
                    self.assertEqual("+[a]b=1\n-[Turbo]\n", call["cmd_text"])
                self.assertEqual(self.tmpdir, os.path.dirname(calls[0]["argv"][-1]))
                self.assertEqual([], os.listdir(self.tmpdir))  # the CMD file and the log

    def test_a_command_file_is_used_where_it_is_and_kept(self):
        cmd_file = os.path.join(self.dir, "LOGIN.CMD")
        with open(cmd_file, "w") as f:
            f.write("+[a]b=1\n")
        _, calls = self.run_module(command_file=cmd_file)
        self.assertEqual(cmd_file, calls[1]["argv"][-1])
        self.assertTrue(os.path.exists(cmd_file))


class ResultTest(ModuleRun):
    def test_changed_is_a_change_of_the_bytes(self):
        cases = [("[windows]\nload=\n", False), ("[windows]\nload=x.exe\n", True),
                 ("[windows]\r\nload=\r\n", True)]
        for new_text, changed in cases:
            with self.subTest(new_text=new_text):
                with open(self.ini, "w") as f:
                    f.write("[windows]\nload=\n")
                result, _ = self.run_module(env={"FAKE_NEW": new_text}, diff=True,
                                            commands="+[a]b=1")
                self.assertEqual(changed, result["changed"])
                self.assertEqual(changed, "diff" in result)
                if changed:
                    self.assertEqual("[windows]\nload=\n", result["diff"]["before"])
                    self.assertEqual(new_text, result["diff"]["after"])

    def test_a_failed_step_in_the_log_fails_the_task_and_returns_the_log(self):
        log = "INI-Scan  :                   x\nCopy TMP to INI returns NOT OK\n"
        result, _ = self.run_module(env={"FAKE_LOG": log}, commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertFalse(result["changed"])
        self.assertIn("Copy TMP to INI returns NOT OK", result["msg"])
        self.assertEqual(["Copy TMP to INI returns NOT OK"], result["errors"])
        self.assertTrue(result["log"].endswith(log))

    def test_a_run_that_fails_after_the_rewrite_still_reports_the_change(self):
        log = "Removefile failed:            /t/K16AAAAA.TMP\n"
        result, _ = self.run_module(env={"FAKE_LOG": log, "FAKE_NEW": "[a]\nb=1\n"},
                                    commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertTrue(result["changed"])

    def test_lint_errors_fail_before_the_run_and_warnings_do_not(self):
        finding = "/x/L.CMD:2: error: unknown command character 'Z': the line is ignored\n"
        result, calls = self.run_module(env={"FAKE_LINT_OUT": finding, "FAKE_LINT_RC": "1"},
                                        commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertIn("unknown command character 'Z'", result["msg"])
        self.assertEqual(1, len(calls))
        warning = "/x/L.CMD:3: warning: ELSE without IF\n"
        result, calls = self.run_module(env={"FAKE_LINT_OUT": warning}, commands="+[a]b=1")
        self.assertFalse(result.get("failed"))
        self.assertEqual([warning.strip()], result["lint"])
        self.assertEqual([warning.strip()], result["warnings"])

    def test_check_mode_reads_the_change_from_the_diff_of_the_file(self):
        diff = "--- %s\n+++ %s\n@@ -1,2 +1,2 @@\n [windows]\n-load=\n+load=x.exe\n" % (
            self.ini, self.ini)
        other = "--- /dev/null\n+++ %s/OUT.TXT\n@@ -0,0 +1 @@\n+text\n" % self.dir
        cases = [(diff, "1", True), (other, "1", False), ("", "0", False)]
        for out, rc, changed in cases:
            with self.subTest(out=out):
                result, _ = self.run_module(env={"FAKE_OUT": out, "FAKE_RC": rc}, check=True,
                                            diff=True, commands="+[a]b=1")
                self.assertFalse(result.get("failed"), result.get("msg"))
                self.assertEqual(changed, result["changed"])
                self.assertEqual({"prepared": diff} if changed else None, result.get("diff"))

    def test_a_dry_run_that_cannot_preview_fails(self):
        result, _ = self.run_module(env={"FAKE_RC": "2"}, check=True, commands="+[a]b=1")
        self.assertTrue(result["failed"])


class LogErrorsTest(unittest.TestCase):
    HEADER = ";\n;banner\n;\n; Running at x\n;\n; args\n;\n"

    def test_level1_failures_are_found_and_other_lines_are_not(self):
        cases = [
            ("", []),
            ("INI-Scan  :                   WIN.INI\n", []),
            ("ScanINI returns bad status    \r\n", ["ScanINI returns bad status"]),
            ("AddKey :                      Problem: x\n", []),  # a label's text, not a label
            ("Execute processing :           NOTEPAD\n", []),
            ("Can't open input file         /a/W.INI\nEmpty file is used            \n", []),
            ("Can't open input file         /a/W.INI\n"
             "INI File not found, CreateFile not specified Aborting..\n",
             ["Can't open input file         /a/W.INI",
              "INI File not found, CreateFile not specified Aborting.."]),
            ("Removefile failed:            x\nProblem:                      denied\n",
             ["Removefile failed:            x", "Problem:                      denied"]),
        ]
        for body, errors in cases:
            with self.subTest(body=body):
                self.assertEqual(errors, kovra16.log_errors(self.HEADER + body))

    def test_the_header_holds_no_error(self):
        header = ";\n;b\n;\n; Running at x\n;\n; Problem: x\n;\n"
        self.assertEqual([], kovra16.log_errors(header))


class FileDiffTest(unittest.TestCase):
    def test_the_section_of_the_file_is_taken_by_its_hunk_counts(self):
        mine = ("--- /h/NET.CFG\n+++ /h/NET.CFG\n@@ -1,3 +1,2 @@\n Link Driver NE2000\n"
                "--- comment\n+++ new\n-@@ old\n")
        backup = "--- /dev/null\n+++ /h/NET.bak\n@@ -0,0 +1 @@\n+Link Driver NE2000\n"
        created = "--- /dev/null\n+++ /h/NET.CFG\n@@ -0,0 +1,2 @@\n+[a]\r\n+b=1\r\n"
        tail = "\\ No newline at end of file\n"
        cases = [
            (backup + mine + backup, mine),
            (mine.replace("-@@ old\n", "-@@ old") + tail + backup, mine.replace("-@@ old\n", "-@@ old") + tail),
            (created, created),
            (backup, ""),
            ("--- /h/NET.CFG.OLD\n+++ /h/NET.CFG.OLD\n@@ -1 +1 @@\n-a\n+b\n", ""),
        ]
        for stdout, section in cases:
            with self.subTest(stdout=stdout):
                self.assertEqual(section, kovra16.file_diff(stdout, "/h/NET.CFG"))


class PathsTest(unittest.TestCase):
    def test_create_values(self):
        cases = [(None, ("no", None)), (False, ("no", None)), ("no", ("no", None)),
                 ("False", ("no", None)), ("empty", ("empty", None)),
                 ("/s/STD.INI", ("base", "/s/STD.INI"))]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(expected, kovra16.normalize_create(value))

    def test_backup_name_replaces_the_extension_of_the_file_name(self):
        cases = [("/w/WIN.INI", "/w/WIN.bak"), ("/w/NET", "/w/NET.bak"),
                 ("/a.b/NET", "/a.b/NET.bak"), ("/w/X.Y.INI", "/w/X.Y.bak")]
        for path, backup in cases:
            with self.subTest(path=path):
                self.assertEqual(backup, kovra16.backup_name(path))

    def test_a_name_of_another_case_finds_the_file_as_kovra16_does(self):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, "Windows"))
        for name in ("win.ini", "Win.INI"):
            open(os.path.join(root, "Windows", name), "w").close()
        cases = [("WINDOWS/WIN.INI", "Windows/Win.INI"),  # the first match in byte order
                 ("Windows/win.ini", "Windows/win.ini"),  # exact where it exists
                 ("WINDOWS/NEW.INI", "Windows/NEW.INI")]  # as written where nothing matches
        for path, found in cases:
            with self.subTest(path=path):
                self.assertEqual(os.path.join(root, found),
                                 kovra16.resolve_case(os.path.join(root, path)))


@unittest.skipUnless(os.path.isdir(os.path.join(SOURCE_ROOT, "ini")), "needs the sources")
class MessageCatalogueTest(unittest.TestCase):
    """The module knows the failures by the labels of kovra16's level-1 messages; these tests
    hold its lists to the messages in the program's sources."""

    CALL = re.compile(r'Log(?:Labeled|Text|Position)\(\s*opt(?:\.|->)Verbose,\s*(\d+),\s*'
                      r'("(?:[^"\\]|\\.)*")?([^;]*);', re.S)
    LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')

    @classmethod
    def setUpClass(cls):
        cls.labels = {}  # level -> labels
        for folder, _, files in os.walk(SOURCE_ROOT):
            if "/build" in folder or "/." in folder:
                continue
            for name in files:
                if not name.endswith(".cc") or name.endswith("_test.cc"):
                    continue
                with open(os.path.join(folder, name), encoding="latin-1") as f:
                    cls.collect(f.read())

    @classmethod
    def collect(cls, text):
        for match in cls.CALL.finditer(text):
            level = int(match.group(1))
            labels = cls.labels.setdefault(level, set())
            if match.group(2):
                labels.add(match.group(2)[1:-1])
            if "LogPosition" in match.group(0):  # its second label starts the second line
                literals = cls.LITERAL.findall(match.group(3))
                if literals:
                    labels.add(literals[-1])
        # Labels made at run time: the wrong-count lines and the failed connection number.
        one = cls.labels.setdefault(1, set())
        one.update(re.findall(r'wrong_count = "([^"]*)"', text))
        one.update(m.split("%")[0] for m in re.findall(r'snprintf\(label, sizeof label, "([^"]*)"', text))

    def test_every_level1_message_is_known_to_the_module(self):
        known = kovra16.LEVEL1_ERRORS + kovra16.LEVEL1_NOTICES
        unknown = sorted(label for label in self.labels[1] if not label.startswith(known))
        self.assertEqual([], unknown, "add these to LEVEL1_ERRORS or LEVEL1_NOTICES")

    def test_no_message_of_another_level_begins_like_a_failure(self):
        clashes = sorted(label for level, labels in self.labels.items() if level != 1
                         for label in labels if label.startswith(kovra16.LEVEL1_ERRORS))
        self.assertEqual([], clashes)


if __name__ == "__main__":
    unittest.main()
