// platform/faulty_host.cc -- failures on demand.
#include "platform/faulty_host.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/buffered_io.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Case-blind, with '/' counted as '\'.
std::string FoldPath(std::string_view path) {
  // Hit folds both the wanted text and the call's path, so a plain substring search suffices:
  // "win/win.ini" becomes "WIN\WIN.INI" and is found in "C:\WIN\WIN.INI".
  std::string out = kovra::UpperCase(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Keeps the fault's number as the Status error, so callers branch on it as on a real one; a failed
// removal reads "remove C:\A.INI (injected)".
Status Injected(const Fault& fault, const std::string& what, const std::string& path) {
  return Status::Error(fault.error, what + " " + path + " (injected)");
}

// Passes lines on until the fault's count of lines is reached, then fails.
class FaultyLineReader : public LineReader {
 public:
  // The count and the finished error are copied out of the fault here, so the reader does not
  // depend on an entry that a later Fail or Clear replaces or removes.
  FaultyLineReader(std::unique_ptr<LineReader> base, const Fault& fault, std::string path)
      : base_(std::move(base)), left_(fault.after), error_(Injected(fault, "read", path)) {}

  bool ReadLine(std::string* line) override {
    if (left_ == 0) {
      if (error_.error() == ENOMEM) throw std::bad_alloc();
      failed_ = true;
      return false;
    }
    --left_;
    return base_->ReadLine(line);
  }
  bool FirstLineEndsInCrLf() const override { return base_->FirstLineEndsInCrLf(); }
  void LimitLineLength(size_t max_line) override { base_->LimitLineLength(max_line); }
  std::optional<LineEnd> LastLineEnd() const override { return base_->LastLineEnd(); }
  bool EndMarkMet() const override { return base_->EndMarkMet(); }
  Status status() const override { return failed_ ? error_ : base_->status(); }

 private:
  std::unique_ptr<LineReader> base_;
  size_t left_;
  bool failed_ = false;
  Status error_;
};

// Passes bytes on until the fault's count of bytes is reached; drops the rest and makes Close
// report the error, as a full disk does.
class FaultyLineWriter : public LineWriter {
 public:
  FaultyLineWriter(LineWriter& base, LineEnd end, const Fault& fault, std::string path)
      : base_(base), end_(end), left_(fault.after), error_(Injected(fault, "write", path)) {}

  void WriteLine(std::string_view line) override {
    Write(line);
    Write(LineEndBytes(end_));
  }
  void Write(std::string_view bytes) override {
    size_t pass = std::min(left_, bytes.size());
    if (pass > 0) base_.Write(bytes.substr(0, pass));
    left_ -= pass;
    if (pass < bytes.size() && error_.error() == ENOMEM) throw std::bad_alloc();
    if (pass < bytes.size()) failed_ = true;
  }
  Status Close() override {
    Status status = base_.Close();
    return failed_ ? error_ : status;
  }
  void StartWriteback() override { base_.StartWriteback(); }

 private:
  LineWriter& base_;
  LineEnd end_;
  size_t left_;
  bool failed_ = false;
  Status error_;
};

// A FaultyLineWriter that owns the writer it wraps.
class OwningFaultyLineWriter : public FaultyLineWriter {
 public:
  // The base class is initialised first and takes its reference while base still holds the writer.
  // Moving the pointer into owned_ afterwards does not move the writer itself, so the reference
  // stays good.
  OwningFaultyLineWriter(std::unique_ptr<LineWriter> base, LineEnd end, const Fault& fault,
                         std::string path)
      : FaultyLineWriter(*base, end, fault, std::move(path)), owned_(std::move(base)) {}

 private:
  std::unique_ptr<LineWriter> owned_;
};

// Passes bytes on until the fault's count of bytes is reached, then fails each read.
class FaultyByteReader : public ByteReader {
 public:
  FaultyByteReader(std::unique_ptr<ByteReader> base, const Fault& fault, std::string path)
      : base_(std::move(base)), left_(fault.after), error_(Injected(fault, "read", path)) {}

  Status Read(char* buffer, size_t size, size_t* got) override {
    *got = 0;
    if (left_ == 0) return error_;
    Status status = base_->Read(buffer, std::min(size, left_), got);
    left_ -= *got;
    return status;
  }

 private:
  std::unique_ptr<ByteReader> base_;
  size_t left_;
  Status error_;
};

}  // namespace

// Readers and writers that are already wrapped keep the limit and error they were made with; a new
// fault reaches later calls only.
void FaultyHost::Fail(FaultOp op, Fault fault) { faults_[op] = Armed{std::move(fault), 0}; }

// Calls are counted only while a fault is armed, so an operation without one, or any after Clear,
// gives 0.
int FaultyHost::calls(FaultOp op) const {
  auto it = faults_.find(op);
  return it == faults_.end() ? 0 : it->second.calls;
}

void FaultyHost::QueueTempNames(std::vector<std::string> names) {
  for (std::string& name : names) temp_names_.push_back(std::move(name));
}

// The pointer returned leads into faults_ and holds until op's fault is set again or Clear runs;
// callers use it at once and keep none.
const Fault* FaultyHost::Hit(FaultOp op, const std::string& path, const std::string& other) {
  auto it = faults_.find(op);
  if (it == faults_.end()) return nullptr;
  Armed& armed = it->second;
  const std::string want = FoldPath(armed.fault.path);
  // An empty text matches every call; otherwise either path may hold it, which lets a copy be
  // failed by its source or its target.
  bool matches = want.empty() || FoldPath(path).find(want) != std::string::npos ||
                 (!other.empty() && FoldPath(other).find(want) != std::string::npos);
  if (!matches) return nullptr;
  // Counted before nth is compared, which makes nth start at 1. With nth = 2 the first match gives
  // 1 and passes, the second gives 2 and fails, and the third passes again.
  ++armed.calls;
  if (armed.fault.nth != 0 && armed.fault.nth != armed.calls) return nullptr;
  return &armed.fault;
}

std::unique_ptr<LineReader> FaultyHost::OpenLineReader(const std::string& path, Status* status) {
  return OpenReaderWithFaults(path, status, false);
}

std::unique_ptr<LineReader> FaultyHost::OpenOwnLineReader(const std::string& path, Status* status) {
  return OpenReaderWithFaults(path, status, true);
}

std::unique_ptr<LineReader> FaultyHost::OpenReaderWithFaults(const std::string& path,
                                                             Status* status, bool own) {
  if (const Fault* fault = Hit(FaultOp::kOpenLineReader, path)) {
    *status = Injected(*fault, "open", path);
    return nullptr;
  }
  std::unique_ptr<LineReader> reader =
      own ? base_.OpenOwnLineReader(path, status) : base_.OpenLineReader(path, status);
  if (reader == nullptr) return reader;
  if (const Fault* fault = Hit(FaultOp::kRead, path)) {
    return std::make_unique<FaultyLineReader>(std::move(reader), *fault, path);
  }
  return reader;
}

std::unique_ptr<LineWriter> FaultyHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                       CreateMode mode, Status* status) {
  if (const Fault* fault = Hit(FaultOp::kOpenLineWriter, path)) {
    *status = Injected(*fault, "create", path);
    return nullptr;
  }
  std::unique_ptr<LineWriter> writer = base_.OpenLineWriter(path, end, mode, status);
  if (writer == nullptr) return writer;
  if (const Fault* fault = Hit(FaultOp::kWrite, path)) {
    // The wrapper makes its own line ends, and LineEndBytes would turn kHost into LF. Resolving it
    // first, through the base's HostLineEnd, gives the same bytes as an unwrapped writer.
    return std::make_unique<OwningFaultyLineWriter>(std::move(writer), ResolveLineEnd(end), *fault,
                                                    path);
  }
  return writer;
}

