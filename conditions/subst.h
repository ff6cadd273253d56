// conditions/subst.h -- the two text passes every CMD and ICM line goes through.
//
// SubstEnv replaces %NAME% from the environment and %% by %. ProcessVarline then carries out an
// assignment line ('$(X) := ...') and consumes it, or replaces every $(NAME) and reduces $$ to $.
#ifndef KOVRA_CONDITIONS_SUBST_H_
#define KOVRA_CONDITIONS_SUBST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/options.h"

struct RunContext;

// The '%' pass. do_it (the reader's IF state) is accepted and not used: the pass runs on every
// line, also inside skipped branches.
std::string SubstEnv(const Options& opt, RunContext& run, std::string_view line, int16_t do_it);

// The '$' pass and assignments. Returns "" for an assignment line (carried out only when do_it
// is 1), else the line with its references replaced and $$ reduced.
std::string ProcessVarline(const Options& opt, RunContext& run, std::string_view line,
                           int16_t do_it);

#endif  // KOVRA_CONDITIONS_SUBST_H_
