// conditions/expr.h -- IF lines and their boolean expressions.
//
// An IF line is 'IF <expression>' or a one-line form ('IFEXISTFILE <path> <command>', ...) whose
// command follows the test. The expression, from the weakest binding to the strongest:
//   expression := and-chain { "OR" and-chain }
//   and-chain  := factor { "AND" factor }
//   factor     := "NOT" factor | "(" expression ")" | condition (EvalToken, conditions/token.h)
// Operators count only in upper case and by their letters alone ('NOTE == NOTA' is NOT applied
// to 'E == NOTA'). Every condition is evaluated, also one whose AND or OR is already decided, so
// that its messages appear. Text after a complete expression is ignored without a message.
#ifndef KOVRA_CONDITIONS_EXPR_H_
#define KOVRA_CONDITIONS_EXPR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/options.h"

namespace kovra {

struct RunContext;

// True for the nine words (upper-cased) that make a line an IF line: IF and the one-line forms
// IFMEMBER, IFNMEMBER, IFENV, IFNENV, IFEXISTENV, IFNEXISTENV, IFEXISTFILE, IFNEXISTFILE, whose
// command follows the test on the same line.
[[nodiscard]] bool IsIfKeyword(std::string_view upper_word);
// The length of the longest word that IsIfKeyword takes: a longer first word (the text of a
// command) need not be copied to be asked.
inline constexpr size_t kLongestIfKeyword = 12;

// Evaluates an IF line (IF <expression>, or one of the one-line forms IFENV, IFEXISTFILE, ...)
// from *pos (the readers pass 0), its leading blanks removed. Returns 1 or 0 and leaves *pos
// just past the tokens read and the blanks after them, where a one-line form's command begins
// (never past the end of the line). ini_name is the INI file of the run, for ININI conditions
// ("" from the ICM reader).
//   IFENV name value    1 when the upper-cased environment value equals the upper-cased value
//   IFNENV name value   1 when they differ (an undefined variable counts as "")
//   IFEXISTENV name     1 when the variable is defined;  IFNEXISTENV name: when it is not
//   IFEXISTFILE path    1 when a file or directory exists; IFNEXISTFILE path: when none does
//   IFMEMBER, IFNMEMBER always 0 (membership is not tested here), with a level 3 notice
int16_t EvalIfStatement(const Options& opt, RunContext& run, std::string_view line, size_t* pos,
                        const std::string& ini_name);

// The expression being read: what every grammar level shares.
struct IfExpression {
  std::string_view line;  // the whole IF line
  const std::string& ini_name;
  // Open brackets around the current position. Inside one, a ')' that the token reader keeps on
  // an unquoted word without a '(' of its own closes the bracket (EvalToken).
  int brackets = 0;
  // Factors open around the current position (NOT and brackets), and whether the limit on them
  // was met; see kMaxIfNesting.
  int nesting = 0;
  bool too_deep = false;
};

// No line that fits the readers' buffer nests deeper than this; only text that substitution
// has lengthened can. Past it the rest of the line is not read (level 1 message), so that a
// pathological line cannot exhaust the stack.
inline constexpr int kMaxIfNesting = 1100;

// The grammar levels, each reading from *pos and leaving it after what it read and the blanks
// after that. Each returns 0 at once when *pos is at the end of the line.
int16_t EvalOr(const Options& opt, RunContext& run, IfExpression& expr, size_t* pos);
int16_t EvalAnd(const Options& opt, RunContext& run, IfExpression& expr, size_t* pos);
int16_t EvalNot(const Options& opt, RunContext& run, IfExpression& expr, size_t* pos);

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_EXPR_H_
