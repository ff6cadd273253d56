// shell/kovra_app.h -- one run of kovra16, from the command line to the exit code.
#ifndef KOVRA_SHELL_KOVRA_APP_H_
#define KOVRA_SHELL_KOVRA_APP_H_

#include <string>
#include <vector>

#include "shell/run_modes.h"

struct RunContext;

// Sets the console titles, reads the arguments (without the program name), shows the help screen
// or opens the variables, prints the banner, runs the selected mode with handlers and ends the
// variables. Returns the exit code: 0, unless a run mode ended the run with a fatal error.
int RunKovra(const std::vector<std::string>& args, RunContext& run, const ModeHandlers& handlers);

#endif  // KOVRA_SHELL_KOVRA_APP_H_
