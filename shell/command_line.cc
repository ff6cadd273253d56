#include "shell/command_line.h"

#include "base/dos_path.h"
#include "base/run_context.h"
#include "base/text.h"
#include "commands/switches.h"
#include "ini/one_shot.h"
#include "shell/help.h"

namespace kovra {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The log file of /l: the name starts at the fourth character whether or not the third is '='
// ('/lrun.log' gives 'un.log' after the warning).
void OpenLog(RunContext& run, const Options& opt, std::string_view arg, std::string_view all_args) {
  if (CharAt(arg, 2) != '=') {
    run.log.LogLabeled(opt.Verbose, 1, "-L option found with no = sign", "");
  }
  std::string name(arg.size() > 3 ? arg.substr(3) : std::string_view());
  if (name.empty()) {
    run.log.LogLabeled(opt.Verbose, 1, "-L option with no filename found", "");
    return;
  }
  // The time of the header is taken before the file is opened.
  std::string now = run.host.LocalTime();
  platform::Status status;
  if (!run.log.OpenLogFile(QualifyPath(name), &status)) {
    // The header is lost; messages stay on the console, this one too.
    if (status.refused()) {
      run.log.LogLabeled(opt.Verbose, 1, status.RefusalLabel(), ShownName(name));
    }
    return;
  }
  run.log.WriteLogFileLine(";");
  run.log.WriteLogFileLine(";" + BannerText());
  run.log.WriteLogFileLine(";");
  run.log.WriteLogFileLine("; Running at " + now);
  run.log.WriteLogFileLine(";");
  run.log.WriteLogFileLine("; " + std::string(all_args));
  run.log.WriteLogFileLine(";");
}

// A word read as a switch that also names a file or directory that is there ('/tmp', '/bin'):
// one more console line says how to name it as a file.
void HintDoubleDash(RunContext& run, std::string_view arg) {
  const std::string path(arg);
  if (arg.size() < 2 || arg[0] != '/' || !run.host.SlashMayBeginPath() || !run.host.Exists(path)) {
    return;
  }
  run.host.ConsoleOut("Hint: " + ShownName(path) +
                      " is a file or directory: put -- before file names that begin with '/'");
}

void ReadOption(RunContext& run, std::string_view arg, std::string_view all_args, Options* opt) {
  switch (UpperAscii(CharAt(arg, 1))) {
    case '!':
      opt->NoBanner = 1;
      break;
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
      ReadDelimiterSwitch(run, arg, opt);
      break;
    case 'G':
      opt->GrpEditMode = 1;
      break;
    case 'L':
      opt->LogRequested = 1;
      OpenLog(run, *opt, arg, all_args);
      break;
    case 'N':
      ReadBaseFileSwitch(run, arg, opt);
      break;
    case 'O':
      opt->OptionO = 1;
      break;
    case 'S':
      ReadDigitModeSwitch(run, arg, "Invalid Swapmode <", &opt->SwapMode);
      break;
    case 'V':
      // On the command line a bad digit is a console line.
      ReadVerboseSwitch(arg, opt, [&] { ConsoleSwitchError(run, "Invalid Verbosemode <", arg); });
      break;
    case 'W':
      ReadDigitModeSwitch(run, arg, "Invalid CFG-mode <", &opt->CfgMode);
      break;
    default:
      // The letter as written: '/t=x' reports 't' (the help screen lists /t=, nothing reads it).
      ConsoleSwitchError(run, "Invalid Option <", arg.substr(1, 1));
      break;
  }
  HintDoubleDash(run, arg);
}

// The seconds of '--lock-timeout=SECONDS', a whole number from 0 to a day; nothing for any other
// argument, a bad number included (it is then an unknown option, which stops the run).
std::optional<int> LockTimeoutSeconds(std::string_view arg) {
  constexpr std::string_view kPrefix = "--lock-timeout=";
  if (arg.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view digits = arg.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int seconds = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > 86400) return std::nullopt;
  return seconds;
}

// --separator=C and --list-sep=C: one character that cannot be part of an item.
void ReadSeparator(const std::string& arg, DashOptions* dash) {
  const std::string_view c = std::string_view(arg).substr(arg.find('=') + 1);
  if (c.size() == 1 && !IsAsciiLetter(c[0]) && !IsDigit(c[0]) && !IsBlank(c[0]) && c[0] != '\0') {
    dash->separator = c[0];
    return;
  }
  dash->bad_values.push_back("Invalid separator <" + ShownName(std::string(c)) + "> in <" +
                             arg.substr(0, arg.find('=')) +
                             ">: one character that is not a letter, a digit or a blank");
}

// An argument that begins with two dashes: one of the long options, or an unknown one.
void ReadDashOption(const std::string& arg, DashOptions* dash) {
  if (arg == "--help") {
    dash->help = true;
  } else if (arg == "--version") {
    dash->version = true;
  } else if (arg == "--dry-run" || arg == "--check") {
    dash->dry_run = true;
  } else if (arg == "--lint") {
    dash->lint = true;
  } else if (arg == "--json") {
    dash->json = true;
  } else if (OneShotOpNamed(arg) || arg == "--restore") {
    dash->one_shot.push_back(arg);
  } else if (StartsWith(arg, "--separator=") || StartsWith(arg, "--list-sep=")) {
    ReadSeparator(arg, dash);
  } else if (StartsWith(arg, "--value=")) {
    dash->value = arg.substr(arg.find('=') + 1);
  } else if (arg == "--backup" || StartsWith(arg, "--backup=")) {
    dash->backup_control = arg.size() > 8 ? arg.substr(9) : std::string();
  } else if (StartsWith(arg, "--suffix=")) {
    dash->backup_suffix = arg.substr(9);
  } else if (StartsWith(arg, "--restore=") && arg.size() > 10) {
    dash->one_shot.push_back("--restore");
    dash->restore_from = arg.substr(10);
  } else if (arg == "--keep-layout") {
    dash->keep_layout = true;
  } else if (arg == "--repair") {
    dash->repair = true;
  } else if (arg == "--reflow") {
    dash->reflow = true;
  } else if (std::optional<int> seconds = LockTimeoutSeconds(arg)) {
    dash->lock_timeout_seconds = seconds;
  } else {
    dash->unknown.push_back(arg);
  }
}

}  // namespace

