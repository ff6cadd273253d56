// base/run_modes.h -- the run modes and the wildcard expansion of the first file name.
#ifndef KOVRA_BASE_RUN_MODES_H_
#define KOVRA_BASE_RUN_MODES_H_

#include <functional>
#include <string>
#include <vector>

#include "base/options.h"

struct RunContext;
namespace platform {
class PreviewHost;
}

// A run-mode operation: (Options, first path, second path). The ICM mode takes only the first.
using ModeHandler = std::function<void(const Options& opt, RunContext& run,
                                       const std::string& first, const std::string& second)>;

// --lint: checks the CMD or ICM files named, runs nothing, and returns the exit code (0 clean,
// 1 when a finding is an error).
using LintHandler =
    std::function<int(const Options& opt, RunContext& run, const std::vector<std::string>& files)>;
// --dry-run: shows what the run kept in preview instead of changing the disk, and returns the
// exit code (0 no file would change, 1 some file would, 2 a change that cannot be shown).
using PreviewReporter =
    std::function<int(const Options& opt, RunContext& run, const platform::PreviewHost& preview)>;

// The handler of each run mode. An empty entry is a mode this build does not have: it does
// nothing.
struct ModeHandlers {
  ModeHandler read_icm_file;       // ReadIcmFile
  ModeHandler edit_grp;            // EditGRP
  ModeHandler compile_gri;         // CompileGRI
  ModeHandler decompile_grp;       // DecompileGRP
  ModeHandler update_ini;          // UpdateIni
  LintHandler lint;                // LintFiles; without it --lint is refused
  PreviewReporter report_preview;  // ReportPreview; without it --dry-run is refused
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

#endif  // KOVRA_BASE_RUN_MODES_H_
