// platform/preview_host.cc -- the run's changes kept in memory.
#include "platform/preview_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/buffered_io.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Reads a kept text by the same line rules as a file on disk.
class KeptLineReader : public BufferedLineReader {
 public:
  // The text must not be null, as its size picks the buffer; OpenLineReader turns removed files
  // away before it gets here.
  explicit KeptLineReader(const std::shared_ptr<const KeptText>& bytes)
      : BufferedLineReader(ReadBufferSizeFor(bytes->size())), in_(KeptText::OpenReader(bytes)) {}

 protected:
  Status Fill(char* buffer, size_t size, size_t* got) override {
    return in_->Read(buffer, size, got);
  }

 private:
  std::unique_ptr<ByteReader> in_;
};

// Appends to a kept text; the text stays with the entry after the writer is gone.
class KeptLineWriter : public BufferedLineWriter {
 public:
  KeptLineWriter(LineEnd end, std::shared_ptr<KeptText> bytes)
      : BufferedLineWriter(end, kFileBufferSize), bytes_(std::move(bytes)) {}
  // Closing has to happen in this class: once the base destructor runs, virtual calls no longer
  // reach Sink and Finish. The status is lost here, so a caller that needs it calls Close itself.
  ~KeptLineWriter() override { (void)Close(); }

 protected:
  Status Sink(std::string_view bytes) override { return bytes_->Append(bytes); }
  Status Finish() override { return Status::Ok(); }

 private:
  std::shared_ptr<KeptText> bytes_;
};

// The directory part of a DOS path with its last separator ('F:\A\' of 'F:\A\B.INI', '/' of
// '/X'), the drive of 'F:B.INI', or "" for a name in the current directory.
std::string DirectoryOf(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  if (sep != std::string::npos) return path.substr(0, sep + 1);
  return kovra::HasDrive(path) ? path.substr(0, 2) : std::string();
}

// The last component of a path as written.
std::string BaseNameOf(const std::string& name) {
  const size_t sep = name.find_last_of("\\/");
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

// The key of the directory that holds the file of key, "" for the current directory.
std::string ParentKey(const std::string& key) {
  // Works on keys, where '/' is the only separator: "/X" gives "/", "F:/A/B" gives "F:/A", and
  // "F:/X" gives "F:".
  const size_t sep = key.rfind('/');
  if (sep == std::string::npos) return std::string();
  return sep == 0 ? std::string("/") : key.substr(0, sep);
}

std::string JoinDosPath(const std::string& dir, const std::string& name) {
  // Nothing is put after a drive colon, since "F:" and "X" must give "F:X"; "F:\A" and "X" give
  // "F:\A\X".
  if (dir.empty()) return name;
  const char last = dir.back();
  return kovra::IsPathSeparator(last) || last == ':' ? dir + name : dir + "\\" + name;
}

}  // namespace

// Spellings of one file must meet in one key, or the run would miss its own changes. Case, the
// kind of separator and "." parts are evened out: "a\.\b.ini" and "A/B.INI" both give "A/B.INI".
std::string PreviewHost::FileKey(std::string_view path) {
  std::string text = kovra::UpperCase(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string key;
  size_t start = 0;
  if (kovra::HasDrive(text)) {
    key = text.substr(0, 2);
    start = 2;
  }
  const bool rooted = kovra::HasDrive(text) || (start < text.size() && text[start] == '/');
  for (const std::string& part : kovra::SplitPath(text.substr(start))) {
    if (part == ".") continue;
    if (!key.empty() || rooted) key += '/';
    key += part;
  }
  // The root alone would otherwise share the key "" with the current directory. ParentKey returns
  // the same two values, which ListDir compares.
  if (key.empty() && rooted) key = "/";
  return key;
}

// There are three answers: null means the run has not changed the file and the base host is to be
// asked; an entry with bytes is the file's present text; an entry with null bytes is a file the
// run removed, which must hide the one on disk.
const PreviewHost::Entry* PreviewHost::Find(const std::string& path) const {
  const auto it = entries_.find(FileKey(path));
  return it == entries_.end() ? nullptr : &it->second;
}

PreviewHost::Entry& PreviewHost::Touch(const std::string& path) {
  const std::string key = FileKey(path);
  auto it = entries_.find(key);
  if (it != entries_.end()) return it->second;
  // A key enters order_ and entries_ together and neither drops it here, so lookups with at() by
  // the keys of order_ succeed. A file removed and made again keeps its first place and its first
  // spelling.
  order_.push_back(key);
  Entry& entry = entries_[key];
  entry.name = path;
  return entry;
}

// Directories are looked up in the base host alone, as entries stand for files only. A bare name
// has no directory part and skips the first test; an empty path fails with ENOENT.
Status PreviewHost::CheckDirectory(const std::string& path, const char* what) {
  const std::string dir = DirectoryOf(path);
  if (path.empty() || (!dir.empty() && !base_.DirExists(dir))) {
    return Status::Error(ENOENT, std::string(what) + " " + path);
  }
  if (base_.DirExists(path)) return Status::Error(EISDIR, std::string(what) + " " + path);
  return Status::Ok();
}

std::vector<CapturedFile> PreviewHost::Captured() const {
  std::vector<CapturedFile> files;
  // Files come in the order in which the run first changed them. Removed ones are included, with
  // null bytes.
  for (const std::string& key : order_) {
    const Entry& entry = entries_.at(key);
    CapturedFile file;
    file.name = entry.name;
    file.bytes = entry.bytes;
    file.output = entry.output;
    files.push_back(std::move(file));
  }
  return files;
}

std::unique_ptr<LineReader> PreviewHost::OpenLineReader(const std::string& path, Status* status) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return base_.OpenLineReader(path, status);
  return OpenKept(*entry, path, status);
}

