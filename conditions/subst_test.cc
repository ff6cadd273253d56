/*
 * Runs the '%' pass, the '$' pass and DeDupe on tables of input and expected text, with a fresh
 * TestRun for each case. Variables are set first: the '%' pass reads the host's environment, the
 * '$' pass reads run.values, or the environment for a name that starts with '%'. TestRun's verbose
 * level of 99 also keeps table lines without a marker from being handed back early, so their full
 * path is tested.
 */
#include "conditions/subst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditions/test_run.h"
#include "conditions/values.h"

namespace kovra {

namespace {

struct PassCase {
  const char* in;
  const char* out;
  const char* notice_label;  // a message that must be logged with notice_text, or nullptr
  const char* notice_text;
};

TEST(SubstEnvTest, ReplacesPercentReferences) {
  // In '$(%PATH%)' the first three bytes are copied and PATH follows; the last '%' then opens a
  // name that never closes, so '%)' is put back as written.
  const PassCase kCases[] = {
      {"F:\\%%USER%%\\TEMP", "F:\\%USER%\\TEMP", nullptr, nullptr},
      {"F:\\user\\%USER%\\TEMP", "F:\\user\\JOHN\\TEMP", nullptr, nullptr},
      {"100%", "100%", "Unbalanced % found in: ", "100%"},
      // '%%' inside a name adds a '%' to it: this is one reference to 'A%B'.
      {"%A%%B%", "joined", nullptr, nullptr},
      {"%X%", "$(Y)", nullptr, nullptr},  // not scanned again
      {"%UNSET%x", "x", "ENV Var not defined ", "UNSET"},
      // '$(' and the byte after it pass unexamined, so the '%' of '$(%PATH)' is no marker.
      {"$(%PATH)", "$(%PATH)", nullptr, nullptr},
      {"$(%PATH%)", "$(%PATH%)", "Unbalanced % found in: ", "$(%PATH%)"},
      {"$$%USER%", "$$JOHN", nullptr, nullptr},
      {"a$(", "a$(", nullptr, nullptr},
      {"%ab$(%x", "%ab$(%x", "Unbalanced % found in: ", "%ab$(%x"},
      {"%%", "%", nullptr, nullptr},
      {"", "", nullptr, nullptr},
  };
  for (const PassCase& c : kCases) {
    SCOPED_TRACE(c.in);
    TestRun t;
    t.host.SetEnv("USER", "JOHN");
    t.host.SetEnv("A%B", "joined");
    t.host.SetEnv("X", "$(Y)");
    // The IF state is 0 here, and references are replaced all the same.
    EXPECT_EQ(c.out, SubstEnv(t.opt, t.run, c.in, 0));
    if (c.notice_label != nullptr) {
      EXPECT_TRUE(t.Logged(c.notice_label, c.notice_text)) << t.log.Text();
    }
  }
}

TEST(SubstEnvTest, TracesEachLookup) {
  TestRun t;
  t.host.SetEnv("USER", "JOHN");
  EXPECT_EQ("JOHN", SubstEnv(t.opt, t.run, "%USER%", 1));
  // The whole log is compared, so order counts. The lookup runs before its name is traced; for an
  // undefined variable the notice would therefore precede the "EFunc variable" line.
  const std::vector<std::string> expected = {
      TestRun::Labeled("SubstVar with % called : ", "%USER%"),
      TestRun::Labeled("EFunc variable: ", "USER"),
      TestRun::Labeled("EFunc returns : ", "JOHN"),
      TestRun::Labeled("SubstVar return with   : ", "JOHN"),
  };
  EXPECT_EQ(expected, t.log.lines);
}

TEST(SubstEnvTest, EnvNamesKeepTheirCase) {
  TestRun t;
  t.host.SetEnv("user", "lower");
  // Level 3 keeps the notice but drops the traces of levels 9 and 99, leaving a single line to
  // compare.
  t.opt.Verbose = 3;
  EXPECT_EQ("", SubstEnv(t.opt, t.run, "%USER%", 1));
  EXPECT_EQ(std::vector<std::string>{TestRun::Labeled("ENV Var not defined ", "USER")},
            t.log.lines);
}

TEST(ProcessVarlineTest, ReplacesDollarReferences) {
  // References stand behind an 'x' because a line whose first token opens with '$(' is taken as an
  // assignment and not expanded.
  const PassCase kCases[] = {
      {"x $(A$(B))", "x Y", nullptr, nullptr},  // B holds X, AX holds Y
      {"x $(A$(B$(C)))", "x deep", nullptr, nullptr},
      {"$$(A)", "$(A)", nullptr, nullptr},
      {"$$", "$", nullptr, nullptr},
      {"x=$(D)", "x=a$b", nullptr, nullptr},   // D holds a$$b: reduced after insertion
      {"x=$(R)", "x=$(B)", nullptr, nullptr},  // values are not scanned again
      {"x $(B", "x X", "Missing ) in line", "x $(B"},
      {"a $(NEVERSET) b", "a  b", "Variable not found : ", "NEVERSET"},
      {"  +[s]k=$(b)", "+[s]k=X", nullptr, nullptr},
      {"x $(%HOME)", "x /home/j", nullptr, nullptr},
      {"x $(%NOHOME)", "x ", nullptr, nullptr},
      // An empty first token: nothing is expanded, only $$ reduced.
      {"\"\" $(B) $$", "\"\" $(B) $", nullptr, nullptr},
      {"   ", "", nullptr, nullptr},
      {"", "", nullptr, nullptr},
  };
  for (const PassCase& c : kCases) {
    SCOPED_TRACE(c.in);
    TestRun t;
    // For '$(A$(B$(C)))' the lookups run from the inside out: C gives Z, BZ gives W, AW gives
    // deep. Keys have no parenthesis although the pass hands on 'C)', and '$(b)' finds B.
    t.run.values.entries = {{"B", "X"},     {"AX", "Y"},   {"C", "Z"},   {"BZ", "W"},
                            {"AW", "deep"}, {"D", "a$$b"}, {"R", "$(B)"}};
    t.host.SetEnv("HOME", "/home/j");
    EXPECT_EQ(c.out, ProcessVarline(t.opt, t.run, c.in, 1));
    if (c.notice_label != nullptr) {
      EXPECT_TRUE(t.Logged(c.notice_label, c.notice_text)) << t.log.Text();
    }
  }
}

TEST(ProcessVarlineTest, NestedReferenceIsTracedAndKeepsItsParenthesis) {
  TestRun t;
  t.run.values.entries = {{"B", "X"}, {"AX", "Y"}};
  // SubstVar is called directly, since ProcessVarline would treat this text as an assignment.
  EXPECT_EQ("Y", SubstVar(t.opt, t.run, '$', "$(A$(B))", VarLookup));
  EXPECT_TRUE(t.Logged("Nested Var found    : ", "A$(B))"));
  EXPECT_TRUE(t.Logged("Nested Var returned : ", "AX)"));
  EXPECT_TRUE(t.Logged("Envfound : ", "AX)"));
  EXPECT_TRUE(t.Logged("Returned : ", "Y"));
}

TEST(ProcessVarlineTest, NestsDeeperThanALineCanHold) {
  // With A holding A, every level looks up A again; 3000 levels need a line of 9000 bytes.
  TestRun t;
  // Each level would otherwise trace its remaining text, which is up to 9000 characters long.
  t.opt.Verbose = 0;
  // The innermost 'A)' gives A, which together with the parent's ')' forms 'A)' again, so one
  // entry serves all levels.
  t.run.values.entries = {{"A", "A"}};
  const int kDepth = 3000;
  std::string text = "x ";
  for (int i = 0; i < kDepth; ++i) text += "$(";
  text += "A";
  text.append(kDepth, ')');
  EXPECT_EQ("x A", ProcessVarline(t.opt, t.run, text, 1));
}

TEST(ProcessVarlineTest, AssignmentLineIsConsumedUnexpanded) {
  TestRun t;
  t.run.values.entries = {{"B", "X"}};
  // The last argument must be 1 for the assignment to be carried out. '$$' is stored with both
  // dollars, while $(B) contributes its value X.
  EXPECT_EQ("", ProcessVarline(t.opt, t.run, "  $(V) := $$ & $(B)", 1));
  EXPECT_EQ("$$X", t.run.values.entries["V"]);
}

TEST(DeDupeTest, ReducesPairs) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In 'a$$b$' the pair becomes one dollar, and the last '$' stays because nothing follows it.
  const Case kCases[] = {{"$$", "$"},    {"$$$", "$$"},     {"$$$$", "$$"}, {"$", "$"},
                         {"a$b", "a$b"}, {"a$$b$", "a$b$"}, {"", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    TestRun t;
    EXPECT_EQ(c.out, DeDupe(t.opt, t.run, c.in));
  }
}

}  // namespace

}  // namespace kovra
