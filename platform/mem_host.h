// platform/mem_host.h -- an in-memory machine for the tests of the layers above.
//
// MemHost is a DOS machine without disks: files and directories live in maps, the environment
// is a map, started programs are recorded, the clock stands still and the console keeps its
// lines. It applies the same line rules as PosixHost (platform/buffered_io.h).
//
// Paths: the current directory is "C:\", on every drive the root. A path is made absolute with
// NormalizeDosPath (platform/paths.h): '.\WIN.INI', 'WIN.INI', '\WIN.INI', 'c:win.ini' and
// 'C:/Win.ini' all name C:\WIN.INI. Names are compared without regard to ASCII case, and '/'
// counts as '\'. A file or directory keeps the name it was first given, for listings. A POSIX
// path such as '/etc/app/win.ini' is C:\etc\app\win.ini here. An empty path names nothing
// (Exists is false), except for ListDir, where it is the current directory, as on the host.
//
// Directories: the root of every drive exists; other directories come from AddDir and from
// the paths of files put with PutFile (their parent directories are made). Creating a file
// (OpenLineWriter, WriteFileAtomically, CopyFile, LinkOrCopyFile) in a directory that does not
// exist fails with ENOENT, as on a real machine.
#ifndef KOVRA_PLATFORM_MEM_HOST_H_
#define KOVRA_PLATFORM_MEM_HOST_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {

class MemHost : public Host {
 public:
  // One console line, in the order written.
  struct ConsoleLine {
    bool is_err;  // standard error, else standard output
    std::string text;
  };

  MemHost() = default;

  // ---- Set-up and inspection for tests
  // Creates or replaces a file with the bytes given; makes its directories.
  void PutFile(const std::string& path, const std::string& bytes);
  // The bytes of a file; "" when there is none (use HasFile to tell the two apart).
  std::string GetFile(const std::string& path) const;
  bool HasFile(const std::string& path) const;
  // Makes a directory and its parents.
  void AddDir(const std::string& path);
  // Renames a file over another as another program would (no check, no refusal): what a test
  // needs to swap a temporary file under the run's feet. Nothing happens when from is missing.
  void RenameFile(const std::string& from, const std::string& to);
  // Marks a file read-only (the DOS attribute): writing, emptying or replacing it fails with
  // EACCES, while reading and deleting it work.
  void SetReadOnly(const std::string& path, bool read_only);
  // What a backup at path records of the file it was made from (BackupSource::made_from), as
  // CopyFile leaves it; "" for none.
  std::string MadeFrom(const std::string& path) const;
  void SetMadeFrom(const std::string& path, const std::string& name);
  // Whether CopyFile and LinkOrCopyFile record it (default true); false plays a file system
  // that keeps no such record.
  void set_keeps_records(bool keeps) { keeps_records_ = keeps; }
  // The current directory, "C:\", as a DOS path.
  static constexpr const char* kCurrentDir = "C:\\";

  // StartDetached of a command line whose first word is program (compared case-blind) returns
  // result (below 33) instead of starting it. Such a start is not recorded in started.
  void FailStart(const std::string& program, int result);
  // Sets what LocalTime returns (default "Tue Feb 27 14:05:09 1996").
  void set_local_time(const std::string& time) { local_time_ = time; }
  // What LineEnd::kHost stands for (default LF, on every build, so that tests of the layers
  // above give the same bytes everywhere).
  void set_host_line_end(LineEnd end) {
    host_line_end_ = end == LineEnd::kHost ? LineEnd::kLf : end;
  }
  // Chunk size of readers: a small value drives lines across buffer boundaries in tests.
  void set_read_buffer_size(size_t size) { read_buffer_size_ = size == 0 ? 1 : size; }
  const ConsoleTitles& console_titles() const { return titles_; }
  // Whether '/' may begin a path on the command line (default false: a DOS machine).
  void set_slash_may_begin_path(bool on) { slash_may_begin_path_ = on; }

