#include "preview/lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/limits.h"
#include "base/log_sink.h"
#include "base/run_context.h"
#include "netware/fake_client.h"
#include "platform/mem_host.h"

namespace kovra {

namespace preview {
namespace {

// A machine on whose PATH only NOTEPAD is found.
class OnlyNotepad : public platform::MemHost {
 public:
  // The answer always holds a value, so a linter using this host gets a definite yes or no about a
  // program.
  std::optional<bool> ProgramFound(const std::string& line) override {
    // rfind with position 0 can match only at the start, which makes this a prefix test:
    // "NOTEPAD.EXE A" passes too. It is case-sensitive, so the accepted line "ea notepad.exe"
    // relies on the linter passing the name in upper case.
    return line.rfind("NOTEPAD", 0) == 0;
  }
};

std::vector<std::string> Shown(const std::vector<Finding>& findings) {
  std::vector<std::string> shown;
  for (const Finding& f : findings) {
    shown.push_back(std::to_string(f.line) + (f.error ? ": error: " : ": warning: ") + f.text);
  }
  return shown;
}

// Each call gets a host of its own, so no case can influence the next one.
std::vector<std::string> Cmd(const std::vector<std::string>& lines, const Options& opt = {}) {
  OnlyNotepad host;
  return Shown(LintCmd(opt, host, lines));
}

// One input file and its full list of findings, used for command files and ICM files alike. An
// empty list means that the lines must pass without any finding.
struct LintCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> findings;
};

TEST(LintCmdTest, NamesWhatTheReaderRejectsOrIgnores) {
  const LintCase kCases[] = {
      {"UnknownCharacter",
       {"x[a]b=c"},
       {"1: error: unknown command character 'x': the line is ignored"}},
      {"LowerCaseS",
       {"s[a]b=VAR"},
       {"1: error: 's' is no command (the S command is a capital S): the line is ignored"}},
      {"PrefixAlone", {"?"}, {"1: error: '?' without a command character: the line is ignored"}},
      {"TwoPrefixes",
       {"?=+[a]b=c"},
       {"1: error: unknown command character '=': the line is ignored"}},
      {"NoKey", {"+[a]=v"}, {"1: error: ADD ('+') without a key name: the command is ignored"}},
      {"NoValue", {"&[a]k"}, {"1: error: ADS ('&') without a value: the command is ignored"}},
      {"NoBracketNoKey",
       {"+key=value"},
       {"1: error: ADD ('+') without a key name: the command is ignored"}},
      {"SetWithoutValue",
       {"S[a]k"},
       {"1: error: SETE ('S') without a value: the command is ignored"}},
      {"UnclosedReference",
       {"+[a]b=$(X"},
       {"1: error: '$(' without its ')': the rest of the line is taken as the variable's name"}},
      {"LonePercent",
       {"+[a]b=100%"},
       {"1: warning: '%' without its closing '%': the text from it on stays as written"}},
      {"SystemVariableAssigned",
       {"$(_X) := 1"},
       {"1: error: only user variables, whose names begin with a letter, can be assigned: $(_X) "
        "is not one; the line is ignored"}},
      {"AssignmentWithoutOperator",
       {"$(X) = 1"},
       {"1: error: assignment without ':=' after $(X): the line is ignored"}},
      {"Pairing",
       {"ELSE", "ENDIF", "IF EXIST FILE A", "ELSE", "ELSE", "ENDIF", "IF EXIST FILE B"},
       {"1: error: ELSE without IF: the line is ignored",
        "2: error: ENDIF without IF: the line is ignored",
        "5: warning: second ELSE of the IF in line 3: it turns the branch back",
        "7: warning: IF without ENDIF: its block runs to the end of the file"}},
      {"Expressions",
       {"IF (EXIST FILE A", "ENDIF", "IF FOO BAR", "ENDIF", "IF EXIST DISK A", "ENDIF",
        "IF ININI KEYS [a] b", "ENDIF", "IF INFILE X CONTAINS VALUE [a] b", "ENDIF",
        "IF EXIST FILE A +[a]b=1", "ENDIF"},
       {"1: error: IF expression cannot be read: a '(' without its ')'",
        "3: error: IF expression cannot be read: a condition that is neither a test the program "
        "knows nor a comparison with == or !=; it counts as false",
        "5: error: IF expression cannot be read: EXIST and NEXIST take FILE, DIR or ENV, not "
        "'DISK'",
        "7: error: IF expression cannot be read: INFILE and ININI take SECTION, KEY, VALUE or "
        "CONTAINS, not 'KEYS'",
        "9: error: IF expression cannot be read: CONTAINS takes SECTION or KEY, not 'VALUE'",
        "11: warning: text after the IF condition is ignored: +[a]b=1"}},
      {"OneLineForms",
       {"IFEXISTFILE A.BAT x[a]b", "IFENV USER", "IFEXISTENV TEMP O OUT.TXT",
        "IFMEMBER ADMINS +[a]b=1"},
       {"1: error: unknown command character 'x': the line is ignored",
        "2: error: IFENV without a command after its test",
        "3: error: an O, W or E line cannot follow a one-line IF: the command is ignored",
        "4: warning: IFMEMBER is never true in kovra16: what follows it never runs"}},
      {"OutputLines",
       {"W before", "O", "O OUT.TXT", "W after"},
       {"1: error: W line before any O line: no output file is open, the text is not written",
        "2: error: O line without a file name: no output file is opened"}},
      {"Programs",
       {"E NOTEPAD.EXE A", "EA missing.exe /x", "E", "E .\\SETUP.EXE", "E F:\\X.EXE",
        "E /opt/none/x.exe"},
       {"2: error: program 'MISSING.EXE' of this EA line is not found on this machine's PATH: it "
        "would not start",
        "3: error: E line without a program: nothing is started",
        "6: error: program '/OPT/NONE/X.EXE' of this E line is not found on this machine: it "
        "would not start"}},
      {"LongLine",
       {"x", std::string(1023, '+'), "+[a]b=1", "y"},
       {"1: error: unknown command character 'x': the line is ignored",
        "2: error: line longer than 1022 characters: the reader stops here, and the 2 lines "
        "after it are not read"}},
  };
  // The trace names the failing case, and EXPECT_EQ lets the remaining cases run. Whole lists are
  // compared, so an extra, missing or reordered finding fails too.
  for (const LintCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.findings, Cmd(c.lines));
  }
}

// Lines the reader takes as written give no finding, in whatever branch they stand.
TEST(LintCmdTest, AcceptedLinesAreClean) {
  // These lines are linted together as one file, so their order counts: the IF, ELSE and ENDIF
  // lines must balance, and "w hello" must stay after "o out.txt". The run of 1022 '-' is the
  // longest line accepted; one more character would end the reading there and leave the lines
  // below it unchecked.
  const std::vector<std::string> lines = {
      "; a comment",
      "",
      "+[windows]load=nwpopup.exe",
      "?+[windows]run=",
      "=+[sec]k=v",
      "-[Turbo]",
      "~[sec]=v",
      "#[a]",
      "@[a]k=v",
      "r[]OLD=NEW",
      "R[sec]Old=New",
      "S[windows]load=LOADVAR",
      "}[a]k=v",
      "<[Windows]load=nwpopup.exe",
      std::string(1022, '-'),
      "IF EXIST FILE C:\\AUTOEXEC.BAT AND NOT (ENV USER == JOHN OR INFILE X SECTION [a])",
      "  +[a]b=1",
      "ELSE",
      "  +[a]b=2",
      "endif",
      "IFEXISTFILE D:\\AUTOEXEC.BAT +[x]y=1",
      "IFNENV USER JOHN -[x]y",
      "$(N) := $(N) + 1",
      "+[a]n=$(N)",
      "%CMD%[a]b=c",  // the command character is a value of the run
      "&[a]%KEY%",    // so is what follows the key
      "IF %A% == B",
      "ENDIF",
      "o out.txt",
      "w hello",
      "ea notepad.exe",
      "E %EDITOR%",
      "+[a]b=$$(NOT A REFERENCE",
      "+[a]b=%%",
  };
  EXPECT_EQ(std::vector<std::string>(), Cmd(lines));
}

TEST(LintCmdTest, NetCfgModeSplitsAsTheReaderDoes) {
  Options opt;
  opt.CfgMode = 1;
  // In this mode a blank can part key and value: FRAME is the key and Ethernet_802.2 the value,
  // with no '=' in the line. The blanks inside the brackets do not split, as the next check shows:
  // there FRAME stands alone and the value counts as missing.
  EXPECT_EQ(std::vector<std::string>(), Cmd({"+[Link Driver NE2000]FRAME Ethernet_802.2"}, opt));
  EXPECT_EQ(
      std::vector<std::string>({"1: error: ADS ('&') without a value: the command is ignored"}),
      Cmd({"&[Link Driver NE2000]FRAME"}, opt));
}

TEST(LintIcmTest, NamesBadSwitchesAndNameCounts) {
  // In Switches, /s7x and /w8x pass because a digit follows the letter, while /v3x is reported for
  // its trailing character. In Blocks, the one-line IFEXISTENV opens no block, so the ENDIF after
  // it has no partner; the single name left after its test is counted like that of a plain line.
  const LintCase kCases[] = {
      {"Clean",
       {"; remark", "# remark", "WIN.INI LOGIN.CMD /b", "/v9 /e=; /n=BASE.INI A.INI A.CMD",
        "/d A.GRP A.GRI", "/c OTHER.ICM", "/c A.GRP A.GRI", "/g A.GRP A.CMD",
        "IFEXISTENV TEMP X.INI X.CMD", "IF %X% == Y", "%RUN%", "ENDIF", "$(N) := 1"},
       {}},
      {"Switches",
       {"/x A.INI A.CMD", "/v3x A.INI A.CMD", "/e A.INI A.CMD", "/n= A.INI A.CMD",
        "/s7x A.GRP A.GRI /d", "/w8x A.INI A.CMD", "/sx A.GRP A.GRI /d", "/l=LOG A.INI A.CMD",
        "/wx A.INI A.CMD"},
       {"1: error: invalid switch letter 'x': it is ignored",
        "2: error: switch /v3x has a character that is no digit: it counts as none",
        "3: error: switch /e without '=': the delimiter is unchanged",
        "4: error: switch /n= without a file name: there is no base file",
        "7: error: switch /sx wants one digit after its letter: it counts as 1",
        "8: error: invalid switch letter 'l': it is ignored",
        "9: error: switch /wx wants one digit after its letter: it counts as 1"}},
      {"Counts",
       {"A.INI", "/c", "/d A.GRP", "/g A.GRP", "A B C", "/h A.INI B.CMD"},
       {"1: error: wrong number of file names for an INI update (two are needed): nothing runs",
        "2: error: wrong number of file names for an ICM file (one is needed): nothing runs",
        "3: error: wrong number of file names for a GRP decompile (two are needed): nothing runs",
        "4: error: wrong number of file names for a GRP edit (two are needed): nothing runs",
        "5: error: wrong number of file names for an INI update (two are needed): nothing runs",
        "6: error: /h in an ICM line is not supported: nothing runs"}},
      {"Blocks",
       {"IFEXISTENV TEMP A.INI", "ENDIF", "ELSE", "IF EXIST FILE A"},
       {"1: error: wrong number of file names for an INI update (two are needed): nothing runs",
        "2: error: ENDIF without IF: the line is ignored",
        "3: error: ELSE without IF: the lines after it take no effect (until another ELSE)",
        "4: warning: IF without ENDIF: its block runs to the end of the file"}},
  };
  for (const LintCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.findings, Shown(LintIcm(Options(), c.lines)));
  }
}

