#include "commands/inicmd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "base/command_lists.h"
#include "base/findings.h"
#include "base/limits.h"
#include "commands/test_harness.h"
#include "platform/faulty_host.h"
#include "platform/host.h"

namespace kovra {

namespace {

using Lines = std::vector<std::string>;

// The stored commands as "op section key=value", in list order.
Lines Stored(const RunContext& run) {
  // The op is printed as the number of its enumerator, so renumbering that enum changes the
  // expected strings of these tests. A command with an empty value still ends in "=", as in "1 [x]
  // z=".
  Lines out;
  for (const Command& c : run.cmd.commands) {
    out.push_back(std::to_string(static_cast<int>(c.op)) + " " + c.section + " " + c.key + "=" +
                  c.value);
  }
  return out;
}

// The log lines that start with label (padded as LogLabeled pads it).
Lines WithLabel(const MemoryLog& log, const std::string& label) {
  // Labeled with an empty text gives the label with its padding, so the comparison covers the
  // label column and ignores the text behind it. The matching lines keep their order in the log.
  const std::string prefix = Labeled(label, "");
  Lines out;
  for (const std::string& line : log.lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  }
  return out;
}

// Every line gets the line end, the last one too, as the writer does it. Taking the bytes from the
// platform keeps the expected file contents right whatever the host's line end is.
std::string HostLines(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += platform::LineEndBytes(platform::kHostLineEnd);
  }
  return out;
}

// ---- What a CMD file stores, and the notices it gives (level 3 and below)

struct ReadCase {
  // Becomes the suffix of the test's name, so it must be unique in the list and made of letters
  // and digits, without blanks or punctuation.
  const char* name;
  const char* cmd;
  Lines stored;
  // The complete log in order, not a selection: an empty list demands that the reading logged
  // nothing at level 3 or below.
  Lines notices;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own. Each case builds a new CmdHarness, so neither files nor stored
// commands carry over from one case to the next.
class ReadCmdFileTest : public testing::TestWithParam<ReadCase> {};

// All cases share one setting: C:\YES.TXT exists, C:\NO.TXT does not, and USER is "john". Level 3
// lets the IF-Stack messages through but leaves out the file name logged at level 5 and the trace
// at level 9.
TEST_P(ReadCmdFileTest, StoresCommandsOfTheBranchesTaken) {
  CmdHarness h;
  h.opt.Verbose = 3;
  h.host.PutFile("C:\\YES.TXT", "");
  h.host.SetEnv("USER", "john");
  h.ReadCmd(GetParam().cmd);
  EXPECT_EQ(GetParam().stored, Stored(h.run));
  EXPECT_EQ(GetParam().notices, h.log.lines);
  // ReadCmdFile sets the flag to true before it reads, so a case that stores commands passes only
  // if storing them cleared it, and a case that stores none must leave it alone.
  EXPECT_EQ(GetParam().stored.empty(), h.run.cmd.no_command_stored);
}

// In NestedIfInFalseBranchNeverTurnsOn the top goes 0, -1, stays -1 at the inner ELSE, returns to
// 0 at the inner ENDIF, and turns to 1 at the outer ELSE; hence only x=5 and x=6 are stored.
// One-line forms push no entry, so OneLineFormDoesNotNest needs just the one ENDIF. What follows
// their test goes straight to ParseCommand, which is why "O C:\OUT.TXT" opens no file there. In
// AssignmentInSkippedBranch the top of 0 is handed to ProcessVarline, and $(X) keeps "old".
INSTANTIATE_TEST_SUITE_P(
    Reader, ReadCmdFileTest,
    testing::Values(
        ReadCase{"IfTrueTakesThenBranch",
                 "IF A == A\n+[a]b=1\nELSE\n+[a]b=2\nENDIF\n",
                 {"17 [a] b=1"},
                 {}},
        ReadCase{"IfFalseTakesElseBranch",
                 "IF A == B\n+[a]b=1\nELSE\n+[a]b=2\nENDIF\n",
                 {"17 [a] b=2"},
                 {}},
        ReadCase{"ExistFile",
                 "IF EXIST FILE C:\\YES.TXT\n+[a]b=1\nENDIF\nIF EXIST FILE C:\\NO.TXT\n+[a]b=2\n"
                 "ENDIF\n",
                 {"17 [a] b=1"},
                 {}},
        ReadCase{"NestedIfInFalseBranchNeverTurnsOn",
                 "IF A == B\n+[a]x=1\nIF A == A\n+[a]x=2\nELSE\n+[a]x=3\nENDIF\n+[a]x=4\n"
                 "ELSE\n+[a]x=5\nENDIF\n+[a]x=6\n",
                 {"17 [a] x=5", "17 [a] x=6"},
                 {}},
        ReadCase{"NestedIfInTrueBranch",
                 "IF A == A\nIF A == B\n+[a]x=1\nELSE\n+[a]x=2\nENDIF\n+[a]x=3\nENDIF\n+[a]x=4\n",
                 {"17 [a] x=2", "17 [a] x=3", "17 [a] x=4"},
                 {}},
        ReadCase{"SecondElseTurnsBack",
                 "IF A == A\n+[a]x=1\nELSE\n+[a]x=2\nELSE\n+[a]x=3\nENDIF\n",
                 {"17 [a] x=1", "17 [a] x=3"},
                 {}},
        ReadCase{"KeywordsInLowerCase",
                 "if a == b\n+[a]b=1\nelse\n+[a]b=2\nendif\n",
                 {"17 [a] b=2"},
                 {}},
        ReadCase{"StrayElseIsIgnored",
                 "ELSE\n+[a]b=1\n",
                 {"17 [a] b=1"},
                 {Labeled("ELSE found with no corresponding IF", "")}},
        ReadCase{"StrayEndifLeavesExecutionOn",
                 "ENDIF\n+[a]b=1\nIF A == B\n+[a]b=2\nENDIF\nENDIF\n+[a]b=3\n",
                 {"17 [a] b=1", "17 [a] b=3"},
                 {Labeled("More ENDIF than IF statements", ""),
                  Labeled("More ENDIF than IF statements", "")}},
        ReadCase{"IfWithoutEndif",
                 "IF A == A\n+[a]b=1\nIF A == B\n+[a]b=2\n",
                 {"17 [a] b=1"},
                 {Labeled("More IF than ENDIF statements found", "")}},
        ReadCase{
            "CommentsAndBlankLines", ";+[a]b=1\n\n   \n\t; indented\n#[a]b\n", {"7 [a] b="}, {}},
        ReadCase{"LeadingBlanksAreDropped", "  \t+[a]b=1\n", {"17 [a] b=1"}, {}},
        ReadCase{"OneLineForms",
                 "IFEXISTFILE C:\\YES.TXT +[x]y=1\nIFNEXISTFILE C:\\YES.TXT +[x]y=2\n"
                 "IFENV USER JOHN +[x]y=3\nIFNENV USER JOHN +[x]y=4\n"
                 "IFEXISTENV USER +[x]y=5\nIFNEXISTENV USER +[x]y=6\n"
                 "ifexistfile c:\\yes.txt -[x]z\n",
                 {"17 [x] y=1", "17 [x] y=3", "17 [x] y=5", "1 [x] z="},
                 {}},
        ReadCase{"OneLineFormDoesNotNest",
                 "IF A == A\nIFEXISTFILE C:\\NO.TXT +[x]y=1\n+[x]y=2\nENDIF\n+[x]y=3\n",
                 {"17 [x] y=2", "17 [x] y=3"},
                 {}},
        ReadCase{"OneLineFormInFalseBlock",
                 "IF A == B\nIFEXISTFILE C:\\YES.TXT +[x]y=1\nENDIF\n",
                 {},
                 {}},
        ReadCase{
            "OneLineFormWithoutCommand", "IFEXISTFILE C:\\YES.TXT\n+[x]y=1\n", {"17 [x] y=1"}, {}},
        ReadCase{
            "OneLineFormRestIsAnEditCommand", "IFEXISTFILE C:\\YES.TXT O C:\\OUT.TXT\n", {}, {}},
        ReadCase{"IfMemberNeverRuns",
                 "IFMEMBER ADMINS +[Sec]Key=1\n",
                 {},
                 {Labeled("IFMEMBER found : ", "Only supported under DOS & OS/2")}},
        ReadCase{"EnvironmentSubstitution", "+[a]user=%USER%\n", {"17 [a] user=john"}, {}},
        ReadCase{"AssignmentIsConsumed", "$(X) := abc\n+[a]b=$(X)\n", {"17 [a] b=abc"}, {}},
        ReadCase{"AssignmentInSkippedBranch",
                 "$(X) := old\nIF A == B\n$(X) := new\nENDIF\n+[a]b=$(X)\n",
                 {"17 [a] b=old"},
                 {}},
        ReadCase{"CrLfLinesAndLastLineWithoutEnd",
                 "IF A == A\r\n+[a]b=1\r\nENDIF\r\n+[a]c=2",
                 {"17 [a] b=1", "17 [a] c=2"},
                 {}},
        ReadCase{"RejectedCommandIsReported",
                 "&[a]b\n",
                 {},
                 {Labeled("Ignoring CMD ADS, Section :", "[a]"),
                  Labeled("No value-name to ADS....", "")}}),
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(ReadCmdFileLimitsTest, LineOf1023CharactersEndsTheReading) {
  struct Case {
    size_t length;
    Lines stored;
    Lines log;
  };
  const std::string head = "+[a]k=";
  const Case kCases[] = {
      {1022,
       {"17 [a] first=1", "17 [a] k=" + std::string(1022 - head.size(), 'v'), "17 [a] last=1"},
       {}},
      {1023,
       {"17 [a] first=1"},
       {Labeled("Reading stopped: ", "C:\\LOGIN.CMD line 2: longer than 1022 characters")}},
  };
  // The same where the line crosses the reader's buffer, which then holds no more of it.
  for (size_t buffer_size : {size_t{4096}, size_t{100}}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::to_string(c.length) + " buffer " + std::to_string(buffer_size));
      CmdHarness h;
      h.host.set_read_buffer_size(buffer_size);
      h.ReadCmd("+[a]first=1\n" + head + std::string(c.length - head.size(), 'v') +
                "\n+[a]last=1\n");
      EXPECT_EQ(c.stored, Stored(h.run));
      EXPECT_EQ(c.log, h.log.lines);
    }
  }
}

// A line without end (a device of zeros) ends the reading as an over-long line does, and a file
// of more lines than a CMD file may hold (a stream that never ends) is not applied at all.
TEST(ReadCmdFileLimitsTest, EndlessLinesAndEndlessFilesAreNotHeld) {
  CmdHarness endless_line;
  endless_line.ReadCmd("+[a]first=1\n" + std::string(20 * 1024 * 1024, '\0'));
  EXPECT_EQ((Lines{"17 [a] first=1"}), Stored(endless_line.run));
  EXPECT_EQ(
      (Lines{Labeled("Reading stopped: ", "C:\\LOGIN.CMD line 2: longer than 1022 characters")}),
      endless_line.log.lines);

  std::string many;
  for (size_t i = 0; i < kMaxCmdFileLines - 1; ++i) many += ";\n";
  many += "+[a]k=1\n";
  CmdHarness at_bound;
  at_bound.ReadCmd(many);
  EXPECT_EQ((Lines{"17 [a] k=1"}), Stored(at_bound.run));
  EXPECT_TRUE(at_bound.log.lines.empty());

  CmdHarness past_bound;
  past_bound.ReadCmd(many + ";\n");
  EXPECT_TRUE(past_bound.run.cmd.commands.empty());
  EXPECT_EQ(
      (Lines{Labeled("Reading stopped: ", "C:\\LOGIN.CMD line 1000001: more than 1000000 lines"),
             Labeled("CMDFile not opened correctly :", kHarnessCmd)}),
      past_bound.log.lines);
}

// A CMD file that cannot be read to its end counts as one that cannot be opened: none of its
// lines takes effect, neither the edit commands nor the O, W and E lines before the error.
TEST(ReadCmdFileLimitsTest, ReadErrorAppliesNoLine) {
  const std::string cmd = "O C:\\OUT.TXT\nW x\nE PROG.EXE\nEA LATER.EXE\n+[a]b=1\n+[a]b=2\n";
  // The number of lines read before the error. With 0 nothing was taken, with 3 the O, W and E
  // lines were, and with 5 only the last line is lacking. With 6 all lines were taken and the read
  // that would have found the end fails, which must still discard them all.
  for (size_t after : {0, 3, 5, 6}) {
    SCOPED_TRACE(after);
    CmdHarness h;
    platform::FaultyHost faulty(h.host);
    faulty.Fail(platform::FaultOp::kRead, platform::Fault::Nth(1).After(after));
    // The harness's own context works on h.host directly, so the faulty host needs a second one.
    // Files and started programs are still looked up on h.host, which lies behind it.
    RunContext run(h.log, faulty, h.client);
    // At level 5 a completed reading would also log the file's name, so the exact log below shows
    // that ReadCmdFile returned before that point.
    h.opt.Verbose = 5;
    h.host.PutFile(kHarnessCmd, cmd);
    ReadCmdFile(h.opt, run, kHarnessCmd, kHarnessIni);
    EXPECT_TRUE(run.cmd.commands.empty());
    EXPECT_TRUE(run.cmd.no_command_stored);
    EXPECT_TRUE(run.cmd.exec_list.empty());
    EXPECT_FALSE(h.host.HasFile("C:\\OUT.TXT"));
    EXPECT_TRUE(h.host.started.empty());
    EXPECT_EQ(
        (Lines{Labeled("Reading stopped: ",
                       "C:\\LOGIN.CMD line " + std::to_string(after + 1) + ": Input/output error"),
               Labeled("CMDFile not opened correctly :", kHarnessCmd)}),
        h.log.lines);
  }
}

TEST(ReadCmdFileStartTest, EmptiesTheListsAndRecordsTheNames) {
  CmdHarness h;
  // Every field starts with a value that reading a lone comment cannot produce. The expected
  // values can then come only from the reset at the start of ReadCmdFile.
  h.run.cmd.commands.push_back(Command{});
  h.run.cmd.replaces.push_back(ReplaceRule{});
  h.run.cmd.exec_list.push_back("OLD.EXE");
  h.run.cmd.no_command_stored = false;
  h.run.last_exec_result = 33;
  h.ReadCmd("; nothing\n", "C:\\SYSTEM.INI");
  EXPECT_TRUE(h.run.cmd.commands.empty());
  EXPECT_TRUE(h.run.cmd.replaces.empty());
  EXPECT_TRUE(h.run.cmd.exec_list.empty());
  EXPECT_TRUE(h.run.cmd.no_command_stored);
  EXPECT_EQ(0, h.run.last_exec_result);
  EXPECT_EQ("C:\\SYSTEM.INI", h.run.ini_name);
  EXPECT_EQ(kHarnessCmd, h.run.cmd_name);
}

TEST(ReadCmdFileStartTest, MissingCmdFile) {
  CmdHarness h;
  h.opt.Verbose = 9;
  h.run.cmd.commands.push_back(Command{});
  // The names are recorded and the lists emptied before the file is opened, so a failed open
  // leaves no command of an earlier reading behind. Even at level 9 there is just one message, as
  // no line is ever traced.
  ReadCmdFile(h.opt, h.run, "C:\\NONE.CMD", kHarnessIni);
  EXPECT_EQ(Lines{Labeled("CMDFile not opened correctly :", "C:\\NONE.CMD")}, h.log.lines);
  EXPECT_TRUE(h.run.cmd.commands.empty());
  EXPECT_EQ("C:\\NONE.CMD", h.run.cmd_name);
  EXPECT_EQ(kHarnessIni, h.run.ini_name);
}

TEST(ReadCmdFileStartTest, NamesShowTheirControlBytesEscaped) {
  CmdHarness h;
  h.opt.Verbose = 5;
  // The dot after \x1B matters: a hex escape takes in every hex digit that follows, so a letter
  // from A to F in its place would become part of the escape.
  h.host.PutFile("C:\\X\x1B.CMD", "; nothing\n");
  // The two readings cover both ways a CMD file's name gets into the log: the progress line after
  // a reading that worked, and the message about a failed open.
  ReadCmdFile(h.opt, h.run, "C:\\X\x1B.CMD", kHarnessIni);
  ReadCmdFile(h.opt, h.run, "C:\\NO\nNE.CMD", kHarnessIni);
  EXPECT_EQ((Lines{Labeled("CMD-File  : ", "C:\\X\\x1B.CMD"),
                   Labeled("CMDFile not opened correctly :", "C:\\NO\\nNE.CMD")}),
            h.log.lines);
  EXPECT_EQ("C:\\NO\nNE.CMD", h.run.cmd_name);  // the name itself stays as it is
}

TEST(ReadCmdFileTraceTest, FollowsTheIfStack) {
  CmdHarness h;
  h.opt.Verbose = 9;
  // After each line the top is 1, 0, -1, -1, -1, 0, 1, 1, 1, 1. The inner ELSE finds -1 and traces
  // no new state, and the last ENDIF finds no open block and leaves the bottom entry at 1.
  h.ReadCmd(
      "; note\n"
      "IF A == B\n"
      "IF A == A\n"
      "+[a]b=1\n"
      "ELSE\n"
      "ENDIF\n"
      "ELSE\n"
      "+[a]b=2\n"
      "ENDIF\n"
      "ENDIF\n");
  const std::string cmd = "CMD-File  : ";
  const Lines expected = {
      Labeled(cmd, "Is comment"),
      Labeled(cmd, "Is IF statement"),  // IF A == B
      Labeled(cmd, "Is IF"),
      Labeled(cmd, "IF returns 0"),
      Labeled(cmd, "Is IF statement"),  // IF A == A: not evaluated
      Labeled(cmd, "IF-Stack != 1 on top"),
      Labeled(cmd, "ELSE found"),  // changes nothing at -1
      Labeled(cmd, "ENDIF found"),
      Labeled(cmd, "ENDIF, now 0"),
      Labeled(cmd, "ELSE found"),
      Labeled(cmd, "ELSE, now 1"),
      Labeled(cmd, "Normal command"),
      Labeled(cmd, "ENDIF found"),
      Labeled(cmd, "ENDIF, now 1"),
      Labeled(cmd, "ENDIF found"),
      Labeled(cmd, kHarnessCmd),
  };
  // The level 9 traces of the substitution passes stand between these lines under labels of their
  // own, so the log is filtered by label before it is compared.
  EXPECT_EQ(expected, WithLabel(h.log, cmd));
  // The stray ENDIF is logged under its own label, which is why it is checked apart from the list
  // above. HandleEndif returns right after it, so no "ENDIF, now" line follows the last "ENDIF
  // found".
  EXPECT_EQ(Lines{Labeled("More ENDIF than IF statements", "")},
            WithLabel(h.log, "More ENDIF than IF statements"));
  EXPECT_EQ(Lines{"17 [a] b=2"}, Stored(h.run));
}

TEST(ReadCmdFileTraceTest, OneLineFormShowsItsRest) {
  CmdHarness h;
  h.opt.Verbose = 9;
  h.host.PutFile("C:\\YES.TXT", "");
  h.ReadCmd("IFEXISTFILE C:\\YES.TXT   +[x]y=1\n");
  // The test ends past the blanks that follow the file name, so the three spaces are not part of
  // the rest that ParseCommand gets.
  EXPECT_EQ(Lines{Labeled("Remaining part: ", "+[x]y=1")}, WithLabel(h.log, "Remaining part: "));
  EXPECT_EQ(
      (Lines{Labeled("CMD-File  : ", "Is IF statement"), Labeled("CMD-File  : ", "Is IF"),
             Labeled("CMD-File  : ", "IF returns 1"), Labeled("CMD-File  : ", "Normal command"),
             Labeled("CMD-File  : ", kHarnessCmd)}),
      WithLabel(h.log, "CMD-File  : "));
}

TEST(ReadCmdFileTraceTest, EveryLineIsShownAsReadAndAfterEachPass) {
  CmdHarness h;
  h.opt.Verbose = 10;
  h.host.SetEnv("USER", "john");
  h.ReadCmd("  +[a]u=%USER%\n");
  // The line as read must be logged first, because it is then moved into SubstEnv and can't be
  // shown afterwards.
  EXPECT_EQ(Labeled("CMD-File  : ", "  +[a]u=%USER%"), h.log.lines.at(0));
  EXPECT_EQ(Lines{Labeled("After SubstEnv  : ", "  +[a]u=john")},
            WithLabel(h.log, "After SubstEnv  : "));
  // The leading blanks survive SubstEnv but are gone here, although ReadCmdFile does its own
  // trimming only after this trace; ProcessVarline has already dropped them.
  EXPECT_EQ(Lines{Labeled("CMD after ProcessVarline : ", "+[a]u=john")},
            WithLabel(h.log, "CMD after ProcessVarline : "));
}

TEST(ReadCmdFileTraceTest, ProgressAtLevelFive) {
  CmdHarness h;
  h.opt.Verbose = 5;
  h.ReadCmd("+[a]b=1\n");
  // The name is logged once, after the last line was handled and the IF-Stack checked. It does not
  // appear when the file could not be opened or read.
  EXPECT_EQ(Lines{Labeled("CMD-File  : ", kHarnessCmd)}, h.log.lines);
}

// ---- O and W lines

TEST(OutputFileTest, WritesUpperCasedLinesWithTheHostLineEnd) {
  CmdHarness h;
  h.host.PutFile("C:\\OUT.TXT", "old text\n");
  h.ReadCmd("o out.txt\nw hello World\nW   second line  \n");
  EXPECT_EQ(HostLines({"HELLO WORLD", "SECOND LINE  "}), h.host.GetFile("C:\\OUT.TXT"));
  EXPECT_EQ(Lines{}, h.log.lines);
}

TEST(OutputFileTest, NextOutputLineClosesTheFirst) {
  CmdHarness h;
  h.opt.Verbose = 9;
  // A.TXT is opened twice and truncated each time, so "ONE" is lost and only "THREE" remains. Four
  // O lines give three "old Output file closed" messages, since C.TXT is closed by the end of the
  // reading, which logs none. C.TXT also shows that an O line creates its file even if no W line
  // follows.
  h.ReadCmd("O C:\\A.TXT\nW one\nO C:\\B.TXT\nW two\nO C:\\A.TXT\nW three\nO C:\\C.TXT\n");
  EXPECT_EQ(HostLines({"THREE"}), h.host.GetFile("C:\\A.TXT"));
  EXPECT_EQ(HostLines({"TWO"}), h.host.GetFile("C:\\B.TXT"));
  EXPECT_TRUE(h.host.HasFile("C:\\C.TXT"));
  EXPECT_EQ("", h.host.GetFile("C:\\C.TXT"));
  EXPECT_EQ(3u, WithLabel(h.log, "CMD-File  : old Output file closed").size());
  EXPECT_EQ(Labeled("CMD-File  : Output command : ", "C:\\B.TXT"),
            WithLabel(h.log, "CMD-File  : Output command : ").at(1));
  EXPECT_EQ(Labeled("CMD-File  : Output write command : ", "TWO"),
            WithLabel(h.log, "CMD-File  : Output write command : ").at(1));
}

TEST(OutputFileTest, FailuresAreErrors) {
  struct Case {
    const char* name;
    const char* cmd;
    Lines errors;
  };
  // A failed O line leaves no writer open, so the W line after it reports a second error instead
  // of writing anywhere. The read-only file is set up for every case, and its content must survive
  // the failed attempt to truncate it.
  const Case kCases[] = {
      {"WriteBeforeOutput", "W text\n", {Labeled("CMD-File  : ", "Output file is not open")}},
      {"CreateFails",
       "O C:\\RO.TXT\nW text\n",
       {Labeled("Create Outfile failed : ", "C:\\RO.TXT"),
        Labeled("CMD-File  : ", "Output file is not open")}},
      {"NoDirectory",
       "O C:\\NODIR\\X.TXT\n",
       {Labeled("Create Outfile failed : ", "C:\\NODIR\\X.TXT")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CmdHarness h;
    h.opt.Verbose = 1;
    h.host.PutFile("C:\\RO.TXT", "keep\n");
    h.host.SetReadOnly("C:\\RO.TXT", true);
    h.ReadCmd(c.cmd);
    EXPECT_EQ(c.errors, h.log.lines);
    EXPECT_EQ("keep\n", h.host.GetFile("C:\\RO.TXT"));
  }
}

TEST(OutputFileTest, LostWritesAreReportedWhenTheFileCloses) {
  CmdHarness h;
  platform::FaultyHost faulty(h.host);
  // WriteLine's outcome is not looked at, so each loss shows only when CloseOutput gets the
  // status. OUT.TXT is closed twice, once by the next O line and once at the end of the file,
  // which gives the same message twice. The path of the fault does not match OUT2.TXT, whose line
  // arrives.
  faulty.Fail(platform::FaultOp::kWrite, platform::Fault::OnPath("OUT.TXT", ENOSPC));
  RunContext run(h.log, faulty, h.client);
  h.opt.Verbose = 1;
  h.host.PutFile(kHarnessCmd,
                 "O C:\\OUT.TXT\nW one\nO C:\\OUT2.TXT\nW two\nO C:\\OUT.TXT\nW three\n");
  ReadCmdFile(h.opt, run, kHarnessCmd, kHarnessIni);
  EXPECT_EQ((Lines{Labeled("Write Outfile failed : ", "C:\\OUT.TXT"),
                   Labeled("Write Outfile failed : ", "C:\\OUT.TXT")}),
            h.log.lines);
  EXPECT_EQ(HostLines({"TWO"}), h.host.GetFile("C:\\OUT2.TXT"));
}

// A file that the host will not write through a planted symbolic link says so before the failure;
// other failures of the open do not.
TEST(OutputFileTest, RefusedLinkIsNamed) {
  struct Case {
    int error;
    Lines log;
  };
  const Case kCases[] = {
      {platform::kRefusedLink,
       {Labeled("Symbolic link not followed: ", "C:\\OUT.TXT"),
        Labeled("Create Outfile failed : ", "C:\\OUT.TXT"),
        Labeled("CMD-File  : ", "Output file is not open")}},
      {EACCES,
       {Labeled("Create Outfile failed : ", "C:\\OUT.TXT"),
        Labeled("CMD-File  : ", "Output file is not open")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    CmdHarness h;
    platform::FaultyHost faulty(h.host);
    // The error becomes the status of the open. Either way there is no writer and no file, so the
    // W line fails next, but the reading goes on to the edit command.
    faulty.Fail(platform::FaultOp::kOpenLineWriter, platform::Fault::OnPath("OUT.TXT", c.error));
    RunContext run(h.log, faulty, h.client);
    h.opt.Verbose = 1;
    h.host.PutFile(kHarnessCmd, "O C:\\OUT.TXT\nW x\n+[a]b=1\n");
    ReadCmdFile(h.opt, run, kHarnessCmd, kHarnessIni);
    EXPECT_EQ(c.log, h.log.lines);
    EXPECT_FALSE(h.host.HasFile("C:\\OUT.TXT"));
    EXPECT_EQ(Lines{"17 [a] b=1"}, Stored(run));  // the edit commands are kept
  }
}

// A name that holds a line feed (here through the environment; a wildcard reaches such names too)
// opens the file of that name, and every message shows it escaped.
TEST(OutputFileTest, NamesShowTheirControlBytesEscaped) {
  CmdHarness h;
  platform::FaultyHost faulty(h.host);
  // The fault names the file in upper case because the O line is upper-cased after substitution,
  // which turns the "a\nb" of the variable into "A\nB".
  faulty.Fail(platform::FaultOp::kWrite, platform::Fault::OnPath("C:\\A\nB.TXT", ENOSPC));
  RunContext run(h.log, faulty, h.client);
  h.opt.Verbose = 9;
  h.host.SetEnv("N", "a\nb");
  // The file is split into lines before variables are replaced, so the line feed from %N% stays
  // inside the name and does not end the O line. The first O line fails at the open and the second
  // only when it is closed, which brings both failure messages into the log.
  h.host.PutFile(kHarnessCmd, "O C:\\NODIR\\%N%.TXT\nO C:\\%N%.TXT\nW x\n");
  ReadCmdFile(h.opt, run, kHarnessCmd, kHarnessIni);
  EXPECT_EQ((Lines{Labeled("CMD-File  : Output command : ", "C:\\NODIR\\A\\nB.TXT"),
                   Labeled("CMD-File  : Output command : ", "C:\\A\\nB.TXT")}),
            WithLabel(h.log, "CMD-File  : Output command : "));
  EXPECT_EQ(Lines{Labeled("Create Outfile failed : ", "C:\\NODIR\\A\\nB.TXT")},
            WithLabel(h.log, "Create Outfile failed : "));
  EXPECT_EQ(Lines{Labeled("Write Outfile failed : ", "C:\\A\\nB.TXT")},
            WithLabel(h.log, "Write Outfile failed : "));
  EXPECT_TRUE(h.host.HasFile("C:\\A\nB.TXT"));
}

TEST(OutputFileTest, SkippedBranchWritesNothing) {
  CmdHarness h;
  h.ReadCmd("IF A == B\nO C:\\X.TXT\nW x\nENDIF\nW y\n");
  EXPECT_FALSE(h.host.HasFile("C:\\X.TXT"));
  // There is one error, not two: the W line inside the block is skipped silently, while the one
  // after ENDIF takes effect and finds no file open, as the O line was skipped as well.
  EXPECT_EQ(Lines{Labeled("CMD-File  : ", "Output file is not open")}, h.log.lines);
}

TEST(OutputFileTest, OutputOverTheCmdFileCutsNothingOfTheReading) {
  CmdHarness h;
  // A reader that holds a few bytes at a time: the O line empties the file long before the
  // reading reaches the lines after it.
  h.host.set_read_buffer_size(8);
  h.ReadCmd("O C:\\LOGIN.CMD\nW hello\n+[a]x=1\nW world\n+[a]y=2\n");
  EXPECT_EQ((Lines{"17 [a] x=1", "17 [a] y=2"}), Stored(h.run));
  // The O line empties the CMD file and the W lines fill it again, so afterwards it holds their
  // text alone, while both edit commands come from the lines taken beforehand.
  EXPECT_EQ(HostLines({"HELLO", "WORLD"}), h.host.GetFile(kHarnessCmd));
}

// ---- E and EA lines

TEST(ExecTest, StartsAtOnceOrAfterTheRun) {
  CmdHarness h;
  h.opt.Verbose = 1;
  h.ReadCmd(
      "E notepad.exe c:\\readme.txt\nEA calc.exe\nea   write.exe x\nIF A == B\nE no.exe\n"
      "EA no.exe\nENDIF\n");
  // Only the E line has started a program at this point. The EA lines wait in exec_list without
  // their "EA" and leading blanks, and those in the false branch are neither started nor stored.
  EXPECT_EQ(Lines{"NOTEPAD.EXE C:\\README.TXT"}, h.host.started);
  EXPECT_EQ((Lines{"CALC.EXE", "WRITE.EXE X"}), h.run.cmd.exec_list);
  // The result of the one successful start; values below 32 count as failures. Storing an EA line
  // leaves it unchanged.
  EXPECT_EQ(33, h.run.last_exec_result);
  // The E is replaced by a blank, not removed: "E NOTEPAD.EXE" shows with two blanks in front, and
  // "EA CALC.EXE" as " A CALC.EXE".
  EXPECT_EQ((Lines{Labeled("Execute processing :", "  NOTEPAD.EXE C:\\README.TXT"),
                   Labeled("Execute after processing stored : ", " A CALC.EXE"),
                   Labeled("Execute after processing stored : ", " A   WRITE.EXE X")}),
            h.log.lines);

  h.log.lines.clear();
  h.opt.Verbose = 9;
  RunStoredExecs(h.opt, h.run);
  // The host's list grows over both calls, so the program of the E line still comes first,
  // followed by the stored ones in the order of their lines.
  EXPECT_EQ((Lines{"NOTEPAD.EXE C:\\README.TXT", "CALC.EXE", "WRITE.EXE X"}), h.host.started);
  EXPECT_TRUE(h.run.cmd.exec_list.empty());
  EXPECT_EQ((Lines{Labeled("Executing : ", "CALC.EXE"), Labeled("Executing : ", "WRITE.EXE X")}),
            h.log.lines);
}

TEST(ExecTest, FailedStartsAreReportedAndKept) {
  CmdHarness h;
  h.opt.Verbose = 1;
  h.host.FailStart("NOPE.EXE", 2);
  h.host.FailStart("BAD.EXE", 13);
  // $(_ERRORCODE) is replaced when its line is handled, not when the file is read in, so it sees
  // the 2 that the E line above it has just left. The failed start does not keep the later lines
  // from being applied.
  h.ReadCmd("E nope.exe\n+[a]rc=$(_ERRORCODE)\nEA bad.exe\nEA ok.exe\n");
  EXPECT_EQ(2, h.run.last_exec_result);
  EXPECT_EQ(Lines{"17 [a] rc=2"}, Stored(h.run));
  EXPECT_EQ((Lines{Labeled("Execute processing :", "  NOPE.EXE"), Labeled("Execute failed", ""),
                   Labeled("Execute after processing stored : ", " A BAD.EXE"),
                   Labeled("Execute after processing stored : ", " A OK.EXE")}),
            h.log.lines);

  h.log.lines.clear();
  RunStoredExecs(h.opt, h.run);
  // A stored program that fails is reported with its result, here 13, unlike an E line, whose
  // message carries no number. The loop then goes on to the next entry.
  EXPECT_EQ(Lines{Labeled("Execute failed with errno ", "13")}, h.log.lines);
  EXPECT_EQ(33, h.run.last_exec_result);  // the last start counts
  EXPECT_EQ(Lines{"OK.EXE"}, h.host.started);

  // A new reading starts the result afresh.
  h.ReadCmd("+[a]rc=$(_ERRORCODE)\n");
  EXPECT_EQ(Lines{"17 [a] rc=0"}, Stored(h.run));
}

TEST(ExecTest, QuietAtVerboseZero) {
  CmdHarness h;
  h.opt.Verbose = 0;
  h.host.FailStart("NOPE.EXE", 2);
  h.ReadCmd("EA nope.exe\n");
  RunStoredExecs(h.opt, h.run);
  EXPECT_EQ(Lines{}, h.log.lines);
  // The level silences the messages only: the program is still tried, and its result of 2 is kept.
  EXPECT_EQ(2, h.run.last_exec_result);
}

}  // namespace

// ---- Findings

TEST(ReadCmdFileFindingsTest, FindingsKnowTheirFileAndLine) {
  CmdHarness h;
  FindingList found;
  // During the reading LocateFindings adds the file and line to each finding before it reaches
  // this list. The pointer is not owned, so the list has to live as long as the run uses it.
  h.run.findings = &found;
  h.ReadCmd(
      "+[a]k=v\n"
      "+[a]\n"
      "IF EXIST BOGUS X\n"
      "ENDIF\n"
      "EA NOTEPAD\n");
  struct Expected {
    FindingCode code;
    int line;
    const char* text;
  };
  const Expected kExpected[] = {{FindingCode::kCommandWithoutKey, 2, "[a]"},
                                {FindingCode::kUnknownExistKind, 3, "BOGUS"},
                                {FindingCode::kExecStored, 5, " A NOTEPAD"}};
  // This must be an ASSERT: the loop runs over the findings that were made and indexes kExpected
  // with the same i, so one finding too many would read past the end of the array.
  ASSERT_EQ(std::size(kExpected), found.findings.size());
  for (size_t i = 0; i < found.findings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kExpected[i].code, found.findings[i].code);
    EXPECT_EQ(kHarnessCmd, found.findings[i].file);
    EXPECT_EQ(kExpected[i].line, found.findings[i].line);
    EXPECT_EQ(kExpected[i].text, found.findings[i].text);
  }
  // The reading puts the run's own sink back.
  EXPECT_EQ(&found, h.run.findings);

  // A CMD file that cannot be opened is a finding of the file as a whole.
  found.findings.clear();
  // The open fails before LocateFindings is set up, so no line is known and it stays 0; the file
  // name comes from the path given to ReportFinding directly.
  ReadCmdFile(h.opt, h.run, "C:\\NONE.CMD", kHarnessIni);
  ASSERT_EQ(1u, found.findings.size());
  EXPECT_EQ(FindingCode::kCmdFileNotOpened, found.findings[0].code);
  EXPECT_EQ("C:\\NONE.CMD", found.findings[0].file);
  EXPECT_EQ(0, found.findings[0].line);
}

}  // namespace kovra
