// Arbitrary text as a GRI file through CompileGRI, in every swap mode and one that is not
// defined, each once at each verbose level of fuzz::kVerboseLevels. A group file that the compiler
// writes must read back whole: the decompiler finds its header, every item record and every
// tag, and no string it cannot read but one too long for it.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_run.h"
#include "groups/compile.h"
#include "groups/decompile.h"
#include "groups/grp_damage.h"
#include "groups/grp_format.h"

namespace kovra {

namespace {

// The one damage a compiled file may show: a text longer than the 254 bytes the reader reads
// (a command line of EXEDir and Command, each near a whole line). The GRP edit then refuses to
// rewrite the file, rather than cut the text.
bool ReadsBackWhole(fuzz::FuzzRun& f) {
  f.mem.console.clear();
  const groups::DecompileResult result =
      groups::DecompileGrpFile(f.opt, f.run.host, f.run.log, "C:\\MAIN.GRP", "C:\\BACK.GRI",
                               platform::CreateMode::kTruncate);
  if (result != groups::DecompileResult::kOk && result != groups::DecompileResult::kDamaged) {
    return false;
  }
  const std::string grp = f.mem.GetFile("C:\\MAIN.GRP");
  groups::GroupHeader header;
  if (groups::ReadGroupHeader(grp, &header) != groups::HeaderResult::kOk) return false;
  for (const groups::GroupDamage& d : groups::FindGroupDamage(grp, header)) {
    if (d.code != FindingCode::kGrpStringTooLong) return false;
  }
  return f.mem.console.empty();
}

}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::string gri(fuzz::AsText(data, size));
  for (int16_t mode = 0; mode <= 4; ++mode) {
    for (const int16_t verbose : fuzz::kVerboseLevels) {
      fuzz::FuzzRun f(verbose);
      f.opt.SwapMode = mode;
      f.mem.PutFile("C:\\MAIN.GRI", gri);
      CompileGRI(f.opt, f.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
      if (!f.run.stop_run && f.mem.HasFile("C:\\MAIN.GRP") && !ReadsBackWhole(f)) std::abort();
    }
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
