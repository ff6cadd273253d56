// A whole CMD file through ReadCmdFile: substitution, assignments, IF blocks, O/W lines and
// E/EA lines (MemHost records the programs instead of starting them), then the stored programs.
// Once at each verbose level of fuzz::kVerboseLevels.
#include "commands/inicmd.h"
#include "fuzz/fuzz_run.h"

namespace kovra {

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::string cmd(fuzz::AsText(data, size));
  for (const int16_t verbose : fuzz::kVerboseLevels) {
    fuzz::FuzzRun f(verbose);
    f.mem.PutFile(fuzz::kCmdPath, cmd);
    ReadCmdFile(f.opt, f.run, fuzz::kCmdPath, fuzz::kIniPath);
    RunStoredExecs(f.opt, f.run);
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
