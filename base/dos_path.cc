// base/dos_path.cc -- qualified names and backup names of DOS paths.
#include "base/dos_path.h"

#include "base/text.h"

namespace {

// A directory separator of a DOS path; '/' counts as '\' so that host paths split the same way.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The length of a leading drive 'X:' (one ASCII letter and a colon), else 0.
size_t DriveLength(std::string_view path) {
  const char c = UpperAscii(CharAt(path, 0));
  return c >= 'A' && c <= 'Z' && CharAt(path, 1) == ':' ? 2 : 0;
}

}  // namespace

std::string BackupName(std::string_view path) {
  // Only the file name part has an extension: 'F:\A.B\WIN' gets ".bak" appended.
  size_t name_start = DriveLength(path);
  for (size_t i = name_start; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) name_start = i + 1;
  }
  const size_t dot = path.rfind('.');
  const size_t stem_end = dot != std::string_view::npos && dot >= name_start ? dot : path.size();
  std::string out(path.substr(0, stem_end));
  out.append(".bak");
  return out;
}

std::string QualifyPath(std::string_view path) {
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  bool has_directory = false;
  for (char c : path) has_directory = has_directory || c == '\\' || c == '/';
  if (has_drive || has_directory) return std::string(path);
  return ".\\" + std::string(path);
}
