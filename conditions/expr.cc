/*
 * Evaluates the condition of an IF line by recursive descent, directly on the text.
 * EvalIfStatement reads the leading keyword and answers the environment and file tests itself; a
 * plain IF goes down through EvalOr, EvalAnd and EvalNot to a single operand or a bracket, which
 * starts again at EvalOr. The levels share one position, which each moves past what it has read,
 * and one IfExpression that carries the line and the nesting state. A nonzero result means true.
 */
#include "conditions/expr.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "conditions/token.h"
#include "platform/host.h"

namespace kovra {

namespace {

void SkipBlanks(std::string_view line, size_t* pos) {
  while (*pos < line.size() && IsBlank(line[*pos])) ++*pos;
}

// The comparison is exact, so operators match in upper case only. The clamp matters because substr
// throws when its start lies beyond the end of the text.
bool OperatorAt(std::string_view line, size_t pos, std::string_view op) {
  return line.substr(std::min(pos, line.size()), op.size()) == op;
}

// For log lines only: a position beyond 65535 shows as 65535 instead of wrapping round to a small
// number.
uint16_t ShownPosition(size_t pos) { return static_cast<uint16_t>(std::min<size_t>(pos, 65535)); }

std::string EnvValue(RunContext& run, const std::string& name) {
  return run.host.GetEnv(name).value_or(std::string());
}

// '(' expression ')': *pos is on the '('.
int16_t EvalBracket(const Options& opt, RunContext& run, IfExpression& expr, size_t* pos) {
  ++*pos;
  ++expr.brackets;
  const int16_t value = EvalOr(opt, run, expr, pos);
  --expr.brackets;
  // After an abort the position is already at the end of the line; without this return, every
  // enclosing bracket would also report a missing ')'.
  if (expr.too_deep) return value;
  SkipBlanks(expr.line, pos);
  if (CharAt(expr.line, *pos) != ')') {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kIfMissingParen, expr.line);
  }
  // The byte there is passed over either way, but never the end of the line.
  if (*pos < expr.line.size()) ++*pos;
  return value;
}

}  // namespace

// Lowest precedence: the operands are whole AND chains, so 'a OR b AND c' is read as 'a OR (b AND
// c)'. With no operator the operand's value is passed up unchanged; nothing left to read gives 0.
int16_t EvalOr(const Options& opt, RunContext& run, IfExpression& expr, size_t* pos) {
  SkipBlanks(expr.line, pos);
  if (*pos >= expr.line.size()) return 0;
  int16_t value = EvalAnd(opt, run, expr, pos);
  SkipBlanks(expr.line, pos);
  while (OperatorAt(expr.line, *pos, "OR")) {
    run.log.LogPosition(opt.Verbose, 9, "OR found at : ", expr.line, ShownPosition(*pos), "Pos");
    *pos += 2;
    // The right side is evaluated even when the left one decides, for its messages.
    const int16_t right = EvalAnd(opt, run, expr, pos);
    value = (value != 0 || right != 0) ? 1 : 0;
    SkipBlanks(expr.line, pos);
  }
  return value;
}

int16_t EvalAnd(const Options& opt, RunContext& run, IfExpression& expr, size_t* pos) {
  SkipBlanks(expr.line, pos);
  if (*pos >= expr.line.size()) return 0;
  int16_t value = EvalNot(opt, run, expr, pos);
  SkipBlanks(expr.line, pos);
  while (OperatorAt(expr.line, *pos, "AND")) {
    run.log.LogPosition(opt.Verbose, 9, "AND found at : ", expr.line, ShownPosition(*pos), "Pos");
    *pos += 3;
    // Evaluated even when the left side is already 0, since the position must move past this
    // operand.
    const int16_t right = EvalNot(opt, run, expr, pos);
    value = (value != 0 && right != 0) ? 1 : 0;
    SkipBlanks(expr.line, pos);
  }
  return value;
}

