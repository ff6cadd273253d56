// An ICM file through ReadIcmFile, with every run mode at hand: its lines update the machine's
// INI file, edit, decompile and compile a group file, and read other ICM files (itself too, up
// to the nesting limit), each under the switches of its line. The machine holds the ICM file as
// C:\RUN.ICM, a CMD file as C:\LOGIN.CMD, a small group file as C:\MAIN.GRP and one more ICM
// file as C:\OTHER.ICM. Once at each verbose level of fuzz::kVerboseLevels.
//
// A file that reads itself twice doubles its work at every level of nesting: past kMaxReadings
// ICM files opened for one input, the machine fails to open one more, as with too many open
// files.
//
// The input is the ICM text, a NUL byte, then the CMD text. Without a NUL byte the whole input is
// the ICM text and the CMD file adds one key.
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "base/run_modes.h"
#include "base/text.h"
#include "commands/icmfile.h"
#include "fuzz/fuzz_run.h"
#include "groups/compile.h"
#include "groups/decompile.h"
#include "groups/grp_edit.h"
#include "ini/update.h"

namespace kovra {

namespace {

constexpr const char* kIcmPath = "C:\\RUN.ICM";

// Enough for a chain of files down to the nesting limit and a few more besides.
constexpr int kMaxReadings = 2 * kMaxIcmNesting;

class IcmBudgetHost : public platform::MemHost {
 public:
  std::unique_ptr<platform::LineReader> OpenLineReader(const std::string& path,
                                                       platform::Status* status) override {
    const bool icm = path.size() >= 4 && UpperCase(path.substr(path.size() - 4)) == ".ICM";
    if (icm && ++icm_opened_ > kMaxReadings) {
      *status = platform::Status::Error(EMFILE, path);
      return nullptr;
    }
    return platform::MemHost::OpenLineReader(path, status);
  }

 private:
  int icm_opened_ = 0;
};

// An empty group named StartUp, as the program manager writes one.
constexpr unsigned char kGroup[] = {
    0x50, 0x4d, 0x43, 0x43, 0x4a, 0x29, 0x2c, 0x00, 0x02, 0x00, 0x42, 0x00, 0x42, 0x00, 0xe2,
    0x01, 0x0c, 0x01, 0xab, 0x00, 0xda, 0x00, 0x24, 0x00, 0x20, 0x00, 0x20, 0x00, 0x01, 0x04,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x53, 0x74, 0x61, 0x72, 0x74, 0x55, 0x70, 0x00,
};

ModeHandlers AllModes() {
  ModeHandlers modes;
  modes.read_icm_file = ReadIcmFile;
  modes.edit_grp = EditGRP;
  modes.compile_gri = CompileGRI;
  modes.decompile_grp = DecompileGRP;
  modes.update_ini = UpdateIni;
  return modes;
}

}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  static const ModeHandlers modes = AllModes();
  const std::string_view input = fuzz::AsText(data, size);
  const size_t nul = input.find('\0');
  const std::string icm(input.substr(0, nul));
  const std::string cmd =
      nul == std::string_view::npos ? "+[windows]fuzz=1\r\n" : std::string(input.substr(nul + 1));
  for (const int16_t verbose : fuzz::kVerboseLevels) {
    fuzz::BasicFuzzRun<IcmBudgetHost> f(verbose);
    f.run.modes = &modes;
    f.mem.PutFile(kIcmPath, icm);
    f.mem.PutFile(fuzz::kCmdPath, cmd);
    f.mem.PutFile("C:\\MAIN.GRP",
                  std::string(reinterpret_cast<const char*>(kGroup), sizeof kGroup));
    f.mem.PutFile("C:\\OTHER.ICM", "; nested\r\nC:\\WIN.INI C:\\LOGIN.CMD /b\r\n");
    ReadIcmFile(f.opt, f.run, kIcmPath, "");
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
