#include "commands/inicmd.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command_lists.h"
#include "base/findings.h"
#include "base/limits.h"
#include "base/run_context.h"
#include "base/text.h"
#include "commands/command.h"
#include "commands/command_file_lines.h"
#include "commands/if_stack.h"
#include "commands/locate_findings.h"
#include "conditions/expr.h"
#include "conditions/subst.h"
#include "platform/host.h"
#include "platform/status.h"

namespace kovra {

namespace {

// The state of one pass over a CMD file. An ELSE outside any block is ignored, so the bottom
// entry of its IF-Stack stays 1.
struct CmdReading {
  IfStack if_stack{kCmdIfPolicy};
  int line_number = 0;                        // of the line being read, counted from 1
  std::unique_ptr<platform::LineWriter> out;  // the file of the O line, while one is open
  std::string out_name;
  int16_t top() const { return if_stack.top(); }
};

void LogCmd(const Options& opt, RunContext& run, int16_t level, std::string_view text) {
  run.log.LogLabeled(opt.Verbose, level, "CMD-File  : ", text);
}

// Takes the lines of the CMD file into *lines, up to its end or its first line longer than
// kMaxCmdLine, which ends the file as its end does. Where the reading stops before the end, the
// line that was not taken is named. Returns false on a read error or a file past the bounds of
// a CMD file: the file then counts as one that cannot be opened, since a file read in part must
// not be applied in part.
bool TakeCmdLines(const Options& opt, RunContext& run, const std::string& cmd_path,
                  platform::LineReader& in, std::vector<std::string>* lines) {
  const auto stopped = [&](const std::string& why) {
    run.log.LogLabeled(
        opt.Verbose, 1, "Reading stopped: ",
        ShownName(cmd_path) + " line " + std::to_string(lines->size() + 1) + ": " + why);
  };
  const TakenLines taken = TakeCommandFileLines(in, lines);
  switch (taken.end) {
    case LinesEnd::kEnd:
      return true;
    case LinesEnd::kLongLine:
      stopped("longer than " + std::to_string(kMaxCmdLine) + " characters");
      return true;
    case LinesEnd::kTooLarge:
      stopped(taken.bound_passed);
      return false;
    case LinesEnd::kReadError:
      break;
  }
  if (taken.error.bad_text()) {
    // Where the text goes wrong is a byte offset; the line count says nothing then.
    run.log.LogLabeled(opt.Verbose, 1,
                       "Reading stopped: ", ShownName(cmd_path) + ": " + taken.error.ErrorText());
  } else {
    stopped(taken.error.ErrorText());
  }
  return false;
}

// Makes room in *commands for a command of every line that may store one (all but the empty
// lines and comments), so that a file of many commands is stored without the list growing step
// by step. Only a hint: where the room cannot be had, the list grows as it must.
void ReserveCommands(const std::vector<std::string>& lines, std::vector<Command>* commands) {
  size_t count = 0;
  for (const std::string& line : lines) {
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] != ';') ++count;
  }
  try {
    commands->reserve(commands->size() + count);
  } catch (const std::exception&) {
    // bad_alloc or length_error: the pushes report what they cannot store.
  }
}

void HandleIfLine(const Options& opt, RunContext& run, CmdReading& reading, const std::string& line,
                  bool one_line_form, const std::string& ini_path) {
  if (reading.top() != 1) {
    // Inside a block that does not take effect nothing is evaluated.
    if (!one_line_form) reading.if_stack.OpenIf(false, reading.line_number);
    return;
  }
  LogCmd(opt, run, 9, "Is IF");
  size_t pos = 0;
  const bool result = EvalIfStatement(opt, run, line, &pos, ini_path) != 0;
  LogCmd(opt, run, 9, result ? "IF returns 1" : "IF returns 0");
  if (!one_line_form) {
    reading.if_stack.OpenIf(result, reading.line_number);
    return;
  }
  if (!result) return;
  // The command of a one-line form starts where the test ended. It is always an edit command:
  // O, W and E lines cannot be made conditional this way.
  const std::string rest = pos < line.size() ? line.substr(pos) : std::string();
  run.log.LogLabeled(opt.Verbose, 9, "Remaining part: ", rest);
  LogCmd(opt, run, 9, "Normal command");
  ParseCommand(opt, run, rest, ini_path);
}