int16_t EvalNot(const Options& opt, RunContext& run, IfExpression& expr, size_t* pos) {
  SkipBlanks(expr.line, pos);
  if (*pos >= expr.line.size()) return 0;
  // Each NOT and each bracket costs a level, as does the operand itself: 'NOT (a)' takes three.
  // The limit bounds the recursion, and moving to the end of the line makes the outer loops find
  // no further operator.
  if (expr.nesting >= kMaxIfNesting) {
    expr.too_deep = true;
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kIfTooManyParens, expr.line);
    *pos = expr.line.size();
    return 0;
  }
  ++expr.nesting;
  int16_t value;
  if (OperatorAt(expr.line, *pos, "NOT")) {
    run.log.LogPosition(opt.Verbose, 9, "NOT found at : ", expr.line, ShownPosition(*pos), "Pos");
    *pos += 3;
    // Recursing here rather than into EvalAnd makes NOT bind tightest: 'NOT a AND b' is '(NOT a)
    // AND b'. A NOT with nothing after it gives 1.
    value = EvalNot(opt, run, expr, pos) == 0 ? 1 : 0;
  } else if (expr.line[*pos] == '(') {
    value = EvalBracket(opt, run, expr, pos);
  } else {
    value = EvalToken(opt, run, expr.line, pos, expr.ini_name, expr.brackets > 0);
  }
  --expr.nesting;
  return value;
}

int16_t EvalIfStatement(const Options& opt, RunContext& run, std::string_view line, size_t* pos,
                        const std::string& ini_name) {
  const std::string word = UpperCase(GetWord(line, pos));
  if (word == "IF") {
    IfExpression expr{line, ini_name};
    return EvalOr(opt, run, expr, pos);
  }
  if (word == "IFMEMBER" || word == "IFNMEMBER") {
    // Membership is not tested by this program; the group name stays unread.
    run.log.LogLabeled(opt.Verbose, 3,
                       word == "IFMEMBER" ? "IFMEMBER found : " : "IFNMEMBER found : ",
                       "Only supported under DOS & OS/2");
    return 0;
  }
  if (word == "IFENV" || word == "IFNENV") {
    const std::string name = GetWord(line, pos);  // used as written: no case change
    const std::string value = GetSToken(opt, run.log, pos, line);
    // An unset variable reads as an empty string, so it equals an empty value; case is ignored on
    // both sides.
    const bool equal = UpperCase(EnvValue(run, name)) == UpperCase(value);
    // Comparing the two flags inverts the test for the N form: IFNENV with different values is
    // false == false, which gives 1. The tests below use the same pattern.
    return (word == "IFENV") == equal ? 1 : 0;
  }
  if (word == "IFEXISTENV" || word == "IFNEXISTENV") {
    const bool defined = run.host.GetEnv(GetWord(line, pos)).has_value();
    return (word == "IFEXISTENV") == defined ? 1 : 0;
  }
  if (word == "IFEXISTFILE" || word == "IFNEXISTFILE") {
    const bool exists = run.host.Exists(GetWord(line, pos));  // a directory counts
    return (word == "IFEXISTFILE") == exists ? 1 : 0;
  }
  run.log.LogLabeled(opt.Verbose, 3, "Unknown IF-Token :", word);
  return 0;
}

// Expects a word already in upper case; 'ifenv' is not recognized. The list has to match the words
// EvalIfStatement handles.
bool IsIfKeyword(std::string_view upper_word) {
  static constexpr std::string_view kIfWords[] = {"IF",          "IFMEMBER",    "IFNMEMBER",
                                                  "IFENV",       "IFNENV",      "IFEXISTENV",
                                                  "IFNEXISTENV", "IFEXISTFILE", "IFNEXISTFILE"};
  for (std::string_view w : kIfWords) {
    if (upper_word == w) return true;
  }
  return false;
}

// Ties the constant to the longest word listed above; a longer keyword needs both the constant and
// this check changed.
static_assert(std::string_view("IFNEXISTFILE").size() == kLongestIfKeyword,
              "the longest IF keyword");

}  // namespace kovra
