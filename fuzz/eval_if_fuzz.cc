// One IF line through EvalIfStatement, with the INI file of the run at hand for ININI and
// _INIVALUE. The position it leaves must lie within the line: the reader takes the command of a
// one-line form from there. Once at each verbose level of fuzz::kVerboseLevels.
#include <cstdlib>

#include "conditions/expr.h"
#include "fuzz/fuzz_run.h"

namespace kovra {

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::string line(fuzz::AsText(data, size));
  for (const int16_t verbose : fuzz::kVerboseLevels) {
    fuzz::FuzzRun f(verbose);
    size_t pos = 0;
    const int16_t result = EvalIfStatement(f.opt, f.run, line, &pos, fuzz::kIniPath);
    if ((result != 0 && result != 1) || pos > line.size()) std::abort();
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
