// platform/posix_host.h -- the Host of a POSIX machine.
//
// DOS paths become host paths by HostPath (platform/paths.h) with the drives of the environment
// variables KOVRA_DRIVE_<letter>, read when the path is used. A path component that does not
// exist as written is matched against the entries of its directory without regard to ASCII case
// (the first match in byte order wins); a name without such a match, such as a file about to be
// created, is used as written. A file made exclusively (a temporary file) is made under its name
// as written, in its directory so matched: UniqueTempName looks for names as written only.
//
// Choices of this host that the layers above may rely on:
// - Files are opened with O_CLOEXEC, so started programs inherit none of them.
// - A directory is not a text file: OpenLineReader and ReadFile of one fail with EISDIR.
// - CopyFile of a file onto itself (the same inode, under any name) changes nothing and is ok.
// - WriteFileAtomically refuses a target whose mode has no write bit at all (the DOS read-only
//   attribute), also when the process runs as root, and an immutable or append-only target.
//   Where the directory takes no new file, or keeps every name it holds (append-only or
//   immutable: a new file could be neither renamed nor removed), it rewrites the target in
//   place; the new text is then collected in memory first, so that an abandoned fill leaves
//   the target untouched. CopyFile and LinkOrCopyFile make nothing in such a directory.
// - ReplaceFileWith takes a regular file from on the file system of the target's directory and
//   a regular target (or none); anything else is left to WriteFileAtomically. It renames from
//   only out of a directory that no other user can change (IsPrivateDir): from a shared TEMP
//   the new text is copied instead, from the file opened and checked here.
// - Writes find their place by PlaceForWrite (platform/posix_place.h): no planted link is
//   followed and no directory on the way can be swapped between a check and the write.
// - LockForUpdate takes a record lock of the open file description (platform/posix_lock.h).
// - The console: on a terminal every control byte of a text but the tab is shown escaped
//   (kovra::ShownText), so that a file's text cannot command the terminal; a pipe or a file gets
//   the bytes as they are.
// - StartDetached returns the errno of a failed start when it is 1 to 31, else 31 (a start that
//   failed must never look like success or like "not found").
#ifndef KOVRA_PLATFORM_POSIX_HOST_H_
#define KOVRA_PLATFORM_POSIX_HOST_H_

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {

class PosixHost : public Host {
 public:
  PosixHost();

  // The titles last given to SetConsoleTitles.
  const ConsoleTitles& console_titles() const { return titles_; }

  // The host path that a DOS path names after the drive mapping and the case-blind match, or
  // nothing when its drive is not mapped. For diagnostics and tests.
  std::optional<std::string> ResolvedPath(const std::string& path);

  // ---- Host
  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override;
  Status CheckWrite(const std::string& path, bool follow_last) override;
  std::unique_ptr<LineReader> OpenOwnLineReader(const std::string& path, Status* status) override;
  std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end, CreateMode mode,
                                             Status* status) override;
  Status ReadFile(const std::string& path, std::string* bytes) override;
  std::unique_ptr<ByteReader> OpenByteReader(const std::string& path, Status* status) override;
  Status WriteFileAtomically(const std::string& path, LineEnd end,
                             const std::function<bool(LineWriter&)>& fill) override;
  Status ReplaceFileWith(const std::string& from, const std::string& path) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status LinkOrCopyFile(const std::string& from, const std::string& to) override;
  Status OpenBackup(const std::string& backup, const std::string& file,
                    BackupSource* source) override;
  Status RemoveFile(const std::string& path) override;
  // fsync of the file, then of its directory.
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
  void SetConsoleTitles(const ConsoleTitles& titles) override { titles_ = titles; }
  void ResultOut(std::string_view line) override;
  void ResultOutLines(std::string_view lines) override;
  void SetMessagesOnStderr(bool on) override { messages_fd_ = on ? 2 : 1; }

 private:
  // The host path of a DOS path after the drive mapping, before the case-blind match; nothing
  // when its drive is not mapped.
  std::optional<std::string> MappedPath(const std::string& path);
  // The resolved host path of a DOS path; on an unmapped drive sets *status to ENOENT.
  std::optional<std::string> Resolve(const std::string& path, const char* what, Status* status);
  // Opens the file at path for reading: its descriptor, with *host its host path and *st what
  // fstat gave (zeros when fstat failed); -1, with *status set, when it is not found, cannot be
  // opened or is a directory. Another user's FIFO or device, a socket, and with regular_only
  // any FIFO or device, fails with kNotRegularFile; a file that is not the one this run locked
  // at the path with kSwappedFile.
  int OpenToRead(const std::string& path, bool regular_only, std::string* host, struct stat* st,
                 Status* status);
  // The host path of the program that word names, as StartDetached finds it (a path when it
  // holds '\' or '/', else on PATH), or "" with *error set when there is none.
  std::string LocateProgram(const std::string& word, int* error);

  // Whether fd (1 or 2) is a terminal, asked once.
  bool IsTerminal(int fd);
  // Writes text to fd (1 or 2), and a line end when add_line_end is set. On a terminal each
  // control byte of the text but the tab and the line ends is shown escaped (kovra::ShownText);
  // a pipe or a file gets the bytes as they are.
  void WriteConsole(int fd, std::string_view text, bool add_line_end);

  // A fresh name of the temporary-file form.
  std::string RandomTempName();

  // The files made exclusively by this host (temporary files), as reached from their
  // directory: the directory's identity and the name in it, and the file's own identity. Where
  // the run expects its own file again (OpenOwnLineReader, ReplaceFileWith), the file found
  // must be the one made, not one that another user renamed over it nor, once it is gone, one
  // whose name differs from it in case only. Any spelling of the path that reaches the same
  // directory finds the same record.
  struct MadeFile {
    dev_t dir_device;
    ino_t dir_inode;
    std::string name;
    dev_t device;
    ino_t inode;
  };
  bool IsFileMadeHere(int dir, const std::string& name, const struct stat& st) const;
  void RememberMadeHere(int dir, const std::string& name, int fd);
  // After a rename of the file made_st to name in dir: the record of that file, if it is one,
  // moves there, and no other record stays at the name.
  void MoveMadeHere(const struct stat& made_st, int dir, const std::string& name);
  // The name in the directory dir_st holds a file of its own now (or none).
  void ForgetMadeAt(const struct stat& dir_st, const std::string& name);
  void ForgetMadeAt(int dir, const std::string& name);
  // Gives fd the mode of a new file: 0666 less the umask.
  Status NewFileMode(int fd, const std::string& path) const;

  // The files this run holds the update lock of, by host path, as locked and as replaced by the
  // run since: the update reads, copies and replaces that file, never another that a name may
  // have come to lead to meanwhile.
  class UpdateLock;
  struct FileIdentity {
    dev_t device;
    ino_t inode;
  };
  using LockedFiles = std::map<std::string, FileIdentity>;
  // Whether st is the file locked at host_path (true when host_path is not locked here).
  bool IsLockedFile(const std::string& host_path, const struct stat& st) const;
  void NoteReplaced(const std::string& host_path, const struct stat& st);

  std::vector<MadeFile> made_here_;
  std::shared_ptr<LockedFiles> locked_ = std::make_shared<LockedFiles>();
  std::mt19937_64 random_;
  ConsoleTitles titles_;
  int messages_fd_ = 1;            // where ConsoleOut writes: standard output, or standard error
  int8_t terminal_[2] = {-1, -1};  // whether standard output, standard error are terminals
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_POSIX_HOST_H_