void HandleElse(const Options& opt, RunContext& run, CmdReading& reading) {
  LogCmd(opt, run, 9, "ELSE found");
  using Outcome = IfStack::ElseOutcome;
  if (reading.if_stack.Else(opt, run.log, reading.line_number) == Outcome::kOutsideBlock) return;
  // A block without effect stays as it is, and is not traced.
  if (reading.top() == 1) LogCmd(opt, run, 9, "ELSE, now 1");
  if (reading.top() == 0) LogCmd(opt, run, 9, "ELSE, now 0");
}

void HandleEndif(const Options& opt, RunContext& run, CmdReading& reading) {
  LogCmd(opt, run, 9, "ENDIF found");
  if (!reading.if_stack.Endif(opt, run.log)) return;
  if (reading.top() == 0) LogCmd(opt, run, 9, "ENDIF, now 0");
  if (reading.top() == 1) LogCmd(opt, run, 9, "ENDIF, now 1");
}

// Closes the output file. The lines are buffered, so a failed write shows only here; it is
// reported, as the lines written to the file are lost.
void CloseOutput(const Options& opt, RunContext& run, CmdReading& reading) {
  if (!reading.out) return;
  const platform::Status status = reading.out->Close();
  if (!status.ok())
    run.log.LogLabeled(opt.Verbose, 1, "Write Outfile failed : ", ShownName(reading.out_name));
  reading.out.reset();
}

// 'O name': the name is taken from the upper-cased line, so the file name is upper-cased too.
void HandleOutputLine(const Options& opt, RunContext& run, CmdReading& reading,
                      const std::string& up) {
  if (reading.out) {
    run.log.LogLabeled(opt.Verbose, 9, "CMD-File  : old Output file closed", "");
    CloseOutput(opt, run, reading);
  }
  reading.out_name = TrimLeft(std::string_view(up).substr(1));
  run.log.LogLabeled(opt.Verbose, 9, "CMD-File  : Output command : ", ShownName(reading.out_name));
  platform::Status status;
  reading.out = run.host.OpenLineWriter(reading.out_name, platform::kHostLineEnd,
                                        platform::CreateMode::kTruncate, &status);
  if (!reading.out) {
    if (status.refused()) {
      run.log.LogLabeled(opt.Verbose, 1, status.RefusalLabel(), ShownName(reading.out_name));
    }
    run.log.LogLabeled(opt.Verbose, 1, "Create Outfile failed : ", ShownName(reading.out_name));
  }
}

// 'W text': writes the text, upper-cased as the whole line is, as one line.
void HandleWriteLine(const Options& opt, RunContext& run, CmdReading& reading,
                     const std::string& up) {
  LogCmd(opt, run, 9, "Write Output command");
  if (!reading.out) {
    LogCmd(opt, run, 1, "Output file is not open");
    return;
  }
  const std::string text = TrimLeft(std::string_view(up).substr(1));
  run.log.LogLabeled(opt.Verbose, 9, "CMD-File  : Output write command : ", text);
  reading.out->WriteLine(text);
}

// 'E command' starts the program now; 'EA command' stores it for RunStoredExecs. The messages
// show the line with its E blanked out, so that an EA line still shows its A.
void HandleExecLine(const Options& opt, RunContext& run, const std::string& up) {
  std::string shown = up;
  shown[0] = ' ';
  if (CharAt(up, 1) == 'A') {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kExecStored, shown);
    run.cmd.exec_list.push_back(TrimLeft(std::string_view(up).substr(2)));
    return;
  }
  ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kExecStarted, shown);
  // The whole command line is passed, however long substitution made it: a cut line would
  // start another command than the one written.
  const int result = run.host.StartDetached(TrimLeft(std::string_view(up).substr(1)));
  run.last_exec_result = static_cast<int16_t>(result);
  if (result < 32) run.log.LogLabeled(opt.Verbose, 1, "Execute failed", "");
}

