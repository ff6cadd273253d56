// base/run_context.h -- what one kovra16 run shares.
//
// main() builds it and passes it down by reference; nothing reaches this state any other way.
// Options travel apart (as const Options&), because the ICM reader gives each line a changed
// copy while everything here carries over from one file and one ICM line to the next.
#ifndef KOVRA_BASE_RUN_CONTEXT_H_
#define KOVRA_BASE_RUN_CONTEXT_H_

#include <cstdint>
#include <string>

#include "base/command_lists.h"
#include "base/log_sink.h"
#include "base/run_modes.h"
#include "base/value_list.h"

// The machine and the NetWare client are reached through their interfaces, which live in the
// layers above (platform/host.h, netware/client.h): whoever calls them includes them.
namespace platform {
class Host;
}
namespace netware {
class Client;
}

namespace kovra {

class FindingSink;  // base/findings.h
class RunReport;    // base/run_report.h

struct RunContext {
  RunContext(LogSink& log_sink, platform::Host& run_host, netware::Client& nw_client)
      : log(log_sink), host(run_host), client(nw_client) {}

  LogSink& log;             // the console, or the /l= file once it is open
  platform::Host& host;     // files, environment, processes, clock, console
  netware::Client& client;  // the stand-in client, or a fake in tests

  ValueList values;  // user variables: live for the whole run

  // The CMD reading in progress, recorded when it starts: its INI file (_INIFILE), its CMD file
  // (_CMDFILE) and the result of the last program start (_ERRORCODE). Empty / 0 until then.
  std::string ini_name;
  std::string cmd_name;
  int16_t last_exec_result = 0;

  CommandLists cmd;  // CommandList, ReplaceList, ExecList and noCommandStored

  // Where the readers hand their findings (base/findings.h) besides writing their messages;
  // nobody listens by default. Not owned.
  FindingSink* findings = nullptr;
  // The report of a run under --json (base/run_report.h), which the console's lines, the files
  // written and the diffs of a dry run go to; nullptr otherwise. Not owned.
  RunReport* report = nullptr;

  std::string base_file_name;  // BaseFileName: /n=<file>, on the command line or an ICM line
  // How long an update waits for another run's lock on its file (--lock-timeout=SECONDS).
  int lock_timeout_ms = 30000;
  bool close_window_at_end = true;  // CloseWindowAtEnd: cleared by help and wrong file counts
  // The run prints a result on standard output (a one-line operation, --dry-run, --json) and
  // its messages on standard error; a run of a CMD file keeps its console as it always was.
  bool prints_result = false;

  // A fatal error (the group compiler's) ends the whole run at once: it sets stop_run and the
  // exit code, and every loop that runs handlers (wildcards, ICM lines) returns when it is set.
  bool stop_run = false;
  int exit_code = 0;
  // A run of the command line or of an ICM line could not start: a wrong number of file names.
  // The run's exit status is then 2 (RunKovra).
  bool usage_error = false;

  // The run modes of this program, for the ICM reader, whose lines start runs of any mode (it
  // sits below the modes it runs, so it reaches them through this table). Set by RunKovra.
  const ModeHandlers* modes = nullptr;
};

}  // namespace kovra

#endif  // KOVRA_BASE_RUN_CONTEXT_H_
