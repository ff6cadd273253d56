// shell/run_modes.h -- the run modes and the wildcard expansion of the first file name.
#ifndef KOVRA_SHELL_RUN_MODES_H_
#define KOVRA_SHELL_RUN_MODES_H_

#include <functional>
#include <string>

#include "shell/options.h"

struct RunContext;

// A run-mode operation: (Options, first path, second path). The ICM mode takes only the first.
using ModeHandler = std::function<void(const Options& opt, RunContext& run,
                                       const std::string& first, const std::string& second)>;

// The handler of each run mode. An empty entry is a mode this build does not have: it does
// nothing.
struct ModeHandlers {
  ModeHandler read_icm_file;  // ReadIcmFile
  ModeHandler edit_grp;       // EditGRP
  ModeHandler compile_gri;    // CompileGRI
  ModeHandler decompile_grp;  // DecompileGRP
  ModeHandler update_ini;     // UpdateIni
};

// Calls handler once for every entry that the wildcard in first matches (expanding further
// wildcards after it), or once with the names unchanged when first has no wildcard, or only one
// at its very start. A wildcard in second is reported and not expanded. Stops early when a
// handler sets run.stop_run.
void ExpandWildcards(const Options& opt, RunContext& run, const std::string& first,
                     const std::string& second, const ModeHandler& handler);

// Selects the run mode by the first rule that applies (ICM file, GRP edit, GRI compile, GRP
// decompile, else INI update), checks the number of file names for it and runs it: the ICM
// handler with the first name, the others through ExpandWildcards. A wrong count logs the mode's
// "Wrong number of parameters for" line and the hint, clears close_window_at_end and runs nothing.
void RunSelectedMode(const Options& opt, RunContext& run, int file_count,
                     const ModeHandlers& handlers);

#endif  // KOVRA_SHELL_RUN_MODES_H_
