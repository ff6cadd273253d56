// commands/test_harness.h -- a run to read CMD files in, for unit tests.
//
// CmdHarness holds what a RunContext needs (an in-memory machine, a log that keeps its lines, a
// NetWare client with no connection) and the Options of the run, at the verbose level 4 of a
// plain run. Tests put files on host, read a CMD file and look at run.cmd, the files and the log:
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
#include <string_view>
#include <vector>

#include "base/log_sink.h"
#include "base/options.h"
#include "base/run_context.h"
#include "commands/inicmd.h"
#include "netware/fake_client.h"
#include "platform/mem_host.h"

// The INI and CMD files a harness reads unless told otherwise.
inline constexpr const char* kHarnessIni = "C:\\WIN.INI";
inline constexpr const char* kHarnessCmd = "C:\\LOGIN.CMD";

struct CmdHarness {
  CmdHarness() { client.state.usable = false; }

  // Writes cmd_text as the CMD file and reads it for ini_path, as UpdateIni does.
  void ReadCmd(const std::string& cmd_text, const std::string& ini_path = kHarnessIni) {
    host.PutFile(kHarnessCmd, cmd_text);
    ReadCmdFile(opt, run, kHarnessCmd, ini_path);
  }

  platform::MemHost host;
  MemoryLog log;
  netware::FakeClient client;
  RunContext run{log, host, client};
  Options opt;
};

// A log line as LogLabeled writes it: the label padded with blanks to 30 columns, then the text.
inline std::string Labeled(std::string_view label, std::string_view text) {
  std::string line(label);
  if (line.size() < kLabelWidth) line.append(kLabelWidth - line.size(), ' ');
  line.append(text);
  return line;
}

#endif  // KOVRA_COMMANDS_TEST_HARNESS_H_
