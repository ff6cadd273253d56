// conditions/expr.h -- IF lines and their boolean expressions.
#ifndef KOVRA_CONDITIONS_EXPR_H_
#define KOVRA_CONDITIONS_EXPR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/options.h"

struct RunContext;

// Evaluates an IF line (IF <expression>, or one of the one-line forms IFENV, IFEXISTFILE, ...)
// from *pos (the readers pass 0), its leading blanks removed. Returns 1 or 0 and leaves *pos
// just past the tokens read and the blanks after them, where a one-line form's command begins.
// ini_name is the INI file of the run, for ININI conditions ("" from the ICM reader).
int16_t EvalIfStatement(const Options& opt, RunContext& run, std::string_view line, size_t* pos,
                        const std::string& ini_name);

#endif  // KOVRA_CONDITIONS_EXPR_H_
