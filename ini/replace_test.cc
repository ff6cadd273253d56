#include "ini/replace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/text.h"
#include "ini/command_index.h"
#include "ini/test_harness.h"

namespace kovra {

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

// Every occurrence replaced, as the rules define it, by the plain means: a search in the
// upper-cased line (r), or in the line (R), going on after each replaced text.
std::string ReplacedPlainly(const std::string& line, const std::string& search,
                            const std::string& replacement, bool match_case) {
  const std::string haystack = match_case ? line : UpperCase(line);
  const std::string needle = UpperCase(search);  // R keeps its search text upper-cased
  std::string out;
  size_t from = 0;
  for (size_t at; (at = haystack.find(needle, from)) != std::string::npos;) {
    out.append(line, from, at - from).append(replacement);
    from = at + needle.size();
  }
  return out.append(line, from, std::string::npos);
}

// The searches that skip ahead (by a byte that is no letter, or eight places at a time for a
// needle of letters) find what a plain search of the upper-cased line finds, at every place of
// lines of every length, with the bytes that case folding must tell apart.
TEST(ApplyReplaceRulesTest, FindsWhatAPlainSearchFinds) {
  const std::string alphabet = std::string("aAbB9 =@`[{z") + "\xC1\xE1";
  const char* const needles[] = {"ab", "A",       "Ba9",      "b=a", "Z@",  "[",    "aAb", "9 9",
                                 "{",  "abababa", "\xC1\x61", "A`",  "b99", "9=9a", "@`{["};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  IniHarness h;
  h.opt.Delimiter = '|';  // so that a search text may hold '='
  for (const char* needle : needles) {
    for (bool match_case : {false, true}) {
      SCOPED_TRACE(std::string(needle) + (match_case ? " R" : " r"));
      h.ReadCmd(std::string(match_case ? "R" : "r") + "[]" + needle + "|<>\n");
      const CommandIndex index(h.run.cmd);
      for (int n = 0; n < 400; ++n) {
        std::string line;
        const size_t length = next() % 70;
        for (size_t i = 0; i < length; ++i) line.push_back(alphabet[next() % alphabet.size()]);
        if (!line.empty() && line.back() == ' ') line.back() = 'z';  // no trailing blanks
        bool changed = false;
        const std::string expected = ReplacedPlainly(line, needle, "<>", match_case);
        EXPECT_EQ(expected, ApplyReplaceRules(h.opt, h.run, index, line, "[A]", &changed)) << line;
        EXPECT_EQ(expected != line, changed);
      }
    }
  }
}

}  // namespace

}  // namespace kovra
