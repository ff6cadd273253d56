#include "shell/kovra_app.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/findings.h"
#include "base/run_context.h"
#include "commands/wildcards.h"
#include "ini/update.h"
#include "netware/fake_client.h"
#include "platform/faulty_host.h"
#include "platform/mem_host.h"
#include "platform/preview_host.h"
#include "preview/preview_report.h"
#include "shell/command_line.h"
#include "shell/console_log.h"

namespace kovra {

namespace {

// What a handler saw: the mode, the options and the two paths.
struct Call {
  std::string mode;
  // A copy, so a test can still read the options after RunKovra has returned.
  Options opt;
  std::string first;
  std::string second;
};

// Labels of the tests' own, compared as text with Call::mode; the program does not print them.
constexpr char kIcm[] = "icm";
constexpr char kGrpEdit[] = "grp-edit";
constexpr char kCompile[] = "compile";
constexpr char kDecompile[] = "decompile";
constexpr char kIni[] = "ini";

// A handler that records its calls in *calls under the name of its mode.
ModeHandler Recorder(std::vector<Call>* calls, const char* mode) {
  // Only the two pointers are captured, so the list and the label must outlive the handler. The
  // labels are constants and the list is a local or a fixture member that lives past the run.
  return [calls, mode](const Options& opt, RunContext&, const std::string& first,
                       const std::string& second) {
    calls->push_back({mode, opt, first, second});
  };
}

// Every mode recording into *calls.
ModeHandlers AllRecorders(std::vector<Call>* calls) {
  // The entries are matched to the members of ModeHandlers by position: a change in the order
  // there would put the labels on the wrong modes. The last two stay empty, so these handlers
  // offer neither a lint nor a preview report.
  return {Recorder(calls, kIcm),
          Recorder(calls, kGrpEdit),
          Recorder(calls, kCompile),
          Recorder(calls, kDecompile),
          Recorder(calls, kIni),
          {},
          {}};
}

// GoogleTest builds a new object for each test, so nothing carries over from one test to the next.
// Within one test, calls and host.out_lines keep growing over several runs until the test clears
// them.
class KovraAppTest : public testing::Test {
 protected:
  KovraAppTest() : log(host), run(log, host, client) {}

  int Run(const std::vector<std::string>& args) {
    int code = RunKovra(args, run, AllRecorders(&calls));
    // The log is closed here, before a test reads the log file back from the host or starts a
    // second run.
    log.Close();
    return code;
  }
  // The host keeps its lines without a line end; one is added to each, so a run that printed the
  // banner alone compares equal to kBanner.
  std::string Out() const {
    std::string out;
    for (const std::string& line : host.out_lines) out += line + "\n";
    return out;
  }

