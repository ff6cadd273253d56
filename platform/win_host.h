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
//   renamed or deleted while a reader has it open, and started programs inherit none of them.
// - A directory is not a text file: OpenLineReader and ReadFile of one fail with EISDIR.
// - Writes (OpenLineWriter, WriteFileAtomically, CopyFile, LinkOrCopyFile, LockForUpdate) do not
//   go through a reparse point (a symbolic link, a junction) at the path or on a directory on its
//   way whose owner is another user than this process's, the Administrators group and SYSTEM,
//   unless that owner also owns what it leads to: such a write fails with kRefusedLink. The path
//   is checked before it is used; Windows has no call that opens a path one checked directory
//   at a time, so a directory swapped for a junction between the check and the open is not seen.
//   A reparse point's owner is taken from its own handle (FILE_FLAG_OPEN_REPARSE_POINT); where
//   only the owner of its target vouches for it, the file OpenLineWriter then opens must be
//   that target (by its identity), or the write fails with kRefusedLink before it empties it.
// - OpenLineWriter with kTruncate does not empty a file of more than one hard link in a
//   directory that others may add files to (its owner or its access list lets in a user other
//   than this one, the Administrators and SYSTEM): it fails with kRefusedHardLink.
// - OpenLineWriter with kTruncate opens and empties an existing file (its attributes stay) and
//   makes a missing one with CREATE_NEW. With kExclusive the new file's DACL lets in this user,
//   SYSTEM and the Administrators only; its identity (volume and file index) is remembered by its
//   full path in upper case, so that OpenOwnLineReader and ReplaceFileWith of that path, in
//   any spelling, fail with kSwappedFile when another file took the name; an ordinary read
//   checks nothing. ReplaceFileWith moves what is known to the name it renames the file to;
//   RemoveFile, and another rename onto the name, forget it.
// - CopyFile of a file onto itself (the same file under any name) changes nothing and is ok.
//   Otherwise the copy is written to a new file in to's directory, opened by no one else while it
//   is written, flushed, given from's hidden, system, archive and read-only attributes and moved
//   onto to: a reparse point there is replaced, and so is a to with the read-only attribute (an
//   old backup). The copy takes the permissions that its directory gives new files.
// - WriteFileAtomically refuses a target with the read-only attribute or one that the process
//   may not open for writing. The new file gets the old file's hidden, system and archive
//   attributes; it is flushed with FlushFileBuffers and moved over the target with MoveFileExW
//   (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Through a symbolic link (a reparse
//   point), the link's final target is replaced. Where the directory takes no new file the target
//   is rewritten in place, from a text collected in memory first.
// - Windows moves nothing onto a file that is open, not even one opened to share deletion. A
//   move onto the name (WriteFileAtomically, CopyFile, LinkOrCopyFile) is therefore tried again
//   for a few milliseconds while another program has the file open, and a lock of this host on
//   the file lets it go for the moment of the move and then locks the file that the name holds.
// - LockForUpdate locks one byte far past the end of the file (LockFileEx): Windows locks are
//   mandatory, and a lock of the bytes of the text would stop every reader of the file, this
//   process included. A waiting run opens the file only for each try, so that it does not stop
//   the holder's move. Neither NTFS nor wine lock a directory: while no file exists at the path,
//   the lock holds nothing.
// - A path of MAX_PATH characters or more is made absolute and given the "\\?\" prefix, so that
//   long paths work wherever the file system takes them.
// - StartDetached starts .EXE and .COM programs with CreateProcess, detached from the console
//   (no window) and with the null device as standard streams. A .BAT or .CMD file is run by the
//   command interpreter (ComSpec), with each word that the interpreter would take apart quoted; a
//   word holding '"', '%' or a control character is refused (EINVAL), since the interpreter would
//   read it as more than one argument or expand it.
// - SetConsoleTitles sets the console window's title to the console title.
// - On a console window every control byte of a text but the tab is shown escaped
//   (kovra::ShownText), so that a file's text cannot command the console; a pipe or a file gets
//   the bytes as they are.
#ifndef KOVRA_PLATFORM_WIN_HOST_H_
#define KOVRA_PLATFORM_WIN_HOST_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace platform {

