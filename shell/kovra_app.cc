#include "shell/kovra_app.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/dos_path.h"
#include "base/findings.h"
#include "base/run_context.h"
#include "commands/wildcards.h"
#include "conditions/values.h"
#include "ini/backups.h"
#include "ini/one_shot.h"
#include "ini/restore.h"
#include "platform/preview_host.h"
#include "platform/reporting_host.h"
#include "shell/command_line.h"
#include "shell/help.h"
#include "shell/json_run.h"

namespace kovra {

namespace {

// The exit code of a command line that cannot be carried out as written (an unknown option of
// two dashes, a missing file name for --lint) and of a dry run that could not be previewed.
constexpr int kUsageError = 2;

// Opens the variables, prints the banner, runs the selected mode and ends the variables.
void RunModes(const Options& opt, RunContext& run, int file_count, const ModeHandlers& handlers) {
  InitValues(opt, run.log, &run.values);
  // A report on standard output stands there alone.
  if (opt.NoBanner != 1 && run.report == nullptr) run.host.ConsoleOut(BannerText());
  RunSelectedMode(opt, run, file_count, handlers);
  DestroyValueList(opt, run.log, &run.values);
}

// Says which program an E or EA line would have started: on standard output, and in the log
// file when one is open (without one, log messages are standard output already).
void ReportNotStarted(const Options& opt, RunContext& run, const std::string& command_line) {
  static constexpr char kLabel[] = "Dry run, not started : ";
  // A notice of what the run does, as "Execute processing :" is: no error.
  if (run.log.LogFileOpen()) run.log.LogLabeledAs(opt.Verbose, 1, kLabel, command_line, false);
  std::string line = kLabel;
  line.resize(std::max(line.size(), kLabelWidth), ' ');
  run.host.ConsoleOut(line + command_line);
}

// What a run does on the context it is given: the selected mode, or a one-shot operation.
using RunBody = std::function<void(RunContext& run)>;

// The run goes on as it would, on a host that keeps every change in memory; only the log file,
// which the LogSink writes through the real host, is written. Then the changes are shown.
int RunDryRun(const Options& opt, RunContext& run, const ModeHandlers& handlers,
              const RunBody& body) {
  if (!handlers.report_preview) {
    run.host.ConsoleErr("--dry-run is not available in this build");
    return kUsageError;
  }
  platform::PreviewHost preview(run.host);
  preview.set_start_observer(
      [&opt, &run](const std::string& command_line) { ReportNotStarted(opt, run, command_line); });
  // A report records what the run would write: the files that the preview keeps.
  std::optional<platform::ReportingHost> reporting;
  if (run.report != nullptr) reporting.emplace(preview, *run.report);
  RunContext dry(run.log, reporting ? static_cast<platform::Host&>(*reporting) : preview,
                 run.client);
  dry.base_file_name = run.base_file_name;
  dry.modes = run.modes;
  dry.report = run.report;
  dry.lock_timeout_ms = run.lock_timeout_ms;
  dry.prints_result = run.prints_result;
  body(dry);
  run.close_window_at_end = dry.close_window_at_end;
  // A wrong number of file names ran nothing, and a fatal error ended the run before its end:
  // neither is what the real run would do to the files.
  // Nor is a preview in which an error was reported (an INI file missing without /n, a CMD or
  // GRI file that cannot be read, a bad switch): it would show no change, or a part of one,
  // where the real run fails.
  if (!dry.close_window_at_end || dry.stop_run || run.log.errors_reported()) {
    (void)handlers.report_preview(opt, dry, preview);
    return kUsageError;
  }
  return handlers.report_preview(opt, dry, preview);
}

int RunLint(const Options& opt, RunContext& run, const DashOptions& dash,
            const ModeHandlers& handlers) {
  if (!handlers.lint) {
    run.host.ConsoleErr("--lint is not available in this build");
    return kUsageError;
  }
  if (dash.names.empty()) {
    run.host.ConsoleErr("--lint needs the names of the CMD or ICM files to check");
    return kUsageError;
  }
  // /c means ICM files, however many are named: two names made it a compile on the way.
  Options lint_opt = opt;
  lint_opt.IcmMode = opt.IcmMode == 1 || opt.CompileMode == 1 ? 1 : 0;
  lint_opt.CompileMode = 0;
  return handlers.lint(lint_opt, run, dash.names);
}

// Under --json the operation is an entry of the report, as a mode run on a file is: action on
// file, with the file it reads from (the backup of --restore).
RunBody AsReportEntry(RunBody body, const char* action, const std::string& file,
                      const std::optional<std::string>& source) {
  return [body = std::move(body), action, file, source](RunContext& r) {
    if (r.report == nullptr) {
      body(r);
      return;
    }
    RunAsReportEntry(*r.report, r.host, action, file, source, [&] { body(r); });
  };
}

// --get, --set, --add, --del, --list-add, --list-del, --comment, --uncomment and --restore: the
// file names are the words of the one operation given; no banner, so that --get prints the value
// alone.
int RunOneShotOperation(Options& opt, RunContext& run, const DashOptions& dash,
                        const ModeHandlers& handlers) {
  if (dash.one_shot.size() > 1) {
    run.host.ConsoleErr(
        "Only one of --get, --set, --del, --add, --list-add, --list-del, --comment, --uncomment, "
        "--restore");
    return kUsageError;
  }
  const std::string& word = dash.one_shot.front();
  RunBody body;
  if (word == "--restore") {
    if (dash.names.size() != 1) {
      run.host.ConsoleErr("Usage: kovra16 [options] --restore FILE");
      return kUsageError;
    }
    const std::string file = QualifyPath(dash.names[0]);
    const std::optional<std::string> named = dash.restore_from;
    body = AsReportEntry([&opt, file, named](RunContext& r) { RestoreBackup(opt, r, file, named); },
                         "restore", file, BackupToRestore(opt, run, file, named));
  } else {
    const OneShotOp op = *OneShotOpNamed(word);
    OneShotRequest request;
    if (!ReadOneShotWords(op, dash.names, dash.value, &request)) {
      run.host.ConsoleErr(OneShotUsage(op));
      return kUsageError;
    }
    // One key changes, and the rest of the file stays as it was written, unless --reflow asks
    // for the layout of a CMD-file run.
    opt.KeepLayout = dash.reflow ? 0 : 1;
    request.file = QualifyPath(request.file);
    request.separator = dash.separator;
    // Like an update by a CMD file, without the CMD file.
    body = AsReportEntry([&opt, request](RunContext& r) { RunOneShot(opt, r, request); },
                         "ini update", request.file, std::nullopt);
  }
  if (dash.dry_run) return RunDryRun(opt, run, handlers, body);
  body(run);
  return ExitStatus(run);
}

// Whether the command line asks for a one-line operation, a dry run or a report.
bool PrintsResult(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--json" || arg == "--dry-run" || arg == "--check" || arg == "--restore" ||
        arg.rfind("--restore=", 0) == 0 || OneShotOpNamed(arg)) {
      return true;
    }
  }
  return false;
}

}  // namespace