// Where the run's host takes a second '/' for a path, an ICM line of absolute paths is clean;
// where '/' always begins a switch, its words are switches.
TEST(LintIcmTest, AbsolutePathsAreNamesWhereTheHostSaysSo) {
  const std::vector<std::string> lines = {"/srv/pc17/WIN.INI /srv/login/WIN.CMD /b"};
  EXPECT_TRUE(LintIcm(Options(), lines, true).empty());
  EXPECT_FALSE(LintIcm(Options(), lines, false).empty());
}

// The ICM option or a known extension, in either case of letters, settles the kind; content
// decides for the other names. The same line "A.INI B.CMD" is thus a command file in RUNS.Cmd but
// an ICM file in RUNS.TXT. In EDITS.TXT one edit command outweighs the pair of names above it, and
// a file without lines counts as a command file.
TEST(LintKindTest, ByOptionExtensionOrContent) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool icm_switch;
    FileKind kind;
  };
  const Case kCases[] = {
      {"LOGIN.icm", {"+[a]b=1"}, false, FileKind::kIcm},
      {"RUNS.Cmd", {"A.INI B.CMD"}, false, FileKind::kCmd},
      {"ANY.TXT", {"A.INI B.CMD"}, true, FileKind::kIcm},
      {"RUNS.TXT", {"; x", "IF EXIST FILE A", "A.INI B.CMD", "ENDIF"}, false, FileKind::kIcm},
      {"SWITCH.TXT", {"/d A.GRP"}, false, FileKind::kIcm},
      {"EDITS.TXT", {"A.INI B.CMD", "/[a]b=c"}, false, FileKind::kCmd},
      {"OUTPUT.TXT", {"O OUT.TXT", "W two words"}, false, FileKind::kCmd},
      {"EMPTY", {}, false, FileKind::kCmd},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options opt;
    opt.IcmMode = c.icm_switch ? 1 : 0;
    EXPECT_EQ(c.kind, KindOf(opt, c.name, c.lines));
  }
}

