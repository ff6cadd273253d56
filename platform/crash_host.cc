// platform/crash_host.cc -- the record of a run's steps on the disk.
#include "platform/crash_host.h"

#include <cerrno>
#include <utility>

#include "base/dos_path.h"
#include "base/text.h"
#include "platform/buffered_io.h"

namespace platform {
namespace {

// Hands each write(2) that PosixHost's buffered writer would make to a writer of the MemHost
// and to the journal.
class RecordingWriter : public BufferedLineWriter {
 public:
  RecordingWriter(LineEnd end, std::unique_ptr<LineWriter> base, CrashJournal& journal, int file)
      : BufferedLineWriter(end, kFileBufferSize),
        base_(std::move(base)),
        journal_(journal),
        file_(file) {}
  ~RecordingWriter() override { (void)Close(); }

 protected:
  Status Sink(std::string_view bytes) override {
    base_->Write(bytes);
    journal_.Write(file_, std::string(bytes));
    return Status::Ok();
  }
  Status Finish() override {
    Status status = base_->Close();
    journal_.Close(file_);
    return status;
  }

 private:
  std::unique_ptr<LineWriter> base_;
  CrashJournal& journal_;
  int file_;
};

// Passes what a fill writes on to another writer, and keeps each write(2) of it.
class PieceWriter : public BufferedLineWriter {
 public:
  PieceWriter(LineEnd end, LineWriter& base, std::vector<std::string>* pieces)
      : BufferedLineWriter(end, kFileBufferSize), base_(base), pieces_(pieces) {}
  ~PieceWriter() override { (void)Close(); }

 protected:
  Status Sink(std::string_view bytes) override {
    base_.Write(bytes);
    pieces_->emplace_back(bytes);
    return Status::Ok();
  }
  Status Finish() override { return Status::Ok(); }

 private:
  LineWriter& base_;
  std::vector<std::string>* pieces_;
};

}  // namespace

std::string CrashHost::Key(const std::string& path) {
  return kovra::UpperCase(kovra::NormalizeDosPath(path, 'C'));
}

void CrashHost::PutFile(const std::string& path, const std::string& bytes) {
  base_.PutFile(path, bytes);
  journal_.AddInitialFile(Key(path), bytes);
}

std::vector<std::string> CrashHost::Mismatches() const {
  std::vector<std::string> out;
  const DiskImage live = journal_.Live();
  for (const auto& [name, bytes] : live) {
    if (!base_.HasFile(name) || base_.GetFile(name) != bytes) out.push_back(name);
  }
  for (const auto& entry : journal_.initial()) {
    if (live.count(entry.first) == 0 && base_.HasFile(entry.first)) out.push_back(entry.first);
  }
  return out;
}

std::string CrashHost::NewFileBeside(const std::string& key) {
  const std::string digits = std::to_string(++new_files_ % 10000);
  const std::string name = "K16W" + std::string(4 - digits.size(), '0') + digits + ".TMP";
  const std::string dir = DirectoryOfName(key);
  return dir.empty() || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

void CrashHost::RecordReplacement(const std::string& key, const std::vector<std::string>& pieces) {
  const std::string temp = NewFileBeside(key);
  const int file = journal_.Create(temp);
  for (const std::string& piece : pieces) journal_.Write(file, piece);
  journal_.FlushFile(file);
  journal_.Close(file);
  journal_.Rename(temp, key);
  journal_.FlushDir(DirectoryOfName(key));
}

bool CrashHost::SameVolume(const std::string& a, const std::string& b) const {
  const char da = Key(a)[0];
  const char db = Key(b)[0];
  return da == db || (other_volumes_.count(da) == 0 && other_volumes_.count(db) == 0);
}

std::unique_ptr<LineWriter> CrashHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                      CreateMode mode, Status* status) {
  const std::string key = Key(path);
  const int existing = journal_.FileOf(key);
  std::unique_ptr<LineWriter> base = base_.OpenLineWriter(path, end, mode, status);
  if (base == nullptr) return nullptr;
  int file = existing;
  if (file >= 0) {
    journal_.Truncate(file);
  } else {
    file = journal_.Create(key);
  }
  return std::make_unique<RecordingWriter>(ResolveLineEnd(end), std::move(base), journal_, file);
}

Status CrashHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                      const std::function<bool(LineWriter&)>& fill) {
  std::vector<std::string> pieces;
  bool filled = false;
  const Status status = base_.WriteFileAtomically(path, end, [&](LineWriter& out) {
    PieceWriter tee(ResolveLineEnd(end), out, &pieces);
    const bool complete = fill(tee);
    filled = true;
    return tee.Close().ok() && complete;
  });
  const std::string key = Key(path);
  if (status.ok()) {
    RecordReplacement(key, pieces);
  } else if (filled) {
    // The new file was made and written, then given up and removed.
    const std::string temp = NewFileBeside(key);
    const int file = journal_.Create(temp);
    for (const std::string& piece : pieces) journal_.Write(file, piece);
    journal_.Close(file);
    journal_.Unlink(temp);
  }
  return status;
}

