// shell/kovra_app.h -- one run of kovra16, from the command line to the exit code.
#ifndef KOVRA_SHELL_KOVRA_APP_H_
#define KOVRA_SHELL_KOVRA_APP_H_

#include <string>
#include <vector>

#include "base/run_modes.h"

namespace kovra {

struct RunContext;

// Sets the console titles, reads the arguments (without the program name), shows the help screen
// or opens the variables, prints the banner, runs the selected mode with handlers and ends the
// variables. Returns the exit code: 0, unless a run mode ended the run with a fatal error.
//
// The options of two dashes: an unknown one is named on standard error and nothing runs (exit
// code 2); --help is /h; --version prints the banner line (0); --lint hands the file names to
// handlers.lint, which gives the exit code; --dry-run runs the mode on a platform::PreviewHost
// over run.host, so that nothing but the log file is written, and handlers.report_preview shows
// the changes and gives the exit code (2 also when the file count was wrong or the run ended
// with a fatal error).
// The exit status of a run that went its way: the group compiler's fatal code when it ended the
// run; else 2 when a run could not start (a wrong number of file names, also on an ICM line);
// else 1 when an error was reported (a level-1 message that is no notice, a bad switch, a file
// not converted), whatever the verbose level; else 0.
int ExitStatus(const RunContext& run);

int RunKovra(const std::vector<std::string>& args, RunContext& run, const ModeHandlers& handlers);

}  // namespace kovra

#endif  // KOVRA_SHELL_KOVRA_APP_H_
