// Arbitrary bytes as a group file through DecompileGRP, in every swap mode and one that is not
// defined, each once at each verbose level of fuzz::kVerboseLevels.
#include <string>

#include "fuzz/fuzz_run.h"
#include "groups/decompile.h"

namespace kovra {

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::string grp(fuzz::AsText(data, size));
  for (int16_t mode = 0; mode <= 4; ++mode) {
    for (const int16_t verbose : fuzz::kVerboseLevels) {
      fuzz::FuzzRun f(verbose);
      f.opt.SwapMode = mode;
      f.mem.PutFile("C:\\MAIN.GRP", grp);
      DecompileGRP(f.opt, f.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
    }
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
