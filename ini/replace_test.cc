#include "ini/replace.h"

#include <gtest/gtest.h>

#include <string>

#include "ini/command_index.h"
#include "ini/test_harness.h"

namespace {

struct ReplaceCase {
  const char* name;
  int16_t mode;  // CfgMode
  const char* cmd;
  const char* section;  // as the scanner keeps it
  const char* line;
  const char* result;
};

class ApplyReplaceRulesTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ApplyReplaceRulesTest, GivesNewLine) {
  const ReplaceCase& c = GetParam();
  IniHarness h;
  h.opt.CfgMode = c.mode;
  h.ReadCmd(c.cmd);
  const CommandIndex index(h.run.cmd);
  bool changed = false;
  EXPECT_EQ(c.result, ApplyReplaceRules(h.opt, h.run, index, c.line, c.section, &changed));
  EXPECT_EQ(std::string(c.result) != c.line, changed);
}

INSTANTIATE_TEST_SUITE_P(
    Replace, ApplyReplaceRulesTest,
    testing::Values(
        ReplaceCase{"NoRulesTrailingBlanks", 0, "", "[A]", "a=1 \t ", "a=1"},
        ReplaceCase{"NoRulesNoChange", 0, "", "[A]", "a = 1", "a = 1"},
        ReplaceCase{"CaseBlind", 0, "r[]WIN=DOS", "[A]", "WinDir=c:\\windows",
                    "DOSDir=c:\\DOSdows"},
        ReplaceCase{"MatchCaseMisses", 0, "R[]WIN=DOS", "[A]", "WinDir=c:\\windows",
                    "WinDir=c:\\windows"},
        ReplaceCase{"MatchCaseHits", 0, "R[]WIN=DOS", "[A]", "WIN=win", "DOS=win"},
        ReplaceCase{"InsertedTextNotSearchedAgain", 0, "r[]a=aa", "[A]", "aaa", "aaaaaa"},
        ReplaceCase{"EmptySearchNeverFound", 0, "r[]=x", "[A]", "abc", "abc"},
        ReplaceCase{"ToEmpty", 0, "r[]b=", "[A]", "abcb", "ac"},
        ReplaceCase{"LastRuleFirst", 0, "r[]a=b\nr[]b=c\n", "[A]", "a", "b"},
        ReplaceCase{"SectionAndWholeFileRulesKeepListOrder", 0, "r[s]a=b\nr[]b=c\n", "[S]", "a",
                    "b"},
        ReplaceCase{"OtherSectionUntouched", 0, "r[Turbo]x=y", "[OTHER]", "x=1", "x=1"},
        ReplaceCase{"OwnSection", 0, "r[Turbo]x=y", "[TURBO]", "x=1", "y=1"},
        ReplaceCase{"HeaderIsItsOwnSection", 0, "r[Turbo][Turbo]=[Speed]", "[OTHER]", "[Turbo]",
                    "[Speed]"},
        ReplaceCase{"CommentedHeaderToo", 0, "r[Turbo][Turbo]=[Speed]", "", ";[turbo]  ",
                    ";[Speed]"},
        ReplaceCase{"NetCfgEmptySectionIsBeforeFirstHeader", 1, "r[]x=y", "", "x 1", "y 1"},
        ReplaceCase{"NetCfgEmptySectionNotInSections", 1, "r[]x=y", "LINK SUPPORT", "  x 1",
                    "  x 1"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ApplyReplaceRulesTest, LogsOldAndNewLine) {
  IniHarness h;
  h.ReadCmd("r[]a=b\n");
  h.opt.Verbose = 6;
  const CommandIndex index(h.run.cmd);
  bool changed = false;
  EXPECT_EQ("b=1", ApplyReplaceRules(h.opt, h.run, index, "a=1  ", "[X]", &changed));
  const std::vector<std::string> expected = {Labeled("Replacing: ", "a=1  "),
                                             Labeled("    with : ", "b=1")};
  EXPECT_EQ(expected, h.log.lines);
}

}  // namespace
