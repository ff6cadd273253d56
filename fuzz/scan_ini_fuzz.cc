// Arbitrary bytes as the INI file of ScanINI, under one fixed CMD file with every kind of edit
// command, in the INI mode and in each NET.CFG mode. The commands name the sections of the seed
// files, so that the fuzzer reaches the section operations and the key-line actions. Each mode
// runs once at each verbose level of fuzz::kVerboseLevels; fuzz/verbose_levels_fuzz.cc compares
// what the levels write. Under --keep-layout a scan without commands must give the file back byte
// for byte, up to and with a 0x1A that ends its text (a UTF-16 file: its text); a difference
// aborts.
#include <cstdlib>
#include <string>

#include "commands/inicmd.h"
#include "fuzz/fuzz_run.h"
#include "ini/scanner.h"
#include "platform/text_encoding.h"

namespace kovra {

namespace {

constexpr const char* kCommands =
    "+[windows]load=nwpopup.exe\n"
    "?+[windows]run=calc.exe\n"
    "=+[windows]Device HP\n"
    "&[windows]load=a.exe\n"
    "*[windows]Load=B.EXE\n"
    "![Groups]Group=C:\\WINDOWS\\MAIN.GRP\n"
    "-[386Enh]EMMExclude\n"
    "-[fonts]\n"
    "-[windows]run=\n"
    "_[windows]spooler=Yes\n"
    "~[Groups]Group=C:\\WINDOWS\\GAMES.GRP\n"
    "~[Groups]Order\n"
    "#[turbo]\n"
    "#[386Enh]device=*vpd\n"
    "#[windows]beep\n"
    "@[386Enh]EMMExclude=C800-CFFF\n"
    "@[turbo]font\n"
    "@[desktop]\n"
    ">[386Enh]network=vnetware.386\n"
    "/[windows]load=first.exe\n"
    "<[windows]load=nwpopup.exe\n"
    "r[]C:\\OLD=C:\\NEW\n"
    "R[WINDOWS]Lpt1:=LPT2:\n"
    "+[Link Driver NE2000]FRAME Ethernet_II\n"
    "+[NetWare DOS Requester]FIRST NETWORK DRIVE = F\n"
    "-[Protocol IPX]\n"
    "#[Link Support]BUFFERS\n"
    "@[Link Driver 3C509]PORT\n"
    "+[]key=value\n"
    "+[miracle]font=Helv\n";

constexpr const char* kOutPath = "C:\\TEMP\\K1600001.TMP";

void ScanInMode(std::string_view ini, int16_t cfg_mode, int16_t verbose) {
  fuzz::FuzzRun f(verbose);
  f.opt.CfgMode = cfg_mode;
  f.mem.PutFile(fuzz::kCmdPath, kCommands);
  ReadCmdFile(f.opt, f.run, fuzz::kCmdPath, fuzz::kIniPath);
  f.mem.PutFile(fuzz::kIniPath, std::string(ini));
  bool changed = false;
  platform::LineEnd end = platform::kHostLineEnd;
  (void)ScanINI(f.opt, f.run, fuzz::kIniPath, kOutPath, &changed, &end);
}

void CheckLayoutKept(std::string_view ini, int16_t cfg_mode) {
  fuzz::FuzzRun f(4);
  f.opt.CfgMode = cfg_mode;
  f.opt.KeepLayout = 1;
  f.mem.PutFile(fuzz::kIniPath, std::string(ini));
  bool changed = false;
  platform::LineEnd end = platform::kHostLineEnd;
  if (ScanINI(f.opt, f.run, fuzz::kIniPath, kOutPath, &changed, &end) != ScanStatus::kOk) return;
  // Nothing after an end mark is read (a 0x1A, or a U+001A of UTF-16): the text is compared up
  // to it, which also leaves out an odd last byte of UTF-16 after the mark.
  std::string_view read = ini;
  const bool utf16 = read.size() >= 2 && ((read[0] == '\xFF' && read[1] == '\xFE') ||
                                          (read[0] == '\xFE' && read[1] == '\xFF'));
  const bool little_endian = utf16 && read[0] == '\xFF';
  for (size_t i = utf16 ? 2 : 0; i + (utf16 ? 1 : 0) < read.size(); i += utf16 ? 2 : 1) {
    const bool mark = utf16 ? read[i + (little_endian ? 0 : 1)] == '\x1A' &&
                                  read[i + (little_endian ? 1 : 0)] == '\0'
                            : read[i] == '\x1A';
    if (mark) {
      read = read.substr(0, i + (utf16 ? 2 : 1));
      break;
    }
  }
  std::string in(read), out = f.mem.GetFile(kOutPath);
  // A UTF-16 file is compared as its text: both are valid UTF-16 here, or the scan failed.
  if (platform::DecodeUtf16File(read, &in) != platform::DecodeUtf16File(out, &out)) std::abort();
  if (changed || out != in) std::abort();
}

}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view ini = fuzz::AsText(data, size);
  for (int16_t mode = 0; mode <= 3; ++mode) {
    for (const int16_t verbose : fuzz::kVerboseLevels) ScanInMode(ini, mode, verbose);
    CheckLayoutKept(ini, mode);
  }
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
