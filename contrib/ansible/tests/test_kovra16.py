"""Unit tests of the kovra16 Ansible module: its argument handling, the argument lists it
runs, the CMD temporary file, and how it reads the exit status, the JSON report and lints.

Run with Debian's Python, which has Ansible's module_utils:
    /usr/bin/python3 -m unittest discover -s contrib/ansible/tests
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(os.path.dirname(HERE), "ansible_collections", "kovra", "kovra16",
                      "plugins", "modules", "kovra16.py")
FAKE = os.path.join(HERE, "fake_kovra16.py")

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
            ({}, ["/v4"]),
            ({"backup": True, "verbose": 9}, ["/v9", "--backup=numbered"]),
            ({"netcfg": 1, "delimiter": ":"}, ["/v4", "/w1", "/e=:"]),
            ({"create": "empty"}, ["/v4", "/n"]),
            ({"create": False}, ["/v4"]),  # YAML reads a bare 'no' as false
            ({"create": base}, ["/v4", "/n=" + base]),
        ]
        for options, switches in cases:
            with self.subTest(options=options):
                result, calls = self.run_module(commands="+[a]b=1", **options)
                self.assertFalse(result.get("failed"), result.get("msg"))
                lint, update = calls
                cmd = update["argv"][-1]
                self.assertEqual(["--", self.ini, cmd], update["argv"][-3:])
                self.assertEqual(["--json"] + switches, update["argv"][:len(switches) + 1])
                self.assertTrue(update["argv"][len(switches) + 1].startswith("/l="))
                self.assertEqual(len(switches) + 5, len(update["argv"]))
                self.assertEqual(["--lint", "--", cmd], lint["argv"][-3:])
                self.assertEqual([FAKE] + update["argv"], result["cmd"])

    def test_check_mode_runs_a_dry_run(self):
        _, calls = self.run_module(check=True, commands="+[a]b=1")
        self.assertEqual(["--json", "--dry-run"], calls[1]["argv"][:2])

    def test_invalid_arguments_fail_before_anything_runs(self):
        cmd_file = os.path.join(self.dir, "X.CMD")
        open(cmd_file, "w").close()
        cases = [
            ({"commands": "+[a]b=1", "command_file": cmd_file}, "mutually exclusive"),
            ({}, "state=present needs option and value"),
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


class KeyedTest(ModuleRun):
    """A keyed task runs one one-line operation, with no lint and no CMD file."""

    def test_each_keyed_task_runs_its_one_line_operation(self):
        cases = [
            ({"section": "windows", "option": "load", "value": "x.exe"},
             [], ["--set"], ["windows", "load", "x.exe"]),
            ({"section": "386Enh", "option": "device", "value": "v.386", "exclusive": False},
             [], ["--add"], ["386Enh", "device", "v.386"]),
            ({"section": "386Enh", "option": "device", "state": "absent"},
             [], ["--del"], ["386Enh", "device"]),
            ({"section": "386Enh", "option": "device", "value": "v.386", "state": "absent"},
             [], ["--del"], ["386Enh", "device"]),
            ({"section": "386Enh", "option": "device", "value": "v.386", "state": "absent",
              "exclusive": False}, [], ["--value=v.386", "--del"], ["386Enh", "device"]),
            ({"section": "Turbo", "state": "absent"}, [], ["--del"], ["Turbo"]),
            ({"option": "files", "value": "-30", "netcfg": 2}, ["/w2"], ["--set"],
             ["[]", "files", "-30"]),
            ({"section": "windows", "option": "load", "list_add": "a.exe"},
             [], ["--list-add"], ["windows", "load", "a.exe"]),
            ({"section": "windows", "option": "path", "list_remove": "c:\\dos",
              "separator": ";"}, [], ["--separator=;", "--list-del"],
             ["windows", "path", "c:\\dos"]),
            ({"section": "a", "option": "b", "value": "1", "backup": True},
             ["--backup=numbered"], ["--set"], ["a", "b", "1"]),
            ({"section": "a", "option": "b", "value": "1", "keep_layout": False},
             ["--reflow"], ["--set"], ["a", "b", "1"]),
            ({"section": "a", "option": "b", "value": "1", "create": False},
             [], ["--set"], ["a", "b", "1"]),
        ]
        for options, switches, operation, words in cases:
            with self.subTest(options=options):
                result, calls = self.run_module(**options)
                self.assertFalse(result.get("failed"), result.get("msg"))
                self.assertEqual(1, len(calls))  # no lint
                argv = calls[0]["argv"]
                create = [] if options.get("create") is False else ["/n"]
                self.assertEqual(["--json", "/v4"] + switches + create, argv[:2 + len(switches) + len(create)])
                at = argv.index("--")
                self.assertTrue(argv[at - len(operation) - 1].startswith("/l="))
                self.assertEqual(operation, argv[at - len(operation):at])
                self.assertEqual([self.ini] + words, argv[at + 1:])

    def test_keyed_options_that_do_not_go_together_fail_before_anything_runs(self):
        cases = [
            ({"commands": "+[a]b=1", "section": "a"}, "mutually exclusive"),
            ({"section": "a", "option": "b"}, "state=present needs value"),
            ({"section": "a", "value": "1"}, "needs option"),
            ({"section": "a", "option": "b", "list_add": "x", "list_remove": "y"},
             "mutually exclusive"),
            ({"section": "a", "list_add": "x"}, "need option"),
            ({"section": "a", "option": "b", "list_add": "x", "value": "1"}, "neither"),
            ({"section": "a", "option": "b", "value": "1", "separator": ","}, "separator"),
            ({"option": "b", "value": "1"}, "section is required"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                result, calls = self.run_module(**options)
                self.assertTrue(result.get("failed"))
                self.assertIn(message, result["msg"])
                self.assertEqual([], calls)

    def test_file_options_are_applied_after_the_run(self):
        os.chmod(self.ini, 0o644)
        result, _ = self.run_module(section="windows", option="load", value="", mode="0600")
        self.assertFalse(result.get("failed"), result.get("msg"))
        self.assertTrue(result["changed"])
        self.assertEqual(0o600, os.stat(self.ini).st_mode & 0o777)
        result, _ = self.run_module(section="windows", option="load", value="", mode="0600")
        self.assertFalse(result["changed"])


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
        self.assertTrue(all("kovra.kovra16.kovra16" in task
                            for task in yaml.safe_load(kovra16.EXAMPLES)))
        self.assertIn("log", yaml.safe_load(kovra16.RETURN))


class CmdTempFileTest(ModuleRun):
    def test_commands_pass_through_a_private_file_removed_afterwards(self):
        for env in ({}, {"FAKE_STATUS": "1"}):
            with self.subTest(env=env):
                result, calls = self.run_module(env=env, commands="+[a]b=1\n-[Turbo]")
                self.assertEqual(bool(env), bool(result.get("failed")))
                for call in calls:
                    self.assertTrue(call["cmd_exists"])
                    self.assertEqual(0o600, call["cmd_mode"])
                    self.assertEqual("+[a]b=1\n-[Turbo]\n", call["cmd_text"])
                self.assertEqual(self.tmpdir, os.path.dirname(calls[0]["argv"][-1]))
                # kovra16's own temporary file goes to the module's folder too.
                self.assertEqual([self.tmpdir] * 2, [call["temp"] for call in calls])
                self.assertEqual([], os.listdir(self.tmpdir))  # the CMD file and the log

    def test_a_command_file_is_used_where_it_is_and_kept(self):
        cmd_file = os.path.join(self.dir, "LOGIN.CMD")
        with open(cmd_file, "w") as f:
            f.write("+[a]b=1\n")
        _, calls = self.run_module(command_file=cmd_file)
        self.assertEqual(cmd_file, calls[1]["argv"][-1])
        self.assertTrue(os.path.exists(cmd_file))


class ResultTest(ModuleRun):
    def errors_env(self, *messages):
        return {"FAKE_STATUS": "1", "FAKE_ERRORS": json.dumps([list(m) for m in messages])}

    def test_changed_and_the_diff_come_from_the_report(self):
        diff = "--- %s\n+++ %s\n@@ -1,2 +1,2 @@\n [windows]\n-load=\n+load=x.exe\n" % (
            self.ini, self.ini)
        cases = [("[windows]\nload=\n", None, False), ("[windows]\nload=x.exe\n", diff, True)]
        for new_text, dry_diff, changed in cases:
            with self.subTest(new_text=new_text):
                with open(self.ini, "w") as f:
                    f.write("[windows]\nload=\n")
                env = {"FAKE_NEW": new_text}
                if dry_diff:
                    env["FAKE_DIFF"] = dry_diff
                result, calls = self.run_module(env=env, diff=True, commands="+[a]b=1")
                self.assertFalse(result.get("failed"), result.get("msg"))
                self.assertEqual(changed, result["changed"])
                self.assertEqual({"prepared": diff} if changed else None, result.get("diff"))
                # In diff mode the real run is preceded by the dry run whose diff it shows.
                self.assertEqual(["--json", "--dry-run"], calls[1]["argv"][:2])
                self.assertEqual(["--json", "/v4"], calls[2]["argv"][:2])
                self.assertEqual(self.ini, result["path_found"])
                self.assertEqual(0, result["rc"])
                self.assertEqual(1, result["report"]["report"])

    def test_an_error_of_the_report_fails_the_task_and_returns_the_log(self):
        log = ";\n;b\n;\nCopy TMP to INI returns NOT OK\n"
        env = dict(self.errors_env(("Copy TMP to INI returns NOT OK", "")), FAKE_LOG=log)
        result, _ = self.run_module(env=env, commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertFalse(result["changed"])
        self.assertEqual(1, result["rc"])
        self.assertIn("Copy TMP to INI returns NOT OK", result["msg"])
        self.assertEqual(["Copy TMP to INI returns NOT OK"], result["errors"])
        self.assertEqual(log, result["log"])

    def test_the_status_alone_fails_the_task(self):
        result, _ = self.run_module(env={"FAKE_STATUS": "2"}, commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertIn("exit status 2", result["msg"])

    def test_a_text_that_is_no_utf8_comes_from_its_base64(self):
        label = {"base64": "Q2FuJ3Qgb3BlbiBpbnB1dCBmaWxlICAgICAgICAg", "text": "x"}
        result, _ = self.run_module(env=self.errors_env((label, "/a/\u00e9.INI")),
                                    commands="+[a]b=1")
        self.assertEqual(["Can't open input file         /a/\u00e9.INI"], result["errors"])

    def test_a_run_that_fails_after_the_rewrite_still_reports_the_change(self):
        env = dict(self.errors_env(("Removefile failed:            ", "/t/K16AAAAA.TMP")),
                   FAKE_NEW="[a]\nb=1\n")
        result, _ = self.run_module(env=env, commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertTrue(result["changed"])

    def test_the_backup_is_the_one_the_report_names(self):
        backup = os.path.join(self.dir, "Win.ini.~1~")
        env = {"FAKE_NEW": "[a]\nb=1\n", "FAKE_BACKUP": backup}
        result, _ = self.run_module(env=env, commands="+[a]b=1", backup=True)
        self.assertEqual(backup, result["backup_file"])
        result, _ = self.run_module(env={"FAKE_BACKUP": backup}, commands="+[a]b=1",
                                    backup=True)
        self.assertNotIn("backup_file", result)  # nothing changed

    def test_no_report_on_standard_output_fails_the_task(self):
        result, _ = self.run_module(env={"FAKE_NO_REPORT": "Invalid Option <j> found\n"},
                                    commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertIn("no JSON report", result["msg"])

    def test_lint_errors_fail_before_the_run_and_warnings_do_not(self):
        finding = "{cmd}:2: error: unknown command character 'Z': the line is ignored\n"
        result, calls = self.run_module(env={"FAKE_LINT_OUT": finding, "FAKE_LINT_RC": "1"},
                                        commands="+[a]b=1")
        self.assertTrue(result["failed"])
        self.assertIn("commands:2: error: unknown command character 'Z'", result["msg"])
        self.assertEqual(1, len(calls))
        warning = "{cmd}:3: warning: ELSE without IF\n"
        result, calls = self.run_module(env={"FAKE_LINT_OUT": warning}, commands="+[a]b=1")
        self.assertFalse(result.get("failed"))
        self.assertEqual(["commands:3: warning: ELSE without IF"], result["lint"])
        self.assertEqual(["commands:3: warning: ELSE without IF"], result["warnings"])

    def test_findings_of_a_command_file_keep_its_name(self):
        cmd_file = os.path.join(self.dir, "LOGIN.CMD")
        with open(cmd_file, "w") as f:
            f.write("+[a]b=1\n")
        warning = "%s:1: warning: ELSE without IF\n" % cmd_file
        result, _ = self.run_module(env={"FAKE_LINT_OUT": warning}, command_file=cmd_file)
        self.assertEqual([warning.strip()], result["lint"])

    def test_check_mode_reads_the_change_from_the_report(self):
        diff = "--- %s\n+++ %s\n@@ -1,2 +1,2 @@\n [windows]\n-load=\n+load=x.exe\n" % (
            self.ini, self.ini)
        cases = [({"FAKE_DIFF": diff, "FAKE_STATUS": "1"}, True),
                 ({"FAKE_STATUS": "0"}, False)]
        for env, changed in cases:
            with self.subTest(env=env):
                result, calls = self.run_module(env=env, check=True, diff=True,
                                                commands="+[a]b=1")
                self.assertFalse(result.get("failed"), result.get("msg"))
                self.assertEqual(2, len(calls))  # the lint and one dry run
                self.assertEqual(changed, result["changed"])
                self.assertEqual(int(env["FAKE_STATUS"]), result["dry_run_rc"])
                self.assertNotIn("rc", result)
                self.assertEqual({"prepared": diff} if changed else None, result.get("diff"))

    def test_a_dry_run_that_cannot_preview_fails(self):
        result, _ = self.run_module(env={"FAKE_STATUS": "2"}, check=True, commands="+[a]b=1")
        self.assertTrue(result["failed"])


class CreateOptionTest(unittest.TestCase):
    def test_create_values(self):
        cases = [(None, ("no", None)), (False, ("no", None)), ("no", ("no", None)),
                 ("False", ("no", None)), ("empty", ("empty", None)),
                 ("/s/STD.INI", ("base", "/s/STD.INI"))]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(expected, kovra16.normalize_create(value))


if __name__ == "__main__":
    unittest.main()
