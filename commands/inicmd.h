// commands/inicmd.h -- the CMD file reader.
#ifndef KOVRA_COMMANDS_INICMD_H_
#define KOVRA_COMMANDS_INICMD_H_

#include <string>

#include "base/options.h"

namespace kovra {

struct RunContext;

// Reads the CMD file line by line: substitutes, follows IF/ELSE/ENDIF, writes O/W lines, starts
// or stores E/EA programs, and stores each edit command in run.cmd, which it empties first. It
// records ini_path and cmd_path in run.ini_name / run.cmd_name and resets run.last_exec_result.
// ini_path goes on to the IF tests and ParseCommand. Failures are reported through run.log.
// The file is read to its end (or to its first line of more than 1022 characters) before any
// line takes effect, so a line that empties or rewrites the CMD file (an O line naming it)
// changes nothing of what is read.
void ReadCmdFile(const Options& opt, RunContext& run, const std::string& cmd_path,
                 const std::string& ini_path);

// Starts the programs that EA lines stored, in order, and empties the ExecList.
void RunStoredExecs(const Options& opt, RunContext& run);

}  // namespace kovra

#endif  // KOVRA_COMMANDS_INICMD_H_
