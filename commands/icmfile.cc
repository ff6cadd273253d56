#include "commands/icmfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/findings.h"
#include "base/limits.h"
#include "base/run_context.h"
#include "base/run_modes.h"
#include "base/text.h"
#include "commands/command_file_lines.h"
#include "commands/locate_findings.h"
#include "commands/switches.h"
#include "commands/wildcards.h"
#include "conditions/expr.h"
#include "conditions/subst.h"
#include "platform/host.h"
#include "platform/status.h"

namespace kovra {

namespace {

// ---- The switches of a run line

// One switch of a run line. Messages are filtered by the line's verbose level as it stands when
// the switch is met. The log (/l), the banner (/!) and /t have no place in a line: they fall to
// the invalid options.
void ReadIcmSwitch(RunContext& run, std::string_view word, Options* opt) {
  switch (UpperAscii(CharAt(word, 1))) {
    case '?':
    case 'H':
      opt->Help = 1;
      break;
    case 'B':
      opt->Backup = 1;
      break;
    case 'C':
      opt->IcmMode = 1;
      break;
    case 'D':
      opt->DecompileMode = 1;
      break;
    case 'E':
      ReadDelimiterSwitch(run, word, opt);
      break;
    case 'G':
      opt->GrpEditMode = 1;
      break;
    case 'N':
      // The base file is run-wide: it stays for the lines after this one.
      ReadBaseFileSwitch(run, word, opt);
      break;
    case 'O':
      opt->OptionO = 1;
      break;
    case 'S':
      ReadDigitModeSwitch(run, word, FindingCode::kInvalidSwapMode, &opt->SwapMode);
      break;
    case 'V':
      // On an ICM line a bad digit is a level-1 message, filtered by the level read so far.
      ReadVerboseSwitch(word, opt, [&] {
        ReportFinding(opt->Verbose, run.log, run.findings, FindingCode::kInvalidVerboseDigit, word);
      });
      break;
    case 'W':
      ReadDigitModeSwitch(run, word, FindingCode::kInvalidCfgMode, &opt->CfgMode);
      break;
    default:
      ReportFinding(opt->Verbose, run.log, run.findings, FindingCode::kInvalidSwitch,
                    word.substr(1, 1));
      break;
  }
}

// ---- The run a line selects

// The handler of a mode, or nullptr when this build has none.
const ModeHandler* HandlerOf(const RunContext& run, ModeHandler ModeHandlers::*mode) {
  if (run.modes == nullptr) return nullptr;
  const ModeHandler& handler = run.modes->*mode;
  return handler ? &handler : nullptr;
}

// The INI update and the GRP edit run once for every match of a wildcard in the first name.
void RunExpanded(const Options& opt, RunContext& run, ModeHandler ModeHandlers::*mode) {
  const ModeHandler* handler = HandlerOf(run, mode);
  if (handler != nullptr) ExpandWildcards(opt, run, opt.FileName[0], opt.FileName[1], *handler);
}

// The GRI compile and the GRP decompile take both names as written.
void RunDirect(const Options& opt, RunContext& run, ModeHandler ModeHandlers::*mode) {
  const ModeHandler* handler = HandlerOf(run, mode);
  if (handler != nullptr) (*handler)(opt, run, opt.FileName[0], opt.FileName[1]);
}

void ReadIcmFileAt(const Options& opt, RunContext& run, const std::string& icm_name, int depth);

// Starts what the line's Options select, the first rule that applies deciding. An ICM file is
// read here, nested; the INI update and the GRP edit expand a wildcard in the first name, the GRI
// compile and the GRP decompile take both names as written.
void StartIcmRun(const Options& opt, RunContext& run, int name_count, int depth) {
  if (opt.Help == 1) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kHelpInIcmLine,
                  " not supported in ICM files");
    return;
  }
  const ModeChoice choice = SelectMode(opt);
  if (name_count != choice.file_count) {
    ReportWrongFileCount(opt, run, choice);
    return;
  }
  switch (choice.mode) {
    case RunMode::kIcm:
      ReadIcmFileAt(opt, run, opt.FileName[0], depth + 1);
      break;
    case RunMode::kGrpEdit:
    case RunMode::kIni:
      RunExpanded(opt, run, choice.handler);
      break;
    case RunMode::kCompile:
    case RunMode::kDecompile:
      RunDirect(opt, run, choice.handler);
      break;
  }
}

