// platform/win_host.h -- the Host of a Windows machine, written against the Win32 API.
//
// DOS paths become Windows paths by WindowsPath (platform/paths.h): '/' and '\' both separate,
// drive letters are the machine's drives, and a drive named by an environment variable
// KOVRA_DRIVE_<letter> (read when the path is used) stands for that directory instead. The file
// system itself matches names without regard to case. Paths and environment texts are bytes of
// the ANSI code page, as the command line is; file contents are never converted.
//
// Choices of this host that the layers above may rely on:
// - The host's line end (LineEnd::kHost) is CR LF. Console lines end in CR LF too.
// - Failures carry the C library's error numbers (ENOENT, EACCES, ...), mapped from the Win32
//   error codes, so that messages read as on the other hosts.
// - Files are opened sharing read, write and delete, and without inheritance: a file may be
//   renamed over while a reader has it open, and started programs inherit none of them.
// - A directory is not a text file: OpenLineReader and ReadFile of one fail with EISDIR.
// - CopyFile of a file onto itself (the same file under any name) changes nothing and is ok.
// - WriteFileAtomically refuses a target with the read-only attribute or one that the process
//   may not open for writing. The new file gets the old file's hidden, system and archive
//   attributes; it is flushed with FlushFileBuffers and moved over the target with MoveFileExW
//   (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Through a symbolic link (a reparse
//   point), the link's final target is replaced. Where the directory takes no new file the target
//   is rewritten in place, from a text collected in memory first.
// - A path of MAX_PATH characters or more is made absolute and given the "\\?\" prefix, so that
//   long paths work wherever the file system takes them.
// - StartDetached starts .EXE and .COM programs with CreateProcess, detached from the console
//   (no window) and with the null device as standard streams. A .BAT or .CMD file is run by the
//   command interpreter (ComSpec), with each word that the interpreter would take apart quoted; a
//   word holding '"', '%' or a control character is refused (EINVAL), since the interpreter would
//   read it as more than one argument or expand it.
// - SetConsoleTitles sets the console window's title to the console title.
#ifndef KOVRA_PLATFORM_WIN_HOST_H_
#define KOVRA_PLATFORM_WIN_HOST_H_

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {

class WinHost : public Host {
 public:
  WinHost();

  // The titles last given to SetConsoleTitles.
  const ConsoleTitles& console_titles() const { return titles_; }

  // The Windows path that a DOS path names after the drive mapping (no long-path prefix). For
  // diagnostics and tests.
  std::string ResolvedPath(const std::string& path);

  // The C library error number for a Win32 error code: ENOENT for the "not found" codes, EACCES
  // for access and sharing refusals, and so on; EIO for a code without a closer one.
  static int ErrnoFromWin32(unsigned long code);

  // ---- Host
  LineEnd HostLineEnd() const override { return LineEnd::kCrLf; }
  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override;
  std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end, CreateMode mode,
                                             Status* status) override;
  Status ReadFile(const std::string& path, std::string* bytes) override;
  Status WriteFileAtomically(const std::string& path, LineEnd end,
                             const std::function<bool(LineWriter&)>& fill) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status LinkOrCopyFile(const std::string& from, const std::string& to) override;
  Status RemoveFile(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirExists(const std::string& path) override;
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<std::string>* names) override;
  std::string UniqueTempName(const std::string& dir) override;
  std::optional<std::string> GetEnv(const std::string& name) override;
  void SetEnv(const std::string& name, const std::string& value) override;
  int StartDetached(const std::string& command_line) override;
  std::optional<bool> ProgramFound(const std::string& command_line) override;
  std::string LocalTime() override;
  void ConsoleOut(std::string_view line) override;
  void ConsoleErr(std::string_view line) override;
  void SetConsoleTitles(const ConsoleTitles& titles) override;

 private:
  // The path for the wide Win32 calls: ResolvedPath in UTF-16, with the long-path prefix where
  // it is needed. Empty for an empty path.
  std::wstring WidePath(const std::string& path);
  // The file attributes at path, or nothing when it names nothing.
  std::optional<unsigned long> Attributes(const std::string& path);
  // The program file that the first word of a command line names (a path when it holds '\' or
  // '/', else a name on PATH), or "" when there is none.
  std::string LocateProgram(const std::string& word);

  // A fresh name of the temporary-file form.
  std::string RandomTempName();

  std::mt19937_64 random_;
  ConsoleTitles titles_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_WIN_HOST_H_