std::unique_ptr<LineReader> PreviewHost::OpenOwnLineReader(const std::string& path,
                                                           Status* status) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return base_.OpenOwnLineReader(path, status);
  return OpenKept(*entry, path, status);
}

std::unique_ptr<LineReader> PreviewHost::OpenKept(const Entry& kept, const std::string& path,
                                                  Status* status) {
  const Entry* entry = &kept;
  if (entry->bytes == nullptr) {
    *status = Status::Error(ENOENT, "open " + path);
    return nullptr;
  }
  *status = Status::Ok();
  return std::make_unique<KeptLineReader>(entry->bytes);
}

std::unique_ptr<LineWriter> PreviewHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                        CreateMode mode, Status* status) {
  *status = base_.CheckWrite(path, mode == CreateMode::kTruncate);
  if (!status->ok()) return nullptr;
  *status = CheckDirectory(path, "create");
  if (!status->ok()) return nullptr;
  if (mode == CreateMode::kExclusive && FileExists(path)) {
    *status = Status::Error(EEXIST, "create " + path);
    return nullptr;
  }
  Entry& entry = Touch(path);
  // A fresh text: a reader opened before keeps the text it was opened on.
  entry.bytes = std::make_shared<KeptText>();
  entry.output = mode == CreateMode::kTruncate;
  return std::make_unique<KeptLineWriter>(ResolveLineEnd(end), entry.bytes);
}

Status PreviewHost::ReadFile(const std::string& path, std::string* bytes) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return base_.ReadFile(path, bytes);
  if (entry->bytes == nullptr) return Status::Error(ENOENT, "open " + path);
  *bytes = entry->bytes->Bytes();
  return Status::Ok();
}

std::unique_ptr<ByteReader> PreviewHost::OpenByteReader(const std::string& path, Status* status) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return base_.OpenByteReader(path, status);
  if (entry->bytes == nullptr) {
    *status = Status::Error(ENOENT, "open " + path);
    return nullptr;
  }
  *status = Status::Ok();
  return KeptText::OpenReader(entry->bytes);
}

Status PreviewHost::OpenBackup(const std::string& backup, const std::string& file,
                               BackupSource* source) {
  if (Find(backup) != nullptr) return Host::OpenBackup(backup, file, source);
  return base_.OpenBackup(backup, file, source);
}

Status PreviewHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                        const std::function<bool(LineWriter&)>& fill) {
  Status status = base_.CheckWrite(path, true);
  if (!status.ok()) return status;
  status = CheckDirectory(path, "write");
  if (!status.ok()) return status;
  auto text = std::make_shared<KeptText>();
  {
    KeptLineWriter writer(ResolveLineEnd(end), text);
    if (!fill(writer)) return Status::Error(ECANCELED, "write " + path);
    status = writer.Close();
    if (!status.ok()) return status;
  }
  Entry& entry = Touch(path);
  entry.bytes = std::move(text);
  entry.output = false;
  return Status::Ok();
}

Status PreviewHost::ReplaceFileWith(const std::string& from, const std::string& path) {
  const Entry* kept = Find(from);
  if (kept == nullptr || kept->bytes == nullptr || FileKey(from) == FileKey(path)) {
    return Status::Error(ENOTSUP, "replace " + path);
  }
  Status status = base_.CheckWrite(path, true);
  if (!status.ok()) return status;
  status = CheckDirectory(path, "write");
  if (!status.ok()) return status;
  std::shared_ptr<KeptText> bytes = kept->bytes;
  Touch(from).bytes = nullptr;
  Entry& entry = Touch(path);
  entry.bytes = std::move(bytes);
  entry.output = false;
  return Status::Ok();
}

