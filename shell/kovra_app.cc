#include "shell/kovra_app.h"

#include "conditions/values.h"
#include "shell/command_line.h"
#include "shell/help.h"
#include "shell/run_context.h"

int RunKovra(const std::vector<std::string>& args, RunContext& run, const ModeHandlers& handlers) {
  run.host.SetConsoleTitles({"KOVRA 16 Bit Windows2.51", "About KOVRA 2.51",
                             "KOVRA 16 - Bit Windows", "Console KOVRA 16"});
  run.close_window_at_end = true;
  run.modes = &handlers;
  Options opt;
  int file_count = ReadCommandLine(args, run, &opt);
  if (opt.Help == 1) {
    ShowHelp(run.host);
    run.close_window_at_end = false;
    return 0;
  }
  InitValues(opt, run.log, &run.values);
  if (opt.NoBanner != 1) run.host.ConsoleOut(BannerText());
  RunSelectedMode(opt, run, file_count, handlers);
  DestroyValueList(opt, run.log, &run.values);
  // A terminal has no window to close or keep open: close_window_at_end only records the choice.
  return run.exit_code;
}
