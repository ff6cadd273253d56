// kovra16: the entry point. Builds the run context on the real host and runs one command line.
#include <string>
#include <vector>

#include "base/run_context.h"
#include "netware/state_file_client.h"
#include "platform/native_host.h"
#include "shell/console_log.h"
#include "shell/kovra_app.h"
#include "shell/mode_table.h"

int main(int argc, char** argv) {
  platform::NativeHost host;
  netware::StateFileClient client;
  kovra::ConsoleLog log(host);
  kovra::RunContext run(log, host, client);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int exit_code = kovra::RunKovra(args, run, kovra::KovraModeHandlers());
  log.Close();
  return exit_code;
}
