// base/run_modes.h -- the run modes: their handlers, and which one the switches select.
#ifndef KOVRA_BASE_RUN_MODES_H_
#define KOVRA_BASE_RUN_MODES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/findings.h"
#include "base/options.h"

namespace platform {
class PreviewHost;
}

namespace kovra {

struct RunContext;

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

// The run modes, in the order the rules that select them are tried.
enum class RunMode : uint8_t { kIcm, kGrpEdit, kCompile, kDecompile, kIni };

// What the switches select: the mode, its handler in ModeHandlers, the number of file names it
// takes, and the message of a wrong number.
struct ModeChoice {
  RunMode mode;
  ModeHandler ModeHandlers::*handler;
  int file_count;
  // The finding of a wrong number of names; its message ("Wrong number of parameters for
  // INI-file", ...) is in the findings table.
  FindingCode wrong_count;
};

// The first rule that applies: /c with one name (IcmMode) an ICM file, /g a GRP edit, /c with two
// names (CompileMode) a GRI compile, /d a GRP decompile, else an INI update.
//   SelectMode(Options{}).mode == RunMode::kIni
[[nodiscard]] ModeChoice SelectMode(const Options& opt);

}  // namespace kovra

#endif  // KOVRA_BASE_RUN_MODES_H_