int ExitStatus(const RunContext& run) {
  if (run.exit_code != 0) return run.exit_code;  // the group compiler's own 1 and 2
  if (run.usage_error) return kUsageError;
  return run.log.errors_reported() ? 1 : 0;
}

namespace {

// Memory ran out: the whole run ends. What the run held is given back on the way here, the
// update on the way removed its temporary file, and no file that was being rewritten was
// replaced, so the message can be written.
int EndOutOfMemory(const Options& opt, RunContext& run) {
  run.stop_run = true;
  run.log.NoteError();
  try {
    run.log.LogLabeled(opt.Verbose, 1, "Out of memory, run ended", "");
  } catch (const std::exception&) {
    // Not even the message fits: the exit status still tells.
  }
  return 1;
}

// Runs the command line that ReadCommandLine read: the help and version texts, --lint, a
// one-shot operation, a dry run or the selected mode.
int RunCommandLine(Options opt, const DashOptions& dash, int file_count, RunContext& run,
                   const ModeHandlers& handlers) {
  // A mistyped long option must not let the run go on: '--dryrun' would change the files.
  if (!dash.unknown.empty() || !dash.bad_values.empty()) {
    for (const std::string& arg : dash.unknown) {
      run.host.ConsoleErr("Unknown option <" + arg + "> found, see kovra16 --help");
    }
    for (const std::string& message : dash.bad_values) run.host.ConsoleErr(message);
    return kUsageError;
  }
  if (dash.keep_layout && dash.reflow) {
    run.host.ConsoleErr("--keep-layout and --reflow exclude each other");
    return kUsageError;
  }
  if (dash.value && (dash.one_shot.size() != 1 || dash.one_shot.front() != "--del")) {
    run.host.ConsoleErr("--value=VALUE goes with --del FILE SECTION KEY");
    return kUsageError;
  }
  if (!ApplyBackupOptions(run, dash, &opt)) return kUsageError;
  if (dash.lock_timeout_seconds) run.lock_timeout_ms = *dash.lock_timeout_seconds * 1000;
  if (opt.Help == 1 || dash.help) {
    // /h and /? keep the old screen; --help tells of the program as it is now.
    if (opt.Help == 1) {
      ShowHelp(run.host);
    } else {
      ShowUsage(run.host);
    }
    run.close_window_at_end = false;
    return 0;
  }
  if (dash.version) {
    run.host.ConsoleOut(BannerText());
    return 0;
  }
  if (dash.lint) return RunLint(opt, run, dash, handlers);
  if (dash.keep_layout) opt.KeepLayout = 1;
  if (dash.repair) opt.Repair = 1;
  if (!dash.one_shot.empty()) return RunOneShotOperation(opt, run, dash, handlers);
  if (dash.dry_run) {
    return RunDryRun(opt, run, handlers,
                     [&](RunContext& r) { RunModes(opt, r, file_count, handlers); });
  }
  RunModes(opt, run, file_count, handlers);
  // A terminal has no window to close or keep open: close_window_at_end only records the choice.
  return ExitStatus(run);
}

}  // namespace