bool ApplyBackupOptions(RunContext& run, const DashOptions& dash, Options* opt) {
  if (!dash.backup_control && !dash.backup_suffix) return true;
  // As cp and install read them: the word given, else VERSION_CONTROL, else "existing".
  std::string control = dash.backup_control.value_or("");
  if (control.empty()) control = run.host.GetEnv("VERSION_CONTROL").value_or("");
  if (control.empty()) control = "existing";
  bool none = false;
  const std::optional<BackupNaming> naming = ParseBackupControl(control, &none);
  if (!naming) {
    run.host.ConsoleErr("Invalid backup type <" + ShownName(control) +
                        ">: simple, numbered, existing or none");
    return false;
  }
  std::string suffix = dash.backup_suffix.value_or("");
  if (!dash.backup_suffix) suffix = run.host.GetEnv("SIMPLE_BACKUP_SUFFIX").value_or("");
  if (!dash.backup_suffix && !IsValidBackupSuffix(suffix)) suffix = "~";
  if (!IsValidBackupSuffix(suffix)) {
    run.host.ConsoleErr("Invalid backup suffix <" + ShownName(suffix) +
                        ">: not empty, without '/' or '\\'");
    return false;
  }
  opt->Backup = none ? 0 : 1;
  opt->BackupNames = *naming;
  opt->BackupSuffix = suffix;
  return true;
}

int ReadCommandLine(const std::vector<std::string>& args, RunContext& run, Options* opt,
                    DashOptions* dash) {
  DashOptions ignored;
  if (dash == nullptr) dash = &ignored;
  std::string all_args;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) all_args += ' ';
    all_args += args[i];
  }
  int file_count = 0;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') {
      ReadDashOption(arg, dash);
    } else if (!options_ended && !arg.empty() && (arg[0] == '-' || arg[0] == '/') &&
               !NamesFileNotSwitch(run.host, arg)) {
      ReadOption(run, arg, all_args, opt);
    } else {
      dash->names.push_back(arg);
      // Further names are counted but not stored: the count then fits no run mode.
      if (file_count < 2) opt->FileName[file_count] = arg;
      ++file_count;
    }
  }
  opt->FileName[0] = QualifyPath(opt->FileName[0]);
  if (file_count == 2) {
    opt->FileName[1] = QualifyPath(opt->FileName[1]);
    if (opt->IcmMode == 1) {
      opt->IcmMode = 0;
      opt->CompileMode = 1;
    }
  }
  return file_count;
}

}  // namespace kovra
