// bench/durable_copy_win.cc -- the floor of a safe rewrite on Windows, for bench/run.sh.
//
//   durable_copy_win.exe FROM TO
//
// Copies FROM into TO.new in pieces of 1 MiB, flushes it to disk (FlushFileBuffers), closes it
// and moves it over TO (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH):
// what any rewrite that survives a crash must do at least. Exits with 1 on any failure.
#include <windows.h>

#include <memory>
#include <string>

namespace {

std::wstring Wide(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

// Closes the handle when it goes out of scope.
struct Handle {
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE h;
};

bool CopyDurably(const std::wstring& from, const std::wstring& to) {
  const std::wstring temp = to + L".new";
  {
    Handle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (in.h == INVALID_HANDLE_VALUE) return false;
    Handle out(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (out.h == INVALID_HANDLE_VALUE) return false;
    constexpr DWORD kPiece = 1024 * 1024;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(in.h, buffer.get(), kPiece, &got, nullptr)) return false;
      if (got == 0) break;
      DWORD put = 0;
      if (!WriteFile(out.h, buffer.get(), got, &put, nullptr) || put != got) return false;
    }
    if (!FlushFileBuffers(out.h)) return false;
  }
  return MoveFileExW(temp.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  return CopyDurably(Wide(argv[1]), Wide(argv[2])) ? 0 : 1;
}
