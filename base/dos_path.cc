// base/dos_path.cc -- qualified names and backup names of DOS paths.
#include "base/dos_path.h"

#include "base/text.h"

namespace kovra {

namespace {

// The length of a leading drive 'X:' (one ASCII letter and a colon), else 0.
size_t DriveLength(std::string_view path) {
  // The && tests bind before the ?:, so the result is 2 only when both the letter and the colon
  // are there.
  const char c = UpperAscii(CharAt(path, 0));
  return c >= 'A' && c <= 'Z' && CharAt(path, 1) == ':' ? 2 : 0;
}

}  // namespace

std::string BackupName(std::string_view path) {
  // Only the file name part has an extension: 'F:\A.B\WIN' gets ".bak" appended.
  size_t name_start = DriveLength(path);
  // Each separator moves name_start just past itself, so it ends at the first byte of the file
  // name. Without a separator it stays behind the drive, or at 0.
  for (size_t i = name_start; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) name_start = i + 1;
  }
  const size_t dot = path.rfind('.');
  // A dot before name_start belongs to a directory: in 'F:\A.B\WIN' the dot is at 4 and the name
  // starts at 7, so the whole path is the stem. With >= a name that begins with its only dot loses
  // all its text: 'A\.x' gives 'A\.bak'.
  const size_t stem_end = dot != std::string_view::npos && dot >= name_start ? dot : path.size();
  std::string out(path.substr(0, stem_end));
  out.append(".bak");
  return out;
}

std::string QualifyPath(std::string_view path) {
  // Whatever byte stands before the colon counts here, while HasDrive asks for a letter: '1:x' is
  // returned unchanged.
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  bool has_directory = false;
  for (char c : path) has_directory = has_directory || IsPathSeparator(c);
  if (has_drive || has_directory) return std::string(path);
  return ".\\" + std::string(path);
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one backtrack point: the latest '*' and where its run ends so far.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    // The '*' is tested before the literal comparison; otherwise a '*' in the name would use up
    // the pattern's '*' as one plain byte.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The latest '*' takes one more byte and matching resumes behind it. With 'a*b' and 'abab'
      // the first b matches too early, so the run grows from empty to 'ba' and the last b ends the
      // match. Earlier stars need no retry, and star_n grows each time, so the loop ends.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so whatever pattern is left, apart from trailing stars, has nothing
  // to match.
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
    // After a final separator start equals path.size(), and this test keeps the empty component
    // out.
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

std::string_view ProgramStem(std::string_view name) {
  // More than four bytes keeps a bare '.EXE' whole. The result is a view into name's storage, so
  // that storage must outlive it.
  if (name.size() > 4) {
    std::string_view ext = name.substr(name.size() - 4);
    if (EqualsIgnoreCase(ext, ".EXE") || EqualsIgnoreCase(ext, ".COM") ||
        EqualsIgnoreCase(ext, ".BAT")) {
      return name.substr(0, name.size() - 4);
    }
  }
  return name;
}

std::string NormalizeDosPath(std::string_view path, char default_drive) {
  std::string drive(1, default_drive);
  // The drive comes off before the split; left in, 'F:' would be a component that '..' could
  // remove.
  if (HasDrive(path)) {
    drive = std::string(1, path[0]);
    path.remove_prefix(2);
  }
  std::vector<std::string> parts;
  for (std::string& part : SplitPath(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root '..' does nothing: 'F:\a\..\..\x' adds and removes a, ignores the second '..',
      // and ends as 'F:\x'.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = drive + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    // The root already ends in a separator, so one is added only between components and none at
    // the end.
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
  // Without a separator the name is empty, and NormalizedParent returns the whole text.
  if (last == std::string_view::npos) return std::string();
  return std::string(normalized.substr(last + 1));
}

std::string TempFilePath(const std::string& dir, const std::string& name) {
  // This test must come first, since back() on an empty string is undefined.
  if (dir.empty()) return name;
  return IsPathSeparator(dir.back()) ? dir + name : dir + "\\" + name;
}

DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  // The first colon counts wherever it stands, so the drive may be longer than two bytes. Drive,
  // dir, name and ext joined in that order give the path again.
  const size_t colon = path.find(':');
  if (colon != std::string_view::npos) {
    parts.drive = std::string(path.substr(0, colon + 1));
    path.remove_prefix(colon + 1);
  }
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, slash + 1));
    path.remove_prefix(slash + 1);
  }
  // The directory is already cut off, so a dot in it cannot start the extension.
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    parts.ext = std::string(path.substr(dot));
    path = path.substr(0, dot);
  }
  parts.name = std::string(path);
  return parts;
}

std::string DirectoryPart(std::string_view path) {
  const size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) return std::string(path.substr(0, sep + 1));
  const bool drive = IsAsciiLetter(CharAt(path, 0)) && CharAt(path, 1) == ':';
  return drive ? std::string(path.substr(0, 2)) : std::string();
}

std::string FileNamePart(std::string_view path) {
  // DirectoryPart returns a prefix of path, so its length is where the name begins.
  return std::string(path.substr(DirectoryPart(path).size()));
}

}  // namespace kovra
