// tests/profile_api/profile_tool.cc -- a Windows program of the tests that reads and writes INI
// files through the profile functions of the system, as Windows programs do. Under wine it makes
// the UTF-16 fixtures and reads every key of the files that kovra16 edited.
//
//   profile_tool make DIR        writes the UTF-16 fixtures (APP.INI, DESKTOP.INI) into DIR
//   profile_tool dump LIST OUT   reads every key of the files that LIST names, into OUT
//
// Each line of LIST is 'W path' or 'A path': read through the wide functions (the file's
// Unicode text, written to OUT as UTF-8) or through the 8-bit ones (the file's bytes in the
// code page, written as they come). OUT gets, for each file, a line '== path', then one line
// 'section<TAB>key<TAB>value' for each key of each section, in the order the functions list
// them; a section or key listed twice (case-blind) is read once, as the functions read it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kBufferChars = 1 << 16;

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

// The names of a double-NUL-terminated list.
template <typename Char>
std::vector<std::basic_string<Char>> SplitList(const Char* list, DWORD size) {
  std::vector<std::basic_string<Char>> names;
  DWORD i = 0;
  while (i < size && list[i] != 0) {
    std::basic_string<Char> name(list + i);
    i += static_cast<DWORD>(name.size()) + 1;
    names.push_back(name);
  }
  return names;
}

bool SeenBefore(std::vector<std::string>* seen, const std::string& name) {
  for (const std::string& s : *seen) {
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, s.c_str(), -1, name.c_str(), -1) ==
        CSTR_EQUAL) {
      return true;
    }
  }
  seen->push_back(name);
  return false;
}

void DumpWide(const std::string& path, FILE* out) {
  const std::wstring file = Wide(path);
  std::vector<wchar_t> buffer(kBufferChars);
  DWORD n = GetPrivateProfileSectionNamesW(buffer.data(), kBufferChars, file.c_str());
  std::vector<std::string> sections_seen;
  for (const std::wstring& section : SplitList(buffer.data(), n)) {
    if (SeenBefore(&sections_seen, Utf8(section))) continue;
    std::vector<wchar_t> keys(kBufferChars);
    DWORD k = GetPrivateProfileStringW(section.c_str(), nullptr, L"", keys.data(), kBufferChars,
                                       file.c_str());
    std::vector<std::string> keys_seen;
    for (const std::wstring& key : SplitList(keys.data(), k)) {
      if (SeenBefore(&keys_seen, Utf8(key))) continue;
      std::vector<wchar_t> value(kBufferChars);
      DWORD v = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", value.data(),
                                         kBufferChars, file.c_str());
      std::fprintf(out, "%s\t%s\t%s\n", Utf8(section).c_str(), Utf8(key).c_str(),
                   Utf8(std::wstring(value.data(), v)).c_str());
    }
  }
}

void DumpAnsi(const std::string& path, FILE* out) {
  std::vector<char> buffer(kBufferChars);
  DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), kBufferChars, path.c_str());
  std::vector<std::string> sections_seen;
  for (const std::string& section : SplitList(buffer.data(), n)) {
    if (SeenBefore(&sections_seen, section)) continue;
    std::vector<char> keys(kBufferChars);
    DWORD k = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), kBufferChars,
                                       path.c_str());
    std::vector<std::string> keys_seen;
    for (const std::string& key : SplitList(keys.data(), k)) {
      if (SeenBefore(&keys_seen, key)) continue;
      std::vector<char> value(kBufferChars);
      DWORD v = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value.data(),
                                         kBufferChars, path.c_str());
      std::fprintf(out, "%s\t%s\t%s\n", section.c_str(), key.c_str(),
                   std::string(value.data(), v).c_str());
    }
  }
}

int Dump(const char* list_path, const char* out_path) {
  FILE* list = std::fopen(list_path, "rb");
  FILE* out = std::fopen(out_path, "wb");
  if (list == nullptr || out == nullptr) return 2;
  char line[4096];
  while (std::fgets(line, sizeof line, list) != nullptr) {
    std::string entry(line);
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    if (entry.size() < 3) continue;
    const std::string path = entry.substr(2);
    std::fprintf(out, "== %s\n", path.c_str());
    if (entry[0] == 'W') {
      DumpWide(path, out);
    } else {
      DumpAnsi(path, out);
    }
  }
  std::fclose(list);
  return std::fclose(out) == 0 ? 0 : 2;
}

// A file started with the UTF-16 mark and then filled by the profile functions, which keep the
// encoding of a file that has one.
bool MakeUtf16(const std::wstring& path, const std::vector<std::vector<const wchar_t*>>& sections) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, "\xFF\xFE", 2, &written, nullptr);
  CloseHandle(h);
  if (!ok || written != 2) return false;
  for (const std::vector<const wchar_t*>& s : sections) {
    for (size_t i = 1; i + 1 < s.size(); i += 2) {
      if (!WritePrivateProfileStringW(s[0], s[i], s[i + 1], path.c_str())) return false;
    }
  }
  // Flushes the functions' cache of the file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
  return true;
}

int Make(const char* dir) {
  const std::wstring base = Wide(dir) + L"\\";
  const bool app = MakeUtf16(
      base + L"APP.INI",
      {{L"Settings", L"Name", L"Caf\u00e9 M\u00fcller", L"Street", L"Hauptstra\u00dfe 5", L"City",
        L"\u65e5\u672c", L"Plugins", L"spell,grammar"},
       {L"Window", L"Left", L"10", L"Top", L"20", L"Title", L"\u00c9diteur \u2014 \u00fc"},
       {L"Recent", L"File1", L"C:\\Dokumente\\Bericht \u00e9t\u00e9.txt", L"File2",
        L"C:\\\u65e5\u672c\\\u6587\u66f8.txt", L"Count", L"2"}});
  const bool desktop =
      MakeUtf16(base + L"DESKTOP.INI",
                {{L".ShellClassInfo", L"LocalizedResourceName",
                  L"@%SystemRoot%\\system32\\shell32.dll,-21770", L"IconResource",
                  L"%SystemRoot%\\system32\\imageres.dll,-112", L"InfoTip",
                  L"\u00dcbersicht der Gr\u00fc\u00dfe"},
                 {L"ViewState", L"Mode", L"", L"Vid", L"", L"FolderType", L"Documents"},
                 {L"LocalizedFileNames", L"Stra\u00dfe.lnk", L"\u65e5\u672c\u8a9e.lnk"}});
  return app && desktop ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "make") return Make(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "dump") return Dump(argv[2], argv[3]);
  std::fprintf(stderr, "usage: profile_tool make DIR | profile_tool dump LIST OUT\n");
  return 2;
}
