// base/dos_path.h -- the rules of DOS paths as the user writes them.
//
// A path is kept as written; these functions only read it. '/' counts as '\' wherever a path is
// split, so that a POSIX path named after '--' has a directory part too.
#ifndef KOVRA_BASE_DOS_PATH_H_
#define KOVRA_BASE_DOS_PATH_H_

#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// A path with neither a drive nor a directory part gets ".\" in front ('win.ini' gives
// '.\win.ini', '' gives '.\'); any other path is returned unchanged. '/' counts as '\'.
[[nodiscard]] std::string QualifyPath(std::string_view path);

// The backup name of a path: same drive, directory and base name, extension "bak"
// ('F:\WIN\WIN.INI' gives 'F:\WIN\WIN.bak'; '/' separates directories as '\' does).
[[nodiscard]] std::string BackupName(std::string_view path);

// '\' and '/' both separate directories.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// True when path starts with a drive: one ASCII letter and a colon ('C:', 'f:\x').
[[nodiscard]] bool HasDrive(std::string_view path);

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

// The drive and directory of a path, with its final separator; the drive alone for 'X:NAME';
// "" for a bare name.
//   DirectoryPart("F:\\WIN\\WIN.INI") == "F:\\WIN\\"; DirectoryPart("c:a.ini") == "c:"
[[nodiscard]] std::string DirectoryPart(std::string_view path);
// The file name and extension of a path: what follows DirectoryPart.
//   FileNamePart("F:\\WIN\\WIN.INI") == "WIN.INI"
[[nodiscard]] std::string FileNamePart(std::string_view path);

// The path of the temporary file name in directory dir: dir, a '\' unless dir already ends in
// '\' or '/', and name; the bare name (the current directory) when dir is empty.
//   TempFilePath("C:\\TEMP", "K1600001.TMP") == TempFilePath("C:\\TEMP\\", "K1600001.TMP")
[[nodiscard]] std::string TempFilePath(const std::string& dir, const std::string& name);

// The pieces of a program path by the DOS rules: the drive is everything up to and including
// the first colon, the directory everything after it up to and including the last '\' or '/',
// the extension the last dot of the rest and what follows it, the name what is left.
//   SplitDosPath("C:\\WINDOWS\\NOTEPAD.EXE") == {"C:", "\\WINDOWS\\", "NOTEPAD", ".EXE"}
struct DosPathParts {
  std::string drive, dir, name, ext;
};
[[nodiscard]] DosPathParts SplitDosPath(std::string_view path);

}  // namespace kovra

#endif  // KOVRA_BASE_DOS_PATH_H_
