/*
 * Feeds literal IF lines to EvalIfStatement on a simulated machine and checks the value returned,
 * the position left in the line and, where messages matter, the log. Tables of lines run through
 * CheckIfCases, which gives each line a new TestRun prepared by SetUpMachine, so neither log nor
 * environment carries over from one case to the next. Tests about messages hold a TestRun of their
 * own or get one from TestRun::ExpectLevel.
 */
#include "conditions/expr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "conditions/test_run.h"

namespace kovra {

namespace {

// C:\A is a file, C:\TOOLS a directory; X, USER, EMPTY and Q are set.
void SetUpMachine(TestRun& t) {
  // The cases name this file both as C:\A and as plain A. B, C, TEMP, LANG and NOPE must stay
  // absent, because cases count on not finding them.
  t.host.PutFile("C:\\A", "");
  t.host.AddDir("C:\\TOOLS");
  t.host.SetEnv("X", "1");
  t.host.SetEnv("USER", "admin");
  t.host.SetEnv("EMPTY", "");
  // The trailing ')' lets cases tell a bracket kept as part of a word from one that closes an
  // expression.
  t.host.SetEnv("Q", "B)");
}

struct IfCase {
  const char* line;
  int16_t result;
  const char* rest;  // the line from the position left
};

void CheckIfCases(const std::vector<IfCase>& cases) {
  for (const IfCase& c : cases) {
    SCOPED_TRACE(c.line);
    TestRun t;
    SetUpMachine(t);
    const std::string line = c.line;
    size_t pos = 0;
    EXPECT_EQ(c.result, EvalIfStatement(t.opt, t.run, line, &pos, ""));
    // substr throws when the position is past the end, so this check has to leave the function
    // first. A position equal to the size is valid and gives an empty rest.
    ASSERT_LE(pos, line.size());
    EXPECT_EQ(c.rest, line.substr(pos));
  }
}

TEST(EvalIfStatementTest, Expressions) {
  // With AND binding first, the fourth line is (0 AND 1) OR 1 = 1, where OR first would give 0;
  // the fifth is 1 OR (0 AND 0) = 1, where plain left-to-right reading would give 0. 'NOTE ==
  // NOTA' gives NOT 0 = 1, while comparing the two whole words would give 0.
  CheckIfCases({
      {"IF EXIST FILE A OR EXIST FILE B", 1, ""},
      {"IF EXIST FILE B OR EXIST FILE A", 1, ""},
      {"IF EXIST FILE A AND EXIST FILE B", 0, ""},
      {"IF EXIST FILE B AND EXIST FILE A OR EXIST ENV X", 1, ""},
      {"IF EXIST FILE A OR EXIST FILE B AND EXIST FILE C", 1, ""},  // AND binds first
      {"IF (EXIST FILE A OR EXIST FILE B) AND NOT EXIST DIR TEMP", 1, ""},
      {"IF (EXIST FILE A OR EXIST FILE B) AND NOT EXIST DIR TOOLS", 0, ""},
      {"IF NOT NOT EXIST ENV X", 1, ""},
      {"IF NOT EXIST ENV X", 0, ""},
      // Operators count only in upper case: the rest after the first condition is ignored.
      {"IF EXIST FILE B or EXIST FILE A", 0, "or EXIST FILE A"},
      // ... and by their letters alone: NOT applied to 'E == NOTA'.
      {"IF NOTE == NOTA", 1, ""},
      {"IF EXIST FILE A ORX == X", 1, ""},
      {"IF EXIST FILE A junk", 1, "junk"},
      {"IF", 0, ""},
      {"IF   ", 0, ""},
      {"if EXIST FILE A", 1, ""},
      {"IF VIDEO == VGA", 0, "== VGA"},
      {"IF MEMBER OF ADMINS OR EXIST FILE A", 0, "OF ADMINS OR EXIST FILE A"},
  });
}

// A ')' that the token reader keeps on the last word of a bracket closes the bracket.
TEST(EvalIfStatementTest, ClosingParenthesisOnAWord) {
  // Q holds 'B)', so 'IF ENV Q == B)' is 1 only if the unquoted word keeps its ')' there. Inside a
  // bracket the same value needs quotes, or its ')' would close the bracket and leave B to be
  // compared.
  CheckIfCases({
      {"IF (EXIST FILE B) OR EXIST FILE A", 1, ""},
      {"IF (EXIST FILE A) AND EXIST FILE B", 0, ""},
      {"IF (VIDEO) OR EXIST FILE A", 1, ""},
      {"IF ((EXIST FILE A))", 1, ""},
      {"IF ((EXIST FILE A)) x", 1, "x"},
      {"IF (ENV USER == ADMIN)", 1, ""},
      {"IF (ADMIN == admin) AND (A != B)", 1, ""},
      // A word with a '(' of its own keeps its ')'; so does a quoted word.
      {"IF (F(X) == f(x))", 1, ""},
      {"IF (ENV Q == \"B)\")", 1, ""},
      // Outside brackets nothing changes.
      {"IF ENV Q == B)", 1, ""},
      {"IF abc == (None)", 0, ""},
      {"IF (None) == (None)", 0, "== (None)"},
  });
}

TEST(EvalIfStatementTest, MissingClosingParenthesis) {
  for (const char* line : {"IF (EXIST FILE A", "IF (EXIST FILE A x", "IF ((EXIST FILE A)"}) {
    SCOPED_TRACE(line);
    TestRun::ExpectLevel(1, "Missing ) in if line : ", line, [&](TestRun& t) {
      SetUpMachine(t);
      size_t pos = 0;
      // The missing bracket is reported but does not undo the result: A exists, so each line still
      // gives 1. The stray x of the second line is consumed too, not left as a rest.
      EXPECT_EQ(1, EvalIfStatement(t.opt, t.run, line, &pos, ""));
      EXPECT_EQ(std::string(line).size(), pos);
    });
  }
}

TEST(EvalIfStatementTest, EmptyExpressionSaysNothing) {
  TestRun t;
  size_t pos = 0;
  EXPECT_EQ(0, EvalIfStatement(t.opt, t.run, "IF ", &pos, ""));
  // A TestRun starts with a verbosity that shows condition messages, as the next test relies on,
  // so an empty log means that nothing was reported.
  EXPECT_TRUE(t.log.lines.empty()) << t.log.Text();
}

TEST(EvalIfStatementTest, DecidedOperandsAreStillEvaluated) {
  TestRun t;
  SetUpMachine(t);
  size_t pos = 0;
  EXPECT_EQ(1, EvalIfStatement(t.opt, t.run, "IF EXIST FILE A OR EXIST FILE B", &pos, ""));
  // A exists, which already decides the OR; this message for B can only come from evaluating the
  // right operand as well.
  EXPECT_TRUE(t.Logged("File not exists : ", "B"));
  // Reading starts at *pos, which the call above moved to the end of its own line.
  pos = 0;
  EXPECT_EQ(0, EvalIfStatement(t.opt, t.run, "IF EXIST FILE B AND EXIST FILE A", &pos, ""));
  EXPECT_TRUE(t.Logged("File exists : ", "A"));
}

TEST(EvalIfStatementTest, OperatorsArePointedAt) {
  TestRun t;
  const std::string line = "IF A == A OR NOT (B == B AND C == D)";
  size_t pos = 0;
  EXPECT_EQ(1, EvalIfStatement(t.opt, t.run, line, &pos, ""));
  // Offsets count from 0 over the whole line, the word IF included. The expression itself is 1 OR
  // NOT (1 AND 0) = 1.
  const std::vector<std::pair<const char*, size_t>> kOperators = {
      {"OR found at : ", 10}, {"NOT found at : ", 13}, {"AND found at : ", 25}};
  for (const auto& [label, at] : kOperators) {
    SCOPED_TRACE(label);
    const std::vector<std::string> pair = {TestRun::Labeled(label, line),
                                           TestRun::Pointer("Pos", at)};
    // Searching for the pair as a sequence requires the pointer line to come directly after the
    // line it marks.
    const auto it = std::search(t.log.lines.begin(), t.log.lines.end(), pair.begin(), pair.end());
    EXPECT_NE(t.log.lines.end(), it) << t.log.Text();
  }
}

TEST(EvalIfStatementTest, OneLineForms) {
  // The command is left as the rest whether the test gives 1 or 0, so a caller can skip or run it
  // from the same position. The two member forms leave their argument unread as well.
  CheckIfCases({
      {"IFENV USER ADMIN +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFENV USER other +[Sec]Key=1", 0, "+[Sec]Key=1"},
      {"IFNENV USER other +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFENV user ADMIN +[Sec]Key=1", 0, "+[Sec]Key=1"},  // the name is used as written
      {"IFENV LANG \"\" +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFENV EMPTY \"\" +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFEXISTENV EMPTY +[Sec]Key=1", 1, "+[Sec]Key=1"},  // defined, although empty
      {"IFEXISTENV NOPE +[Sec]Key=1", 0, "+[Sec]Key=1"},
      {"IFNEXISTENV NOPE +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFEXISTFILE C:\\TOOLS +[Sec]Key=1", 1, "+[Sec]Key=1"},  // directories count
      {"IFEXISTFILE c:\\a +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFNEXISTFILE C:\\NOPE +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFNEXISTFILE C:\\A +[Sec]Key=1", 0, "+[Sec]Key=1"},
      {"ifexistfile C:\\A +[Sec]Key=1", 1, "+[Sec]Key=1"},
      {"IFMEMBER ADMINS +[Sec]Key=1", 0, "ADMINS +[Sec]Key=1"},
      {"IFNMEMBER ADMINS +[Sec]Key=1", 0, "ADMINS +[Sec]Key=1"},
  });
}

TEST(EvalIfStatementTest, UnsupportedAndUnknownForms) {
  struct Case {
    const char* line;
    const char* label;
    const char* text;
  };
  // The last word is not an IF keyword at all; it still gives 0 and is reported in upper case.
  const Case kCases[] = {
      {"IFMEMBER ADMINS +[a]b=1", "IFMEMBER found : ", "Only supported under DOS & OS/2"},
      {"IFNMEMBER ADMINS +[a]b=1", "IFNMEMBER found : ", "Only supported under DOS & OS/2"},
      {"ifbogus x", "Unknown IF-Token :", "IFBOGUS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TestRun::ExpectLevel(3, c.label, c.text, [&](TestRun& t) {
      size_t pos = 0;
      EXPECT_EQ(0, EvalIfStatement(t.opt, t.run, c.line, &pos, ""));
    });
  }
}

// Nested(2) gives 'IF ((EXIST FILE A))'.
std::string Nested(int depth) {
  return "IF " + std::string(depth, '(') + "EXIST FILE A" + std::string(depth, ')');
}

TEST(EvalIfStatementTest, DeepNesting) {
  TestRun t;
  SetUpMachine(t);
  // Only level 1 messages pass now, so the empty log below shows that neither the nesting limit
  // nor a missing bracket was reported.
  t.opt.Verbose = 1;
  // The deepest nesting that a line of the readers can hold is evaluated as written.
  size_t pos = 0;
  EXPECT_EQ(1, EvalIfStatement(t.opt, t.run, Nested(1020), &pos, ""));
  EXPECT_TRUE(t.log.lines.empty());
  // Far deeper text (only substitution makes it) ends the expression, with one message.
  const std::string deep = Nested(200000);
  pos = 0;
  EXPECT_EQ(0, EvalIfStatement(t.opt, t.run, deep, &pos, ""));
  // Comparing the whole log also proves that the brackets still open when the limit is met add no
  // 'Missing )' messages of their own.
  EXPECT_EQ(std::vector<std::string>{TestRun::Labeled("Too many ( or NOT in if line : ", deep)},
            t.log.lines);
  EXPECT_EQ(deep.size(), pos);
}

}  // namespace

}  // namespace kovra