  // The order of declaration matters: members are built from top to bottom, log takes host, and
  // run takes log, host and client.
  platform::MemHost host;
  netware::FakeClient client;
  ConsoleLog log;
  RunContext run;
  std::vector<Call> calls;
};

// Ends in a newline to suit Out(); a comparison with a single host line has to add "\n" to that
// line first.
const char kBanner[] = "kovra16 - INI, NET.CFG and group file manager V2.51  1996.02.27\n";

// The exit status says whether the run did what it was asked, whatever the verbose level: an
// error message of level 1 or a bad switch gives 1, a level-1 notice does not, a run that cannot
// start gives 2.
TEST_F(KovraAppTest, ExitStatusTellsWhetherTheRunDidWhatItWasAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // what the INI handler logs: "" nothing, "!" a level-1 notice
    int status;
  };
  // In the "invalid switch" row the handler does nothing, so the 1 comes from /t alone. In the
  // "wrong count" row the handler is not reached.
  const Case kCases[] = {
      {"clean", {"a.ini", "b.cmd"}, "", 0},
      {"level-1 error", {"a.ini", "b.cmd"}, "Copy TMP to INI returns NOT OK", 1},
      {"error under /v0", {"a.ini", "b.cmd", "/v0"}, "Copy TMP to INI returns NOT OK", 1},
      {"level-3 notice", {"a.ini", "b.cmd"}, "3", 0},
      {"level-1 notice", {"a.ini", "b.cmd"}, "!", 0},
      {"invalid switch", {"a.ini", "b.cmd", "/t"}, "", 1},
      {"wrong count", {"a.ini"}, "", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new host, log and context for each row, so findings left by one row cannot affect the
    // status of the next. Only the client is shared.
    platform::MemHost mem;
    ConsoleLog console(mem);
    RunContext context(console, mem, client);
    ModeHandlers handlers = AllRecorders(&calls);
    const std::string message = c.message;
    handlers.update_ini = [message](const Options& opt, RunContext& r, const std::string&,
                                    const std::string&) {
      // Two level-1 messages take different routes: the notice goes through ReportFinding with its
      // own code and leaves the status at 0, while a level-1 line sent straight to LogLabeled
      // counts as an error and gives 1.
      if (message == "!") {
        ReportFinding(opt.Verbose, r.log, r.findings, FindingCode::kExecStarted, "x");
      } else if (message == "3") {
        r.log.LogLabeled(opt.Verbose, 3, "CMD-Scan  : ", "No commands found to excecute");
      } else if (!message.empty()) {
        r.log.LogLabeled(opt.Verbose, 1, message, "");
      }
    };
    EXPECT_EQ(c.status, RunKovra(c.args, context, handlers));
  }
}

TEST_F(KovraAppTest, NoArgumentsAsksForTheFileNames) {
  EXPECT_EQ(2, Run({}));  // nothing could run
  EXPECT_EQ(std::string(kBanner) +
                "Wrong number of parameters for INI-file\n"
                "Type KOVRA -? for detailed help\n",
            Out());
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(run.close_window_at_end);
  // The window titles are set even though no mode could run.
  EXPECT_EQ("About KOVRA 2.51", host.console_titles().about_text);
  EXPECT_EQ("Console KOVRA 16", host.console_titles().console_title);
}

TEST_F(KovraAppTest, HelpShowsTheBannerEvenWithNoBannerAndRunsNothing) {
  // The help switch wins over two valid file names: the status is 0 and no handler is called.
  EXPECT_EQ(0, Run({"/!", "/h", "a.ini", "b.cmd"}));
  ASSERT_EQ(1u, host.out_lines.size());
  EXPECT_EQ(kBanner, host.out_lines[0] + "\n");
  ASSERT_FALSE(host.err_lines.empty());
  EXPECT_EQ("Usage:", host.err_lines[0]);
  // A hex escape takes in every hex digit that follows it. The slash ends it here, so \xDD is a
  // single byte; a letter from a to f in that place would become part of the number.
  EXPECT_EQ("kovra [options] {/c\xDD/d} <GRP-file> [options] <GRI-file> [options]",
            host.err_lines[4]);
  EXPECT_EQ("<[Windows]load=nwpopup.exe : Removes it from the load line", host.err_lines.back());
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(run.close_window_at_end);
}

TEST_F(KovraAppTest, DispatchTakesTheFirstModeThatApplies) {
  struct Case {
    std::vector<std::string> args;
    const char* mode;  // nullptr: a wrong count, nothing runs
    const char* message;
  };
  // The meaning of /c depends on the number of names: one name is an ICM file, two are a compile,
  // and none or three give the ICM complaint. With two names, /g beside /c goes to the GRP edit
  // and /d beside /c still compiles, because the earlier rule wins.
  const Case kCases[] = {
      {{"/C", "a.grp", "b.gri"}, kCompile, ""},
      {{"/c", "x.icm"}, kIcm, ""},
      {{"/c"}, nullptr, "Wrong number of parameters for ICM-file"},
      {{"/g", "/c", "a.grp", "b.cmd"}, kGrpEdit, ""},
      {{"/c", "/d", "a", "b"}, kCompile, ""},
      {{"/d", "a.grp"}, nullptr, "Wrong number of parameters for Decompile-GRP-file"},
      {{"/d", "a.grp", "b.gri"}, kDecompile, ""},
      {{"/g", "a.grp"}, nullptr, "Wrong number of parameters for GRP-CMD-file"},
      {{"a", "b", "c"}, nullptr, "Wrong number of parameters for INI-file"},
      {{"/c", "a", "b", "c"}, nullptr, "Wrong number of parameters for ICM-file"},
      {{"win.ini", "x.cmd"}, kIni, ""},
  };
  for (const Case& c : kCases) {
    // The row that holds only "/c" has no second argument to show.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[0] + " " + c.args[1] : "");
    platform::MemHost fresh_host;
    netware::FakeClient fresh_client;
    ConsoleLog fresh_log(fresh_host);
    RunContext fresh_run(fresh_log, fresh_host, fresh_client);
    calls.clear();
    RunKovra(c.args, fresh_run, AllRecorders(&calls));
    if (c.mode == nullptr) {
      EXPECT_TRUE(calls.empty());
      // The three lines are the banner, the complaint of the chosen mode and the hint.
      ASSERT_EQ(3u, fresh_host.out_lines.size());
      EXPECT_EQ(c.message, fresh_host.out_lines[1]);
      EXPECT_EQ("Type KOVRA -? for detailed help", fresh_host.out_lines[2]);
    } else {
      ASSERT_EQ(1u, calls.size());
      EXPECT_EQ(c.mode, calls[0].mode);
    }
  }
}

TEST_F(KovraAppTest, FileNamesAreQualifiedBeforeTheHandler) {
  Run({"win.ini", "F:login.cmd"});
  ASSERT_EQ(1u, calls.size());
  // A bare name gets ".\" in front. F:login.cmd already has a drive and stays as it is.
  EXPECT_EQ(".\\win.ini", calls[0].first);
  EXPECT_EQ("F:login.cmd", calls[0].second);
  // The options carry the qualified name too, not the one typed.
  EXPECT_EQ(".\\win.ini", calls[0].opt.FileName[0]);
}

TEST_F(KovraAppTest, SwitchesSetTheirFields) {
  struct Case {
    std::vector<std::string> args;
    // A pointer to a member, so that one table can check different fields of Options; it is
    // applied to the recorded options with .* below.
    int16_t Options::*field;
    int16_t value;
    const char* console;  // the console line after the banner, or ""
  };
  // At most two characters after /v count: /v12 gives 12 and /v305 gives 30, without the 5. In
  // /v3x the 3 takes the tens place and x adds nothing, so the value is again 30, this time with a
  // message. The -W row shows that a dash and a capital work like a slash and a small letter. The
  // /t=x row sets no field, so it expects the value Verbose has when no switch changes it.
  const Case kCases[] = {
      {{"/v"}, &Options::Verbose, 1, ""},
      {{"/v0"}, &Options::Verbose, 0, ""},
      {{"/v12"}, &Options::Verbose, 12, ""},
      {{"/v3x"}, &Options::Verbose, 30, "Invalid Verbosemode </v3x> found"},
      {{"/vx"}, &Options::Verbose, 1, "Invalid Verbosemode </vx> found"},
      {{"/v305"}, &Options::Verbose, 30, ""},
      {{"/s5"}, &Options::SwapMode, 5, ""},
      {{"/s"}, &Options::SwapMode, 1, ""},
      {{"/s12"}, &Options::SwapMode, 1, ""},
      {{"/sx"}, &Options::SwapMode, 1, "Invalid Swapmode </sx> found"},
      {{"/w7"}, &Options::CfgMode, 7, ""},
      {{"-W"}, &Options::CfgMode, 1, ""},
      {{"/wq"}, &Options::CfgMode, 1, "Invalid CFG-mode </wq> found"},
      {{"/e="}, &Options::Delimiter, 0, ""},
      {{"/e=;"}, &Options::Delimiter, ';', ""},
      {{"/o"}, &Options::OptionO, 1, ""},
      {{"/b"}, &Options::Backup, 1, ""},
      {{"/n"}, &Options::CreateMode, 1, ""},
      {{"/n=base.ini"}, &Options::CreateMode, 2, ""},
      {{"/t=x"}, &Options::Verbose, 4, "Invalid Option <t> found"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    platform::MemHost fresh_host;
    netware::FakeClient fresh_client;
    ConsoleLog fresh_log(fresh_host);
    RunContext fresh_run(fresh_log, fresh_host, fresh_client);
    // The list belongs to the fixture and is shared by all rows; without this the count of one
    // call below would fail from the second row on.
    calls.clear();
    std::vector<std::string> args = c.args;
    // Two plain names after the switch under test give the INI mode its right count, so its
    // handler runs and records the options.
    args.insert(args.end(), {"a.ini", "b.cmd"});
    ModeHandlers handlers;
    handlers.update_ini = Recorder(&calls, kIni);
    RunKovra(args, fresh_run, handlers);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.value, calls[0].opt.*c.field);
    // An option error comes first, before the banner; a valid switch prints nothing.
    ASSERT_GE(fresh_host.out_lines.size(), 1u);
    if (*c.console != '\0') {
      EXPECT_EQ(c.console, fresh_host.out_lines[0]);
    } else {
      for (const std::string& line : fresh_host.out_lines) {
        EXPECT_EQ(std::string::npos, line.find("Invalid")) << line;
      }
    }
  }
}

// --backup and --suffix, as cp and install read them: the environment fills in what the
// command line leaves out, none undoes /b, and a word or suffix that names nothing stops the run.
TEST_F(KovraAppTest, BackupOptionsSetTheNaming) {
  struct Case {
    std::vector<std::string> args;
    const char* version_control;  // VERSION_CONTROL, or nullptr
    const char* suffix_env;       // SIMPLE_BACKUP_SUFFIX, or nullptr
    int16_t backup;
    BackupNaming naming;
    const char* suffix;
  };
  const Case kCases[] = {
      {{"/b"}, nullptr, nullptr, 1, BackupNaming::kDos, "~"},
      {{"--backup"}, nullptr, nullptr, 1, BackupNaming::kExisting, "~"},
      {{"--backup"}, "numbered", nullptr, 1, BackupNaming::kNumbered, "~"},
      {{"--backup=simple"}, "numbered", ".old", 1, BackupNaming::kSimple, ".old"},
      {{"--suffix=.orig"}, nullptr, ".old", 1, BackupNaming::kExisting, ".orig"},
      {{"--backup=t", "/b"}, nullptr, nullptr, 1, BackupNaming::kNumbered, "~"},
      {{"/b", "--backup=off"}, nullptr, nullptr, 0, BackupNaming::kDos, "~"},
      {{"--backup"}, nullptr, "a/b", 1, BackupNaming::kExisting, "~"},  // not a suffix: the default
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    platform::MemHost fresh_host;
    if (c.version_control != nullptr) fresh_host.SetEnv("VERSION_CONTROL", c.version_control);
    if (c.suffix_env != nullptr) fresh_host.SetEnv("SIMPLE_BACKUP_SUFFIX", c.suffix_env);
    netware::FakeClient fresh_client;
    ConsoleLog fresh_log(fresh_host);
    RunContext fresh_run(fresh_log, fresh_host, fresh_client);
    calls.clear();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"a.ini", "b.cmd"});
    ModeHandlers handlers;
    handlers.update_ini = Recorder(&calls, kIni);
    RunKovra(args, fresh_run, handlers);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.backup, calls[0].opt.Backup);
    EXPECT_EQ(c.naming, calls[0].opt.BackupNames);
    EXPECT_EQ(c.suffix, calls[0].opt.BackupSuffix);
  }
  for (const char* bad : {"--backup=sometimes", "--suffix=", "--suffix=x/y"}) {
    SCOPED_TRACE(bad);
    calls.clear();
    EXPECT_EQ(2, Run({bad, "a.ini", "b.cmd"}));
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(KovraAppTest, BaseFileNameIsQualified) {
  Run({"/n=base.ini", "a.ini", "b.cmd"});
  EXPECT_EQ(".\\base.ini", run.base_file_name);
  // CreateMode 2 means that /n came with a name; /n alone gives 1. The at() throws if no call was
  // recorded, where [] would read past the end.
  EXPECT_EQ(2, calls.at(0).opt.CreateMode);
}

TEST_F(KovraAppTest, LogFileGetsItsHeaderAndTheLaterMessages) {
  // A fixed clock, because the log header holds the time of the run and the whole file is compared
  // below.
  host.set_local_time("Mon Dec 21 09:08:07 2026");
  Run({"/e", "/v9", "/l=run.log", "/n", "/e", "a.ini", "b.cmd"});
  // The first /e message comes before the log opens: console. The rest go only to the log.
  EXPECT_EQ("-E option found with no = sign", host.out_lines.at(0));
  EXPECT_EQ(std::string(kBanner), host.out_lines.at(1) + "\n");
  EXPECT_EQ(2u, host.out_lines.size());
  EXPECT_EQ(
      ";\n"
      ";kovra16 - INI, NET.CFG and group file manager V2.51  1996.02.27\n"
      ";\n"
      "; Running at Mon Dec 21 09:08:07 2026\n"
      ";\n"
      "; /e /v9 /l=run.log /n /e a.ini b.cmd\n"
      ";\n"
      "-N option found with no = sign\n"
      "-E option found with no = sign\n"
      "ValueList destroyed           \n",
      host.GetFile("C:\\run.log"));
}

TEST_F(KovraAppTest, LogOptionWithoutEqualSignTakesTheNameFromTheFourthCharacter) {
  // The name starts at the fourth character whether or not the third is an equal sign. In
  // "/lrun.log" the r stands where the sign belongs and is lost, which leaves "un.log".
  Run({"/lrun.log", "a.ini", "b.cmd"});
  EXPECT_TRUE(host.HasFile("un.log"));
  EXPECT_NE(std::string::npos, host.GetFile("un.log").find("; /lrun.log a.ini b.cmd\n"));
  // The warning came before the log was open; its label is 30 characters, so no blank follows.
  EXPECT_EQ("-L option found with no = sign", host.out_lines.at(0));
}

TEST_F(KovraAppTest, LogOptionWithoutNameOpensNoLog) {
  Run({"/l=", "a.ini", "b.cmd"});
  EXPECT_EQ("-L option with no filename found", host.out_lines.at(0));
  EXPECT_FALSE(log.LogFileOpen());
}

TEST_F(KovraAppTest, WildcardRunsTheHandlerForEachMatchInByteOrder) {
  // WIN.COM and SYSTEM.INI must not match WIN*.INI, while win3.ini shows that the match ignores
  // case. It comes after WIN.INI because 'W' (0x57) is below 'w' (0x77). The entries under HOME
  // serve the second run.
  for (const char* name : {"C:\\WIN.INI", "C:\\win3.ini", "C:\\WIN.COM", "C:\\SYSTEM.INI",
                           "C:\\HOME\\A\\WIN.INI", "C:\\HOME\\B\\WIN.INI", "C:\\HOME\\c\\x"}) {
    host.PutFile(name, "");
  }
  Run({"/v9", "WIN*.INI", "b.cmd"});
  ASSERT_EQ(2u, calls.size());
  // The matched part takes the spelling found on the host, not the one in the pattern.
  EXPECT_EQ(".\\WIN.INI", calls[0].first);
  EXPECT_EQ(".\\win3.ini", calls[1].first);
  EXPECT_EQ(".\\b.cmd", calls[1].second);

  // Every entry of HOME counts, also one without a WIN.INI: the handler reports that itself.
  calls.clear();
  Run({"HOME\\*\\win.ini", "b.cmd"});
  ASSERT_EQ(3u, calls.size());
  // Only the part with the wildcard is replaced. The tail stays as typed, here in small letters
  // although the host holds WIN.INI.
  EXPECT_EQ("HOME\\A\\win.ini", calls[0].first);
  EXPECT_EQ("HOME\\B\\win.ini", calls[1].first);
  EXPECT_EQ("HOME\\c\\win.ini", calls[2].first);
}

TEST_F(KovraAppTest, WildcardTraceKeepsItsThreeParts) {
  host.PutFile("C:\\HOME\\A\\WIN.INI", "");
  Run({"/v9", "C:\\HOME\\*\\WIN.INI", "b.cmd"});
  EXPECT_EQ("Part before wildcard :        C:\\HOME\\", host.out_lines.at(1));
  EXPECT_EQ("Part incl.  wildcard :        C:\\HOME\\*", host.out_lines.at(2));
  EXPECT_EQ("Part after  wildcard :        \\WIN.INI", host.out_lines.at(3));
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("C:\\HOME\\A\\WIN.INI", calls[0].first);
}

// A matched name that holds '*' or '?' (POSIX names may) is a name, not a pattern: read as one
// it matches itself again and again, until the stack runs out.
TEST_F(KovraAppTest, WildcardInAMatchedNameIsNotExpandedAgain) {
  for (const char* name : {"C:\\A*.INI", "C:\\B.INI", "C:\\D?\\X*\\WIN.INI"}) {
    host.PutFile(name, "");
  }
  Run({"C:\\*.INI", "b.cmd"});
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("C:\\A*.INI", calls[0].first);
  EXPECT_EQ("C:\\B.INI", calls[1].first);

  calls.clear();
  Run({"C:\\D*\\*\\WIN.INI", "b.cmd"});
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("C:\\D?\\X*\\WIN.INI", calls[0].first);
}

// A name without a directory or a drive (as an ICM line keeps it) lists the current directory.
TEST_F(KovraAppTest, WildcardWithoutADirectoryListsTheCurrentOne) {
  host.PutFile("C:\\WIN.INI", "");
  Options opt;
  ExpandWildcards(opt, run, "W*.INI", "b.cmd", Recorder(&calls, kIni));
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("WIN.INI", calls[0].first);
}

TEST_F(KovraAppTest, DriveWithoutDirectoryListsTheDrive) {
  host.PutFile("C:\\A.INI", "");
  Run({"C:*.INI", "b.cmd"});
  ASSERT_EQ(1u, calls.size());
  // The match is put straight after the drive, with no backslash added between them.
  EXPECT_EQ("C:A.INI", calls[0].first);
}

TEST_F(KovraAppTest, WildcardInTheSecondNameIsNotExpanded) {
  host.PutFile("C:\\A.CMD", "");
  Run({"a.ini", "*.cmd"});
  ASSERT_EQ(1u, calls.size());
  // The second name is still qualified like any other, and the handler runs once with the asterisk
  // in it, although A.CMD would match.
  EXPECT_EQ(".\\*.cmd", calls[0].second);
  EXPECT_EQ("Wildcards only supported in filename 1 !!!!", host.out_lines.at(1));
}

TEST_F(KovraAppTest, WildcardAtTheVeryStartIsPassedAsWritten) {
  host.PutFile("C:\\A\\WIN.INI", "");
  Options opt;
  // Calls the expansion directly, without argument parsing. C:\A\WIN.INI exists, so an expanded
  // name would contain the A; the handler gets the pattern itself instead.
  ExpandWildcards(opt, run, "*\\WIN.INI", "b.cmd", Recorder(&calls, kIni));
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("*\\WIN.INI", calls[0].first);
}

TEST_F(KovraAppTest, NothingMatchedCallsNothing) {
  // The host has no files here. A pattern without a match is dropped and not passed on as a file
  // name.
  Run({"/v9", "X*.INI", "b.cmd"});
  EXPECT_TRUE(calls.empty());
}

}  // namespace