// ---- IF, ELSE and ENDIF

void LogIcm(const Options& opt, RunContext& run, std::string_view label, std::string_view text) {
  run.log.LogLabeled(opt.Verbose, 9, label, text);
}

void HandleIcmIf(const Options& opt, RunContext& run, IcmReading& reading, const std::string& line,
                 bool one_line_form) {
  if (reading.top() != 1) {
    // Inside a block without effect nothing is evaluated.
    if (!one_line_form) reading.if_state.OpenIf(false, reading.line_number);
    return;
  }
  // An ICM file belongs to no INI file: ININI conditions find nothing.
  const std::string no_ini_file;
  size_t pos = 0;
  const bool result = EvalIfStatement(opt, run, line, &pos, no_ini_file) != 0;
  LogIcm(opt, run, "ICM-IF    : ", result ? "returns TRUE" : "returns FALSE");
  if (!one_line_form) {
    reading.if_state.OpenIf(result, reading.line_number);
    return;
  }
  if (!result) return;
  const std::string rest = pos < line.size() ? line.substr(pos) : std::string();
  LogIcm(opt, run, "Remaining part: ", rest);
  RunIcmCommandLine(opt, run, rest, reading.depth);
}

// At the top level an ELSE turns the bottom entry (kIcmIfPolicy).
void HandleIcmElse(const Options& opt, RunContext& run, IcmReading& reading) {
  reading.if_state.Else(opt, run.log, reading.line_number);
  LogIcm(opt, run, "ICM-ELSE  : ", reading.top() == 1 ? "DOIt-TRUE" : "DOIt-FALSE");
}

// The bottom entry stays, whatever it holds: a stray ELSE before it is not undone.
void HandleIcmEndif(const Options& opt, RunContext& run, IcmReading& reading) {
  reading.if_state.Endif(opt, run.log);
  LogIcm(opt, run, "ICM-ENDIF : ", reading.top() == 1 ? "DOIt-TRUE" : "DOIt-FALSE");
}

// ---- The reading

// Takes the lines of the ICM file into *lines, up to its end, its first line longer than
// kMaxCmdLine or a read error. Where the reading stops before the end, the line that was not
// taken is named; the lines before it still run, unless the file is not text of its encoding or
// passes the bounds of an ICM file (a stream that never ends is no batch that its writer meant).
void TakeIcmLines(const Options& opt, RunContext& run, const std::string& icm_name,
                  platform::LineReader& in, std::vector<std::string>* lines) {
  const auto stopped = [&](const std::string& why) {
    run.log.LogLabeled(
        opt.Verbose, 1, "Reading stopped: ",
        ShownName(icm_name) + " line " + std::to_string(lines->size() + 1) + ": " + why);
  };
  const TakenLines taken = TakeCommandFileLines(in, lines);
  switch (taken.end) {
    case LinesEnd::kEnd:
      return;
    case LinesEnd::kLongLine:
      return stopped("longer than " + std::to_string(kMaxCmdLine) + " characters");
    case LinesEnd::kTooLarge:
      stopped(taken.bound_passed);
      std::vector<std::string>().swap(*lines);
      return;
    case LinesEnd::kReadError:
      break;
  }
  if (taken.error.bad_text()) {
    // A file that is not text of its encoding is not the batch its writer meant: none of it runs.
    run.log.LogLabeled(opt.Verbose, 1,
                       "Reading stopped: ", ShownName(icm_name) + ": " + taken.error.ErrorText());
    lines->clear();
    return;
  }
  stopped(taken.error.ErrorText());
}

