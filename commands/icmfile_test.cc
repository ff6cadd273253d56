#include "commands/icmfile.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "base/findings.h"
#include "base/limits.h"
#include "base/run_modes.h"
#include "commands/test_harness.h"
#include "platform/faulty_host.h"

namespace kovra {

namespace {

using Lines = std::vector<std::string>;

// The path that ReadIcm writes and then reads; it turns up again as the file name in the expected
// log lines and findings.
constexpr const char* kIcm = "C:\\LOGIN.ICM";

// One call of a run mode, as the ICM reader made it.
struct Call {
  std::string run;  // "MODE first second"
  // A copy, because the Options of a run line are a local of RunIcmCommandLine and are gone once
  // it returns.
  Options opt;
};

// A CmdHarness whose run modes only record their calls.
struct IcmHarness : CmdHarness {
  IcmHarness() {
    modes.update_ini = Recorder("INI");
    modes.edit_grp = Recorder("EDIT");
    modes.compile_gri = Recorder("GRI");
    modes.decompile_grp = Recorder("GRP");
    modes.read_icm_file = Recorder("ICM");  // never called: nested files are read directly
    // A pointer to the member, not a copy: the reader looks the handler up at each run, so a test
    // can still replace one handler after the harness is built.
    run.modes = &modes;
    // Files for the wildcards, and a file and a variable for the conditions.
    for (const char* f : {"C:\\A.INI", "C:\\B.INI", "C:\\AB.GRP", "C:\\YES.TXT"}) {
      // Empty contents are enough: the recorders open nothing, so only the names count, for
      // wildcard matches and for IFEXISTFILE.
      host.PutFile(f, "");
    }
    host.SetEnv("TEMP", "C:\\");
  }

  // The returned handler keeps a pointer to this harness and appends to its calls; a copy of the
  // harness would still record into the one it was copied from.
  ModeHandler Recorder(const std::string& mode) {
    return [this, mode](const Options& o, RunContext&, const std::string& first,
                        const std::string& second) {
      calls.push_back({mode + " " + first + " " + second, o});
    };
  }

  // Reads at nesting depth 1 with the harness's own Options, so a test sets h.opt, the variables
  // and any nested files before it calls this.
  void ReadIcm(const std::string& text) {
    host.PutFile(kIcm, text);
    ReadIcmFile(opt, run, kIcm, "");
  }

  // The calls in the order they were made, without their Options; a wildcard that matches two
  // files gives two entries.
  Lines Runs() const {
    Lines out;
    for (const Call& c : calls) out.push_back(c.run);
    return out;
  }

