// ini/test_harness.h -- a run to edit INI files in, for the unit tests of the INI engine.
//
// IniHarness is the test machine of conditions/test_run.h (an in-memory machine behind a
// FaultyHost, so a test can make any file operation fail), with a NetWare client that has no
// connection and the Options of a plain run. Read a CMD file with ReadCmd, then scan or update:
//
//   IniHarness h;
//   h.host.PutFile(kHarnessIni, "[a]\nx=1\n");
//   h.ReadCmd("+[a]y=2\n");
//   EditIniFile(h.opt, h.run, kHarnessIni);
//
// Test-only: link gtest beside it.
#ifndef KOVRA_INI_TEST_HARNESS_H_
#define KOVRA_INI_TEST_HARNESS_H_

#include <string>

#include "base/log_sink.h"
#include "base/options.h"
#include "base/run_context.h"
#include "commands/inicmd.h"
#include "commands/test_harness.h"
#include "conditions/test_run.h"
#include "netware/fake_client.h"
#include "platform/faulty_host.h"
#include "platform/mem_host.h"

namespace kovra {

struct IniHarness : TestMachine {
  IniHarness() {
    client.state.usable = false;
    host.AddDir("C:\\TEMP");
  }

  // Writes cmd_text as the CMD file and reads it for the harness INI file, as UpdateIni does.
  void ReadCmd(const std::string& cmd_text) {
    host.PutFile(kHarnessCmd, cmd_text);
    ReadCmdFile(opt, run, kHarnessCmd, kHarnessIni);
  }
  // Whether the log holds the line.
  bool Logged(const std::string& line) const {
    for (const std::string& l : log.lines) {
      if (l == line) return true;
    }
    return false;
  }

  Options opt;
};

}  // namespace kovra

#endif  // KOVRA_INI_TEST_HARNESS_H_