void ReadIcmFileAt(const Options& opt, RunContext& run, const std::string& icm_name, int depth) {
  IcmReading reading;
  reading.depth = depth;
  run.log.LogLabeled(opt.Verbose, 5, "ICM-File  : ", ShownName(icm_name));
  // Past the nesting limit the file is refused as a DOS program without file handles left
  // would find it: an ICM file that runs itself ends there instead of exhausting the stack.
  std::unique_ptr<platform::LineReader> in;
  platform::Status status;
  if (depth <= kMaxIcmNesting) in = run.host.OpenLineReader(icm_name, &status);
  if (!in) {
    run.log.LogLabeled(opt.Verbose, 1, "ICMFile open returns BAD for :", ShownName(icm_name));
    return;
  }

  // Every line is taken before the first one runs: a run may empty or rewrite the ICM file
  // (an O line of its CMD file naming it), and the reading must still see the whole file.
  std::vector<std::string> lines;
  TakeIcmLines(opt, run, icm_name, *in, &lines);
  in.reset();

  // The findings of the lines are told where they were made.
  LocateFindings locate(run, icm_name);
  for (const std::string& raw_line : lines) {
    locate.set_line(++reading.line_number);
    std::string line = TrimLeft(raw_line);
    LogIcm(opt, run, "ICM       : ", line);
    if (line.empty()) continue;
    line = SubstEnv(opt, run, std::move(line), reading.top());
    LogIcm(opt, run, "ICM after SubstEnv       : ", line);
    line = ProcessVarline(opt, run, std::move(line), reading.top());
    LogIcm(opt, run, "ICM after ProcessVarline : ", line);
    // An assignment line comes back empty, as does a line that substituted to nothing.
    if (line.empty()) continue;
    IcmLine(opt, run, reading, line);
    if (run.stop_run) return;  // a fatal error: the whole run ends here
  }

  run.log.LogLabeled(opt.Verbose, 5, "ICM-Close", "");
  reading.if_state.End(opt, run.log);
}

}  // namespace

void ReadIcmFile(const Options& opt, RunContext& run, const std::string& icm_name,
                 const std::string& /*unused*/) {
  ReadIcmFileAt(opt, run, icm_name, 1);
}

void IcmLine(const Options& opt, RunContext& run, IcmReading& reading, const std::string& line) {
  // Remarks come first: they take no part in the IF state.
  if (CharAt(line, 0) == '#' || CharAt(line, 0) == ';') {
    LogIcm(opt, run, "Remark     :", line);
    return;
  }
  size_t pos = 0;
  const std::string word = UpperCase(GetWord(line, &pos));
  if (IsIfKeyword(word)) return HandleIcmIf(opt, run, reading, line, word != "IF");
  if (word == "ELSE") return HandleIcmElse(opt, run, reading);
  if (word == "ENDIF") return HandleIcmEndif(opt, run, reading);
  if (reading.top() != 1) {
    LogIcm(opt, run, "ICM-Line  : DOIt FALSE ", line);
    return;
  }
  RunIcmCommandLine(opt, run, line, reading.depth);
}

void RunIcmCommandLine(const Options& opt, RunContext& run, const std::string& line, int depth) {
  Options line_opt = opt;
  line_opt.Help = 0;
  line_opt.IcmMode = 0;
  line_opt.CompileMode = 0;
  line_opt.DecompileMode = 0;
  line_opt.SwapMode = 0;
  line_opt.FileName[0].clear();
  line_opt.FileName[1].clear();

  int name_count = 0;
  size_t pos = 0;
  while (pos < line.size()) {
    const std::string word = GetWord(line, &pos);
    if (word.empty()) continue;  // blanks before the first word
    if ((word[0] == '-' || word[0] == '/') && !NamesFileNotSwitch(run.host, word)) {
      ReadIcmSwitch(run, word, &line_opt);
    } else {
      // Names are kept as written; a third is counted, so that the count fits no mode.
      if (name_count < 2) line_opt.FileName[name_count] = word;
      ++name_count;
    }
  }
  if (name_count == 2 && line_opt.IcmMode == 1) {
    line_opt.IcmMode = 0;
    line_opt.CompileMode = 1;
  }
  StartIcmRun(line_opt, run, name_count, depth);
}

}  // namespace kovra
