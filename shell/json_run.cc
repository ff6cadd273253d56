#include "shell/json_run.h"

#include <new>
#include <optional>
#include <utility>

#include "base/run_context.h"
#include "base/run_report.h"
#include "platform/reporting_host.h"
#include "shell/json_report.h"

namespace kovra {

namespace {

// Which of a handler's two names is the file it changes, and which the one it reads from.
enum class Target : uint8_t { kFirstFromSecond, kSecondFromFirst, kFirstAlone };

// An empty handler stays empty, so that a test for a missing handler still works on the wrapped
// table. The wrapper keeps a reference to the report, which must outlive it.
ModeHandler Reported(ModeHandler inner, const char* action, Target target, RunReport& report) {
  if (!inner) return inner;
  return [inner = std::move(inner), action, target, &report](const Options& opt, RunContext& run,
                                                             const std::string& first,
                                                             const std::string& second) {
    const std::string& changed = target == Target::kSecondFromFirst ? second : first;
    std::optional<std::string> source;
    if (target != Target::kFirstAlone) {
      source = target == Target::kSecondFromFirst ? first : second;
    }
    RunAsReportEntry(report, run.host, action, changed, source,
                     [&] { inner(opt, run, first, second); });
  };
}

}  // namespace

void RunAsReportEntry(RunReport& report, platform::Host& host, const char* action,
                      const std::string& path, const std::optional<std::string>& source,
                      const std::function<void()>& body) {
  std::optional<ReportedPath> read;
  if (source) read = ReportedPath{*source, host.FoundPath(*source)};
  report.Begin(action, ReportedPath{path, host.FoundPath(path)}, std::move(read));
  try {
    body();
  } catch (...) {
    // The run ends (RunKovra, on bad_alloc or length_error): the entry is closed, and the
    // message of the end follows it.
    report.End(path);
    throw;
  }
  report.End(host.FoundPath(path));
}

// Only an exact match counts, and "--" ends the search: in "-- --json" the second word is a file
// name.
bool HasOption(const std::vector<std::string>& args, const std::string& option) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == option) return true;
  }
  return false;
}

ModeHandlers ReportedHandlers(const ModeHandlers& handlers, RunReport& report) {
  // Starting from a copy keeps the handlers not replaced below, such as lint and report_preview,
  // as they were.
  ModeHandlers out = handlers;
  out.read_icm_file = Reported(handlers.read_icm_file, "icm batch", Target::kFirstAlone, report);
  out.edit_grp = Reported(handlers.edit_grp, "group edit", Target::kFirstFromSecond, report);
  out.compile_gri = Reported(handlers.compile_gri, "compile", Target::kFirstFromSecond, report);
  out.decompile_grp =
      Reported(handlers.decompile_grp, "decompile", Target::kSecondFromFirst, report);
  out.update_ini = Reported(handlers.update_ini, "ini update", Target::kFirstFromSecond, report);
  return out;
}

int RunWithJsonReport(const std::vector<std::string>& args, RunContext& run,
                      const ModeHandlers& handlers,
                      int (*run_command)(const std::vector<std::string>&, RunContext&,
                                         const ModeHandlers&)) {
  RunReport report;
  platform::ReportingHost host(run.host, report);
  RunContext reported(run.log, host, run.client);
  reported.report = &report;
  reported.lock_timeout_ms = run.lock_timeout_ms;
  reported.prints_result = run.prints_result;
  run.log.set_observer(&report);
  run.log.set_console_muted(true);
  const ModeHandlers reported_handlers = ReportedHandlers(handlers, report);
  const int status = run_command(args, reported, reported_handlers);
  run.log.set_observer(nullptr);
  run.log.set_console_muted(false);
  run.close_window_at_end = reported.close_window_at_end;

  ReportHeader header;
  header.dry_run = HasOption(args, "--dry-run") || HasOption(args, "--check");
  const std::string& log_file = run.log.log_file_name();
  if (!log_file.empty()) header.log_file = ReportedPath{log_file, run.host.FoundPath(log_file)};
  header.status = status;
  run.host.ResultOut(JsonReport(report, header));
  return status;
}

}  // namespace kovra
