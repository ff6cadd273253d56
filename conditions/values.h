// conditions/values.h -- the user variables of a run, and the system variables.
//
// One table of NAME -> value, live from InitValues to DestroyValueList: variables assigned while
// one file of a wildcard run or one ICM line is processed are still set for the next. A command
// file assigns with '$(NAME) := ...' and reads with '$(NAME)'; '$(%NAME)' reads the environment
// and '$(_NAME)' a system variable (EVALSysvar).
#ifndef KOVRA_CONDITIONS_VALUES_H_
#define KOVRA_CONDITIONS_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/log_sink.h"
#include "base/options.h"
#include "base/value_list.h"

namespace kovra {

struct RunContext;

// Opens a use of the list; returns the new count of users. Logs "InitValues called" (level 10).
int16_t InitValues(const Options& opt, LogSink& log, ValueList* values);
// Ends a use: the last user empties the table ("ValueList destroyed", level 9); with no user
// left, "Values already disposed" (level 3).
void DestroyValueList(const Options& opt, LogSink& log, ValueList* values);

// The EFunc of the '$' pass and of assignment operands. ref is either a name with its closing
// parenthesis ("NAME)", from the '$' pass) or a whole reference ("$(NAME)", an operand; without
// its ')' it logs "Missing ) in variable", level 3). A name starting with '_' is a system
// variable (EVALSysvar, case kept), one starting with '%' the environment variable named by the
// rest (exactly as written; "" without a message when undefined); any other is a user variable,
// looked up upper-cased ("Variable found : " level 9, or "" and "Variable not found : " level 3).
//   VarLookup(opt, run, "count)") == VarLookup(opt, run, "$(COUNT)")
std::string VarLookup(const Options& opt, RunContext& run, std::string_view ref);

// Carries out the assignment line '$(NAME) := operand { operator operand }', which ProcessVarline
// recognised by its first token (token, read with GetSToken; pos is just past it and its blanks).
// Operators are '+' and '-' (signed 32-bit arithmetic that wraps; a text counts as the number its
// leading digits form, 0 without any) and '&' (concatenation); an operand starting with '$' is
// replaced by its VarLookup value (the first one only when it starts with '$('). Nothing else of
// the operands is expanded: '$(X)' inside them and '$$' stay as written.
// Returns "" when the line is consumed (also in a skipped branch, do_it != 1, where nothing is
// assigned), and the line unchanged when it is rejected: a name not starting with a letter
// ("User-variables must be text", level 3) or no ':=' word after the token (level 1 messages).
std::string ProcessAssignment(const Options& opt, RunContext& run, std::string_view line,
                              std::string_view token, size_t pos, int16_t do_it);

// The value of a system variable (name starts with '_', matched with case):
//   _INIVALUE[section]key, _FILEINIVALUEfile[section]key  the key's value ("" when none)
//   _MAXNUMKEY[section]key, _FILEMAXNUMKEYfile[section]key the highest N of keys keyN ("0")
//   _ERRORCODE run.last_exec_result; _VESA a fixed text;
//   _INIFILE, _CMDFILE, _INIPATH, _CMDPATH  name and directory of run.ini_name / run.cmd_name;
//   _NW_LOGINNAME ... _NW_INETADDR          the NetWare queries (conditions/login_queries.h).
// Any other name gives itself and "EVALSysvar currently not implemented : " (level 3).
std::string EVALSysvar(const Options& opt, RunContext& run, std::string_view name);

// The text read as a signed 32-bit number, as the arithmetic of assignments reads it: leading
// blanks, an optional sign, then decimal digits up to the first other byte; 0 without digits.
// Digits beyond 32 bits wrap modulo 2^32.
//   ParseInt32(" -12ab") == -12; ParseInt32("4294967297") == 1; ParseInt32("x") == 0
int32_t ParseInt32(std::string_view text);

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_VALUES_H_
