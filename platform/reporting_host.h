// platform/reporting_host.h -- a Host that records in the run's report what the run does.
//
// ReportingHost forwards every call to another Host and notes in a kovra::RunReport each call
// that changed a file, once it succeeded: a file opened for writing or written whole, a backup
// copied or linked, a file moved over another, a file removed, and every temporary name made.
// Each file is noted as the run named it and as the host found it (Host::FoundPath), the latter
// taken while the file is there: before a removal or a move, after a write. Console lines go to
// the report instead of the console: standard output carries the report alone.
//
// Over a PreviewHost it records what the run would do.
//
//   ReportingHost reporting(real_host, report);
//   RunTheModes(reporting);  // report.files() ...
#ifndef KOVRA_PLATFORM_REPORTING_HOST_H_
#define KOVRA_PLATFORM_REPORTING_HOST_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_report.h"
#include "platform/host.h"

namespace platform {

class ReportingHost : public Host {
 public:
  ReportingHost(Host& base, kovra::RunReport& report) : base_(base), report_(report) {}

  LineEnd HostLineEnd() const override { return base_.HostLineEnd(); }
  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override {
    return base_.OpenLineReader(path, status);
  }
  Status CheckWrite(const std::string& path, bool follow_last) override {
    return base_.CheckWrite(path, follow_last);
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
                       std::unique_ptr<FileLock>* lock) override {
    return base_.LockForUpdate(path, timeout_ms, lock);
  }
  Status RemoveFile(const std::string& path) override;
  Status FlushToDisk(const std::string& path) override { return base_.FlushToDisk(path); }
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  bool FileExists(const std::string& path) override { return base_.FileExists(path); }
  bool DirExists(const std::string& path) override { return base_.DirExists(path); }
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<std::string>* names) override {
    return base_.ListDir(dir, pattern, names);
  }
  std::string UniqueTempName(const std::string& dir) override;
  std::string FoundPath(const std::string& path) override { return base_.FoundPath(path); }
  std::optional<std::string> GetEnv(const std::string& name) override { return base_.GetEnv(name); }
  void SetEnv(const std::string& name, const std::string& value) override {
    base_.SetEnv(name, value);
  }
  int StartDetached(const std::string& command_line) override {
    return base_.StartDetached(command_line);
  }
  std::optional<bool> ProgramFound(const std::string& command_line) override {
    return base_.ProgramFound(command_line);
  }
  std::string LocalTime() override { return base_.LocalTime(); }
  void ConsoleOut(std::string_view line) override { report_.NoteConsole(line); }
  void ConsoleErr(std::string_view line) override { report_.NoteConsole(line); }
  void SetConsoleTitles(const ConsoleTitles& titles) override { base_.SetConsoleTitles(titles); }
  void ResultOut(std::string_view line) override { report_.NoteConsole(line); }
  void ResultOutLines(std::string_view lines) override { Host::ConsoleOutLines(lines); }
  void SetMessagesOnStderr(bool on) override { base_.SetMessagesOnStderr(on); }
  bool SlashMayBeginPath() const override { return base_.SlashMayBeginPath(); }

 private:
  // path as named and as the base host finds it now.
  kovra::ReportedPath Named(const std::string& path) { return {path, base_.FoundPath(path)}; }

  Host& base_;
  kovra::RunReport& report_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_REPORTING_HOST_H_
