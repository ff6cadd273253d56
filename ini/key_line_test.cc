#include "ini/key_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/command_index.h"
#include "ini/test_harness.h"

namespace kovra {

namespace {

struct LineCase {
  const char* name;
  const char* cmd;
  const char* line;
  const char* result;
};

class ProcessLineTest : public testing::TestWithParam<LineCase> {};

// Every line stands in the section [WINDOWS] of an INI file.
TEST_P(ProcessLineTest, GivesNewLine) {
  const LineCase& c = GetParam();
  IniHarness h;
  h.ReadCmd(c.cmd);
  const CommandIndex index(h.run.cmd);
  EXPECT_EQ(c.result, ProcessLine(h.opt, h.run, index, "[WINDOWS]", c.line));
}

INSTANTIATE_TEST_SUITE_P(
    KeyLine, ProcessLineTest,
    testing::Values(
        // '>' appends an item that is not in the list yet.
        LineCase{"MkyItemThere", ">[Windows]load=nwpopup.exe", "load=NWPOPUP.EXE a.exe",
                 "load=NWPOPUP.EXE a.exe"},
        LineCase{"MkyEmptyValue", ">[Windows]load=nwpopup.exe", "load=", "load=nwpopup.exe"},
        LineCase{"MkyAppendsWithBlank", ">[Windows]load=a.exe", "load=b.exe", "load=b.exe a.exe"},
        LineCase{"MkyMarkedAppendsMark", ">[Windows]path=;c:\\bin", "path=c:\\dos",
                 "path=c:\\dos;c:\\bin"},
        LineCase{"MkyMarkedOnEmptyValue", ">[Windows]path=;c:\\bin", "PATH=", "path=c:\\bin"},
        LineCase{"MkyPartOfItemIsNoItem", ">[Windows]load=popup.exe", "load=nwpopup.exe",
                 "load=nwpopup.exe popup.exe"},
        // '/' puts an item in front.
        LineCase{"MkfInFront", "/[Windows]load=nwpopup.exe", "load=a.exe",
                 "load=nwpopup.exe a.exe"},
        LineCase{"MkfItemThere", "/[Windows]load=nwpopup.exe", "load=NWPOPUP.EXE",
                 "load=NWPOPUP.EXE"},
        LineCase{"MkfKeepsTextAfterDelimiter", "/[Windows]load=n.exe", "LOAD= a.exe",
                 "load=n.exe  a.exe"},
        LineCase{"MkfEmptyValueEndsInBlank", "/[Windows]load=n.exe", "load=", "load=n.exe "},
        LineCase{"MkfMarked", "/[Windows]path=c:\\bin;", "path=c:\\dos", "path=c:\\bin;c:\\dos"},
        LineCase{"MkfMarkedOnEmptyValue", "/[Windows]path=c:\\bin;", "path=", "path=c:\\bin"},
        // '<' removes an item and the separators just before it.
        LineCase{"SkyMiddle", "<[Windows]load=nwpopup.exe", "load=a.exe nwpopup.exe c.exe",
                 "load=a.exe c.exe"},
        LineCase{"SkyOnly", "<[Windows]load=nwpopup.exe", "load=nwpopup.exe", "load="},
        LineCase{"SkyFirst", "<[Windows]load=nwpopup.exe", "load=NWPOPUP.EXE a.exe", "load=a.exe"},
        LineCase{"SkyLast", "<[Windows]load=b.exe", "load=a.exe b.exe", "load=a.exe"},
        LineCase{"SkyAfterCommaBlank", "<[Windows]load=b", "load=a, b", "load=a"},
        LineCase{"SkySemicolonList", "<[Windows]path=c:\\bin", "path=c:\\dos;c:\\bin;c:\\w",
                 "path=c:\\dos;c:\\w"},
        LineCase{"SkyMissing", "<[Windows]load=nwpopup.exe", "load=a.exe", "load=a.exe"},
        // Commands in a row: each sees what the one before made.
        LineCase{"AddThenComment", "+[Windows]k=2\n#[Windows]k\n", "k=1", ";k=2"},
        LineCase{"AddThenAppend", "+[Windows]k=a\n>[Windows]k=b\n", "K=x", "k=a b"},
        LineCase{"DeleteThenAddSeesEmptyLine", "-[Windows]k\n+[Windows]k=2\n", "k=1", ""},
        LineCase{"OtherSectionUntouched", "+[Other]k=2\n", "k=1", "k=1"},
        LineCase{"SectionCommandsNeverActOnKeys", "-[Windows]\n#[Windows]\n", "k=1", "k=1"},
        LineCase{"UncommentLeavesLiveLine", "@[Windows]k\n", "k=1", "k=1"},
        LineCase{"NumberedDeleteNeedsOnlyDigits", "~[Windows]dev\n", "dev 12=1", ""},
        LineCase{"NumberedDeleteNotLongerKey", "~[Windows]dev\n", "device1=1", "device1=1"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProcessLineTest, AddMarksDoneAndAsksNumbers) {
  IniHarness h;
  h.ReadCmd("+[Windows]load=x.exe\n![Windows]key=c\n![Windows]key=d\n<[Windows]load=y\n");
  const CommandIndex index(h.run.cmd);
  EXPECT_EQ("load=x.exe", ProcessLine(h.opt, h.run, index, "[WINDOWS]", "LOAD = a.exe"));
  EXPECT_EQ("key7=c", ProcessLine(h.opt, h.run, index, "[WINDOWS]", "key7=c"));
  EXPECT_EQ("key3=x", ProcessLine(h.opt, h.run, index, "[WINDOWS]", "key3=x"));
  const std::vector<Command>& cmds = h.run.cmd.commands;
  EXPECT_EQ(1, cmds[0].done);
  // The first '!' found its value on key7; the second only saw the numbers.
  EXPECT_EQ(1, cmds[1].done);
  EXPECT_EQ(7, cmds[1].number);
  EXPECT_EQ(0, cmds[2].done);
  EXPECT_EQ(7, cmds[2].number);
  EXPECT_EQ(0, cmds[3].done);  // a removal owes nothing to the section
}

// At the trace level the calls of SNum and GetNum come as a walk of the whole list gives them:
// SNum once for each numbered command whose key is not the line's own, GetNum for each '!' whose
// key matched, and twice more for the one that takes the line.
TEST(ProcessLineTest, NumberTracesFollowTheListWalk) {
  IniHarness h;
  h.ReadCmd("~[x]dev\n-[x]other\n![x]key=v\n~[y]key\n![x]KEY=a\n");
  h.opt.Verbose = 9;
  const CommandIndex index(h.run.cmd);
  h.log.lines.clear();
  EXPECT_EQ("key1=a", ProcessLine(h.opt, h.run, index, "[X]", "key1=a"));
  std::vector<std::string> traces;
  for (const std::string& line : h.log.lines) {
    if (line.rfind("SNum returns", 0) == 0 || line.rfind("GetNum returns", 0) == 0 ||
        line.rfind("Addkeynumeric:", 0) == 0) {
      traces.push_back(line);
    }
  }
  const std::vector<std::string> expected = {
      Labeled("SNum returns :", "KEY"),  Labeled("SNum returns :", "KEY"),
      Labeled("GetNum returns : ", "1"), Labeled("SNum returns :", "KEY"),
      Labeled("GetNum returns : ", "1"), Labeled("Addkeynumeric:", "key1=a"),
      Labeled("GetNum returns : ", "1"), Labeled("GetNum returns : ", "1"),
  };
  EXPECT_EQ(expected, traces);
  EXPECT_EQ(Labeled("ProcessLine returns: ", "key1=a"), h.log.lines.back());
}

// The quick test of the scanner: a line it passes on untouched is one that ProcessLine leaves
// as it is, whatever the case of its key, and a numbered command reaches keys of its stem (an
// empty stem, the key of digits only, too).
TEST(ProcessLineTest, KeyLineMayChangeTellsEveryLineThatChanges) {
  const struct {
    const char* cmd;
    const char* line;
    bool may_change;
  } kCases[] = {
      {"+[x]Key03=new", "key03=old", true},
      {"+[x]Key03=new", "Kez03=old", false},  // the first byte of a key named, not the key
      {"+[x]Key03=new", "Device=old", false},
      {"~[x]=v", "=v", true},  // the empty key
      {"~[x]=v", "k=v", false},
      {"~[x]Device", "device7=a.386", true},
      {"~[x]Device", "load=a.exe", false},
      {"~[x]=v", "123=v", true},  // the stem of a key of digits is empty
      {"![x]key=v", "KEY12=v", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cmd) + " / " + c.line);
    IniHarness h;
    h.ReadCmd(std::string(c.cmd) + "\n");
    const CommandIndex index(h.run.cmd);
    const CommandIndex::Section* s = index.Find("[X]");
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.may_change, KeyLineMayChange(h.opt, s, c.line, 0));
    if (!c.may_change) {
      EXPECT_EQ(c.line, ProcessLine(h.opt, h.run, index, "[X]", c.line));
      EXPECT_EQ(0, h.run.cmd.commands[0].done);
    }
  }
}

TEST(ProcessLineTest, NoCommandsNoTrace) {
  IniHarness h;
  h.opt.Verbose = 99;
  const CommandIndex index(h.run.cmd);
  EXPECT_EQ("k=1", ProcessLine(h.opt, h.run, index, "[X]", "k=1"));
  EXPECT_TRUE(h.log.lines.empty());
}

TEST(FindListItemTest, WholeItemsOnly) {
  struct Case {
    const char* list;
    const char* item;
    size_t position;
  };
  const Case kCases[] = {
      {"A.EXE NWPOPUP.EXE,C.EXE", "NWPOPUP.EXE", 7},
      {"A.EXE NWPOPUP.EXE,C.EXE", "POPUP.EXE", 0},
      {"A.EXE NWPOPUP.EXE,C.EXE", "NWPOPUP", 0},
      {"A.EXE NWPOPUP.EXE,C.EXE", "C.EXE", 19},
      {"A.EXE", "A.EXE", 1},
      {"A,   B", "B", 6},
      {"A;\tB", "B", 4},
      {"AB;B", "B", 4},
      {"", "X", 0},
      {"X", "", 0},
      {"X;", "", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.item);
    EXPECT_EQ(c.position, FindListItem(c.list, c.item));
  }
}

}  // namespace

}  // namespace kovra
