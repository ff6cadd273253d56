#include "commands/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/command_lists.h"
#include "base/limits.h"
#include "commands/test_harness.h"
#include "platform/faulty_host.h"
#include "platform/mem_host.h"

namespace kovra {

namespace {

using Lines = std::vector<std::string>;

// Goes through all 256 byte values, so a new command character fails here until it is added to the
// table. The 17 listed characters have a kind; the other 239 bytes, 's' among them, must give
// None.
TEST(CommandCodeTest, EveryByte) {
  const std::map<char, CommandKind> kKinds = {
      {'+', CommandKind::ADD},     {'&', CommandKind::ADS},         {'*', CommandKind::ADU},
      {'!', CommandKind::ADN},     {'-', CommandKind::Del},         {'_', CommandKind::DEU},
      {'~', CommandKind::DelNum},  {'#', CommandKind::Comment},     {'@', CommandKind::Uncomment},
      {'/', CommandKind::MKF},     {'>', CommandKind::MKY},         {'}', CommandKind::MKY},
      {'r', CommandKind::Replace}, {'R', CommandKind::ReplaceCase}, {'<', CommandKind::SKY},
      {'{', CommandKind::SKY},     {'S', CommandKind::SETE},
  };
  // The counter is an int because a char could not reach 256 and the loop would not end. The cast
  // gives the same char value that the map keys use, also for bytes above 127 where char is
  // signed.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    const auto it = kKinds.find(c);
    // The conditional reads it->second only when the byte was found, since end() must not be
    // dereferenced. For b = 0 the string still has a length of one plus the tail, so a zero byte
    // is tested as a character and not as an empty text.
    EXPECT_EQ(it == kKinds.end() ? CommandKind::None : it->second,
              CommandCode(std::string(1, c) + "[a]k=v"));
  }
  // The loop always supplies a first byte, so the text without one needs its own check.
  EXPECT_EQ(CommandKind::None, CommandCode(""));
}

// The names the lint messages give each kind.
TEST(CommandCodeTest, EveryKindHasItsName) {
  const std::pair<CommandKind, const char*> kNames[] = {
      {CommandKind::ADD, "ADD"},
      {CommandKind::ADS, "ADS"},
      {CommandKind::ADU, "ADU"},
      {CommandKind::ADN, "ADN"},
      {CommandKind::Del, "Del"},
      {CommandKind::DEU, "DEU"},
      {CommandKind::DelNum, "DelNum"},
      {CommandKind::Comment, "Comment"},
      {CommandKind::Uncomment, "Uncomment"},
      {CommandKind::MKF, "MKF"},
      {CommandKind::MKY, "MKY"},
      {CommandKind::Replace, "Replace"},
      {CommandKind::ReplaceCase, "ReplaceCase"},
      {CommandKind::SKY, "SKY"},
      {CommandKind::SETE, "SETE"},
      {CommandKind::None, "None"},
  };
  for (const auto& [kind, name] : kNames) EXPECT_STREQ(name, CommandName(kind));
}

// One input line and the record it must give. Rows are filled by position, so the order of the
// fields must stay in step with the tables.
struct StoreCase {
  const char* line;
  Op op;
  const char* section;
  const char* key;
  const char* value;
  // 0 when the line has the '?' prefix, otherwise 1.
  int16_t doAlways;
  // 1 after the '=' prefix, and in NET.CFG modes 1 and 2 also for a line without '='.
  int16_t withNoEqual;
};

// Checks the single record of a line against its row. The size check is an ASSERT because element
// 0 is read next; a failing ASSERT leaves this helper but not the calling test, so callers run it
// as the last step of a row.
void ExpectStored(const CmdHarness& h, const StoreCase& c) {
  ASSERT_EQ(1u, h.run.cmd.commands.size());
  const Command& got = h.run.cmd.commands[0];
  EXPECT_EQ(c.op, got.op);
  EXPECT_EQ(c.section, got.section);
  EXPECT_EQ(c.key, got.key);
  EXPECT_EQ(c.value, got.value);
  EXPECT_EQ(c.doAlways, got.doAlways);
  EXPECT_EQ(c.withNoEqual, got.withNoEqual);
  // These two fields do not come from the line: a newly parsed record starts with both at 0.
  EXPECT_EQ(0, got.done);
  EXPECT_EQ(0, got.number);
  EXPECT_FALSE(h.run.cmd.no_command_stored);
  // A stored line is silent at the harness's own Verbose; a rejection notice or a part trace would
  // show up here.
  EXPECT_TRUE(h.log.lines.empty());
}

// The rows show how the parts pick the result. '-', '#' and '@' choose their Op by what is
// present: "-[sec]" gives DelSection, "-[sec]k" DelKey, "-[sec]k=v" DelKeyValue. The split is at
// the first '=', so "  k  =  v = w  " gives "k" and "v = w". SKY puts ';' before its value unless
// that already begins with ';' or ',': "nwpopup.exe" becomes ";nwpopup.exe" while ",a.exe" stays.
TEST(ParseCommandTest, StoresEveryKindInIniMode) {
  const StoreCase kCases[] = {
      {"+[windows]load=nwpopup.exe", Op::ADD, "[windows]", "load", "nwpopup.exe", 1, 0},
      {"?+[windows]load=a.exe", Op::ADD, "[windows]", "load", "a.exe", 0, 0},
      {"=+[sec]k=v", Op::ADD, "[sec]", "k", "v", 1, 1},
      {"+[386Enh]device=vtda.386   ", Op::ADD, "[386Enh]", "device", "vtda.386", 1, 0},
      {"+[ a b ]  k  =  v = w  ", Op::ADD, "[ a b ]", "k", "v = w", 1, 0},
      {"+[sec]k=", Op::ADD, "[sec]", "k", "", 1, 0},
      {"&[sec]k=v", Op::ADS, "[sec]", "k", "v", 1, 0},
      {"*[sec]k=V", Op::ADU, "[sec]", "k", "V", 1, 0},
      {"![sec]key=v", Op::ADN, "[sec]", "key", "v", 1, 0},
      {"?![sec]key", Op::ADN, "[sec]", "key", "", 0, 0},
      {"-[sec]", Op::DelSection, "[sec]", "", "", 1, 0},
      {"-[sec]k", Op::DelKey, "[sec]", "k", "", 1, 0},
      {"-[sec]k=v", Op::DelKeyValue, "[sec]", "k", "v", 1, 0},
      {"~[sec]k=v", Op::DelNumKeyValue, "[sec]", "k", "v", 1, 0},
      {"~[sec]=v", Op::DelNumKeyValue, "[sec]", "", "v", 1, 0},
      {"~[sec]k", Op::DelNumKey, "[sec]", "k", "", 1, 0},
      {"_[sec]k=V", Op::DEU, "[sec]", "k", "V", 1, 0},
      {"#[sec]", Op::CommentSection, "[sec]", "", "", 1, 0},
      {"#[sec]k", Op::CommentKey, "[sec]", "k", "", 1, 0},
      {"#[sec]k=v", Op::CommentKeyValue, "[sec]", "k", "v", 1, 0},
      {"@[sec]", Op::UncommentSection, "[sec]", "", "", 1, 0},
      {"@[sec]k", Op::UncommentKey, "[sec]", "k", "", 1, 0},
      {"@[sec]k=v", Op::UncommentKeyValue, "[sec]", "k", "v", 1, 0},
      {"/[sec]k=v", Op::MKF, "[sec]", "k", "v", 1, 0},
      {">[sec]k=v", Op::MKY, "[sec]", "k", "v", 1, 0},
      {"}[sec]k=v", Op::MKY, "[sec]", "k", "v", 1, 0},
      {"<[Windows]load=nwpopup.exe", Op::SKY, "[Windows]", "load", ";nwpopup.exe", 1, 0},
      {"{[Windows]load=nwpopup.exe", Op::SKY, "[Windows]", "load", ";nwpopup.exe", 1, 0},
      {"<[Windows]load=,a.exe", Op::SKY, "[Windows]", "load", ",a.exe", 1, 0},
      {"<[Windows]load=;a.exe", Op::SKY, "[Windows]", "load", ";a.exe", 1, 0},
      // Without a ']' the whole text is the section; '-' needs no key.
      {"-windows", Op::DelSection, "windows", "", "", 1, 0},
  };
  for (const StoreCase& c : kCases) {
    SCOPED_TRACE(c.line);
    CmdHarness h;
    ParseCommand(h.opt, h.run, c.line, kHarnessIni);
    ExpectStored(h, c);
  }
}

// In mode 1 a line without '=' can part at its last blank: "BUFFERS 8 1500" gives key "BUFFERS 8"
// and value "1500". With '=' present the blanks stay in the key, as in "FIRST NETWORK DRIVE". The
// mode 2 row "key value" is not parted at the blank, yet withNoEqual is still 1.
TEST(ParseCommandTest, NetCfgModesDropBracketsAndWriteBlankWithoutEqualSign) {
  struct Case {
    int16_t cfg_mode;
    // Parts key from value, independently of the look for '='. With ':' the text "PORT:300" parts
    // into "PORT" and "300" but counts as having no '=', so withNoEqual is 1; "A=B:C" parts at the
    // ':' and gets 0.
    char delimiter;
    StoreCase store;
  };
  const Case kCases[] = {
      {1,
       '=',
       {"+[Link Driver NE2000]FRAME Ethernet_802.2", Op::ADD, "Link Driver NE2000", "FRAME",
        "Ethernet_802.2", 1, 1}},
      {1,
       '=',
       {"+[NetWare DOS Requester]FIRST NETWORK DRIVE = F", Op::ADD, "NetWare DOS Requester",
        "FIRST NETWORK DRIVE", "F", 1, 0}},
      {1,
       '=',
       {"?+[Link Support]BUFFERS 8 1500", Op::ADD, "Link Support", "BUFFERS 8", "1500", 0, 1}},
      // The section loses its first and last byte, whatever the last one is.
      {1, '=', {"-[Protocol IPX", Op::DelSection, "Protocol IP", "", "", 1, 1}},
      {2, '=', {"+[]key=value", Op::ADD, "", "key", "value", 1, 0}},
      {2, '=', {"+[]key value", Op::ADD, "", "key value", "", 1, 1}},
      // The test looks for '=' itself, not for the delimiter.
      {1, ':', {"+[Link]PORT:300", Op::ADD, "Link", "PORT", "300", 1, 1}},
      {1, ':', {"+[Link]A=B:C", Op::ADD, "Link", "A=B", "C", 1, 0}},
      // Modes 0 and 3 to 9 keep the brackets and the form the prefix gives.
      {0,
       '=',
       {"+[Link]FRAME Ethernet_802.2", Op::ADD, "[Link]", "FRAME Ethernet_802.2", "", 1, 0}},
      {3, '=', {"+[Link]FRAME", Op::ADD, "[Link]", "FRAME", "", 1, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.store.line);
    CmdHarness h;
    h.opt.CfgMode = c.cfg_mode;
    h.opt.Delimiter = c.delimiter;
    ParseCommand(h.opt, h.run, c.store.line, kHarnessIni);
    ExpectStored(h, c.store);
  }
}

// One prefix is taken at most: in "?=+[sec]k=v" the '?' goes and '=' is left as the command
// character, which has no kind. " +[a]b=c" shows that leading blanks are not removed here; the
// caller must do it.
TEST(ParseCommandTest, IgnoresLinesOfNoKindSilently) {
  const char* const kLines[] = {"?=+[sec]k=v", "=?+[sec]k=v", "s[sec]k=X", "x[a]b=c", "",
                                "?",           "=",           " +[a]b=c"};
  for (const char* line : kLines) {
    SCOPED_TRACE(line);
    CmdHarness h;
    // High enough to let the level-3 rejection notices through, so an empty log proves that the
    // line was ignored and not rejected.
    h.opt.Verbose = 8;
    ParseCommand(h.opt, h.run, line, kHarnessIni);
    EXPECT_TRUE(h.run.cmd.commands.empty());
    EXPECT_TRUE(h.run.cmd.replaces.empty());
    EXPECT_TRUE(h.run.cmd.no_command_stored);
    EXPECT_EQ(Lines{}, h.log.lines);
  }
}

// The key is checked before the value: "&[sec]" lacks both and reports the key. "+key=value" has
// no ']', so the whole text is taken as the section and no key remains. "<[sec]k=" is rejected
// because an empty value counts as missing for SKY, whereas ADD accepts "k=".
TEST(ParseCommandTest, RejectsMissingPartsWithTwoNotices) {
  struct Case {
    const char* line;
    const char* ignoring;
    const char* section;
    const char* missing;
  };
  const Case kCases[] = {
      {"+[windows]=x", "Ignoring CMD ADD, Section :", "[windows]", "No key-name to ADD...."},
      {"+key=value", "Ignoring CMD ADD, Section :", "key=value", "No key-name to ADD...."},
      {"&[sec]key", "Ignoring CMD ADS, Section :", "[sec]", "No value-name to ADS...."},
      {"&[sec]", "Ignoring CMD ADS, Section :", "[sec]", "No key-name to ADS...."},
      {"*[sec]key", "Ignoring CMD ADU, Section :", "[sec]", "No value-name to ADU...."},
      {"*[sec]=v", "Ignoring CMD ADU, Section :", "[sec]", "No key-name to ADU...."},
      {"![sec]=1", "Ignoring CMD ADN, Section :", "[sec]", "No key-name to ADD...."},
      {"_[sec]k", "Ignoring CMD DEU, Section :", "[sec]", "No value to DEU...."},
      {"_[sec]", "Ignoring CMD DEU, Section :", "[sec]", "No key-name to DEU...."},
      {"/[sec]k", "Ignoring CMD MKF, Section :", "[sec]", "No value to MKF...."},
      {"/[sec]=v", "Ignoring CMD MKF, Section :", "[sec]", "No key-name to MKF...."},
      {">[sec]k", "Ignoring CMD MKY, Section :", "[sec]", "No value to MKY...."},
      {"}[sec]", "Ignoring CMD MKY, Section :", "[sec]", "No key-name to MKY...."},
      {"<[sec]k=", "Ignoring CMD SKY, Section :", "[sec]", "No value to SKY...."},
      {"{[sec]", "Ignoring CMD SKY, Section :", "[sec]", "No key-name to SKY...."},
      {"S[sec]k", "Ignoring CMD SETE, Section :", "[sec]", "No value to SETE...."},
      {"S[sec]=X", "Ignoring CMD SETE, Section :", "[sec]", "No key-name to SETE...."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    CmdHarness h;
    ParseCommand(h.opt, h.run, c.line, kHarnessIni);
    EXPECT_TRUE(h.run.cmd.commands.empty());
    EXPECT_TRUE(h.run.cmd.no_command_stored);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((Lines{Labeled(c.ignoring, c.section), Labeled(c.missing, "")}), h.log.lines);
  }
  // The notices are of level 3, so at level 2 the same kind of rejection must leave no text.
  CmdHarness quiet;
  quiet.opt.Verbose = 2;
  ParseCommand(quiet.opt, quiet.run, "+[windows]=x", kHarnessIni);
  EXPECT_EQ(Lines{}, quiet.log.lines);
}

// The blanks around the key and value in "+[a] k = v " are gone in the trace, so trimming happens
// before the parts are logged.
TEST(ParseCommandTest, TracesThePartsAsSplit) {
  CmdHarness h;
  h.opt.Verbose = 9;
  ParseCommand(h.opt, h.run, "+[a] k = v ", kHarnessIni);
  EXPECT_EQ(
      (Lines{Labeled("Section: ", "[a]"), Labeled("Key    : ", "k"), Labeled("Value  : ", "v")}),
      h.log.lines);
}

// Each rule is put at the front, so the line parsed last is at index 0 and the first at index 2.
// The section is stored in capitals for both forms; the search text is raised only by 'R' ("Old
// Text" becomes "OLD TEXT"), and the replacement keeps its case. An empty search text is accepted.
TEST(ParseCommandTest, ReplaceRulesGoToTheFront) {
  CmdHarness h;
  ParseCommand(h.opt, h.run, "r[]old=new", kHarnessIni);
  ParseCommand(h.opt, h.run, "R[Sec]Old Text = New Text ", kHarnessIni);
  ParseCommand(h.opt, h.run, "r[win]=x", kHarnessIni);
  EXPECT_TRUE(h.run.cmd.commands.empty());
  // A replace rule clears the flag as well, even while the command list is still empty.
  EXPECT_FALSE(h.run.cmd.no_command_stored);
  ASSERT_EQ(3u, h.run.cmd.replaces.size());
  const ReplaceRule& last = h.run.cmd.replaces[0];
  EXPECT_EQ("[WIN]", last.section);
  EXPECT_EQ("", last.search);
  const ReplaceRule& upper = h.run.cmd.replaces[1];
  EXPECT_EQ("[SEC]", upper.section);
  EXPECT_EQ("OLD TEXT", upper.search);
  EXPECT_EQ("New Text", upper.replacement);
  EXPECT_EQ(1, upper.matchCase);
  const ReplaceRule& first = h.run.cmd.replaces[2];
  EXPECT_EQ("[]", first.section);
  EXPECT_EQ("old", first.search);
  EXPECT_EQ("new", first.replacement);
  EXPECT_EQ(0, first.matchCase);
}

// The brackets are dropped and the rest is raised to capitals, so "[Link Driver]" is stored as
// "LINK DRIVER". The '=' parts the rule, which leaves the blank inside "port 300" alone.
TEST(ParseCommandTest, ReplaceRuleSectionInNetCfgMode) {
  CmdHarness h;
  h.opt.CfgMode = 1;
  ParseCommand(h.opt, h.run, "r[Link Driver]port 300=port 320", kHarnessIni);
  ASSERT_EQ(1u, h.run.cmd.replaces.size());
  EXPECT_EQ("LINK DRIVER", h.run.cmd.replaces[0].section);
  EXPECT_EQ("port 300", h.run.cmd.replaces[0].search);
  EXPECT_EQ("port 320", h.run.cmd.replaces[0].replacement);
}

// ---- The S command

constexpr const char* kSysIni =
    "[Boot]\n"
    "shell=progman.exe\n"
    "[386Enh]\n"
    "  device = vtda.386  \n"
    "EMMPageFrame=E000\n"
    "[Empty]\n"
    "[Last]\n"
    "k=v\n";

// In an S line the value part names the variable to set, while section and key say where its
// content is found. There are three outcomes: key found gives its value, section found without the
// key gives an empty variable, and a missing section leaves the variable as it was.
TEST(SetEnvCommandTest, CopiesTheValueFromTheIniFile) {
  struct Case {
    const char* line;
    const char* expected;  // nullptr: the variable stays unset
  };
  const Case kCases[] = {
      {"S[386enh]DEVICE=DEV", "vtda.386"},  // section and key without case, lines trimmed
      {"S[386Enh]EMMPageFrame = DEV ", "E000"},
      {"S[Boot]shell=DEV", "progman.exe"},
      {"S[Boot]missing=DEV", ""},  // stops at the next head, whose value is empty
      {"S[Empty]k=DEV", ""},
      {"S[Last]missing=DEV", ""},  // stops at the end of the file
      {"S[NoSuch]k=DEV", nullptr},
      {"s[Boot]shell=DEV", nullptr},  // a small s is no command
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    CmdHarness h;
    h.host.PutFile(kHarnessIni, kSysIni);
    ParseCommand(h.opt, h.run, c.line, kHarnessIni);
    const auto dev = h.host.GetEnv("DEV");
    // An unset variable and an empty one are different results, so the first is tested with
    // has_value and the second by its text; "<unset>" matches no expected value.
    if (c.expected == nullptr) {
      EXPECT_FALSE(dev.has_value());
    } else {
      EXPECT_EQ(c.expected, dev.value_or("<unset>"));
    }
    // The S command is carried out during parsing, so it leaves no record and does not clear the
    // flag.
    EXPECT_TRUE(h.run.cmd.commands.empty());
    EXPECT_TRUE(h.run.cmd.no_command_stored);
  }
}

// Both lines work on the same variable and their order matters: the missing section must leave
// "old" in place before the missing key overwrites it with an empty text.
TEST(SetEnvCommandTest, MissingSectionLeavesTheVariable) {
  CmdHarness h;
  h.host.PutFile(kHarnessIni, kSysIni);
  h.host.SetEnv("DEV", "old");
  ParseCommand(h.opt, h.run, "S[NoSuch]k=DEV", kHarnessIni);
  EXPECT_EQ("old", h.host.GetEnv("DEV").value_or(""));
  ParseCommand(h.opt, h.run, "S[Boot]nokey=DEV", kHarnessIni);
  EXPECT_EQ("", h.host.GetEnv("DEV").value_or("<unset>"));
}

// All four searches write to one log, so the order of the calls is the order of the expected
// lines. A failed key search names the line that ended it and not the key asked for: looking for
// "k" in [Boot] reports "[386Enh]". In [Empty] the next head follows at once, which adds the
// "Empty section found" line.
TEST(SetEnvCommandTest, TracesTheSearch) {
  CmdHarness h;
  h.host.PutFile(kHarnessIni, kSysIni);
  h.opt.Verbose = 9;
  ParseCommand(h.opt, h.run, "S[Empty]k=DEV", kHarnessIni);
  ParseCommand(h.opt, h.run, "S[386Enh]Device=DEV", kHarnessIni);
  ParseCommand(h.opt, h.run, "S[Boot]k=DEV", kHarnessIni);
  ParseCommand(h.opt, h.run, "S[Gone]k=DEV", kHarnessIni);
  const Lines expected = {
      Labeled("Section: ", "[Empty]"),
      Labeled("Key    : ", "k"),
      Labeled("Value  : ", "DEV"),
      Labeled("Found Section <[Empty]>", ""),
      Labeled("Empty section found", ""),
      Labeled("Key <[Last]> not found", " with value <>"),
      Labeled("Section: ", "[386Enh]"),
      Labeled("Key    : ", "Device"),
      Labeled("Value  : ", "DEV"),
      Labeled("Found Section <[386Enh]>", ""),
      Labeled("Key <device> found", " value <vtda.386>"),
      Labeled("Section: ", "[Boot]"),
      Labeled("Key    : ", "k"),
      Labeled("Value  : ", "DEV"),
      Labeled("Found Section <[Boot]>", ""),
      Labeled("Key <[386Enh]> not found", " with value <>"),
      Labeled("Section: ", "[Gone]"),
      Labeled("Key    : ", "k"),
      Labeled("Value  : ", "DEV"),
      Labeled("NOT found Section <[Gone]> in ", "k=v"),
  };
  EXPECT_EQ(expected, h.log.lines);
}

TEST(SetEnvCommandTest, MissingSectionShowsTheLastLineRead) {
  struct Case {
    const char* ini;
    const char* shown;
  };
  const Case kCases[] = {
      {"", ""},                           // no line read
      {"[a]\r\n  x = 1  \r\n", "x = 1"},  // trimmed, without its line end
      {"[a]\n[b]\n", "[b]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ini);
    CmdHarness h;
    h.opt.Verbose = 9;
    h.host.PutFile(kHarnessIni, c.ini);
    ParseCommand(h.opt, h.run, "S[Gone]k=DEV", kHarnessIni);
    // The level-9 traces of the three parts come first, so the search result is the last line.
    EXPECT_EQ(Labeled("NOT found Section <[Gone]> in ", c.shown), h.log.lines.back());
  }
  // A line too long for the look-up ends the reading: the line before it is the last one read.
  CmdHarness h;
  h.opt.Verbose = 9;
  // The ';' makes the second line one character longer than kMaxLookupLine. [Gone] stands behind
  // it and does exist, so a reader that went on past the long line would find the section and this
  // check would fail.
  h.host.PutFile(kHarnessIni, "[a]\n;" + std::string(kMaxLookupLine, 'x') + "\n[Gone]\n");
  ParseCommand(h.opt, h.run, "S[Gone]k=DEV", kHarnessIni);
  EXPECT_EQ(Labeled("NOT found Section <[Gone]> in ", "[a]"), h.log.lines.back());
}

// Each line read during the key search is split and traced before it is tested as the end of the
// section, so the head "[386Enh]" appears as an ActKey with an empty ActVal. At the end of the
// file there is no line to split, and the closing message shows an empty key.
TEST(SetEnvCommandTest, KeySearchSplitsTheHeadThatEndsItButNotTheEnd) {
  struct Case {
    const char* line;
    Lines after_found;  // the log after "Found Section <...>"
  };
  const Case kCases[] = {
      {"S[Boot]nokey=DEV",
       {Labeled("ActKey : ", "shell"), Labeled("ActVal : ", "progman.exe"),
        Labeled("ActKey : ", "[386Enh]"), Labeled("ActVal : ", ""),
        Labeled("Key <[386Enh]> not found", " with value <>")}},
      {"S[Last]nokey=DEV",
       {Labeled("ActKey : ", "k"), Labeled("ActVal : ", "v"),
        Labeled("Key <> not found", " with value <>")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    CmdHarness h;
    // The ActKey and ActVal lines appear at this level; the same kind of search at level 9 logs
    // without them.
    h.opt.Verbose = 19;
    h.host.PutFile(kHarnessIni, kSysIni);
    ParseCommand(h.opt, h.run, c.line, kHarnessIni);
    // Whatever is logged up to the section hit is skipped, so the table covers the key search
    // alone. 14 is the length of "Found Section " with its blank, and comparing from position 0
    // keeps "NOT found Section" from matching.
    const auto found = std::find_if(h.log.lines.begin(), h.log.lines.end(), [](const auto& l) {
      return l.compare(0, 14, "Found Section ") == 0;
    });
    // Must stop the test on failure, because found + 1 would step past the end of the log.
    ASSERT_NE(h.log.lines.end(), found);
    EXPECT_EQ(c.after_found, Lines(found + 1, h.log.lines.end()));
    EXPECT_EQ("", h.host.GetEnv("DEV").value_or("<unset>"));
  }
}

// The message already shows at level 2, below the level of the rejection notices, and the variable
// is not even set to an empty text.
TEST(SetEnvCommandTest, UnreadableIniFile) {
  CmdHarness h;
  h.opt.Verbose = 2;
  ParseCommand(h.opt, h.run, "S[Boot]shell=DEV", "C:\\NOPE.INI");
  EXPECT_EQ(Lines{Labeled(" INFILE / ININI VALUE", "Can't open <C:\\NOPE.INI> for reading ")},
            h.log.lines);
  EXPECT_FALSE(h.host.GetEnv("DEV").has_value());
}

TEST(SetEnvCommandTest, LineLongerThanTheLookupBufferEndsTheSearch) {
  struct Case {
    // Characters without the line end: the ';' plus length - 1 times 'x'. The long line stands
    // before the first section, so giving up on it leaves DEV unset. Both lengths are written as
    // numbers and must follow a change of the buffer size.
    size_t length;
    const char* expected;
  };
  // 510 characters fit the buffer; 511 end the reading before the section is found.
  const Case kCases[] = {{510, "progman.exe"}, {511, "<unset>"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    CmdHarness h;
    h.host.PutFile(kHarnessIni, ";" + std::string(c.length - 1, 'x') + "\n" + kSysIni);
    ParseCommand(h.opt, h.run, "S[Boot]shell=DEV", kHarnessIni);
    EXPECT_EQ(c.expected, h.host.GetEnv("DEV").value_or("<unset>"));
  }
}

// The three possible texts tell where the reading stopped: "old" would mean that [Boot] was not
// reached, "progman.exe" that the key was read, and the expected empty text that the section was
// found and the key search then ended as at the end of the file.
TEST(SetEnvCommandTest, ReadErrorCountsAsTheEndOfTheFile) {
  CmdHarness h;
  platform::FaultyHost faulty(h.host);
  faulty.Fail(platform::FaultOp::kRead, platform::Fault::Every().After(1));
  // A run of its own is needed so that the reads go through the faulty host. File and variable are
  // still handled through h.host, which the faulty host wraps.
  RunContext run(h.log, faulty, h.client);
  h.host.PutFile(kHarnessIni, kSysIni);
  h.host.SetEnv("DEV", "old");
  ParseCommand(h.opt, run, "S[Boot]shell=DEV", kHarnessIni);
  EXPECT_EQ("", h.host.GetEnv("DEV").value_or("<unset>"));
}

// The plain head "Link Driver NE2000" is matched by the section without its brackets. The search
// passes "PORT 300", finds "FRAME" in spite of the small letters asked for, and takes the text
// after the blank as the value, without the carriage return.
TEST(SetEnvCommandTest, NetCfgSectionWithoutBrackets) {
  CmdHarness h;
  h.opt.CfgMode = 1;
  h.host.PutFile("C:\\NET.CFG",
                 "Link Support\r\n  BUFFERS 8 1500\r\nLink Driver NE2000\r\n"
                 "  PORT 300\r\n  FRAME Ethernet_802.2\r\n");
  ParseCommand(h.opt, h.run, "S[Link Driver NE2000]frame=FR", "C:\\NET.CFG");
  EXPECT_EQ("Ethernet_802.2", h.host.GetEnv("FR").value_or("<unset>"));
}

// ---- Dumps

TEST(DumpTest, WritesBothListsAtLevelNine) {
  CmdHarness h;
  ParseCommand(h.opt, h.run, "?+[a]k=v", kHarnessIni);
  ParseCommand(h.opt, h.run, "=-[b]x", kHarnessIni);
  ParseCommand(h.opt, h.run, "r[]old=new", kHarnessIni);
  ParseCommand(h.opt, h.run, "R[s]o=n", kHarnessIni);
  // Raised only after the lists are filled; at level 9 the parsing itself would add its Section,
  // Key and Value lines to the log.
  h.opt.Verbose = 9;
  DumpCommands(h.opt, h.run);
  DumpReplaces(h.opt, h.run);
  // Numbering starts at 1 and follows the lists: commands in the order parsed, rules newest first,
  // so the 'R' line parsed last is Replace-CMD 1. An empty value still gets its own line. The
  // operation is printed as a number, so renumbering the Op values changes these texts.
  const Lines expected = {
      Labeled("-----BEGIN OF DUMP OF COMMANDS-----", "----------"),
      Labeled("Command-CMD  1 : ", "17 DoNotAllways"),
      Labeled("Command-CMD  1 : ", "WITH Equal"),
      Labeled("Command-CMD  1 : ", "[a]"),
      Labeled("Command-CMD  1 : ", "k"),
      Labeled("Command-CMD  1 : ", "v"),
      Labeled("Command-CMD  2 : ", "1 DoAllways"),
      Labeled("Command-CMD  2 : ", "WithNoEqual"),
      Labeled("Command-CMD  2 : ", "[b]"),
      Labeled("Command-CMD  2 : ", "x"),
      Labeled("Command-CMD  2 : ", ""),
      Labeled("-----END OF DUMP OF COMMANDS-----", "----------"),
      Labeled("-----BEGIN OF DUMP OF REPLACES-----", "----------"),
      Labeled("Replace-CMD  1 : ", "1 Match Case"),
      Labeled("Replace-CMD  1 : ", "[S]"),
      Labeled("Replace-CMD  1 : ", "O"),
      Labeled("Replace-CMD  1 : ", "n"),
      Labeled("Replace-CMD  2 : ", "2 DoNot Match Case"),
      Labeled("Replace-CMD  2 : ", "[]"),
      Labeled("Replace-CMD  2 : ", "old"),
      Labeled("Replace-CMD  2 : ", "new"),
      Labeled("-----END OF DUMP OF REPLACES-----", "----------"),
  };
  EXPECT_EQ(expected, h.log.lines);

  // The log keeps growing, so the level-9 dump has to go before silence at level 8 can be checked.
  // Not even the BEGIN and END lines may appear then.
  h.log.lines.clear();
  h.opt.Verbose = 8;
  DumpCommands(h.opt, h.run);
  DumpReplaces(h.opt, h.run);
  EXPECT_EQ(Lines{}, h.log.lines);
}

// An existing variable is replaced, and an empty value leaves a variable that is set but empty,
// the state that the S command gives for a missing key. An empty name is refused with -1.
TEST(SetEnvVarTest, SetsAndReplacesThroughHost) {
  platform::MemHost host;
  EXPECT_EQ(0, SetEnvVar(host, "KOVRA", "one"));
  EXPECT_EQ("one", host.GetEnv("KOVRA").value_or("?"));
  EXPECT_EQ(0, SetEnvVar(host, "KOVRA", "two words"));
  EXPECT_EQ("two words", host.GetEnv("KOVRA").value_or("?"));
  EXPECT_EQ(0, SetEnvVar(host, "EMPTY", ""));
  EXPECT_EQ("", host.GetEnv("EMPTY").value_or("?"));
  EXPECT_EQ(-1, SetEnvVar(host, "", "value"));
  // The return value alone would not show that nothing was stored under the empty name.
  EXPECT_FALSE(host.GetEnv("").has_value());
}

}  // namespace

}  // namespace kovra
