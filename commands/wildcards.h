// commands/wildcards.h -- a run mode run for every file that the first name matches.
#ifndef KOVRA_COMMANDS_WILDCARDS_H_
#define KOVRA_COMMANDS_WILDCARDS_H_

#include <string>

#include "base/options.h"
#include "base/run_modes.h"

namespace kovra {

struct RunContext;

// Calls handler once for every entry that the wildcard in first matches (expanding further
// wildcards after it), or once with the names unchanged when first has no wildcard, or only one
// at its very start. A wildcard in second is reported and not expanded. Stops early when a
// handler sets run.stop_run.
void ExpandWildcards(const Options& opt, RunContext& run, const std::string& first,
                     const std::string& second, const ModeHandler& handler);

// Logs the "Wrong number of parameters for" line of choice's mode (level 1), the finding
// kWrongFileCountIcm ... kWrongFileCountIni.
void ReportWrongFileCount(const Options& opt, RunContext& run, const ModeChoice& choice);

// Selects the run mode by the first rule that applies (ICM file, GRP edit, GRI compile, GRP
// decompile, else INI update), checks the number of file names for it and runs it: the ICM
// handler with the first name, the others through ExpandWildcards. A wrong count logs the mode's
// "Wrong number of parameters for" line and the hint, clears close_window_at_end and runs nothing.
void RunSelectedMode(const Options& opt, RunContext& run, int file_count,
                     const ModeHandlers& handlers);

}  // namespace kovra

#endif  // KOVRA_COMMANDS_WILDCARDS_H_
