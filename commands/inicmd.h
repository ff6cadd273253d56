// commands/inicmd.h -- the CMD file reader.
#ifndef KOVRA_COMMANDS_INICMD_H_
#define KOVRA_COMMANDS_INICMD_H_

#include <string>

#include "shell/options.h"

struct RunContext;

// Reads the CMD file line by line: substitutes, follows IF/ELSE/ENDIF, writes O/W lines, starts
// or stores E/EA programs, and stores each edit command in run.cmd, which it empties first. It
// records ini_path and cmd_path in run.ini_name / run.cmd_name and resets run.last_exec_result.
// ini_path goes on to the IF tests and ParseCommand. Failures are reported through run.log.
void ReadCmdFile(const Options& opt, RunContext& run, const std::string& cmd_path,
                 const std::string& ini_path);

// Starts the programs that EA lines stored, in order, and empties the ExecList.
void RunStoredExecs(const Options& opt, RunContext& run);

#endif  // KOVRA_COMMANDS_INICMD_H_
