// base/dos_path.h -- the rules of DOS paths as the user writes them.
//
// A path is kept as written; these functions only read it. '/' counts as '\' wherever a path is
// split, so that a POSIX path named after '--' has a directory part too.
#ifndef KOVRA_BASE_DOS_PATH_H_
#define KOVRA_BASE_DOS_PATH_H_

#include <string>
#include <string_view>

// A path with neither a drive nor a directory part gets ".\" in front ('win.ini' gives
// '.\win.ini', '' gives '.\'); any other path is returned unchanged. '/' counts as '\'.
[[nodiscard]] std::string QualifyPath(std::string_view path);

// The backup name of a path: same drive, directory and base name, extension "bak"
// ('F:\WIN\WIN.INI' gives 'F:\WIN\WIN.bak'; '/' separates directories as '\' does).
[[nodiscard]] std::string BackupName(std::string_view path);

#endif  // KOVRA_BASE_DOS_PATH_H_
