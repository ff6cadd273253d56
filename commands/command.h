// commands/command.h -- one edit-command line taken apart into a Command or a ReplaceRule.
//
// An edit command is an optional prefix ('?' add only when the key is missing, '=' write key,
// blank, value), a command character, then '[section]key=value' with key and value optional:
//   '+[windows]load=nwpopup.exe'   '-[turbo]font'   'r[]OLD=NEW'   '?+[sec]k=v'
// The records it gives are those of commands/command_lists.h, kept in run.cmd.
#ifndef KOVRA_COMMANDS_COMMAND_H_
#define KOVRA_COMMANDS_COMMAND_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/options.h"
#include "platform/host.h"

namespace kovra {

struct RunContext;

// The kind of an edit command, from its command character. One kind may give several Ops
// (Del gives DelSection, DelKey or DelKeyValue by what the line holds); Replace and
// ReplaceCase give ReplaceRules; SETE is run at once; None is ignored.
enum class CommandKind : uint8_t {
  ADD = 0,           // '+'
  ADS = 1,           // '&'
  ADU = 2,           // '*'
  ADN = 3,           // '!'
  Del = 4,           // '-'
  DEU = 5,           // '_'
  DelNum = 6,        // '~'
  Comment = 7,       // '#'
  Uncomment = 8,     // '@'
  MKF = 9,           // '/'
  MKY = 10,          // '>' and '}'
  Replace = 11,      // 'r'
  ReplaceCase = 12,  // 'R'
  SKY = 13,          // '<' and '{'
  SETE = 14,         // 'S' (capital only)
  None = 15,         // any other first character, or an empty text
};

// Takes one edit-command line apart (after substitution, leading blanks removed) and stores a
// Command or a ReplaceRule in run.cmd, runs an S command at once, or rejects or ignores the line
// with its messages. ini_name is the INI file of the run (read by the S command).
// In NET.CFG modes 1 and 2 a line without any '=' after its command character is written with a
// blank between key and value (withNoEqual 1), whatever its prefix.
void ParseCommand(const Options& opt, RunContext& run, std::string_view line,
                  const std::string& ini_name);

// The kind of the first byte of text, compared with case ('s' is None); None for "".
//   CommandCode("}[a]k=v") == CommandKind::MKY
[[nodiscard]] CommandKind CommandCode(std::string_view text);

// The name of a kind, as the enumerator is written ("ADD", "SETE", "None"): the name that the
// rejection messages of the kinds that can be rejected use.
[[nodiscard]] const char* CommandName(CommandKind kind);

// Checks the parts of one command of the given kind and stores a Command (at the end of the
// CommandList) or a ReplaceRule (at the front of the ReplaceList), runs the S command, or logs
// the two level-3 rejection messages ("Ignoring CMD ADD, Section :" and the missing part), which
// are the finding kCommandWithoutKey or kCommandWithoutValue with the section as its text.
// section, key and value are the parts as split: in NET.CFG modes 1 and 2 a section that
// begins with '[' loses its first and last byte, then all three are trimmed. Each stored record
// clears run.cmd.no_command_stored. If a record cannot be allocated the run is stopped: the
// report names the failed check, run.stop_run is set and run.exit_code is 1.
void BuildCommand(const Options& opt, RunContext& run, CommandKind kind, int16_t doAlways,
                  int16_t withNoEqual, std::string_view section, std::string_view key,
                  std::string_view value, const std::string& ini_name);

// Sets an environment variable of this process (later look-ups and started programs see it), as
// the S command does. Returns 0, or -1 for an empty name, which sets nothing.
int16_t SetEnvVar(platform::Host& host, std::string_view name, std::string_view value);

// Writes the CommandList / the ReplaceList to the log at level 9.
void DumpCommands(const Options& opt, RunContext& run);
void DumpReplaces(const Options& opt, RunContext& run);
// Release every record; the lists are empty afterwards.
void FreeCommands(RunContext& run);
void FreeReplaces(RunContext& run);

}  // namespace kovra

#endif  // KOVRA_COMMANDS_COMMAND_H_
