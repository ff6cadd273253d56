// shell/json_run.h -- a run whose standard output is its JSON report (--json).
#ifndef KOVRA_SHELL_JSON_RUN_H_
#define KOVRA_SHELL_JSON_RUN_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/run_modes.h"
#include "platform/host.h"

namespace kovra {

struct RunContext;
class RunReport;

// Whether the arguments hold option among the options (before a '--' that ends them).
[[nodiscard]] bool HasOption(const std::vector<std::string>& args, const std::string& option);

// The handlers, each opening the report's entry for the file it is called on and closing it
// when it returns: "ini update" and "group edit" (the file, read with orders from the CMD file),
// "compile" (the group file, from the GRI text), "decompile" (the GRI text, from the group file)
// and "icm batch" (the ICM file, whose lines run the other handlers of this table).
[[nodiscard]] ModeHandlers ReportedHandlers(const ModeHandlers& handlers, RunReport& report);

// Runs body as one entry of the report, as the handlers of ReportedHandlers run theirs: action
// on the file path, with the file source when it reads its orders from one.
void RunAsReportEntry(RunReport& report, platform::Host& host, const char* action,
                      const std::string& path, const std::optional<std::string>& source,
                      const std::function<void()>& body);

// Runs the command line as run_command does, on a host and a log that record everything into a
// report instead of writing to the console, and then writes the report as one JSON document on
// standard output. Returns the exit status of the run. The log file of /l= is written as usual.
int RunWithJsonReport(const std::vector<std::string>& args, RunContext& run,
                      const ModeHandlers& handlers,
                      int (*run_command)(const std::vector<std::string>&, RunContext&,
                                         const ModeHandlers&));

}  // namespace kovra

#endif  // KOVRA_SHELL_JSON_RUN_H_
