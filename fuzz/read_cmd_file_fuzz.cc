// A whole CMD file through ReadCmdFile: substitution, assignments, IF blocks, O/W lines and
// E/EA lines (MemHost records the programs instead of starting them), then the stored programs.
#include "commands/inicmd.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzRun f;
  f.mem.PutFile(fuzz::kCmdPath, std::string(fuzz::AsText(data, size)));
  ReadCmdFile(f.opt, f.run, fuzz::kCmdPath, fuzz::kIniPath);
  RunStoredExecs(f.opt, f.run);
  return 0;
}
