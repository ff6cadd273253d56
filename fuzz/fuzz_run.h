// fuzz/fuzz_run.h -- the machine every fuzz harness runs its input on.
//
// Each input gets a fresh FuzzRun: an in-memory machine (nothing on the disk is touched and no
// program is started: MemHost only records starts), a log that formats every message the verbose
// level lets through and keeps none, and a NetWare client with a connection, so that the _NW_
// variables have values. The machine holds a small INI file for the conditions and the S
// command, a TEMP directory and a few environment variables. Each harness runs its input once at
// every level of kVerboseLevels, on a fresh FuzzRun each time.
#ifndef KOVRA_FUZZ_FUZZ_RUN_H_
#define KOVRA_FUZZ_FUZZ_RUN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log_sink.h"
#include "base/options.h"
#include "base/run_context.h"
#include "netware/fake_client.h"
#include "platform/mem_host.h"

// The entry point every harness defines; libFuzzer or fuzz/replay_main.cc calls it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kovra::fuzz {

inline constexpr const char* kIniPath = "C:\\WIN.INI";
inline constexpr const char* kCmdPath = "C:\\LOGIN.CMD";

// The INI file the conditions (ININI, INFILE, _INIVALUE) and the S command read.
inline constexpr std::string_view kIniText =
    "[windows]\r\nload=nwpopup.exe\r\nrun=\r\nDevice=HP LaserJet,HPPCL,LPT1:\r\n\r\n"
    "[386Enh]\r\nnetwork=*vnetbios, vipx.386\r\n;EMMExclude=C800-CFFF\r\n"
    "[Link Driver NE2000]\r\nPORT 300\r\nFRAME Ethernet_802.2\r\n";

// The verbose levels every input runs at: 4, the default, where the scanner and the key-line
// code skip the work that only their traces need, and 99, where every message is formatted.
inline constexpr int16_t kVerboseLevels[] = {4, 99};

// Formats every message as a log would and throws the lines away.
class DiscardLog : public LogSink {
 public:
  bool OpenLogFile(const std::string&) override { return false; }
  bool LogFileOpen() const override { return false; }
  void WriteLogFileLine(std::string_view) override {}

 protected:
  void Emit(std::string_view) override {}
};

// The machine of one input. HostT is MemHost or a MemHost of the harness's own that changes
// what some of its calls do.
template <class HostT>
struct BasicFuzzRun {
  explicit BasicFuzzRun(int16_t verbose) {
    mem.PutFile(kIniPath, std::string(kIniText));
    mem.AddDir("C:\\TEMP");
    mem.SetEnv("TEMP", "C:\\TEMP");
    mem.SetEnv("USER", "JOHN");
    mem.SetEnv("WINDIR", "C:\\WINDOWS");
    client.state.connection = netware::Connection{5, 1, "GUEST", 1, 0x12AB};
    opt.Verbose = verbose;
  }

  HostT mem;
  DiscardLog log;
  netware::FakeClient client;
  RunContext run{log, mem, client};
  Options opt;
};

using FuzzRun = BasicFuzzRun<platform::MemHost>;

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// What each harness does with one input, as libFuzzer hands it over: its
// LLVMFuzzerTestOneInput only calls this. Returns 0.
int FuzzOne(const uint8_t* data, size_t size);

}  // namespace kovra::fuzz

#endif  // KOVRA_FUZZ_FUZZ_RUN_H_
