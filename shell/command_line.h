// shell/command_line.h -- the command line of kovra16 read into Options.
#ifndef KOVRA_SHELL_COMMAND_LINE_H_
#define KOVRA_SHELL_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "shell/options.h"
#include "shell/text.h"  // QualifyPath

struct RunContext;

// Reads the arguments (without the program name) from first to last into *opt, acting on each
// option when it is met: option errors go straight to the console, other option messages to
// run.log at the verbose level in force at that moment; /l= opens the log file and writes its
// header; /n= sets run.base_file_name. Returns the number of file names seen (FCount); the first
// two are stored in opt->FileName, qualified as QualifyPath says. Two names with /c mean a GRI
// compile (CompileMode), not an ICM file.
int ReadCommandLine(const std::vector<std::string>& args, RunContext& run, Options* opt);

#endif  // KOVRA_SHELL_COMMAND_LINE_H_
