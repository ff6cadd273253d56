// platform/faulty_host.h -- a Host that makes chosen operations fail, for tests.
//
// FaultyHost forwards every call to another Host (usually a MemHost) until a fault set with
// Fail() applies. A fault names an operation, optionally the Nth call of it, and optionally a
// text that the call's path must hold; a call it hits fails with the fault's error number and
// leaves the wrapped host untouched. Runs as root cannot be made to fail by permission bits:
// these switches stand in for full disks, read-only files and broken renames.
//
//   MemHost mem;
//   FaultyHost host(mem);
//   host.Fail(FaultOp::kWriteFileAtomically, Fault::OnPath("WIN.INI", EACCES));
//   host.Fail(FaultOp::kWrite, Fault::Nth(2, ENOSPC).After(10));  // 2nd writer, after 10 bytes
#ifndef KOVRA_PLATFORM_FAULTY_HOST_H_
#define KOVRA_PLATFORM_FAULTY_HOST_H_

#include <cerrno>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace platform {

// The operations that can be failed.
enum class FaultOp : uint8_t {
  kOpenLineReader,  // the open fails (nullptr, status set)
  kRead,            // the Nth reader opened fails in ReadLine: false, status() is the error
  kOpenLineWriter,  // the open fails
  kWrite,           // the Nth writer opened drops its bytes and its Close returns the error
  kReadFile,
  kWriteFileAtomically,  // fill runs into a writer that keeps nothing; the target stays
  kReplaceFileWith,      // both files stay as they are
  kCopyFile,
  kLinkOrCopyFile,
  kRemoveFile,
  kListDir,
  kStartDetached,  // returns the fault's error as its result (use a value below 32)
  kLockForUpdate,  // no lock is taken (kLockTimedOut: another run holds it)
  kOpenBackup,     // the open fails (no reader, status set)
  kReadBackup,     // the Nth backup opened fails in Read once it has given `after` bytes
};

struct Fault {
  static Fault Every(int error = EIO) { return Fault{0, std::string(), 0, error}; }
  static Fault Nth(int nth, int error = EIO) { return Fault{nth, std::string(), 0, error}; }
  static Fault OnPath(std::string path, int error = EIO) {
    return Fault{0, std::move(path), 0, error};
  }
  Fault After(size_t count) const {
    Fault f = *this;
    f.after = count;
    return f;
  }

  // The call to fail, counted from 1 among the calls that match path; 0 fails every match.
  int nth = 0;
  // Only calls whose path (either path of a copy, link or replacement) holds this text, without
  // regard to ASCII case and with '/' counted as '\'; empty matches every call. For kStartDetached
  // the text is looked for in the command line, for kListDir in the directory.
  std::string path;
  // kRead: the lines still read before the failure. kWrite: the bytes still written.
  // kReadBackup: the bytes still read.
  size_t after = 0;
  // The error number of the failure. ENOMEM makes kRead and kWrite throw std::bad_alloc where
  // they would fail: memory that runs out at that point.
  int error = EIO;
};

class FaultyHost : public Host {
 public:
  explicit FaultyHost(Host& base) : base_(base) {}

  // Sets the fault of op, replacing an earlier one, and restarts op's count.
  void Fail(FaultOp op, Fault fault);
  // Removes every fault.
  void Clear() { faults_.clear(); }
  // The calls of op that matched its fault's path so far (also those that did not fail).
  int calls(FaultOp op) const;
  // The next UniqueTempName calls return these names, in order, before the base host is asked
  // again: a name that exists makes the caller's exclusive create collide.
  void QueueTempNames(std::vector<std::string> names);

  std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) override;
  Status CheckWrite(const std::string& path, bool follow_last) override {
    return base_.CheckWrite(path, follow_last);
  }
  // The faults of OpenLineReader and of reads hit this open too.
  std::unique_ptr<LineReader> OpenOwnLineReader(const std::string& path, Status* status) override;
  std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end, CreateMode mode,
                                             Status* status) override;
  Status ReadFile(const std::string& path, std::string* bytes) override;
  // Fails as ReadFile fails (kReadFile).
  std::unique_ptr<ByteReader> OpenByteReader(const std::string& path, Status* status) override;
  Status WriteFileAtomically(const std::string& path, LineEnd end,
                             const std::function<bool(LineWriter&)>& fill) override;
  Status ReplaceFileWith(const std::string& from, const std::string& path) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status LinkOrCopyFile(const std::string& from, const std::string& to) override;
  // Fails with kOpenBackup; the reader of a backup opened fails with kReadBackup.
  Status OpenBackup(const std::string& backup, const std::string& file,
                    BackupSource* source) override;
  Status RemoveFile(const std::string& path) override;
  Status FlushToDisk(const std::string& path) override { return base_.FlushToDisk(path); }
  Status LockForUpdate(const std::string& path, int timeout_ms,
                       std::unique_ptr<FileLock>* lock) override;
  LineEnd HostLineEnd() const override { return base_.HostLineEnd(); }
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  bool FileExists(const std::string& path) override { return base_.FileExists(path); }
  bool DirExists(const std::string& path) override { return base_.DirExists(path); }
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<std::string>* names) override;
  std::string UniqueTempName(const std::string& dir) override;
  std::string FoundPath(const std::string& path) override { return base_.FoundPath(path); }
  std::optional<std::string> GetEnv(const std::string& name) override { return base_.GetEnv(name); }
  void SetEnv(const std::string& name, const std::string& value) override {
    base_.SetEnv(name, value);
  }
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

 private:
  struct Armed {
    Fault fault;
    int calls = 0;
  };
  // Counts a call of op on the paths and returns the fault it hits, or nullptr.
  const Fault* Hit(FaultOp op, const std::string& path, const std::string& other = "");
  // OpenLineReader (own unset) or OpenOwnLineReader of the base, with the faults of both.
  std::unique_ptr<LineReader> OpenReaderWithFaults(const std::string& path, Status* status,
                                                   bool own);

  Host& base_;
  std::map<FaultOp, Armed> faults_;
  std::deque<std::string> temp_names_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_FAULTY_HOST_H_
