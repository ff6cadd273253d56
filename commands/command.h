// commands/command.h -- one edit-command line taken apart into a Command or a ReplaceRule.
#ifndef KOVRA_COMMANDS_COMMAND_H_
#define KOVRA_COMMANDS_COMMAND_H_

#include <string>
#include <string_view>

#include "shell/options.h"

struct RunContext;

// Takes one edit-command line apart (after substitution, leading blanks removed) and stores a
// Command or a ReplaceRule in run.cmd, runs an S command at once, or rejects or ignores the line
// with its messages. ini_name is the INI file of the run (read by the S command).
void ParseCommand(const Options& opt, RunContext& run, std::string_view line,
                  const std::string& ini_name);

// Writes the CommandList / the ReplaceList to the log at level 9.
void DumpCommands(const Options& opt, RunContext& run);
void DumpReplaces(const Options& opt, RunContext& run);
// Release every record; the lists are empty afterwards.
void FreeCommands(RunContext& run);
void FreeReplaces(RunContext& run);

#endif  // KOVRA_COMMANDS_COMMAND_H_