int RunKovra(const std::vector<std::string>& args, RunContext& run, const ModeHandlers& handlers) {
  // A run that prints a result (a value, a diff, a report) keeps standard output for it; its
  // messages go to standard error. A CMD-file run writes its messages to standard output.
  if (run.report == nullptr && PrintsResult(args)) {
    run.prints_result = true;
    run.host.SetMessagesOnStderr(true);
  }
  if (run.report == nullptr && HasOption(args, "--json")) {
    // The report is made whole after the run (its diffs too): a failed allocation there ends
    // the run as one inside it does.
    try {
      return RunWithJsonReport(args, run, handlers, RunKovra);
    } catch (const std::bad_alloc&) {
      return EndOutOfMemory(Options(), run);
    } catch (const std::length_error&) {
      return EndOutOfMemory(Options(), run);
    }
  }
  run.host.SetConsoleTitles({"KOVRA 16 Bit Windows2.51", "About KOVRA 2.51",
                             "KOVRA 16 - Bit Windows", "Console KOVRA 16"});
  run.close_window_at_end = true;
  run.modes = &handlers;
  Options opt;
  // No input may end the run in an abort: where an allocation fails, the run ends here.
  try {
    DashOptions dash;
    const int file_count = ReadCommandLine(args, run, &opt, &dash);
    return RunCommandLine(opt, dash, file_count, run, handlers);
  } catch (const std::bad_alloc&) {
    return EndOutOfMemory(opt, run);
  } catch (const std::length_error&) {  // a text or a list longer than any allocation can be
    return EndOutOfMemory(opt, run);
  }
}

}  // namespace kovra
