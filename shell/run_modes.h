// shell/run_modes.h -- the run modes and the wildcard expansion of the first file name.
#ifndef KOVRA_SHELL_RUN_MODES_H_
#define KOVRA_SHELL_RUN_MODES_H_

#include <string>

#include "shell/options.h"

struct RunContext;

// A run-mode operation: (Options, first path, second path). The ICM mode takes only the first.
using ModeHandler = void (*)(const Options& opt, RunContext& run, const std::string& first,
                             const std::string& second);

// The handler of each run mode. A null entry is a mode this build does not have: it does nothing.
struct ModeHandlers {
  ModeHandler read_icm_file = nullptr;  // ReadIcmFile
  ModeHandler edit_grp = nullptr;       // EditGRP
  ModeHandler compile_gri = nullptr;    // CompileGRI
  ModeHandler decompile_grp = nullptr;  // DecompileGRP
  ModeHandler update_ini = nullptr;     // UpdateIni
};

// Calls handler once for every entry that the wildcard in first matches (expanding further
// wildcards after it), or once with the names unchanged when first has no wildcard, or only one
// at its very start. A wildcard in second is reported and not expanded. Stops early when a
// handler sets run.stop_run.
void ExpandWildcards(const Options& opt, RunContext& run, const std::string& first,
                     const std::string& second, ModeHandler handler);

#endif  // KOVRA_SHELL_RUN_MODES_H_
