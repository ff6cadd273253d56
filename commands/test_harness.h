// commands/test_harness.h -- a run to read CMD files in, for unit tests.
//
// CmdHarness is a TestMachine (conditions/test_run.h: an in-memory machine, a log that keeps its
// lines, a NetWare client, here with no connection) with the Options of the run, at the verbose
// level 4 of a plain run; Labeled (the same header) gives a log line. Tests put files on host,
// read a CMD file and look at run.cmd, the files and the log:
//
//   CmdHarness h;
//   h.host.PutFile("C:\\WIN.INI", "[windows]\nload=a.exe\n");
//   h.ReadCmd("+[windows]run=b.exe\n");
//   ASSERT_EQ(1u, h.run.cmd.commands.size());
//
// Test-only: link gtest beside it.
#ifndef KOVRA_COMMANDS_TEST_HARNESS_H_
#define KOVRA_COMMANDS_TEST_HARNESS_H_

#include <string>

#include "base/options.h"
#include "commands/inicmd.h"
#include "conditions/test_run.h"

namespace kovra {

// The INI and CMD files a harness reads unless told otherwise.
inline constexpr const char* kHarnessIni = "C:\\WIN.INI";
inline constexpr const char* kHarnessCmd = "C:\\LOGIN.CMD";

struct CmdHarness : TestMachine {
  CmdHarness() { client.state.usable = false; }

  // Writes cmd_text as the CMD file and reads it for ini_path, as UpdateIni does.
  void ReadCmd(const std::string& cmd_text, const std::string& ini_path = kHarnessIni) {
    host.PutFile(kHarnessCmd, cmd_text);
    ReadCmdFile(opt, run, kHarnessCmd, ini_path);
  }

  Options opt;
};

}  // namespace kovra

#endif  // KOVRA_COMMANDS_TEST_HARNESS_H_
