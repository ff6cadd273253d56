// platform/win_start_probe.cc -- a helper program of win_host_test.
//
//   win_start_probe MARKER [ARG...]   writes what it was started with to MARKER: one line per
//                                     argument, then "streams=T T T console=C" (the file type of
//                                     its three standard handles, and whether it has a console)
//   win_start_probe --rewrite FILE    rewrites FILE through WinHost without end, alternating a
//                                     text of A lines and one of B lines, until it is killed
#include <windows.h>

#include <string>

#include "platform/host.h"
#include "platform/win_host.h"

namespace {

int WriteMarker(int argc, char** argv) {
  std::string text;
  for (int i = 2; i < argc; ++i) text += std::string(argv[i]) + "\n";
  text += "streams=" + std::to_string(GetFileType(GetStdHandle(STD_INPUT_HANDLE))) + " " +
          std::to_string(GetFileType(GetStdHandle(STD_OUTPUT_HANDLE))) + " " +
          std::to_string(GetFileType(GetStdHandle(STD_ERROR_HANDLE))) +
          " console=" + std::to_string(GetConsoleWindow() != nullptr ? 1 : 0) + "\n";
  // Written under another name first: the test waits for the marker to appear whole.
  std::string temp = std::string(argv[1]) + ".part";
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || !MoveFileExA(temp.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING)) return 1;
  return 0;
}

int RewriteForever(const std::string& path) {
  platform::WinHost host;
  for (int round = 0;; ++round) {
    const char* line =
        round % 2 == 0 ? "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" : "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
    platform::Status status =
        host.WriteFileAtomically(path, platform::LineEnd::kHost, [line](platform::LineWriter& w) {
          for (int i = 0; i < 50000; ++i) w.WriteLine(line);
          return true;
        });
    if (!status.ok()) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--rewrite") return RewriteForever(argv[2]);
  if (argc < 2) return 2;
  return WriteMarker(argc, argv);
}
