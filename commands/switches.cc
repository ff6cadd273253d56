#include "commands/switches.h"

#include <string>

#include "base/dos_path.h"
#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "platform/host.h"

namespace kovra {

void ConsoleSwitchError(RunContext& run, std::string_view what, std::string_view arg) {
  run.log.NoteError();
  std::string line(what);
  line += arg;
  line += "> found";
  run.host.ConsoleOut(line);
}

namespace {

// Sets *mode from the digit of arg; false when its third character is no digit.
bool ReadModeDigit(std::string_view arg, int16_t* mode) {
  *mode = 1;
  // Only a three-character arg has its digit read: '/s2' gives 2, while '/s' and '/s23' keep the 1
  // set above and still count as success.
  if (arg.size() != 3) return true;
  if (!IsDigit(arg[2])) return false;
  *mode = static_cast<int16_t>(arg[2] - '0');
  return true;
}

}  // namespace

void ReadDigitModeSwitch(RunContext& run, std::string_view arg, std::string_view message,
                         int16_t* mode) {
  if (!ReadModeDigit(arg, mode)) ConsoleSwitchError(run, message, arg);
}

void ReadDigitModeSwitch(RunContext& run, std::string_view arg, FindingCode code, int16_t* mode) {
  if (ReadModeDigit(arg, mode)) return;
  ConsoleSwitchError(run, InfoOf(code).label, arg);
  // A console line is written whatever the verbose level: its own level (0) lets it through.
  HandFinding(InfoOf(code).level, run.findings, code, arg);
}

void ReadVerboseSwitch(std::string_view arg, Options* opt,
                       const std::function<void()>& on_bad_digit) {
  opt->Verbose = 1;
  if (arg.size() < 3) return;
  if (IsDigit(arg[2])) {
    opt->Verbose = static_cast<int16_t>(arg[2] - '0');
  } else {
    on_bad_digit();
  }
  if (arg.size() < 4) return;
  // The shift comes before the fourth character is checked, and a bad third one counts as 1:
  // '/v42' goes 4, 40, 42 and '/vx5' goes 1, 10, 15.
  opt->Verbose = static_cast<int16_t>(opt->Verbose * 10);
  if (IsDigit(arg[3])) {
    opt->Verbose = static_cast<int16_t>(opt->Verbose + (arg[3] - '0'));
  } else {
    on_bad_digit();
  }
}

void ReadDelimiterSwitch(RunContext& run, std::string_view arg, Options* opt) {
  if (CharAt(arg, 2) == '=') {
    opt->Delimiter = static_cast<unsigned char>(CharAt(arg, 3));
  } else {
    ReportFinding(opt->Verbose, run.log, run.findings, FindingCode::kDelimiterWithoutEquals, "");
  }
}

void ReadBaseFileSwitch(RunContext& run, std::string_view arg, Options* opt) {
  if (CharAt(arg, 2) != '=') {
    opt->CreateMode = 1;
    run.log.LogLabeled(opt->Verbose, 9, "-N option found with no = sign", "");
    return;
  }
  opt->CreateMode = 2;
  // The '=' at index 2 was just found, so a size of 3 means a bare '/n='.
  if (arg.size() <= 3) {
    ReportFinding(opt->Verbose, run.log, run.findings, FindingCode::kBaseFileWithoutName, "");
    return;
  }
  run.base_file_name = QualifyPath(arg.substr(3));
}

bool NamesFileNotSwitch(platform::Host& host, std::string_view word) {
  if (word.size() < 2 || word[0] != '/' || !host.SlashMayBeginPath()) return false;
  const size_t equals = word.find('=');
  const size_t slash = word.find('/', 1);
  if (slash != std::string_view::npos && slash < equals) return true;
  // The letters that the command line reads as a switch.
  constexpr std::string_view kSwitchLetters = "!?BCDEGHLNOSVW";
  if (kSwitchLetters.find(UpperAscii(word[1])) != std::string_view::npos) return false;
  return host.FileExists(std::string(word));
}

}  // namespace kovra