// Sorts one substituted line (leading blanks removed, not empty, no comment) by its first
// word and first byte, and hands it on.
void HandleLine(const Options& opt, RunContext& run, CmdReading& reading, const std::string& line,
                const std::string& ini_path) {
  // The first word decides whether the line is an IF, ELSE or ENDIF line; a word longer than
  // any of them is neither copied nor read to its end.
  size_t word_end = 0;
  while (word_end < line.size() && word_end <= kLongestIfKeyword && !IsBlank(line[word_end])) {
    ++word_end;
  }
  const std::string word =
      word_end <= kLongestIfKeyword ? UpperCase(std::string_view(line).substr(0, word_end)) : "";
  if (IsIfKeyword(word)) {
    LogCmd(opt, run, 9, "Is IF statement");
    HandleIfLine(opt, run, reading, line, word != "IF", ini_path);
    return;
  }
  if (word == "ELSE") return HandleElse(opt, run, reading);
  if (word == "ENDIF") return HandleEndif(opt, run, reading);
  if (reading.top() != 1) {
    LogCmd(opt, run, 9, "IF-Stack != 1 on top");
    return;
  }
  // Only the O, W and E lines are taken upper-cased; a command line is not copied for its
  // first byte.
  switch (UpperAscii(line[0])) {
    case 'O':
      return HandleOutputLine(opt, run, reading, UpperCase(line));
    case 'W':
      return HandleWriteLine(opt, run, reading, UpperCase(line));
    case 'E':
      return HandleExecLine(opt, run, UpperCase(line));
    default:
      LogCmd(opt, run, 9, "Normal command");
      ParseCommand(opt, run, line, ini_path);
  }
}

}  // namespace

void ReadCmdFile(const Options& opt, RunContext& run, const std::string& cmd_path,
                 const std::string& ini_path) {
  run.ini_name = ini_path;
  run.cmd_name = cmd_path;
  run.last_exec_result = 0;
  run.cmd.exec_list.clear();
  run.cmd.commands.clear();
  run.cmd.replaces.clear();
  run.cmd.no_command_stored = true;

  platform::Status status;
  std::unique_ptr<platform::LineReader> in = run.host.OpenLineReader(cmd_path, &status);
  if (!in) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kCmdFileNotOpened,
                  ShownName(cmd_path), cmd_path);
    return;
  }

  // Every line is taken before the first one takes effect. An O line may name the CMD file
  // itself and empty it: the reading must still see the whole file, not as much of it as a
  // buffer happened to hold, nor the lines that W lines write into it.
  std::vector<std::string> lines;
  const bool readable = TakeCmdLines(opt, run, cmd_path, *in, &lines);
  in.reset();
  if (!readable) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kCmdFileNotOpened,
                  ShownName(cmd_path), cmd_path);
    return;
  }

  ReserveCommands(lines, &run.cmd.commands);
  // The findings of the lines are told where they were made.
  LocateFindings locate(run, cmd_path);
  CmdReading reading;
  // The lines are given up one by one: a line without variables is not copied.
  for (std::string& raw_line : lines) {
    locate.set_line(++reading.line_number);
    LogCmd(opt, run, 10, raw_line);
    const int16_t top = reading.top();
    std::string line = SubstEnv(opt, run, std::move(raw_line), top);
    run.log.LogLabeled(opt.Verbose, 9, "After SubstEnv  : ", line);
    line = ProcessVarline(opt, run, std::move(line), top);
    run.log.LogLabeled(opt.Verbose, 9, "CMD after ProcessVarline : ", line);
    if (!line.empty() && IsBlank(line[0])) line = TrimLeft(line);
    // An assignment line comes back empty and is a comment from here on.
    if (line.empty() || line[0] == ';') {
      LogCmd(opt, run, 9, "Is comment");
      continue;
    }
    HandleLine(opt, run, reading, line, ini_path);
    if (run.stop_run) {  // a record could not be allocated: the run ends here
      CloseOutput(opt, run, reading);
      return;
    }
  }

  reading.if_stack.End(opt, run.log);
  LogCmd(opt, run, 5, ShownName(cmd_path));
  CloseOutput(opt, run, reading);
}

void RunStoredExecs(const Options& opt, RunContext& run) {
  // Taken out first: the list is empty afterwards whatever the programs do.
  const std::vector<std::string> execs = std::move(run.cmd.exec_list);
  run.cmd.exec_list.clear();
  for (const std::string& entry : execs) {
    run.log.LogLabeled(opt.Verbose, 9, "Executing : ", entry);
    const int result = run.host.StartDetached(TrimLeft(entry));
    run.last_exec_result = static_cast<int16_t>(result);
    if (result < 32 && opt.Verbose >= 1) {
      run.log.LogLabeled(opt.Verbose, 1, "Execute failed with errno ", std::to_string(result));
    }
  }
}

}  // namespace kovra
