// conditions/subst.h -- the two text passes every CMD and ICM line goes through.
//
// SubstEnv replaces %NAME% from the environment and %% by %. ProcessVarline then carries out an
// assignment line ('$(X) := ...') and consumes it, or replaces every $(NAME) and reduces $$ to $.
// Both passes are SubstVar, driven by a marker ('%' or '$') and an EFunc that turns a name into
// its value. Nothing here fails: an anomaly leaves text as written and logs a notice.
#ifndef KOVRA_CONDITIONS_SUBST_H_
#define KOVRA_CONDITIONS_SUBST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/options.h"

namespace kovra {

struct RunContext;

// Turns a name into its value; never fails, and gives "" for a name without a value.
// The '%' pass uses EnvLookup, the '$' pass VarLookup (conditions/values.h).
using EFunc = std::string (*)(const Options& opt, RunContext& run, std::string_view name);

// The '%' pass. do_it (the reader's IF state) is accepted and not used: the pass runs on every
// line, also inside skipped branches.
//   with USER=JOHN: "F:\user\%USER%\TEMP" gives "F:\user\JOHN\TEMP"; "F:\%%USER%%" gives
//   "F:\%USER%"
// The line is taken by value: a caller that gives it up has it back without a copy when nothing
// in it changes.
std::string SubstEnv(const Options& opt, RunContext& run, std::string line, int16_t do_it);

// The '$' pass and assignments. Returns "" for an assignment line (carried out only when do_it
// is 1), the line unchanged for a rejected assignment, else the line without its leading blanks,
// its references replaced and $$ reduced.
// Taken by value as SubstEnv takes it.
std::string ProcessVarline(const Options& opt, RunContext& run, std::string line, int16_t do_it);

// One pass over text with marker '%' or '$'.
//
// '%': '%NAME%' becomes efunc(NAME) and '%%' one '%', also inside a name ('%A%%B%' names A%B).
// '$$' and the first three bytes of '$(x' are copied unexamined, so that '$(%PATH)' and '$$'
// reach the '$' pass intact. An opening '%' without its closing one stays as written
// ("Unbalanced % found in: ", level 3).
//
// '$': '$(NAME)' becomes efunc("NAME)") -- the closing parenthesis is part of the name handed on.
// References nest to any depth: '$(A$(B))' first resolves B, then looks up "A<value of B>)".
// A reference without its ')' takes the rest of the text as its name ("Missing ) in line",
// level 3). '$$' is copied as it is, for DeDupe.
//
// Values that efunc inserts are never scanned again. Traced at levels 9 and 99.
std::string SubstVar(const Options& opt, RunContext& run, char marker, std::string_view text,
                     EFunc efunc);

// The text with every '$$' reduced to '$': '$$$' gives '$$', '$$$$' gives '$$'. Traced at 99.
std::string DeDupe(const Options& opt, RunContext& run, std::string_view text);

// The environment value of name, exactly as written (no case change); "" and
// "ENV Var not defined " (level 3) when it is not defined.
std::string EnvLookup(const Options& opt, RunContext& run, std::string_view name);

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_SUBST_H_