// ---- The options of two dashes

TEST_F(KovraAppTest, DoubleDashEndsTheOptions) {
  // /b stands before the two dashes and is still a switch. The names after them start with a slash
  // and a dash, which would otherwise make them options.
  EXPECT_EQ(0, Run({"/b", "--", "/etc/app/win.ini", "-edit.cmd"}));
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(kIni, calls[0].mode);
  EXPECT_EQ("/etc/app/win.ini", calls[0].first);  // a directory part: kept as written
  EXPECT_EQ(".\\-edit.cmd", calls[0].second);
  EXPECT_EQ(1, calls[0].opt.Backup);
  EXPECT_EQ(kBanner, Out());
}

// Where '/' may begin a path, a word with a second '/' before any '=', or a '/name' that is no
// switch and names a file, is a file name; every other such word keeps its switch.
TEST_F(KovraAppTest, PosixPathsAreFileNames) {
  struct Case {
    bool posix;
    std::vector<std::string> args;
    std::vector<std::string> names;  // the two names the INI update gets; empty: it does not run
    std::string out;                 // the console, banner aside
  };
  const std::string hint =
      "Hint: /b.ini is a file or directory: put -- before file names that "
      "begin with '/'\n";
  const Case kCases[] = {
      {true,
       {"/srv/app/win.ini", "/srv/app/edit.cmd"},
       {"/srv/app/win.ini", "/srv/app/edit.cmd"},
       ""},
      // The second '/' after '=': the switch /n= with a POSIX base file.
      {true, {"/n=/srv/base.ini", "a.ini", "b.cmd"}, {".\\a.ini", ".\\b.cmd"}, ""},
      {true, {"/x.ini", "b.cmd"}, {"/x.ini", ".\\b.cmd"}, ""},
      // A switch letter stays a switch, with the hint when the word also names a file.
      {true, {"/b.ini", "a.ini", "b.cmd"}, {".\\a.ini", ".\\b.cmd"}, hint},
      {true, {"/y.ini", "a.ini", "b.cmd"}, {".\\a.ini", ".\\b.cmd"}, "Invalid Option <y> found\n"},
      // '/' always begins a switch where the host says so (Windows).
      {false, {"/x.ini", "a.ini", "b.cmd"}, {".\\a.ini", ".\\b.cmd"}, "Invalid Option <x> found\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0] + (c.posix ? " posix" : " windows"));
    platform::MemHost mem;
    mem.set_slash_may_begin_path(c.posix);
    mem.PutFile("/x.ini", "");
    mem.PutFile("/b.ini", "");
    ConsoleLog console(mem);
    RunContext context(console, mem, client);
    std::vector<Call> recorded;
    (void)RunKovra(c.args, context, AllRecorders(&recorded));
    ASSERT_EQ(1u, recorded.size());
    EXPECT_EQ(c.names, (std::vector<std::string>{recorded[0].first, recorded[0].second}));
    std::string out;
    for (const std::string& line : mem.out_lines) {
      if (line + "\n" != kBanner) out += line + "\n";
    }
    EXPECT_EQ(c.out, out);
  }
}

// --separator=C and --list-sep=C take one character that cannot be part of an item.
TEST_F(KovraAppTest, SeparatorIsOneCharacterOfNoName) {
  struct Case {
    const char* arg;
    int exit_code;
  };
  const Case kCases[] = {{"--separator=:", 0}, {"--list-sep=|", 0},  {"--separator=,", 0},
                         {"--separator=a", 2}, {"--separator=7", 2}, {"--separator= ", 2},
                         {"--separator=", 2},  {"--list-sep=::", 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arg);
    platform::MemHost mem;
    mem.PutFile("C:\\WIN.INI", "[w]\nk=a\n");
    ConsoleLog console(mem);
    RunContext context(console, mem, client);
    EXPECT_EQ(c.exit_code, RunKovra({"--list-add", c.arg, "WIN.INI", "w", "k", "b"}, context,
                                    AllRecorders(&calls)));
    if (c.exit_code == 0) {
      EXPECT_EQ(std::string("[w]\nk=a") + std::string(c.arg).back() + "b\n",
                mem.GetFile("C:\\WIN.INI"));
      continue;
    }
    EXPECT_EQ("[w]\nk=a\n", mem.GetFile("C:\\WIN.INI"));
    ASSERT_EQ(1u, mem.err_lines.size());
    EXPECT_EQ(0u, mem.err_lines[0].find("Invalid separator <")) << mem.err_lines[0];
  }
}

// A one-line operation prints its result alone on standard output; its messages, the errors
// among them, go to standard error. A CMD file run keeps them on standard output.
TEST_F(KovraAppTest, OneLineOperationsKeepStandardOutputForTheResult) {
  host.PutFile("C:\\WIN.INI", "[w]\nk = v\n\n\n; note\n[x]\n");
  EXPECT_EQ(0, Run({"/v5", "--get", "WIN.INI", "w", "k"}));
  EXPECT_EQ((std::vector<std::string>{"v"}), host.out_lines);
  EXPECT_EQ(0, Run({"--get", "WIN.INI"}));
  EXPECT_EQ((std::vector<std::string>{"v", "w", "x"}), host.out_lines);
  host.err_lines.clear();
  EXPECT_EQ(0, Run({"/v5", "--set", "WIN.INI", "w", "k", "x"}));
  EXPECT_EQ(3u, host.out_lines.size());
  ASSERT_FALSE(host.err_lines.empty());
  EXPECT_EQ(0u, host.err_lines[0].find("INI-Scan  : ")) << host.err_lines[0];
  // The layout stays: only the value is new.
  EXPECT_EQ("[w]\nk = x\n\n\n; note\n[x]\n", host.GetFile("C:\\WIN.INI"));
  // --reflow writes the file as a CMD file run does.
  EXPECT_EQ(0, Run({"/v0", "--reflow", "--set", "WIN.INI", "w", "k", "x"}));
  EXPECT_EQ("[w]\nk=x\n; note\n\n[x]\n\n", host.GetFile("C:\\WIN.INI"));
  EXPECT_EQ(2, Run({"--reflow", "--keep-layout", "--set", "WIN.INI", "w", "k", "y"}));
  EXPECT_EQ(2, Run({"--value=x", "--set", "WIN.INI", "w", "k", "y"}));
  EXPECT_EQ("[w]\nk=x\n; note\n\n[x]\n\n", host.GetFile("C:\\WIN.INI"));
}

TEST_F(KovraAppTest, UnknownLongOptionStopsTheRun) {
  // Reading goes on after the unknown option, so /x behind it is still reported. The run stops
  // before the banner, which is why Out() holds that one message alone.
  EXPECT_EQ(2, Run({"a.ini", "--dryrun", "b.cmd", "/x", "--"}));
  EXPECT_TRUE(calls.empty());
  // /x keeps its message and its place; the long option's goes to standard error.
  EXPECT_EQ("Invalid Option <x> found\n", Out());
  EXPECT_EQ((std::vector<std::string>{"Unknown option <--dryrun> found, see kovra16 --help"}),
            host.err_lines);
}

TEST_F(KovraAppTest, LockTimeoutTakesWholeSecondsUpToADay) {
  struct Case {
    const char* arg;
    int exit_code;
    int timeout_ms;  // what the run waits for a lock afterwards
  };
  // A day is 24 * 60 * 60 = 86400 seconds, or 86400000 milliseconds, which fits a 32-bit int. One
  // second more is refused. Each refused value gives status 2, runs nothing and leaves the wait at
  // 30000.
  const Case kCases[] = {{"--lock-timeout=5", 0, 5000},         {"--lock-timeout=0", 0, 0},
                         {"--lock-timeout=86400", 0, 86400000}, {"--lock-timeout=86401", 2, 30000},
                         {"--lock-timeout=", 2, 30000},         {"--lock-timeout=-1", 2, 30000},
                         {"--lock-timeout=1s", 2, 30000},       {"--lock-timeout", 2, 30000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arg);
    platform::MemHost mem;
    ConsoleLog console(mem);
    RunContext context(console, mem, client);
    std::vector<Call> recorded;
    EXPECT_EQ(c.exit_code, RunKovra({"a.ini", c.arg, "b.cmd"}, context, AllRecorders(&recorded)));
    EXPECT_EQ(c.timeout_ms, context.lock_timeout_ms);
    EXPECT_EQ(c.exit_code == 0 ? 1u : 0u, recorded.size());
  }
}

TEST_F(KovraAppTest, VersionAndHelp) {
  // --version is obeyed between file names, and its banner appears in spite of /!, which turns the
  // banner off for a normal run.
  EXPECT_EQ(0, Run({"a.ini", "--version", "/!", "b.cmd"}));
  EXPECT_EQ(kBanner, Out());
  EXPECT_TRUE(calls.empty());
  // The host is the same for all runs of this test, and the checks below count lines from 0.
  host.out_lines.clear();
  // --help: the usage text, all on standard output, naming every long option.
  EXPECT_EQ(0, Run({"--help", "a.ini", "b.cmd"}));
  EXPECT_TRUE(host.err_lines.empty());
  ASSERT_GE(host.out_lines.size(), 2u);
  EXPECT_EQ(kBanner, host.out_lines[0] + "\n");
  EXPECT_EQ("Usage:", host.out_lines[1]);
  const std::string usage = Out();
  // The spaces around the bare two dashes keep that entry from matching inside another option such
  // as --get.
  for (const char* option :
       {"--get", "--set", "--del", "--list-add", "--list-del", "--restore", "--dry-run", "--lint",
        "--json", "--keep-layout", "--lock-timeout", "--version", "  --  ", "Exit status"}) {
    EXPECT_NE(std::string::npos, usage.find(option)) << option;
  }
  EXPECT_TRUE(calls.empty());
  // /h and /?: the old screen, mostly on standard error, also beside --help.
  for (const char* old_help : {"/h", "/?"}) {
    host.out_lines.clear();
    host.err_lines.clear();
    EXPECT_EQ(0, Run({old_help, "--help"}));
    EXPECT_EQ(kBanner, Out());
    ASSERT_FALSE(host.err_lines.empty());
    EXPECT_EQ("Usage:", host.err_lines[0]);
  }
}

// A dry run: the mode runs on a preview over the machine; the reporter gets what it kept.
// Memory that runs out anywhere in an update ends the run with a level-1 message and exit 1: the
// INI file as it was, no temporary file left, and no later file of the run touched.
TEST(OutOfMemoryTest, EndsTheRunAndLeavesTheFilesAsTheyWere) {
  struct Case {
    const char* where;
    platform::FaultOp op;
    platform::Fault fault;
    bool copy_back;  // the temporary file cannot be renamed: its lines are copied back
  };
  const Case cases[] = {
      {"reading the INI file", platform::FaultOp::kRead,
       platform::Fault::OnPath("A\\WIN.INI", ENOMEM).After(1), false},
      {"writing the temporary file", platform::FaultOp::kWrite,
       platform::Fault::Nth(1, ENOMEM).After(3), false},
      {"copying the new text back", platform::FaultOp::kRead,
       platform::Fault::OnPath("K16MEM.TMP", ENOMEM).After(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    platform::MemHost mem;
    mem.AddDir("C:\\A");
    mem.AddDir("C:\\B");
    mem.PutFile("C:\\A\\WIN.INI", "[a]\nk=1\n");
    mem.PutFile("C:\\B\\WIN.INI", "[a]\nk=1\n");
    mem.PutFile("C:\\LOGIN.CMD", "+[a]k=2\n");
    platform::FaultyHost host(mem);
    host.QueueTempNames({"K16MEM.TMP"});
    host.Fail(c.op, c.fault);
    if (c.copy_back) host.Fail(platform::FaultOp::kReplaceFileWith, platform::Fault::Every(EXDEV));
    netware::FakeClient client;
    ConsoleLog log(host);
    RunContext run(log, host, client);
    ModeHandlers handlers;
    handlers.update_ini = [](const Options& opt, RunContext& r, const std::string& first,
                             const std::string& second) { UpdateIni(opt, r, first, second); };
    EXPECT_EQ(1, RunKovra({"C:\\?\\WIN.INI", "C:\\LOGIN.CMD", "/!"}, run, handlers));
    log.Close();
    EXPECT_EQ("[a]\nk=1\n", mem.GetFile("C:\\A\\WIN.INI"));
    EXPECT_EQ("[a]\nk=1\n", mem.GetFile("C:\\B\\WIN.INI"));  // the run ended before it
    EXPECT_FALSE(mem.FileExists("C:\\K16MEM.TMP"));
    ASSERT_FALSE(mem.out_lines.empty());
    EXPECT_EQ(0u, mem.out_lines.back().rfind("Out of memory, run ended", 0))
        << mem.out_lines.back();
  }
}

// A dry run: the mode runs on a preview over the machine; the reporter gets what it kept.
class DryRunTest : public KovraAppTest {
 protected:
  DryRunTest() {
    host.PutFile("C:\\WIN.INI", "old\n");
    // All file and program work goes through r.host, which is the preview in a dry run and the
    // machine in a real one, so the same handler serves both.
    handlers.update_ini = [this](const Options&, RunContext& r, const std::string& first,
                                 const std::string&) {
      (void)r.host.WriteFileAtomically(first, platform::LineEnd::kLf, [](platform::LineWriter& w) {
        w.WriteLine("new");
        return true;
      });
      (void)r.host.StartDetached("NOTEPAD.EXE A");
      // The file was on the host beforehand and has just been written, so the preview has to
      // answer that it exists.
      seen_by_handler = r.host.FileExists(first) ? "exists" : "missing";
    };
    handlers.report_preview = [this](const Options&, RunContext&,
                                     const platform::PreviewHost& preview) {
      // Copied into the fixture, so that the test can look at the captured files after the run is
      // over.
      reported = preview.Captured();
      // This value becomes the exit status of a dry run that did not fail.
      return 1;
    };
  }
  // Like Run(), but with the handlers of this fixture, which a test may replace before the call.
  int DryRun(const std::vector<std::string>& args) {
    int code = RunKovra(args, run, handlers);
    log.Close();
    return code;
  }

  ModeHandlers handlers;
  std::string seen_by_handler;
  std::vector<platform::CapturedFile> reported;
};

TEST_F(DryRunTest, ChangesNothingAndReportsWhatItKept) {
  EXPECT_EQ(1, DryRun({"WIN.INI", "/l=RUN.LOG", "LOGIN.CMD", "--check"}));
  EXPECT_EQ("old\n", host.GetFile("C:\\WIN.INI"));
  EXPECT_TRUE(host.started.empty());
  EXPECT_EQ("exists", seen_by_handler);
  ASSERT_EQ(1u, reported.size());
  EXPECT_EQ(".\\WIN.INI", reported[0].name);
  EXPECT_EQ(std::optional<std::string>("new\n"), reported[0].Text());
  // The log file alone is written, and it names the program as the console does: on standard
  // error, which a dry run's messages take so that standard output carries the diff alone.
  const std::string log_text = host.GetFile("C:\\RUN.LOG");
  EXPECT_NE(std::string::npos, log_text.find("\nDry run, not started :        NOTEPAD.EXE A\n"));
  EXPECT_TRUE(host.out_lines.empty());
  ASSERT_FALSE(host.err_lines.empty());
  EXPECT_EQ("Dry run, not started :        NOTEPAD.EXE A", host.err_lines.back());
}

TEST_F(DryRunTest, WrongCountOrNoReporterIsExitTwo) {
  EXPECT_EQ(2, DryRun({"--dry-run", "WIN.INI"}));
  EXPECT_EQ("old\n", host.GetFile("C:\\WIN.INI"));
  // The next call has both names, so the count is right and the 2 can only come from the empty
  // reporter entry.
  handlers.report_preview = nullptr;
  EXPECT_EQ(2, DryRun({"--dry-run", "WIN.INI", "LOGIN.CMD"}));
  EXPECT_EQ("--dry-run is not available in this build", host.err_lines.back());
}

// A preview that lacked the INI file or the CMD file shows no change where the real run would
// fail: 2, also under /v0, where the message is not written.
TEST_F(DryRunTest, MissingInputIsExitTwo) {
  struct Case {
    std::vector<FindingCode> reported;
    std::vector<std::string> args;
    int status;
  };
  // The reporter of the fixture returns 1. The last row keeps that value, while in the first two
  // rows the reported finding turns it into 2.
  const Case kCases[] = {
      {{FindingCode::kIniFileNotFound}, {"--dry-run", "/v0", "WIN.INI", "LOGIN.CMD"}, 2},
      {{FindingCode::kCmdFileNotOpened}, {"--dry-run", "/v0", "WIN.INI", "LOGIN.CMD"}, 2},
      // A missing file taken as empty under /n is no failure of the preview.
      {{FindingCode::kInputFileMissing, FindingCode::kEmptyFileUsed},
       {"--dry-run", "/n", "WIN.INI", "LOGIN.CMD"},
       1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(InfoOf(c.reported[0]).label);
    // A new context for each row, so that the findings of one row do not count in the next; the
    // host with WIN.INI is shared.
    ConsoleLog console(host);
    RunContext context(console, host, client);
    const std::vector<FindingCode> codes = c.reported;
    handlers.update_ini = [codes](const Options& opt, RunContext& r, const std::string&,
                                  const std::string&) {
      for (const FindingCode code : codes) {
        ReportFinding(opt.Verbose, r.log, r.findings, code, "");
      }
    };
    EXPECT_EQ(c.status, RunKovra(c.args, context, handlers));
  }
}

// Under --json standard output carries the report alone: no banner, no message line; the log
// file is written as usual; a dry run's report holds each file's diff.
TEST_F(DryRunTest, JsonReportStandsAloneOnStandardOutput) {
  // The real reporter replaces the stub of the fixture, because the test reads the diff it writes.
  handlers.report_preview = preview::ReportPreview;
  handlers.update_ini = [](const Options& opt, RunContext& r, const std::string& first,
                           const std::string&) {
    r.log.LogLabeled(opt.Verbose, 5, "INI-Scan  : ", first);
    r.log.LogLabeled(opt.Verbose, 1, "Removefile failed: ", "K16AAAAA.TMP");
    (void)r.host.WriteFileAtomically(first, platform::LineEnd::kLf, [](platform::LineWriter& w) {
      w.WriteLine("new");
      return true;
    });
  };
  for (const bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "dry run" : "real run");
    // The real run goes first and leaves "new" in the file. The old text is put back so that the
    // dry run has a change to show.
    host.PutFile("C:\\WIN.INI", "old\n");
    host.out_lines.clear();
    std::vector<std::string> args = {"--json", "WIN.INI", "/l=RUN.LOG", "LOGIN.CMD"};
    if (dry_run) args.push_back("--dry-run");
    // The error of the handler; a dry run cannot show a run that fails.
    const int status = dry_run ? 2 : 1;
    EXPECT_EQ(status, DryRun(args));
    // The whole report is a single line, so parsing that line alone has to succeed.
    ASSERT_EQ(1u, host.out_lines.size());
    const nlohmann::json doc = nlohmann::json::parse(host.out_lines[0]);
    EXPECT_EQ(status, doc["status"]);
    EXPECT_EQ(dry_run, doc["dry_run"]);
    EXPECT_EQ(".\\RUN.LOG", doc["log_file"]["named"]);
    const nlohmann::json& entry = doc["files"][0];
    EXPECT_EQ("ini update", entry["action"]);
    EXPECT_EQ(".\\WIN.INI", entry["path"]["named"]);
    EXPECT_EQ(true, entry["changed"]);
    ASSERT_EQ(1u, entry["messages"].size());  // the progress line of level 5 is no result
    EXPECT_EQ("Removefile failed: ", entry["messages"][0]["label"]);
    EXPECT_EQ(dry_run ? "old\n" : "new\n", host.GetFile("C:\\WIN.INI"));
    if (dry_run) {
      // The removed line stands directly before the added one in the diff.
      EXPECT_NE(std::string::npos, entry["diff"].get<std::string>().find("-old\n+new\n"));
    }
    EXPECT_NE(std::string::npos, host.GetFile("C:\\RUN.LOG").find("Removefile failed: "));
  }
}

TEST_F(KovraAppTest, LintHandsOverEveryName) {
  ModeHandlers handlers;
  std::vector<std::string> linted;
  // No row expects -1, so a 0 below proves that the handler ran and saw /c unset.
  int16_t icm = -1;
  handlers.lint = [&](const Options& opt, RunContext&, const std::vector<std::string>& files) {
    linted = files;
    icm = opt.IcmMode;
    return 1;
  };
  // Three names would be a wrong count for the run modes, but lint takes them all, in the order
  // given and without ".\" in front. The handler's 1 is passed on as the exit status.
  EXPECT_EQ(1, RunKovra({"a.cmd", "--lint", "b.icm", "c"}, run, handlers));
  EXPECT_EQ((std::vector<std::string>{"a.cmd", "b.icm", "c"}), linted);
  EXPECT_EQ(0, icm);
  // /c with two names is a compile for a run, but for --lint it still means ICM files.
  EXPECT_EQ(1, RunKovra({"/c", "--lint", "a.txt", "b.txt"}, run, handlers));
  EXPECT_EQ(1, icm);
  EXPECT_TRUE(host.out_lines.empty());  // no banner: the findings alone
  // With no name there is nothing to lint, so the run ends with 2 as for a wrong count.
  EXPECT_EQ(2, RunKovra({"--lint"}, run, handlers));
}

}  // namespace kovra