std::unique_ptr<ByteReader> FaultyHost::OpenByteReader(const std::string& path, Status* status) {
  // Shares one count with ReadFile: after one ReadFile on a matching path, a fault with nth = 2
  // hits this open.
  if (const Fault* fault = Hit(FaultOp::kReadFile, path)) {
    *status = Injected(*fault, "open", path);
    return nullptr;
  }
  return base_.OpenByteReader(path, status);
}

Status FaultyHost::ReadFile(const std::string& path, std::string* bytes) {
  if (const Fault* fault = Hit(FaultOp::kReadFile, path)) return Injected(*fault, "open", path);
  return base_.ReadFile(path, bytes);
}

Status FaultyHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                       const std::function<bool(LineWriter&)>& fill) {
  if (const Fault* fault = Hit(FaultOp::kWriteFileAtomically, path)) {
    std::string discarded;
    // fill still runs, so its side effects happen as in a real rewrite that fails late. Its result
    // is ignored because the injected error is returned either way.
    StringLineWriter writer(ResolveLineEnd(end), &discarded);
    (void)fill(writer);
    return Injected(*fault, "write", path);
  }
  return base_.WriteFileAtomically(path, end, fill);
}

Status FaultyHost::ReplaceFileWith(const std::string& from, const std::string& path) {
  // Both paths are offered to the filter, but the error text names only the target.
  if (const Fault* fault = Hit(FaultOp::kReplaceFileWith, from, path)) {
    return Injected(*fault, "replace", path);
  }
  return base_.ReplaceFileWith(from, path);
}