  ModeHandlers modes;
  std::vector<Call> calls;
};

// ---- Which run a line starts, and what it reports

struct RunCase {
  // Becomes part of the gtest test name, so it must be unique in its table and hold no blanks or
  // punctuation.
  const char* name;
  const char* line;
  Lines runs;
  // The whole log, in order. The harness starts at verbose level 4, so the traces at levels 5 and
  // 9 do not show up here.
  Lines log;
};

// gtest finds this by argument-dependent lookup and prints the case name in its messages; without
// it the parameter would be shown as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunIcmCommandLineTest : public testing::TestWithParam<RunCase> {};

TEST_P(RunIcmCommandLineTest, StartsTheSelectedRun) {
  IcmHarness h;
  RunIcmCommandLine(h.opt, h.run, GetParam().line, 1);
  EXPECT_EQ(GetParam().runs, h.Runs());
  EXPECT_EQ(GetParam().log, h.log.lines);
  // Holds because no case has a bad /s or /w digit; those messages go to the console, as the
  // switch table further down shows.
  EXPECT_TRUE(h.host.out_lines.empty());
}

// Where several modes are set, the cases pin which one wins. "/c /g A B" has two names, so /c
// becomes a GRI compile, yet the GRP edit is chosen first. "/c A B C" stays an ICM line, since
// only a count of exactly two turns it into a compile, and then fails the count. In "/q /v0 /x /b"
// the q is reported at level 4; /v0 then lowers the level, which silences both the x and the wrong
// number of names.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunIcmCommandLineTest,
    testing::Values(
        RunCase{"NamesAsWritten", "win.ini login.cmd", {"INI win.ini login.cmd"}, {}},
        RunCase{"OnlySwitches", "/b", {}, {"Wrong number of parameters for INI-file"}},
        RunCase{"ThreeNames", "A B C", {}, {"Wrong number of parameters for INI-file"}},
        RunCase{"IcmWithTwoNamesCompiles", "/c A.GRP A.GRI", {"GRI A.GRP A.GRI"}, {}},
        RunCase{"IcmWithoutName", "/c", {}, {"Wrong number of parameters for ICM-file"}},
        RunCase{"IcmWithThreeNames", "/c A B C", {}, {"Wrong number of parameters for ICM-file"}},
        RunCase{"GrpEdit", "/g A.GRP A.CMD", {"EDIT A.GRP A.CMD"}, {}},
        RunCase{"GrpEditOneName", "/g A.GRP", {}, {"Wrong number of parameters for GRP-CMD-file"}},
        RunCase{"GrpEditBeforeCompile", "/c /g A B", {"EDIT A B"}, {}},
        RunCase{"CompileBeforeDecompile", "/d /c A B", {"GRI A B"}, {}},
        RunCase{"Decompile", "-d A.GRP A.GRI", {"GRP A.GRP A.GRI"}, {}},
        RunCase{
            "DecompileOneName", "/D A", {}, {"Wrong number of parameters for Decompile-GRP-file"}},
        RunCase{"HelpRunsNothing",
                "/h A B",
                {},
                {Labeled("ICM-Help Option found", " not supported in ICM files")}},
        RunCase{"HelpBeforeIcm",
                "/c /? X.ICM",
                {},
                {Labeled("ICM-Help Option found", " not supported in ICM files")}},
        RunCase{"IniExpanded", ".\\*.INI X.CMD", {"INI .\\A.INI X.CMD", "INI .\\B.INI X.CMD"}, {}},
        RunCase{"IniLeadingWildcardNotExpanded", "*.INI X.CMD", {"INI *.INI X.CMD"}, {}},
        RunCase{"GrpEditExpanded", "/g .\\A*.GRP X.CMD", {"EDIT .\\AB.GRP X.CMD"}, {}},
        RunCase{"DecompileNotExpanded", "/d .\\A*.GRP A.GRI", {"GRP .\\A*.GRP A.GRI"}, {}},
        RunCase{"CompileNotExpanded", "/c .\\A*.GRP A.GRI", {"GRI .\\A*.GRP A.GRI"}, {}},
        RunCase{"SwitchesOfTheCommandLineOnly",
                "/l=run.log /t=x /! A B",
                {"INI A B"},
                {Labeled("Invalid Option ", "l"), Labeled("Invalid Option ", "t"),
                 Labeled("Invalid Option ", "!")}},
        RunCase{
            "MessagesFollowTheLineLevel", "/q /v0 /x /b", {}, {Labeled("Invalid Option ", "q")}}),
    [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

// On a POSIX host the words of a line follow the rule of the command line: a second '/' before
// any '=' makes a file name.
TEST(RunIcmCommandLinePathsTest, PosixPathsAreNames) {
  IcmHarness h;
  h.host.set_slash_may_begin_path(true);
  RunIcmCommandLine(h.opt, h.run, "/b /srv/pc17/WIN.INI /srv/login/WIN.CMD /n=/srv/base.ini", 1);
  EXPECT_EQ((Lines{"INI /srv/pc17/WIN.INI /srv/login/WIN.CMD"}), h.Runs());
  ASSERT_EQ(1u, h.calls.size());
  EXPECT_EQ(1, h.calls[0].opt.Backup);
  EXPECT_EQ(2, h.calls[0].opt.CreateMode);
  EXPECT_TRUE(h.log.lines.empty());
  // Where '/' always begins a switch, the same line holds switches alone.
  IcmHarness dos;
  RunIcmCommandLine(dos.opt, dos.run, "/srv/pc17/WIN.INI /srv/login/WIN.CMD", 1);
  EXPECT_TRUE(dos.Runs().empty());
}

// ---- The line Options

TEST(IcmLineOptionsTest, ModesResetOthersCarryOver) {
  IcmHarness h;
  // The mode fields and both names are set to values that would be noticed if they leaked into the
  // line. IcmMode matters twice: carried over as 1, it would turn the two names of the second line
  // into a GRI compile.
  h.opt.Help = 1;
  h.opt.NoBanner = 1;
  h.opt.Verbose = 7;
  h.opt.CreateMode = 2;
  h.opt.IcmMode = 1;
  h.opt.CompileMode = 1;
  h.opt.DecompileMode = 1;
  h.opt.SwapMode = 3;
  h.opt.OptionO = 1;
  h.opt.Backup = 1;
  h.opt.CfgMode = 2;
  h.opt.Delimiter = ':';
  h.opt.FileName[0] = ".\\LOGIN.ICM";
  h.opt.FileName[1] = ".\\OTHER";
  RunIcmCommandLine(h.opt, h.run, "A.INI", 1);  // one name: FileName[1] must be empty
  RunIcmCommandLine(h.opt, h.run, "A.INI A.CMD", 1);
  // Only the second line gets as far as a handler; the first has one name where the INI update
  // wants two.
  ASSERT_EQ((Lines{"INI A.INI A.CMD"}), h.Runs());
  const Options& o = h.calls[0].opt;
  EXPECT_EQ(0, o.Help);
  EXPECT_EQ(0, o.IcmMode);
  EXPECT_EQ(0, o.CompileMode);
  EXPECT_EQ(0, o.DecompileMode);
  EXPECT_EQ(0, o.SwapMode);
  EXPECT_EQ(1, o.NoBanner);
  EXPECT_EQ(7, o.Verbose);
  EXPECT_EQ(2, o.CreateMode);
  EXPECT_EQ(1, o.OptionO);
  EXPECT_EQ(1, o.Backup);
  EXPECT_EQ(2, o.CfgMode);
  EXPECT_EQ(':', o.Delimiter);
  EXPECT_EQ("A.INI", o.FileName[0]);
  EXPECT_EQ("A.CMD", o.FileName[1]);
  // This message comes from the first call; the second adds nothing to the log.
  EXPECT_EQ(Lines{"Wrong number of parameters for INI-file"}, h.log.lines);
}

struct SwitchCase {
  const char* switches;
  // A pointer to member lets one loop check a different field in each case. Delimiter fits too,
  // its character being compared as a number.
  int16_t Options::*field;
  int16_t value;
  Lines log;
  // Kept apart from the log because bad /s and /w digits are reported on the console, while bad /v
  // digits go to the log.
  Lines console;
};

TEST(IcmLineOptionsTest, Switches) {
  // The /v rows show how two characters combine: a bad first one counts as 1 and a bad second one
  // as 0. So "/v3x" gives 3 * 10 + 0 = 30 with one message, and "/vxy" gives 1 * 10 + 0 = 10 with
  // two. "/e=" is accepted and sets the delimiter to 0, whereas "/e;" is reported and the field
  // reads '='.
  const SwitchCase kCases[] = {
      {"/v9", &Options::Verbose, 9, {}, {}},
      {"/v12", &Options::Verbose, 12, {}, {}},
      {"/v", &Options::Verbose, 1, {}, {}},
      {"/v123", &Options::Verbose, 12, {}, {}},  // later characters are not looked at
      {"/vx", &Options::Verbose, 1, {Labeled("Invalid Verbosemode ", "/vx")}, {}},
      {"/v3x", &Options::Verbose, 30, {Labeled("Invalid Verbosemode ", "/v3x")}, {}},
      {"/vxy",
       &Options::Verbose,
       10,
       {Labeled("Invalid Verbosemode ", "/vxy"), Labeled("Invalid Verbosemode ", "/vxy")},
       {}},
      {"/s5", &Options::SwapMode, 5, {}, {}},
      {"/s", &Options::SwapMode, 1, {}, {}},
      {"/s12", &Options::SwapMode, 1, {}, {}},
      {"/sx", &Options::SwapMode, 1, {}, {"Invalid Swapmode </sx> found"}},
      {"/W2", &Options::CfgMode, 2, {}, {}},
      {"/wx", &Options::CfgMode, 1, {}, {"Invalid CFG-mode </wx> found"}},
      {"/e=;", &Options::Delimiter, ';', {}, {}},
      {"/e=", &Options::Delimiter, 0, {}, {}},
      {"/e;", &Options::Delimiter, '=', {Labeled("-E option found with no = sign", "")}, {}},
      {"/n", &Options::CreateMode, 1, {}, {}},  // its message is at level 9
      {"/n=", &Options::CreateMode, 2, {Labeled("-N= option with no filename found", "")}, {}},
      {"/b", &Options::Backup, 1, {}, {}},
      {"/o", &Options::OptionO, 1, {}, {}},
  };
  for (const SwitchCase& c : kCases) {
    SCOPED_TRACE(c.switches);
    IcmHarness h;
    // The two names complete an INI update, which none of these switches turns into another mode,
    // so each case records exactly one call.
    RunIcmCommandLine(h.opt, h.run, std::string(c.switches) + " A.INI A.CMD", 1);
    // ASSERT rather than EXPECT: the next check reads calls[0], which must exist.
    ASSERT_EQ(1u, h.calls.size());
    EXPECT_EQ(c.value, h.calls[0].opt.*(c.field));
    EXPECT_EQ(c.log, h.log.lines);
    EXPECT_EQ(c.console, h.host.out_lines);
  }
}

TEST(IcmLineOptionsTest, BaseFileLastsForTheFollowingLines) {
  IcmHarness h;
  // Two lifetimes meet here. CreateMode is part of the Options, which each line copies afresh from
  // the caller, so it falls back to 0 on the second line. The base file name sits in the
  // RunContext that the lines share, so it stays. The third line sets CreateMode to 2 again but
  // brings no name to store.
  h.ReadIcm("/n=base.ini A B\nA B\n/n= A B\n");
  ASSERT_EQ(3u, h.calls.size());
  EXPECT_EQ(2, h.calls[0].opt.CreateMode);
  EXPECT_EQ(0, h.calls[1].opt.CreateMode);  // the caller's, not the line before's
  EXPECT_EQ(2, h.calls[2].opt.CreateMode);
  EXPECT_EQ(".\\base.ini", h.run.base_file_name);  // not cleared by the empty /n=
}

// ---- Remarks, IF, ELSE, ENDIF and assignments

struct FileCase {
  const char* name;
  // A std::string, not a literal pointer, since the line-length cases build their text at run
  // time.
  std::string icm;
  Lines runs;
  Lines notices;  // level 3 and below
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ReadIcmFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(ReadIcmFileTest, RunsTheLinesThatTakeEffect) {
  IcmHarness h;
  // Level 3 lets the IF state and read notices through but keeps out the ICM-File and ICM-Close
  // lines, which are at level 5.
  h.opt.Verbose = 3;
  // Makes "%HASH% E X" start with '#' only after substitution, which shows that remarks are
  // recognized on the substituted line.
  h.host.SetEnv("HASH", "#");
  h.ReadIcm(GetParam().icm);
  EXPECT_EQ(GetParam().runs, h.Runs());
  EXPECT_EQ(GetParam().notices, h.log.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReadIcmFileTest,
    testing::Values(
        FileCase{"IfTrue", "IF A == A\nA X\nELSE\nB X\nENDIF\nC X\n", {"INI A X", "INI C X"}, {}},
        FileCase{"IfFalse", "IF A == B\nA X\nELSE\nB X\nENDIF\nC X\n", {"INI B X", "INI C X"}, {}},
        FileCase{"KeywordsInLowerCase", "if a == b\nA X\nelse\nB X\nendif\n", {"INI B X"}, {}},
        FileCase{"NestedIfInFalseBranchNeverTurnsOn",
                 "IF A == B\nIF A == A\nA X\nELSE\nB X\nENDIF\nC X\nELSE\nD X\nENDIF\nE X\n",
                 {"INI D X", "INI E X"},
                 {}},
        FileCase{"OneLineForms",
                 "IFEXISTENV TEMP A X\nIFNEXISTENV TEMP B X\nIFEXISTFILE C:\\YES.TXT /d A.GRP "
                 "A.GRI\nIFEXISTFILE C:\\NO.TXT C X\n",
                 {"INI A X", "GRP A.GRP A.GRI"},
                 {}},
        FileCase{"OneLineFormInFalseBlock", "IF A == B\nIFEXISTENV TEMP A X\nENDIF\n", {}, {}},
        FileCase{"OneLineFormDoesNotNest", "IFEXISTENV NONE A X\nB X\n", {"INI B X"}, {}},
        FileCase{"StrayElseSwitchesTheRestOff",
                 "A X\nELSE\nB X\nENDIF\nC X\nELSE\nD X\n",
                 {"INI A X", "INI D X"},
                 {Labeled("Too much ENDIF's found", "")}},
        FileCase{"StrayEndifLeavesTheStateOn",
                 "ENDIF\nA X\n",
                 {"INI A X"},
                 {Labeled("Too much ENDIF's found", "")}},
        FileCase{"IfWithoutEndif",
                 "IF A == A\nA X\n",
                 {"INI A X"},
                 {Labeled("Not enough ENDIF statements found", "")}},
        FileCase{"Remarks", "# A X\n; B X\n   ;C X\n\t#D X\n%HASH% E X\nF X\n", {"INI F X"}, {}},
        FileCase{"BlankLines", "\n   \r\nA X\r\n", {"INI A X"}, {}},
        FileCase{"AssignmentRunsNothing", "$(N) := 5\nA$(N).INI X\n", {"INI A5.INI X"}, {}},
        FileCase{"AssignmentInFalseBranch",
                 "$(N) := 1\nIF A == B\n$(N) := 2\nENDIF\nA$(N) X\n",
                 {"INI A1 X"},
                 {}},
        FileCase{"LineOf1022Characters",
                 "A X\n" + std::string(1020, 'L') + " X\nB X\n",
                 {"INI A X", "INI " + std::string(1020, 'L') + " X", "INI B X"},
                 {}},
        FileCase{
            "LineOf1023CharactersEndsTheFile",
            "A X\n" + std::string(1021, 'L') + " X\nB X\n",
            {"INI A X"},
            {Labeled("Reading stopped: ", "C:\\LOGIN.ICM line 2: longer than 1022 characters")}},
        // A device of zeros: one line without end, of which no more than the limit is held.
        FileCase{
            "LineWithoutEndEndsTheFile",
            "A X\n" + std::string(20 * 1024 * 1024, '\0'),
            {"INI A X"},
            {Labeled("Reading stopped: ", "C:\\LOGIN.ICM line 2: longer than 1022 characters")}},
        // A stream that never ends: no line of it runs, also not those before the bound.
        FileCase{
            "MoreLinesThanAFileMayHoldRunsNone",
            [] {
              std::string many = "A X\n";
              for (size_t i = 0; i < kMaxCmdFileLines; ++i) many += ";\n";
              return many;
            }(),
            {},
            {Labeled("Reading stopped: ", "C:\\LOGIN.ICM line 1000001: more than 1000000 lines")}}),
    [](const testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

TEST(IcmFileTest, TracesEveryLine) {
  IcmHarness h;
  h.opt.Verbose = 9;
  // The second ELSE stands at the top level: it turns the rest of the file off.
  h.ReadIcm("  ; note\nIF A == B\nA X\nELSE\nIFEXISTENV TEMP /b\nENDIF\nELSE\nB X\nENDIF\n");
  Lines icm_lines;  // without the traces of substitution and the conditions
  for (const std::string& line : h.log.lines) {
    // "Re" catches both the "Remark" and the "Remaining part" lines.
    if (line.rfind("ICM", 0) == 0 || line.rfind("Re", 0) == 0 || line.rfind("Wrong", 0) == 0 ||
        line.rfind("Too", 0) == 0) {
      icm_lines.push_back(line);
    }
  }
  // A line leaves three traces before its outcome: as read, after SubstEnv and after
  // ProcessVarline. The note appears without its two leading blanks because they are trimmed
  // before the first trace. The "/b" left over from the one-line IF is a run line of its own
  // without names, hence the wrong number of parameters.
  const Lines expected = {
      Labeled("ICM-File  : ", kIcm),
      Labeled("ICM       : ", "; note"),
      Labeled("ICM after SubstEnv       : ", "; note"),
      Labeled("ICM after ProcessVarline : ", "; note"),
      Labeled("Remark     :", "; note"),
      Labeled("ICM       : ", "IF A == B"),
      Labeled("ICM after SubstEnv       : ", "IF A == B"),
      Labeled("ICM after ProcessVarline : ", "IF A == B"),
      Labeled("ICM-IF    : ", "returns FALSE"),
      Labeled("ICM       : ", "A X"),
      Labeled("ICM after SubstEnv       : ", "A X"),
      Labeled("ICM after ProcessVarline : ", "A X"),
      Labeled("ICM-Line  : DOIt FALSE ", "A X"),
      Labeled("ICM       : ", "ELSE"),
      Labeled("ICM after SubstEnv       : ", "ELSE"),
      Labeled("ICM after ProcessVarline : ", "ELSE"),
      Labeled("ICM-ELSE  : ", "DOIt-TRUE"),
      Labeled("ICM       : ", "IFEXISTENV TEMP /b"),
      Labeled("ICM after SubstEnv       : ", "IFEXISTENV TEMP /b"),
      Labeled("ICM after ProcessVarline : ", "IFEXISTENV TEMP /b"),
      Labeled("ICM-IF    : ", "returns TRUE"),
      Labeled("Remaining part: ", "/b"),
      "Wrong number of parameters for INI-file",
      Labeled("ICM       : ", "ENDIF"),
      Labeled("ICM after SubstEnv       : ", "ENDIF"),
      Labeled("ICM after ProcessVarline : ", "ENDIF"),
      Labeled("ICM-ENDIF : ", "DOIt-TRUE"),
      Labeled("ICM       : ", "ELSE"),
      Labeled("ICM after SubstEnv       : ", "ELSE"),
      Labeled("ICM after ProcessVarline : ", "ELSE"),
      Labeled("ICM-ELSE  : ", "DOIt-FALSE"),
      Labeled("ICM       : ", "B X"),
      Labeled("ICM after SubstEnv       : ", "B X"),
      Labeled("ICM after ProcessVarline : ", "B X"),
      Labeled("ICM-Line  : DOIt FALSE ", "B X"),
      Labeled("ICM       : ", "ENDIF"),
      Labeled("ICM after SubstEnv       : ", "ENDIF"),
      Labeled("ICM after ProcessVarline : ", "ENDIF"),
      Labeled("Too much ENDIF's found", ""),
      Labeled("ICM-ENDIF : ", "DOIt-FALSE"),
      Labeled("ICM-Close", ""),
  };
  EXPECT_EQ(expected, icm_lines);
}

TEST(IcmFileTest, FileThatCannotBeOpened) {
  IcmHarness h;
  h.opt.Verbose = 9;
  ReadIcmFile(h.opt, h.run, "C:\\NONE.ICM", "");
  // Even at level 9 nothing else is logged: a file that does not open returns before any line is
  // taken, so there is no ICM-Close either.
  EXPECT_EQ((Lines{Labeled("ICM-File  : ", "C:\\NONE.ICM"),
                   Labeled("ICMFile open returns BAD for :", "C:\\NONE.ICM")}),
            h.log.lines);
}

TEST(IcmFileTest, NamesShowTheirControlBytesEscaped) {
  IcmHarness h;
  h.opt.Verbose = 5;
  // The name holds a real newline. It is logged as a backslash and an 'n', so one message stays
  // one line of the log.
  ReadIcmFile(h.opt, h.run, "C:\\NO\nNE.ICM", "");
  EXPECT_EQ((Lines{Labeled("ICM-File  : ", "C:\\NO\\nNE.ICM"),
                   Labeled("ICMFile open returns BAD for :", "C:\\NO\\nNE.ICM")}),
            h.log.lines);
}

// The lines before a read error run, and the line that was not read is named.
TEST(IcmFileTest, ReadErrorEndsTheFile) {
  struct Case {
    size_t after;  // lines read before the error
    Lines runs;
    Lines log;
  };
  // The line named is the number of lines taken plus one. After two lines the IF has been read but
  // not its ENDIF, so the run of A X is followed by the notice about the open IF. After four lines
  // the block is closed, and only the read error is left to report.
  const Case kCases[] = {
      {0, {}, {Labeled("Reading stopped: ", "C:\\LOGIN.ICM line 1: Input/output error")}},
      {2,
       {"INI A X"},
       {Labeled("Reading stopped: ", "C:\\LOGIN.ICM line 3: Input/output error"),
        Labeled("Not enough ENDIF statements found", "")}},
      // The error in place of the end: nothing tells that no line was lost.
      {4,
       {"INI A X", "INI B X"},
       {Labeled("Reading stopped: ", "C:\\LOGIN.ICM line 5: Input/output error")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.after);
    IcmHarness h;
    // Wraps the harness host, so a file put into h.host is read through the wrapper and meets the
    // planned error.
    platform::FaultyHost faulty(h.host);
    faulty.Fail(platform::FaultOp::kRead, platform::Fault::Nth(1).After(c.after));
    // The harness's own context reads through h.host, so a second one is needed for the wrapper.
    // It writes to the same log, and it needs the modes set as well, since without them a run line
    // starts nothing.
    RunContext run(h.log, faulty, h.client);
    run.modes = &h.modes;
    h.host.PutFile(kIcm, "IF A == A\nA X\nB X\nENDIF\n");
    ReadIcmFile(h.opt, run, kIcm, "");
    EXPECT_EQ(c.runs, h.Runs());
    EXPECT_EQ(c.log, h.log.lines);
  }
}

TEST(IcmFileTest, RunThatEmptiesTheIcmFileCutsNothingOfTheReading) {
  IcmHarness h;
  // A reader that holds a few bytes at a time, and a run that empties the ICM file, as an O
  // line of its CMD file naming it does.
  h.host.set_read_buffer_size(8);
  // Takes the place of the recorder, so it has to record the call itself. The Options are left at
  // their defaults because only the names are compared.
  h.modes.update_ini = [&h](const Options&, RunContext& run, const std::string& first,
                            const std::string& second) {
    h.calls.push_back({"INI " + first + " " + second, Options{}});
    platform::Status status;
    auto out = run.host.OpenLineWriter(kIcm, platform::kHostLineEnd,
                                       platform::CreateMode::kTruncate, &status);
    // ASSERT leaves only this lambda, which therefore must return void; the reading would go on
    // with the next line.
    ASSERT_NE(nullptr, out);
    out->WriteLine("C Y");
  };
  h.ReadIcm("A X\nB X\nC X\n");
  // The text is 12 bytes and the reader holds 8, so C X is still outside the buffer when one line
  // has been read. It runs because all lines are collected before the first run truncates the
  // file.
  EXPECT_EQ((Lines{"INI A X", "INI B X", "INI C X"}), h.Runs());
}

// ---- Nested files

TEST(NestedIcmFileTest, HasAnIfStateOfItsOwn) {
  IcmHarness h;
  h.opt.Verbose = 3;
  // The IF here is left open on purpose. It is reported when this file ends and does not reach the
  // caller, whose own IF stays true, so A X runs and B X does not.
  h.host.PutFile("C:\\OTHER.ICM", "IF A == B\nO X\nELSE\nP X\n");
  h.ReadIcm("IF A == A\n/c C:\\OTHER.ICM\nA X\nELSE\nB X\nENDIF\nC X\n");
  EXPECT_EQ((Lines{"INI P X", "INI A X", "INI C X"}), h.Runs());
  EXPECT_EQ(Lines{Labeled("Not enough ENDIF statements found", "")}, h.log.lines);
}

TEST(NestedIcmFileTest, LinesCopyTheOptionsOfTheIcmLine) {
  IcmHarness h;
  h.host.PutFile("C:\\OTHER.ICM", "O X\n/s2 /w1 P X\n");
  // /b, /w2 and /v9 pass down to the lines of the nested file, while /s3 and /c are reset for each
  // of them. If /c passed down, "O X" with its two names would become a GRI compile.
  h.ReadIcm("/b /w2 /v9 /s3 /c C:\\OTHER.ICM\nA X\n");
  ASSERT_EQ((Lines{"INI O X", "INI P X", "INI A X"}), h.Runs());
  const Options& o = h.calls[0].opt;
  EXPECT_EQ(1, o.Backup);
  EXPECT_EQ(2, o.CfgMode);
  EXPECT_EQ(9, o.Verbose);
  EXPECT_EQ(0, o.SwapMode);
  EXPECT_EQ(0, o.IcmMode);
  EXPECT_EQ(2, h.calls[1].opt.SwapMode);
  EXPECT_EQ(1, h.calls[1].opt.CfgMode);
  // The outer file's next line copies the harness Options again, so neither the switches of the /c
  // line nor those inside the nested file are left over.
  EXPECT_EQ(0, h.calls[2].opt.Backup);
  EXPECT_EQ(4, h.calls[2].opt.Verbose);
}

TEST(NestedIcmFileTest, MissingFileAndTheLinesAfterIt) {
  IcmHarness h;
  // The failed open costs only its own line; the outer file goes on with A X.
  h.ReadIcm("/c NONE.ICM\nA X\n");
  EXPECT_EQ(Lines{"INI A X"}, h.Runs());
  EXPECT_EQ(Lines{Labeled("ICMFile open returns BAD for :", "NONE.ICM")}, h.log.lines);
}

TEST(NestedIcmFileTest, FileThatRunsItselfStopsAtTheNestingLimit) {
  IcmHarness h;
  // Level 5 is needed for the ICM-File and ICM-Close lines that are counted below.
  h.opt.Verbose = 5;
  h.host.PutFile("C:\\SELF.ICM", "/c self.icm\nA X\n");
  ReadIcmFile(h.opt, h.run, "C:\\SELF.ICM", "");
  // Each opened file reaches its A X once its nested reading has returned, so there is one run per
  // level, the deepest first.
  EXPECT_EQ(Lines(kMaxIcmNesting, "INI A X"), h.Runs());
  Lines refused;
  int opened = 0;
  int closed = 0;
  for (const std::string& line : h.log.lines) {
    if (line.rfind("ICMFile open", 0) == 0) refused.push_back(line);
    if (line.rfind("ICM-File", 0) == 0) ++opened;
    if (line.rfind("ICM-Close", 0) == 0) ++closed;
  }
  EXPECT_EQ(Lines{Labeled("ICMFile open returns BAD for :", "self.icm")}, refused);
  // The ICM-File line is logged before the depth is checked. Depths 1 to 16 open and depth 17 is
  // refused, which makes 17 such lines but only 16 closes.
  EXPECT_EQ(kMaxIcmNesting + 1, opened);
  EXPECT_EQ(kMaxIcmNesting, closed);
}

TEST(NestedIcmFileTest, FatalErrorEndsEveryReading) {
  IcmHarness h;
  // Stands in for a run that fails for good: it sets stop_run, which the reader checks after each
  // line that it handles.
  h.modes.compile_gri = [&h](const Options&, RunContext& run, const std::string&,
                             const std::string&) {
    h.calls.push_back({"GRI", Options{}});
    run.stop_run = true;
    run.exit_code = 2;
  };
  h.opt.Verbose = 5;
  h.host.PutFile("C:\\OTHER.ICM", "/c A.GRP A.GRI\nO X\n");
  h.ReadIcm("/c C:\\OTHER.ICM\nA X\n");
  EXPECT_EQ(Lines{"GRI"}, h.Runs());
  // There is no ICM-Close for either file. The inner reading returns as soon as stop_run is set,
  // and the outer one sees the same flag when its /c line comes back.
  EXPECT_EQ((Lines{Labeled("ICM-File  : ", kIcm), Labeled("ICM-File  : ", "C:\\OTHER.ICM")}),
            h.log.lines);
}

}  // namespace

// ---- Findings

// A nested ICM file names its own lines; the console's switch errors are findings too.
TEST(ReadIcmFileFindingsTest, FindingsKnowTheirFileAndLine) {
  IcmHarness h;
  FindingList found;
  h.run.findings = &found;
  h.host.PutFile("C:\\INNER.ICM", "\n/q A.INI B.CMD\n");
  h.ReadIcm("/c C:\\INNER.ICM\n/sx A.INI B.CMD\n/c\n");
  struct Expected {
    FindingCode code;
    const char* file;
    int line;
    const char* text;
  };
  const Expected kExpected[] = {{FindingCode::kInvalidSwitch, "C:\\INNER.ICM", 2, "q"},
                                {FindingCode::kInvalidSwapMode, kIcm, 2, "/sx"},
                                {FindingCode::kWrongFileCountIcm, kIcm, 3, ""}};
  // Stops the test on a different count, since the loop indexes both lists with the same i.
  ASSERT_EQ(std::size(kExpected), found.findings.size());
  for (size_t i = 0; i < found.findings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kExpected[i].code, found.findings[i].code);
    EXPECT_EQ(kExpected[i].file, found.findings[i].file);
    EXPECT_EQ(kExpected[i].line, found.findings[i].line);
    EXPECT_EQ(kExpected[i].text, found.findings[i].text);
  }
}

}  // namespace kovra