// A warning alone leaves the exit code at 0; an error or an unreadable file makes it 1.
TEST(LintFilesTest, PrintsFindingsAsCompilersDo) {
  OnlyNotepad host;
  host.PutFile("C:\\GOOD.CMD", "+[a]b=1\n");
  host.PutFile("C:\\WARN.CMD", "+[a]b=5%\n");
  host.PutFile("C:\\BAD.ICM", "\n/q A B\n");
  MemoryLog log;
  netware::FakeClient client;
  RunContext run(log, host, client);
  EXPECT_EQ(0, LintFiles(Options(), run, {"GOOD.CMD", "WARN.CMD"}));
  EXPECT_EQ(1, LintFiles(Options(), run, {"BAD.ICM", "MISSING.CMD"}));
  // The host gathers the lines of both calls, so the list starts with the warning from the first.
  // GOOD.CMD adds nothing, and the missing file is reported with line number 0 in the same output.
  EXPECT_EQ((std::vector<std::string>{
                "WARN.CMD:1: warning: '%' without its closing '%': the text from it on stays as "
                "written",
                "BAD.ICM:2: error: invalid switch letter 'q': it is ignored",
                "MISSING.CMD:0: error: the file cannot be read: No such file or directory"}),
            host.out_lines);
}

// The readers' bounds hold for the check: a line without end is an over-long line, and a file of
// more lines than a reader takes is not checked.
TEST(LintFilesTest, FilesPastTheReadersBoundsAreNotHeld) {
  OnlyNotepad host;
  host.PutFile("C:\\ZERO.CMD", "+[a]b=1\n" + std::string(20 * 1024 * 1024, '\0'));
  std::string many;
  for (size_t i = 0; i <= kMaxCmdFileLines; ++i) many += ";\n";
  host.PutFile("C:\\MANY.CMD", many);
  MemoryLog log;
  netware::FakeClient client;
  RunContext run(log, host, client);
  EXPECT_EQ(1, LintFiles(Options(), run, {"ZERO.CMD", "MANY.CMD"}));
  EXPECT_EQ((std::vector<std::string>{
                "ZERO.CMD:2: error: line longer than 1022 characters: the reader stops here",
                "MANY.CMD:0: error: the file cannot be read: more than 1000000 lines"}),
            host.out_lines);
}

}  // namespace
}  // namespace preview

}  // namespace kovra
