// platform/paths.cc -- pure DOS path and name rules.
#include "platform/paths.h"

#include <algorithm>

namespace platform {

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  }
  return true;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

namespace {

bool IsDotComponent(std::string_view part) { return part == "." || part == ".."; }

// The part of a path after its drive with '.' and '..' resolved as DOS resolves them, '..' at the
// root staying there, so that the result never names anything above the drive's directory: the
// root's '\' and the components left, joined by '\', and a '\' at the end where the path ended
// in a separator or in '.' or '..' (it then names a directory). A part without '.' or '..'
// components is returned as it is.
//   BelowDriveRoot("a\\..\\..\\x") == "\\x"; BelowDriveRoot("..") == "\\"
std::string BelowDriveRoot(std::string_view rest) {
  const std::vector<std::string> parts = SplitPath(rest);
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
  if (kept.empty() || IsPathSeparator(rest.back()) || IsDotComponent(parts.back())) {
    out.push_back('\\');
  }
  return out;
}

}  // namespace

std::optional<std::string> HostPath(std::string_view dos_path, const DriveLookup& drive_dir) {
  std::string out;
  std::string_view rest = dos_path;
  std::string resolved;
  if (HasDrive(dos_path)) {
    std::optional<std::string> dir = drive_dir(UpperAsciiChar(dos_path[0]));
    if (!dir.has_value() || dir->empty()) return std::nullopt;
    out = *dir;
    // As on DOS, '..' cannot leave the drive: 'F:\..\x' is 'F:\x', inside the drive's directory.
    resolved = BelowDriveRoot(rest.substr(2));
    rest = resolved;
    // 'X:A' is taken as 'X:\A': the drive's directory stands for the drive's root.
    if (!rest.empty() && !IsPathSeparator(rest.front()) && out.back() != '/') out.push_back('/');
    if (!rest.empty() && IsPathSeparator(rest.front()) && out.back() == '/') rest.remove_prefix(1);
  }
  for (char c : rest) out.push_back(c == '\\' ? '/' : c);
  return out;
}

std::string WindowsPath(std::string_view dos_path, const DriveLookup& drive_dir) {
  std::string out;
  std::string_view rest = dos_path;
  std::string resolved;
  if (HasDrive(dos_path)) {
    std::optional<std::string> dir = drive_dir(UpperAsciiChar(dos_path[0]));
    if (dir.has_value() && !dir->empty()) {
      for (char c : *dir) out.push_back(c == '/' ? '\\' : c);
      // Windows would resolve '..' lexically past the mapped directory; a real drive keeps it
      // at its root itself.
      resolved = BelowDriveRoot(rest.substr(2));
      rest = resolved;
      // 'X:A' is taken as 'X:\A', as HostPath does: the directory stands for the drive's root.
      bool dir_ends_in_separator = out.back() == '\\';
      if (!rest.empty() && !IsPathSeparator(rest.front()) && !dir_ends_in_separator) {
        out.push_back('\\');
      }
      if (!rest.empty() && IsPathSeparator(rest.front()) && dir_ends_in_separator) {
        rest.remove_prefix(1);
      }
    }
  }
  for (char c : rest) out.push_back(c == '/' ? '\\' : c);
  return out;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one backtrack point: the latest '*' and where its run ends so far.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAsciiChar(pattern[p]) == UpperAsciiChar(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsPathSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !IsPathSeparator(path[i])) ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

std::vector<std::string> SplitAtBlanks(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view ProgramStem(std::string_view name) {
  if (name.size() > 4) {
    std::string_view ext = name.substr(name.size() - 4);
    if (EqualsIgnoreAsciiCase(ext, ".EXE") || EqualsIgnoreAsciiCase(ext, ".COM") ||
        EqualsIgnoreAsciiCase(ext, ".BAT")) {
      return name.substr(0, name.size() - 4);
    }
  }
  return name;
}

std::string NormalizeDosPath(std::string_view path, char default_drive) {
  std::string drive(1, default_drive);
  if (HasDrive(path)) {
    drive = std::string(1, path[0]);
    path.remove_prefix(2);
  }
  std::vector<std::string> parts;
  for (std::string& part : SplitPath(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = drive + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out += parts[i];
  }
  return out;
}

std::string NormalizedParent(std::string_view normalized) {
  size_t last = normalized.rfind('\\');
  if (last == std::string_view::npos) return std::string(normalized);
  // The root keeps its separator: the parent of 'C:\A' is 'C:\'.
  if (last <= 2) return std::string(normalized.substr(0, 3));
  return std::string(normalized.substr(0, last));
}

std::string NormalizedName(std::string_view normalized) {
  size_t last = normalized.rfind('\\');
  if (last == std::string_view::npos) return std::string();
  return std::string(normalized.substr(last + 1));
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
    const bool joined = last == '\\' || last == '/' || last == ':';
    if (!exists(joined ? dir + name : dir + "\\" + name)) return name;
  }
  return name;
}

}  // namespace platform
