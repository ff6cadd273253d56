// platform/preview_host.h -- a Host that lets a run go on without changing anything on disk.
//
// PreviewHost forwards every call to another Host, except those that would change the machine:
// files written, copied, linked or removed are kept in memory instead, and programs are not
// started. Later calls of the same run see what was kept: a file written is read back with its
// new text, a file removed no longer exists, a listing shows both, so that a run of several
// steps on one file (an ICM file, a wildcard, a GRP edit through its temporary GRI text) goes on
// as it would for real. Afterwards Captured() tells the net effect, file by file, against the
// files on disk, which the base host still holds unchanged.
//
// The texts are kept as KeptText keeps them: a large one in a scratch file without a name.
//
// The environment, the clock and the console are the base host's: setting a variable changes
// only this process, and reading and printing change no file.
//
//   PreviewHost preview(real_host);
//   RunTheModes(preview);
//   for (const CapturedFile& f : preview.Captured()) ShowDiff(f.name, preview.base(), f);
//
// Every write is first put to the base host's CheckWrite: a write that the real run would refuse
// (a planted link, a hard link, a FIFO) fails here with the same status, and the run says so as the
// real run would.
//
// What the preview cannot know it takes for granted: every write and rename succeeds where the
// directory exists (a read-only target or a full disk would make the real run fail).
#ifndef KOVRA_PLATFORM_PREVIEW_HOST_H_
#define KOVRA_PLATFORM_PREVIEW_HOST_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/kept_text.h"

namespace platform {

// The last text the run gave a file, or its removal.
struct CapturedFile {
  std::string name;  // the path as the run first named it
  // The text, shared with the host (a large file is not copied); nullptr: the run removed it.
  std::shared_ptr<const KeptText> bytes;
  // The text, or none when the file was removed.
  std::optional<std::string> Text() const {
    return bytes ? std::optional<std::string>(bytes->Bytes()) : std::nullopt;
  }
  // Written whole by a plain text writer (the output file of an O line, the GRI text of /d),
  // not edited in place through a safe rewrite or a copy.
  bool output = false;
};

class PreviewHost : public Host {
 public:
  explicit PreviewHost(Host& base) : base_(base) {}

  // The files the run wrote, copied to or removed, in the order it first did so.
  std::vector<CapturedFile> Captured() const;
  // The command lines of the programs the run asked to start, in order.
  const std::vector<std::string>& not_started() const { return not_started_; }
  // The machine as it is: the files on disk without the run's changes.
  Host& base() const { return base_; }
  // Called with each command line that StartDetached keeps from starting, before it returns.
  void set_start_observer(std::function<void(const std::string&)> observer) {
    start_observer_ = std::move(observer);
  }

  LineEnd HostLineEnd() const override { return base_.HostLineEnd(); }
  Status CheckWrite(const std::string& path, bool follow_last) override {
    return base_.CheckWrite(path, follow_last);
  }
  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override;
  std::unique_ptr<LineReader> OpenOwnLineReader(const std::string& path, Status* status) override;
  // Keeps the text in memory. kExclusive fails with EEXIST where a file exists, on disk or in
  // the run; any create fails with ENOENT where the directory does not exist on disk.
  std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end, CreateMode mode,
                                             Status* status) override;
  Status ReadFile(const std::string& path, std::string* bytes) override;
  std::unique_ptr<ByteReader> OpenByteReader(const std::string& path, Status* status) override;
  Status WriteFileAtomically(const std::string& path, LineEnd end,
                             const std::function<bool(LineWriter&)>& fill) override;
  // Gives path the text kept for from, which is then removed, without copying it. A from that
  // the run has not written is refused with ENOTSUP, and the caller copies.
  Status ReplaceFileWith(const std::string& from, const std::string& path) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  // A copy: the run never writes into a file it linked, it replaces it.
  Status LinkOrCopyFile(const std::string& from, const std::string& to) override;
  // A backup this preview made is read from what it keeps (no record); any other through the
  // host's own checks.
  Status OpenBackup(const std::string& backup, const std::string& file,
                    BackupSource* source) override;
  Status RemoveFile(const std::string& path) override;
  // Takes no lock; refuses the path as the base host's lock would refuse it (CheckWrite).
  Status LockForUpdate(const std::string& path, int timeout_ms,
                       std::unique_ptr<FileLock>* lock) override;
  bool Exists(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirExists(const std::string& path) override { return base_.DirExists(path); }
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<std::string>* names) override;
  // A name that neither the disk nor the run's own files have.
  std::string UniqueTempName(const std::string& dir) override;
  std::string FoundPath(const std::string& path) override { return base_.FoundPath(path); }
  std::optional<std::string> GetEnv(const std::string& name) override { return base_.GetEnv(name); }
  void SetEnv(const std::string& name, const std::string& value) override {
    base_.SetEnv(name, value);
  }
  std::optional<bool> ProgramFound(const std::string& command_line) override {
    return base_.ProgramFound(command_line);
  }
  // Starts nothing: records the command line, tells the observer, and returns what the start
  // would return as far as can be told without starting: 2 when the program is not found (or
  // the line is empty), else 33.
  int StartDetached(const std::string& command_line) override;
  std::string LocalTime() override { return base_.LocalTime(); }
  void ConsoleOut(std::string_view line) override { base_.ConsoleOut(line); }
  void ConsoleOutLines(std::string_view lines) override { base_.ConsoleOutLines(lines); }
  void ConsoleErr(std::string_view line) override { base_.ConsoleErr(line); }
  void SetConsoleTitles(const ConsoleTitles& titles) override { base_.SetConsoleTitles(titles); }
  void ResultOut(std::string_view line) override { base_.ResultOut(line); }
  void ResultOutLines(std::string_view lines) override { base_.ResultOutLines(lines); }
  void SetMessagesOnStderr(bool on) override { base_.SetMessagesOnStderr(on); }
  bool SlashMayBeginPath() const override { return base_.SlashMayBeginPath(); }

  // The name by which two spellings of a path are the same file here: '\' and '/' alike, ASCII
  // case folded, "." components and empty ones dropped, 'X:A' as 'X:\A'.
  //   FileKey(".\\win.ini") == FileKey("WIN.INI"); FileKey("F:a") == FileKey("f:/A")
  [[nodiscard]] static std::string FileKey(std::string_view path);

 private:
  struct Entry {
    std::string name;
    std::shared_ptr<KeptText> bytes;  // nullptr: removed
    bool output = false;
  };

  // The entry of path, or nullptr when the run has not touched it.
  const Entry* Find(const std::string& path) const;
  // A reader of the text kept for a file, or nullptr (*status set) when the run removed it.
  static std::unique_ptr<LineReader> OpenKept(const Entry& entry, const std::string& path,
                                              Status* status);
  // The entry of path, made when the run touches it first.
  Entry& Touch(const std::string& path);
  // Ok when a file may be created at path: its directory exists.
  Status CheckDirectory(const std::string& path, const char* what);

  Host& base_;
  std::map<std::string, Entry> entries_;  // by FileKey
  std::vector<std::string> order_;        // keys, in the order first touched
  std::vector<std::string> not_started_;
  std::function<void(const std::string&)> start_observer_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_PREVIEW_HOST_H_
