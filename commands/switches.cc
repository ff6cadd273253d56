#include "commands/switches.h"

#include <string>

#include "base/dos_path.h"
#include "base/run_context.h"
#include "base/text.h"
#include "platform/host.h"

void ConsoleSwitchError(RunContext& run, std::string_view what, std::string_view arg) {
  std::string line(what);
  line += arg;
  line += "> found";
  run.host.ConsoleOut(line);
}

void ReadDigitModeSwitch(RunContext& run, std::string_view arg, std::string_view message,
                         int16_t* mode) {
  *mode = 1;
  if (arg.size() != 3) return;
  if (IsDigit(arg[2])) {
    *mode = static_cast<int16_t>(arg[2] - '0');
  } else {
    ConsoleSwitchError(run, message, arg);
  }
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
    run.log.LogLabeled(opt->Verbose, 1, "-E option found with no = sign", "");
  }
}

void ReadBaseFileSwitch(RunContext& run, std::string_view arg, Options* opt) {
  if (CharAt(arg, 2) != '=') {
    opt->CreateMode = 1;
    run.log.LogLabeled(opt->Verbose, 9, "-N option found with no = sign", "");
    return;
  }
  opt->CreateMode = 2;
  if (arg.size() <= 3) {
    run.log.LogLabeled(opt->Verbose, 1, "-N= option with no filename found", "");
    return;
  }
  run.base_file_name = QualifyPath(arg.substr(3));
}
