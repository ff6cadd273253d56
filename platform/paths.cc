// platform/paths.cc -- pure DOS path and name rules.
#include "platform/paths.h"

#include <algorithm>

namespace platform {

namespace {

bool IsDotComponent(std::string_view part) { return part == "." || part == ".."; }

// The part of a path after its drive with '.' and '..' resolved as DOS resolves them, '..' at the
// root staying there, so that the result never names anything above the drive's directory: the
// root's '\' and the components left, joined by '\', and a '\' at the end where the path ended
// in a separator or in '.' or '..' (it then names a directory). A part without '.' or '..'
// components is returned as it is.
//   BelowDriveRoot("a\\..\\..\\x") == "\\x"; BelowDriveRoot("..") == "\\"
std::string BelowDriveRoot(std::string_view rest) {
  const std::vector<std::string> parts = kovra::SplitPath(rest);
  if (std::none_of(parts.begin(), parts.end(), IsDotComponent)) return std::string(rest);
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (part != ".") {
      kept.push_back(part);
    }
  }
  std::string out;
  for (const std::string& part : kept) out += "\\" + part;
  if (kept.empty() || kovra::IsPathSeparator(rest.back()) || IsDotComponent(parts.back())) {
    out.push_back('\\');
  }
  return out;
}

}  // namespace

std::optional<std::string> HostPath(std::string_view dos_path, const DriveLookup& drive_dir) {
  std::string out;
  std::string_view rest = dos_path;
  std::string resolved;
  if (kovra::HasDrive(dos_path)) {
    std::optional<std::string> dir = drive_dir(kovra::UpperAscii(dos_path[0]));
    if (!dir.has_value() || dir->empty()) return std::nullopt;
    out = *dir;
    // As on DOS, '..' cannot leave the drive: 'F:\..\x' is 'F:\x', inside the drive's directory.
    resolved = BelowDriveRoot(rest.substr(2));
    rest = resolved;
    // 'X:A' is taken as 'X:\A': the drive's directory stands for the drive's root.
    if (!rest.empty() && !kovra::IsPathSeparator(rest.front()) && out.back() != '/')
      out.push_back('/');
    if (!rest.empty() && kovra::IsPathSeparator(rest.front()) && out.back() == '/')
      rest.remove_prefix(1);
  }
  for (char c : rest) out.push_back(c == '\\' ? '/' : c);
  return out;
}

std::string WindowsPath(std::string_view dos_path, const DriveLookup& drive_dir) {
  std::string out;
  std::string_view rest = dos_path;
  std::string resolved;
  if (kovra::HasDrive(dos_path)) {
    std::optional<std::string> dir = drive_dir(kovra::UpperAscii(dos_path[0]));
    if (dir.has_value() && !dir->empty()) {
      for (char c : *dir) out.push_back(c == '/' ? '\\' : c);
      // Windows would resolve '..' lexically past the mapped directory; a real drive keeps it
      // at its root itself.
      resolved = BelowDriveRoot(rest.substr(2));
      rest = resolved;
      // 'X:A' is taken as 'X:\A', as HostPath does: the directory stands for the drive's root.
      bool dir_ends_in_separator = out.back() == '\\';
      if (!rest.empty() && !kovra::IsPathSeparator(rest.front()) && !dir_ends_in_separator) {
        out.push_back('\\');
      }
      if (!rest.empty() && kovra::IsPathSeparator(rest.front()) && dir_ends_in_separator) {
        rest.remove_prefix(1);
      }
    }
  }
  for (char c : rest) out.push_back(c == '/' ? '\\' : c);
  return out;
}

std::string TempFileName(const unsigned (&chars)[5]) {
  constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name = "K16";
  for (unsigned c : chars) name.push_back(kAlphabet[c % kAlphabet.size()]);
  name += ".TMP";
  return name;
}

std::string PickTempFileName(const std::string& dir, const std::function<unsigned()>& draw,
                             const std::function<bool(const std::string&)>& exists) {
  std::string name;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned chars[5];
    for (unsigned& c : chars) c = draw();
    name = TempFileName(chars);
    if (exists(name)) continue;
    if (dir.empty()) return name;
    const char last = dir.back();
    const bool joined = kovra::IsPathSeparator(last) || last == ':';
    if (!exists(joined ? dir + name : dir + "\\" + name)) return name;
  }
  return name;
}

}  // namespace platform