class WinFileLock;  // a lock of LockForUpdate (win_host.cc)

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

  // The identity of a file (volume serial number and file index): it changes when another file
  // takes the name, not when the file is rewritten.
  struct FileId {
    uint32_t volume = 0;
    uint32_t index_high = 0;
    uint32_t index_low = 0;
    bool operator==(const FileId& other) const {
      return volume == other.volume && index_high == other.index_high &&
             index_low == other.index_low;
    }
    bool operator!=(const FileId& other) const { return !(*this == other); }
  };

  // Who owns the file, directory or reparse point at a Windows path (the reparse point itself,
  // not what it leads to), as the check of reparse points sorts owners. kUnknown when the owner
  // cannot be read. For tests and diagnostics.
  enum class Owner : uint8_t { kThisUser, kAdministrators, kSystem, kOther, kUnknown };
  static Owner OwnerOf(const std::string& windows_path);

  // Runs hook in LockForUpdate between the open of the file and its lock, where another run's
  // rename can put a new file under the name: tests move one there.
  void set_lock_race_for_test(std::function<void()> hook) { lock_race_for_test_ = std::move(hook); }

  // ---- Host
  LineEnd HostLineEnd() const override { return LineEnd::kCrLf; }
  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override;
  Status CheckWrite(const std::string& path, bool follow_last) override;
  // The backup is read only where a write of it would go: through no reparse point of another
  // user's.
  Status OpenBackup(const std::string& backup, const std::string& file,
                    BackupSource* source) override;
  std::unique_ptr<LineReader> OpenOwnLineReader(const std::string& path, Status* status) override;
  std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end, CreateMode mode,
                                             Status* status) override;
  Status ReadFile(const std::string& path, std::string* bytes) override;
  Status WriteFileAtomically(const std::string& path, LineEnd end,
                             const std::function<bool(LineWriter&)>& fill) override;
  // The flush and rename of from where it is on path's volume; ENOTSUP elsewhere.
  Status ReplaceFileWith(const std::string& from, const std::string& path) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status LinkOrCopyFile(const std::string& from, const std::string& to) override;
  Status RemoveFile(const std::string& path) override;
  // FlushFileBuffers of the file; its name is in the volume's journal already.
  Status FlushToDisk(const std::string& path) override;
  Status LockForUpdate(const std::string& path, int timeout_ms,
                       std::unique_ptr<FileLock>* lock) override;
  bool Exists(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirExists(const std::string& path) override;
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<std::string>* names) override;
  std::string UniqueTempName(const std::string& dir) override;
  std::string FoundPath(const std::string& path) override;
  std::optional<std::string> GetEnv(const std::string& name) override;
  void SetEnv(const std::string& name, const std::string& value) override;
  int StartDetached(const std::string& command_line) override;
  std::optional<bool> ProgramFound(const std::string& command_line) override;
  std::string LocalTime() override;
  void ConsoleOut(std::string_view line) override;
  void ConsoleOutLines(std::string_view lines) override;
  void ConsoleErr(std::string_view line) override;
  void SetConsoleTitles(const ConsoleTitles& titles) override;
  void ResultOut(std::string_view line) override;
  void ResultOutLines(std::string_view lines) override;
  void SetMessagesOnStderr(bool on) override { messages_on_stderr_ = on; }
  // '/' begins a switch here, whatever follows it.
  bool SlashMayBeginPath() const override { return false; }

 private:
  // The path for the wide Win32 calls: ResolvedPath in UTF-16, with the long-path prefix where
  // it is needed. Empty for an empty path.
  std::wstring WidePath(const std::string& path);
  // The file attributes at path, or nothing when it names nothing.
  std::optional<unsigned long> Attributes(const std::string& path);
  // OpenLineReader, or with own set OpenOwnLineReader.
  std::unique_ptr<LineReader> OpenReader(const std::string& path, bool own, Status* status);
  // The program file that the first word of a command line names (a path when it holds '\' or
  // '/', else a name on PATH), or "" when there is none.
  std::string LocateProgram(const std::string& word);

  // A fresh name of the temporary-file form.
  std::string RandomTempName();

  // Moves the new file temp onto target (wide Windows paths), replacing what target names (a
  // reparse point there is replaced, not followed), as described above for open files and locks.
  // replace_read_only: a target with the read-only attribute is replaced too; else the move
  // fails on it. Forgets a temporary file made at target. On failure target is as it was and
  // temp is left for the caller to remove; the error's context is context.
  Status MoveOver(const std::wstring& temp, const std::wstring& target, bool replace_read_only,
                  const std::string& context);

  // The files made with kExclusive (temporary files), by full path in upper case.
  std::map<std::wstring, FileId> made_here_;
  // The locks that this host holds, shared with each lock, which takes itself out when it goes.
  std::shared_ptr<std::vector<WinFileLock*>> held_locks_;
  std::function<void()> lock_race_for_test_;
  std::mt19937_64 random_;
  ConsoleTitles titles_;
  // ConsoleOut writes to standard error rather than standard output (the header keeps
  // windows.h out, so the handle is chosen where it is written).
  bool messages_on_stderr_ = false;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_WIN_HOST_H_