Status PreviewHost::CopyFile(const std::string& from, const std::string& to) {
  // The copy reads its source through trusted links only, as it replaces the name it makes.
  Status status = Find(from) == nullptr ? base_.CheckWrite(from, true) : Status::Ok();
  if (status.ok()) status = base_.CheckWrite(to, false);
  if (!status.ok()) return status;
  std::unique_ptr<ByteReader> in = OpenByteReader(from, &status);
  if (in == nullptr) return status;
  status = CheckDirectory(to, "create");
  if (!status.ok()) return status;
  // Piece by piece: the copy of a large file goes to a scratch file, not to memory.
  auto bytes = std::make_shared<KeptText>();
  std::string buffer(kFileBufferSize, '\0');
  for (;;) {
    size_t got = 0;
    status = in->Read(&buffer[0], buffer.size(), &got);
    if (!status.ok()) return status;
    if (got == 0) break;
    status = bytes->Append(std::string_view(buffer.data(), got));
    if (!status.ok()) return status;
  }
  Entry& entry = Touch(to);
  entry.bytes = std::move(bytes);
  entry.output = false;
  return Status::Ok();
}

Status PreviewHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  // A copy keeps the two names independent: a later write to either gives its entry a new text and
  // leaves the other as it was.
  return CopyFile(from, to);
}

Status PreviewHost::RemoveFile(const std::string& path) {
  if (!FileExists(path)) return Status::Error(ENOENT, "remove " + path);
  // A file known only to the disk gets an entry here as well; without it the next lookup would go
  // to the base host and find the file again. Removing it twice gives ENOENT.
  Entry& entry = Touch(path);
  entry.bytes = nullptr;
  entry.output = false;
  return Status::Ok();
}

bool PreviewHost::Exists(const std::string& path) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return base_.Exists(path);
  return entry->bytes != nullptr;
}

bool PreviewHost::FileExists(const std::string& path) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return base_.FileExists(path);
  return entry->bytes != nullptr;
}

Status PreviewHost::ListDir(const std::string& dir, const std::string& pattern,
                            std::vector<std::string>* names) {
  // The list starts as the disk has it and is then corrected by the run's changes, so a directory
  // that the base host cannot list fails even if entries exist for it.
  Status status = base_.ListDir(dir, pattern, names);
  if (!status.ok()) return status;
  const std::string dir_key = FileKey(dir);
  for (const std::string& key : order_) {
    // Only direct children count: for "F:/A" the key "F:/A/B.INI" matches, and "F:/A/C/B.INI" does
    // not.
    if (ParentKey(key) != dir_key) continue;
    const Entry& entry = entries_.at(key);
    const std::string name = BaseNameOf(entry.name);
    if (!kovra::WildcardMatch(pattern, name)) continue;
    // The disk's own spelling of a name stays; a removed file goes, a new one comes.
    const auto same = std::find_if(names->begin(), names->end(), [&](const std::string& n) {
      return kovra::EqualsIgnoreCase(n, name);
    });
    // The erase makes same invalid; the next line tests entry.bytes first and so does not touch it
    // for a removed file.
    if (entry.bytes == nullptr && same != names->end()) names->erase(same);
    if (entry.bytes != nullptr && same == names->end()) names->push_back(name);
  }
  // New names were added at the end, so the list has to be sorted again.
  std::sort(names->begin(), names->end());
  return Status::Ok();
}

std::string PreviewHost::UniqueTempName(const std::string& dir) {
  std::string name = base_.UniqueTempName(dir);
  // The base host knows the disk only; a few more draws pass over the run's own new files.
  for (int attempt = 0;
       attempt < 100 && (Find(name) != nullptr || Find(JoinDosPath(dir, name)) != nullptr);
       ++attempt) {
    name = base_.UniqueTempName(dir);
  }
  return name;
}

Status PreviewHost::LockForUpdate(const std::string& path, int timeout_ms,
                                  std::unique_ptr<FileLock>* lock) {
  (void)timeout_ms;
  // Nothing is written, so nothing needs the lock; the walk to it refuses what the real one does.
  lock->reset();
  Status status = base_.CheckWrite(path, true);
  if (status.ok()) *lock = std::make_unique<FileLock>();
  return status;
}

int PreviewHost::StartDetached(const std::string& command_line) {
  // The command is recorded and shown to the observer before it is judged, so blank lines and
  // missing programs are reported too. Nothing is started.
  not_started_.push_back(command_line);
  if (start_observer_) start_observer_(command_line);
  if (command_line.find_first_not_of(" \t") == std::string::npos) return 2;
  const std::optional<bool> found = base_.ProgramFound(command_line);
  // Only a definite "not found" gives 2; when the base host cannot tell, the program counts as
  // started and the result is 33.
  return found.has_value() && !*found ? 2 : 33;
}

}  // namespace platform
