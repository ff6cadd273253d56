// platform/paths.h -- DOS paths turned into host paths, and temporary names, for the hosts.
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

#include "base/dos_path.h"
#include "base/text.h"

namespace platform {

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