Status FaultyHost::CopyFile(const std::string& from, const std::string& to) {
  if (const Fault* fault = Hit(FaultOp::kCopyFile, from, to)) return Injected(*fault, "copy", to);
  return base_.CopyFile(from, to);
}

Status FaultyHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  if (const Fault* fault = Hit(FaultOp::kLinkOrCopyFile, from, to)) {
    return Injected(*fault, "link", to);
  }
  return base_.LinkOrCopyFile(from, to);
}

Status FaultyHost::OpenBackup(const std::string& backup, const std::string& file,
                              BackupSource* source) {
  if (const Fault* fault = Hit(FaultOp::kOpenBackup, backup)) {
    source->reader.reset();
    return Injected(*fault, "open", backup);
  }
  Status status = base_.OpenBackup(backup, file, source);
  if (source->reader == nullptr) return status;
  if (const Fault* fault = Hit(FaultOp::kReadBackup, backup)) {
    source->reader = std::make_unique<FaultyByteReader>(std::move(source->reader), *fault, backup);
  }
  return status;
}

Status FaultyHost::RemoveFile(const std::string& path) {
  if (const Fault* fault = Hit(FaultOp::kRemoveFile, path)) return Injected(*fault, "remove", path);
  return base_.RemoveFile(path);
}

Status FaultyHost::LockForUpdate(const std::string& path, int timeout_ms,
                                 std::unique_ptr<FileLock>* lock) {
  if (const Fault* fault = Hit(FaultOp::kLockForUpdate, path)) {
    // Drops a lock the caller may still have in *lock, so that a failed call leaves it holding
    // none.
    lock->reset();
    return Injected(*fault, "lock", path);
  }
  return base_.LockForUpdate(path, timeout_ms, lock);
}

Status FaultyHost::ListDir(const std::string& dir, const std::string& pattern,
                           std::vector<std::string>* names) {
  if (const Fault* fault = Hit(FaultOp::kListDir, dir)) {
    // Emptied so that names from an earlier listing are not taken for results of this one.
    names->clear();
    return Injected(*fault, "list", dir);
  }
  return base_.ListDir(dir, pattern, names);
}

std::string FaultyHost::UniqueTempName(const std::string& dir) {
  // Queued names are handed out whatever dir is and without a look at whether they exist, which is
  // what lets a test provoke a collision.
  if (!temp_names_.empty()) {
    std::string name = std::move(temp_names_.front());
    temp_names_.pop_front();
    return name;
  }
  return base_.UniqueTempName(dir);
}

int FaultyHost::StartDetached(const std::string& command_line) {
  // The result is a plain number, not a Status, so the fault's error is returned as it is. The
  // command line is folded like a path, so "/x" in it also matches "\x".
  if (const Fault* fault = Hit(FaultOp::kStartDetached, command_line)) return fault->error;
  return base_.StartDetached(command_line);
}

}  // namespace platform
