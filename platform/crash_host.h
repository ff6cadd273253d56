// platform/crash_host.h -- a Host that records what a run does to the disk, for power-cut tests.
//
// CrashHost forwards every call to a MemHost, which answers the reads, and writes down each
// step that PosixHost takes on the disk for the same call, in the order it takes them: a file
// made, emptied, written, flushed or closed; a name renamed, linked or removed; a directory
// flushed; a lock taken. WriteFileAtomically, CopyFile and LinkOrCopyFile are written down as
// PosixHost does them (a new file beside the target, flushed, renamed over it, its directory
// flushed); ReplaceFileWith as a flush of the file, its rename and the flush of the target's
// directory. CrashJournal (platform/crash_states.h) then builds the disks a power cut may leave.
//
// Names are the keys MemHost gives paths (normalized, upper case). A drive set with
// SetOtherVolume is a file system of its own: ReplaceFileWith refuses to move a file to or from
// it with EXDEV, as a rename across file systems fails.
//
//   MemHost mem;
//   CrashHost host(mem);
//   host.PutFile("WIN.INI", "[windows]\n");  // the disk before the run
//   ... run on host ...
//   const CrashJournal& journal = host.journal();
#ifndef KOVRA_PLATFORM_CRASH_HOST_H_
#define KOVRA_PLATFORM_CRASH_HOST_H_

#include <map>
#include <set>
#include <string>

#include "platform/crash_states.h"
#include "platform/mem_host.h"

namespace platform {

class CrashHost : public Host {
 public:
  explicit CrashHost(MemHost& base) : base_(base) {}

  // Puts a file on the disk before the run: on the MemHost and, flushed, in the journal.
  void PutFile(const std::string& path, const std::string& bytes);
  // Marks a drive letter as another file system.
  void SetOtherVolume(char drive) { other_volumes_.insert(Upper(drive)); }
  // The key of a path, as the journal names it.
  static std::string Key(const std::string& path);

  const CrashJournal& journal() const { return journal_; }
  // The files the journal says the run left, against what the MemHost holds: the names that
  // differ (empty when the record is the MemHost's twin).
  std::vector<std::string> Mismatches() const;

  // ---- Host
  LineEnd HostLineEnd() const override { return base_.HostLineEnd(); }
  Status CheckWrite(const std::string& path, bool follow_last) override {
    return base_.CheckWrite(path, follow_last);
  }
  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override {
    return base_.OpenLineReader(path, status);
  }
  std::unique_ptr<LineReader> OpenOwnLineReader(const std::string& path, Status* status) override {
    return base_.OpenOwnLineReader(path, status);
  }
  std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end, CreateMode mode,
                                             Status* status) override;
  Status ReadFile(const std::string& path, std::string* bytes) override {
    return base_.ReadFile(path, bytes);
  }
  std::unique_ptr<ByteReader> OpenByteReader(const std::string& path, Status* status) override {
    return base_.OpenByteReader(path, status);
  }
  Status WriteFileAtomically(const std::string& path, LineEnd end,
                             const std::function<bool(LineWriter&)>& fill) override;
  Status ReplaceFileWith(const std::string& from, const std::string& path) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status LinkOrCopyFile(const std::string& from, const std::string& to) override;
  Status OpenBackup(const std::string& backup, const std::string& file,
                    BackupSource* source) override {
    return base_.OpenBackup(backup, file, source);
  }
  Status LockForUpdate(const std::string& path, int timeout_ms,
                       std::unique_ptr<FileLock>* lock) override;
  Status RemoveFile(const std::string& path) override;
  Status FlushToDisk(const std::string& path) override;
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  bool FileExists(const std::string& path) override { return base_.FileExists(path); }
  bool DirExists(const std::string& path) override { return base_.DirExists(path); }
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<std::string>* names) override {
    return base_.ListDir(dir, pattern, names);
  }
  std::string UniqueTempName(const std::string& dir) override { return base_.UniqueTempName(dir); }
  std::string FoundPath(const std::string& path) override { return base_.FoundPath(path); }
  std::optional<std::string> GetEnv(const std::string& name) override { return base_.GetEnv(name); }
  void SetEnv(const std::string& name, const std::string& value) override {
    base_.SetEnv(name, value);
  }
  int StartDetached(const std::string& command_line) override {
    return base_.StartDetached(command_line);
  }
  std::string LocalTime() override { return base_.LocalTime(); }
  void ConsoleOut(std::string_view line) override { base_.ConsoleOut(line); }
  void ConsoleOutLines(std::string_view lines) override { base_.ConsoleOutLines(lines); }
  void ConsoleErr(std::string_view line) override { base_.ConsoleErr(line); }
  void SetConsoleTitles(const ConsoleTitles& titles) override { base_.SetConsoleTitles(titles); }
  void ResultOut(std::string_view line) override { base_.ResultOut(line); }
  void ResultOutLines(std::string_view lines) override { base_.ResultOutLines(lines); }
  void SetMessagesOnStderr(bool on) override { base_.SetMessagesOnStderr(on); }
  bool SlashMayBeginPath() const override { return base_.SlashMayBeginPath(); }
  std::optional<bool> ProgramFound(const std::string& command_line) override {
    return base_.ProgramFound(command_line);
  }

  // The bytes of a write(2) of the copy loops: CopyFile reads and writes in pieces of this size.
  static constexpr size_t kCopyPiece = 65536;

 private:
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  // A fresh name for the new file that a replacement makes in the directory of key: the form of
  // the names that PosixHost draws there.
  std::string NewFileBeside(const std::string& key);
  // Writes down the making of key's new file with the given pieces, flushed and closed, its
  // rename over key and the flush of key's directory.
  void RecordReplacement(const std::string& key, const std::vector<std::string>& pieces);
  bool SameVolume(const std::string& a, const std::string& b) const;

  MemHost& base_;
  CrashJournal journal_;
  std::set<char> other_volumes_;
  unsigned new_files_ = 0;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_CRASH_HOST_H_