  // Command lines of the programs started, in order.
  std::vector<std::string> started;
  // Lines written to standard output / standard error, and both in the order of the calls.
  std::vector<std::string> out_lines;
  std::vector<std::string> err_lines;
  std::vector<ConsoleLine> console;

  // ---- Host
  LineEnd HostLineEnd() const override { return host_line_end_; }
  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override;
  std::unique_ptr<LineReader> OpenOwnLineReader(const std::string& path, Status* status) override;
  std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end, CreateMode mode,
                                             Status* status) override;
  Status ReadFile(const std::string& path, std::string* bytes) override;
  Status WriteFileAtomically(const std::string& path, LineEnd end,
                             const std::function<bool(LineWriter&)>& fill) override;
  // Any two files of the machine share its one file system: from becomes path (a read-only path
  // is refused with EACCES, as WriteFileAtomically refuses it).
  Status ReplaceFileWith(const std::string& from, const std::string& path) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status LinkOrCopyFile(const std::string& from, const std::string& to) override;
  Status OpenBackup(const std::string& backup, const std::string& file,
                    BackupSource* source) override;
  Status RemoveFile(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirExists(const std::string& path) override;
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<std::string>* names) override;
  // "K16" + a counter of five digits + ".TMP" ("K1600001.TMP", ...), skipping names in use.
  std::string UniqueTempName(const std::string& dir) override;
  std::optional<std::string> GetEnv(const std::string& name) override;
  void SetEnv(const std::string& name, const std::string& value) override;
  // Records the line in started and returns 33, or the result given to FailStart. An empty
  // command line starts nothing and returns 2.
  int StartDetached(const std::string& command_line) override;
  std::string LocalTime() override { return local_time_; }
  void ConsoleOut(std::string_view line) override;
  void ConsoleErr(std::string_view line) override;
  void SetConsoleTitles(const ConsoleTitles& titles) override { titles_ = titles; }
  void ResultOut(std::string_view line) override;
  void ResultOutLines(std::string_view lines) override;
  void SetMessagesOnStderr(bool on) override { messages_on_stderr_ = on; }
  bool SlashMayBeginPath() const override { return slash_may_begin_path_; }

 private:
  struct File {
    std::string path;  // normalized, as first written
    // Shared by the names of a hard link and by open writers, as an inode is.
    std::shared_ptr<std::string> bytes;
    bool read_only = false;
    std::string made_from;  // the record of a backup: the name of the file it was made from
  };

  // The key of a path: normalized and upper-cased.
  static std::string Key(const std::string& path);
  File* FindFile(const std::string& key);
  const File* FindFile(const std::string& key) const;
  bool IsDir(const std::string& key) const;
  // Whether the file at key is the one made there with CreateMode::kExclusive, when one was:
  // reopened by its name, a temporary file must still be the file this host made.
  bool IsFileMadeHere(const std::string& key, const File& file) const;
  // Checks that a file may be made or rewritten at key. Returns the error, naming path.
  Status CheckWritable(const std::string& key, const std::string& path) const;
  // Makes the directories of a normalized path (not the path itself).
  void AddParents(const std::string& normalized);

  std::map<std::string, File> files_;                    // by Key
  std::map<std::string, const std::string*> made_here_;  // Key -> the bytes made exclusively
  std::map<std::string, std::string> dirs_;              // Key -> normalized path as first written
  std::map<std::string, std::string> env_;
  std::map<std::string, int> start_failures_;  // upper-cased program -> result
  std::string local_time_ = "Tue Feb 27 14:05:09 1996";
  size_t read_buffer_size_ = 4096;
  LineEnd host_line_end_ = LineEnd::kLf;
  unsigned temp_counter_ = 0;
  bool keeps_records_ = true;
  ConsoleTitles titles_;
  bool messages_on_stderr_ = false;
  bool slash_may_begin_path_ = false;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_MEM_HOST_H_
