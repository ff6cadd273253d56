// A CMD file and an INI file through the INI update (ReadCmdFile, the dumps of a /v9 run, then
// ScanINI into a temporary file) at verbose levels 4, 9 and 99, in the INI mode and in each NET.CFG
// mode, with and without --keep-layout, each run on a fresh machine. Below level 9 the scanner and
// the key-line code skip the work that only their traces need, and below 19 the scanner passes
// commented key lines on unsplit; these faster paths must write what the traced ones write. The log
// differs by level; the files must not: the new INI text, the changed flag and the rest of what the
// scan reports, and every file on the machine afterwards, byte for byte. A difference aborts.
//
// The input is the CMD text, a NUL byte, then the INI text. Without a NUL byte the whole input
// is the CMD text and the INI file is the machine's own (fuzz::kIniText).
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "commands/inicmd.h"
#include "fuzz/fuzz_run.h"
#include "ini/scanner.h"

namespace kovra {

namespace {

constexpr const char* kOutPath = "C:\\TEMP\\K1600001.TMP";

// What one update leaves: the scan's results and every file under C:\ by its path.
struct Outcome {
  ScanStatus scanned = ScanStatus::kOk;
  bool changed = false;
  platform::LineEnd end = platform::LineEnd::kHost;
  bool reads_back = false;
  uint64_t bytes_after_end_mark = 0;
  std::map<std::string, std::string> files;

  bool operator==(const Outcome& o) const {
    return scanned == o.scanned && changed == o.changed && end == o.end &&
           reads_back == o.reads_back && bytes_after_end_mark == o.bytes_after_end_mark &&
           files == o.files;
  }
};

// Adds the files of dir and of its subdirectories to *files.
void CollectFiles(platform::MemHost& mem, const std::string& dir,
                  std::map<std::string, std::string>* files) {
  std::vector<std::string> names;
  if (!mem.ListDir(dir, "*", &names).ok()) return;
  for (const std::string& name : names) {
    const std::string path = dir + name;
    if (mem.DirExists(path)) {
      CollectFiles(mem, path + "\\", files);
    } else {
      (*files)[path] = mem.GetFile(path);
    }
  }
}

Outcome Update(std::string_view cmd, const std::optional<std::string_view>& ini, int16_t cfg_mode,
               int16_t keep_layout, int16_t verbose) {
  fuzz::FuzzRun f(verbose);
  f.opt.CfgMode = cfg_mode;
  f.opt.KeepLayout = keep_layout;
  f.mem.PutFile(fuzz::kCmdPath, std::string(cmd));
  if (ini) f.mem.PutFile(fuzz::kIniPath, std::string(*ini));
  ReadCmdFile(f.opt, f.run, fuzz::kCmdPath, fuzz::kIniPath);
  if (verbose >= 9) {
    // As the INI run mode does before the scan.
    DumpCommands(f.opt, f.run);
    DumpReplaces(f.opt, f.run);
  }
  Outcome o;
  ScanExtras extras;
  extras.end_with_empty_line = true;  // as the INI update asks for the new file's text
  o.scanned = ScanINI(f.opt, f.run, fuzz::kIniPath, kOutPath, &o.changed, &o.end, &extras);
  o.reads_back = extras.reads_back;
  o.bytes_after_end_mark = extras.bytes_after_end_mark;
  CollectFiles(f.mem, "C:\\", &o.files);
  return o;
}

}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t nul = input.find('\0');
  const std::string_view cmd = input.substr(0, nul);
  std::optional<std::string_view> ini;
  if (nul != std::string_view::npos) ini = input.substr(nul + 1);
  for (int16_t mode = 0; mode <= 3; ++mode) {
    // The scan as it writes the structure anew, and under --keep-layout.
    for (int16_t keep_layout = 0; keep_layout <= 1; ++keep_layout) {
      // 4 takes both fast paths, 9 the traced key lines only, 99 neither.
      const Outcome fast = Update(cmd, ini, mode, keep_layout, 4);
      if (!(Update(cmd, ini, mode, keep_layout, 9) == fast) ||
          !(Update(cmd, ini, mode, keep_layout, 99) == fast)) {
        std::abort();
      }
    }
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