Status CrashHost::ReplaceFileWith(const std::string& from, const std::string& path) {
  if (!SameVolume(from, path)) return Status::Error(EXDEV, "replace " + path + " with " + from);
  const std::string from_key = Key(from);
  const int file = journal_.FileOf(from_key);
  const Status status = base_.ReplaceFileWith(from, path);
  if (!status.ok()) return status;
  const std::string key = Key(path);
  journal_.FlushFile(file);
  journal_.Rename(from_key, key);
  journal_.FlushDir(DirectoryOfName(key));
  return status;
}

Status CrashHost::CopyFile(const std::string& from, const std::string& to) {
  const Status status = base_.CopyFile(from, to);
  if (Key(from) == Key(to)) return status;
  const bool to_a_directory = !status.ok() && base_.DirExists(to) && base_.FileExists(from);
  if (!status.ok() && !to_a_directory) return status;
  const std::string bytes = base_.GetFile(status.ok() ? to : from);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < bytes.size(); at += kCopyPiece) {
    pieces.push_back(bytes.substr(at, kCopyPiece));
  }
  if (status.ok()) {
    RecordReplacement(Key(to), pieces);
    return status;
  }
  // A directory at to is met only by the rename: the copy is made, flushed and removed.
  const std::string temp = NewFileBeside(Key(to));
  const int file = journal_.Create(temp);
  for (const std::string& piece : pieces) journal_.Write(file, piece);
  journal_.FlushFile(file);
  journal_.Close(file);
  journal_.Unlink(temp);
  return status;
}

Status CrashHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  const Status status = base_.LinkOrCopyFile(from, to);
  const std::string key = Key(to);
  if (!status.ok() || Key(from) == key) return status;
  const std::string temp = NewFileBeside(key);
  journal_.Link(Key(from), temp);
  journal_.Rename(temp, key);
  journal_.FlushDir(DirectoryOfName(key));
  return status;
}

Status CrashHost::LockForUpdate(const std::string& path, int timeout_ms,
                                std::unique_ptr<FileLock>* lock) {
  const Status status = base_.LockForUpdate(path, timeout_ms, lock);
  if (status.ok()) journal_.Lock(Key(path));
  return status;
}

Status CrashHost::FlushToDisk(const std::string& path) {
  const std::string key = Key(path);
  const int file = journal_.FileOf(key);
  if (file < 0) return Status::Error(ENOENT, "sync " + path);
  journal_.FlushFile(file);
  journal_.FlushDir(DirectoryOfName(key));
  return Status::Ok();
}

Status CrashHost::RemoveFile(const std::string& path) {
  const Status status = base_.RemoveFile(path);
  if (status.ok()) journal_.Unlink(Key(path));
  return status;
}

}  // namespace platform
