// platform/paths.h -- pure functions on DOS paths and names, shared by the hosts.
//
// Nothing here touches the file system or the environment: the drive mapping is handed in as a
// function, so every rule can be tested with a table. Case folding is ASCII only (a-z/A-Z); bytes
// 0x80-0xFF are never folded, whatever the locale says.
#ifndef KOVRA_PLATFORM_PATHS_H_
#define KOVRA_PLATFORM_PATHS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Upper-cases a-z only; every other byte is unchanged.
constexpr char UpperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// '\' and '/' both separate directories.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The text with a-z raised to A-Z.
[[nodiscard]] std::string UpperAscii(std::string_view s);
// True when a and b are equal after UpperAscii.
[[nodiscard]] bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// True when path starts with a drive: one ASCII letter and a colon ('C:', 'f:\x').
[[nodiscard]] bool HasDrive(std::string_view path);

// Gives the host directory of a drive letter (always upper case), or nothing when the drive is
// not mapped. PosixHost reads the environment variable KOVRA_DRIVE_<letter>.
using DriveLookup = std::function<std::optional<std::string>(char drive)>;

// Turns a DOS path into a host path: every '\' becomes '/', and a leading drive 'X:' is replaced
// by the directory that drive_dir gives for X, so 'X:\A' and 'X:A' both become that directory
// followed by '/A' (no second '/' when the directory already ends in one). After a drive, '.' and
// '..' are resolved as DOS resolves them, '..' at the drive's root staying there, so a path with
// a drive never names anything above the drive's directory ('F:\A\..\..\X' and 'F:..\X'
// both give that directory followed by '/X'); a path without a drive keeps its '..'. Returns
// nothing when the path names a drive that is not mapped, or that is mapped to an empty text:
// such a path names no file.
//   HostPath("F:\\WIN\\WIN.INI", f_is_/srv/f) == "/srv/f/WIN/WIN.INI"
//   HostPath("a\\b.ini", any) == "a/b.ini"
[[nodiscard]] std::optional<std::string> HostPath(std::string_view dos_path,
                                                  const DriveLookup& drive_dir);

// Turns a DOS path into the path Windows takes: every '/' becomes '\\', and a leading drive 'X:'
// whose drive_dir gives a directory (not empty) is replaced by it as HostPath does ('X:\\A' and
// 'X:A' both become that directory followed by '\\A', and '..' stays inside it). Every other drive
// is the real drive of that letter, so the path keeps it. An empty path stays empty.
//   WindowsPath("F:/WIN/WIN.INI", f_is_D:\\srv) == "D:\\srv\\WIN\\WIN.INI"
//   WindowsPath("C:\\WIN.INI", c_unmapped) == "C:\\WIN.INI"
[[nodiscard]] std::string WindowsPath(std::string_view dos_path, const DriveLookup& drive_dir);

// True when name matches the DOS wildcard pattern as a whole: '*' stands for any run of bytes
// (also none), '?' for exactly one byte, every other byte for itself without regard to ASCII
// case. No other rule applies: '*.*' needs a dot in the name.
//   WildcardMatch("*.ini", "WIN.INI") is true; WildcardMatch("*.ini", "win.com") is false
[[nodiscard]] bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when text holds '*' or '?'.
[[nodiscard]] bool HasWildcard(std::string_view text);

// The components of path between separators ('\' or '/'), empty ones dropped.
//   SplitPath("C:\\A\\\\b/") == {"C:", "A", "b"}
[[nodiscard]] std::vector<std::string> SplitPath(std::string_view path);

// The words of a command line: the runs of bytes between blanks (space, tab). No quoting.
//   SplitAtBlanks("  a\tb  c ") == {"a", "b", "c"}
[[nodiscard]] std::vector<std::string> SplitAtBlanks(std::string_view line);

// A program name without one trailing ".EXE", ".COM" or ".BAT" (any case); a name that is only
// such an extension is kept.
//   ProgramStem("notepad.exe") == "notepad"; ProgramStem("SETUP.INI") == "SETUP.INI"
[[nodiscard]] std::string_view ProgramStem(std::string_view name);

// The path made absolute on a DOS machine whose current directory is the root of
// default_drive, in the form 'C:\DIR\NAME' ('C:\' for a root): '/' becomes '\', "." components
// go, ".." removes the component before it (never the drive), a path without a drive gets
// default_drive, and 'X:A' (a drive without a root) means 'X:\A'. Case is kept as written.
//   NormalizeDosPath(".\\WIN.INI", 'C') == "C:\\WIN.INI"
//   NormalizeDosPath("d:a/../B", 'C') == "d:\\B"
[[nodiscard]] std::string NormalizeDosPath(std::string_view path, char default_drive);

// The directory part of a normalized path: "C:\A" for "C:\A\B", "C:\" for "C:\A" and "C:\".
[[nodiscard]] std::string NormalizedParent(std::string_view normalized);
// The last component of a normalized path: "B" for "C:\A\B", "" for "C:\".
[[nodiscard]] std::string NormalizedName(std::string_view normalized);

// The file name of a temporary file: "K16" + the five characters + ".TMP". Each of the five is
// taken from [0-9A-Z] by its value modulo 36, so any five numbers give a name of that form.
//   TempFileName({0, 1, 10, 35, 36}) == "K1601AZ0.TMP"
[[nodiscard]] std::string TempFileName(const unsigned (&chars)[5]);

// A temporary file name that neither the current directory nor dir holds, by exists (a host's
// Exists on DOS paths), from up to 1000 names drawn with draw (five numbers each). When every draw
// is taken, the last one is returned: the caller's exclusive create then reports the clash.
[[nodiscard]] std::string PickTempFileName(const std::string& dir,
                                           const std::function<unsigned()>& draw,
                                           const std::function<bool(const std::string&)>& exists);

}  // namespace platform

#endif  // KOVRA_PLATFORM_PATHS_H_
