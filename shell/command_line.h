// shell/command_line.h -- the command line of kovra16 read into Options.
#ifndef KOVRA_SHELL_COMMAND_LINE_H_
#define KOVRA_SHELL_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dos_path.h"  // QualifyPath
#include "base/options.h"

namespace kovra {

struct RunContext;

// What the options that begin with two dashes ask for. Before them, such an argument was an
// invalid option (its second character is '-'), so no command line of the other options changes
// meaning. They may stand anywhere, like the others; '--' alone ends the options: every argument
// after it is a file name, also one that begins with '-' or '/' (a POSIX absolute path).
struct DashOptions {
  bool help = false;     // --help: the usage text (/h keeps the old help screen)
  bool version = false;  // --version: the banner line, and nothing else
  bool dry_run = false;  // --dry-run, --check: run without changing a file, show the changes
  bool lint = false;     // --lint: check the CMD or ICM files named, run nothing
  bool json = false;     // --json: standard output carries the run's report (shell/json_run.h)
  // --lock-timeout=SECONDS: how long an update waits for another run's lock on its file (0 to
  // 86400); unset, the run's default.
  std::optional<int> lock_timeout_seconds;
  // --get, --set, --del, --add, --list-add, --list-del, --comment, --uncomment, --restore: every
  // one given, as written; the file names are then the operation's words.
  std::vector<std::string> one_shot;
  // --separator=C, --list-sep=C: what --list-add puts between the old items and the new one,
  // and what else separates items; any character but a letter, a digit or a blank.
  char separator = ' ';
  // --value=V: --del deletes only the lines of KEY whose value is V.
  std::optional<std::string> value;
  bool keep_layout = false;  // --keep-layout: an update changes only the lines it must
  bool reflow = false;       // --reflow: a one-line operation writes the file anew
  bool repair = false;       // --repair: a damaged group file is rewritten all the same
  // Long options given with a value they do not take: the message of each, as printed.
  std::vector<std::string> bad_values;
  // --backup[=CONTROL] (CONTROL as given, "" for none: the environment's VERSION_CONTROL or
  // "existing") and --suffix=SUFFIX; a backup is made when either is given.
  std::optional<std::string> backup_control;
  std::optional<std::string> backup_suffix;
  // --restore=BACKUP: the backup that --restore puts back, named by the user.
  std::optional<std::string> restore_from;
  std::vector<std::string> unknown;  // every other argument that begins with '--', as written
  std::vector<std::string> names;    // every file name, as written (--lint takes any number)
};

// Reads the arguments (without the program name) from first to last into *opt, acting on each
// option when it is met: option errors go straight to the console, other option messages to
// run.log at the verbose level in force at that moment; /l= opens the log file and writes its
// header; /n= sets run.base_file_name. Returns the number of file names seen (FCount); the first
// two are stored in opt->FileName, qualified as QualifyPath says. Two names with /c mean a GRI
// compile (CompileMode), not an ICM file. The options of two dashes go to *dash when given.
int ReadCommandLine(const std::vector<std::string>& args, RunContext& run, Options* opt,
                    DashOptions* dash = nullptr);

// Turns --backup and --suffix into opt's backup fields: /b's backup named as CONTROL says
// (none and off: no backup at all), with VERSION_CONTROL and SIMPLE_BACKUP_SUFFIX of the
// environment where the command line gives no word. Returns false, with a console line, for a
// word or a suffix that names nothing; without either option opt is left as it is.
bool ApplyBackupOptions(RunContext& run, const DashOptions& dash, Options* opt);

}  // namespace kovra

#endif  // KOVRA_SHELL_COMMAND_LINE_H_
