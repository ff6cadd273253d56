// One edit-command line through ParseCommand. The first byte chooses the options the line is
// read under (NET.CFG mode 0 to 3, the delimiter '=' or ':'); the rest is the line, as the CMD
// reader hands it on. The lists it fills are dumped, as a /v9 run does. Once at each verbose
// level of fuzz::kVerboseLevels.
#include "commands/command.h"
#include "fuzz/fuzz_run.h"

namespace kovra {

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (const int16_t verbose : fuzz::kVerboseLevels) {
    fuzz::FuzzRun f(verbose);
    f.opt.CfgMode = static_cast<int16_t>(data[0] % 4);
    f.opt.Delimiter = (data[0] & 0x10) != 0 ? ':' : '=';
    ParseCommand(f.opt, f.run, fuzz::AsText(data + 1, size - 1), fuzz::kIniPath);
    DumpCommands(f.opt, f.run);
    DumpReplaces(f.opt, f.run);
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
