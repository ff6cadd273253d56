// platform/mem_host.cc -- the in-memory machine.
#include "platform/mem_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/dos_path.h"
#include "platform/buffered_io.h"
#include "platform/paths.h"

namespace platform {
namespace {

class MemLineReader : public BufferedLineReader {
 public:
  MemLineReader(std::shared_ptr<const std::string> bytes, size_t buffer_size)
      : BufferedLineReader(buffer_size), bytes_(std::move(bytes)) {}

 protected:
  Status Fill(char* buffer, size_t size, size_t* got) override {
    // The bytes are shared and can shrink while this reader is open, as when OpenLineWriter
    // empties the file. With offset_ 10 and 3 bytes left in the string, the inner min makes n 0,
    // where a plain subtraction would wrap around.
    size_t n = std::min(size, bytes_->size() - std::min(offset_, bytes_->size()));
    if (n > 0) std::memcpy(buffer, bytes_->data() + offset_, n);
    offset_ += n;
    *got = n;
    return Status::Ok();
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t offset_ = 0;
};

class MemLineWriter : public BufferedLineWriter {
 public:
  MemLineWriter(LineEnd end, std::shared_ptr<std::string> bytes)
      : BufferedLineWriter(end, 4096), bytes_(std::move(bytes)) {}
  // Closed here and not left to the base class: once this destructor is done, a virtual call no
  // longer reaches Sink of this class. An error is dropped, so a caller that wants it calls Close
  // first.
  ~MemLineWriter() override { (void)Close(); }

 protected:
  Status Sink(std::string_view bytes) override {
    bytes_->append(bytes);
    return Status::Ok();
  }
  Status Finish() override { return Status::Ok(); }

 private:
  std::shared_ptr<std::string> bytes_;
};

// The first word of a command line, split at blanks.
std::string FirstWord(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// 'C:\TMP' and 'A.TXT' give 'C:\TMP\A.TXT', while 'C:\' and 'C:' take the name as it is.
std::string JoinDosPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return kovra::IsPathSeparator(last) || last == ':' ? dir + name : dir + "\\" + name;
}

}  // namespace

std::string MemHost::Key(const std::string& path) {
  return kovra::UpperCase(kovra::NormalizeDosPath(path, 'C'));
}

MemHost::File* MemHost::FindFile(const std::string& key) {
  auto it = files_.find(key);
  return it == files_.end() ? nullptr : &it->second;
}

const MemHost::File* MemHost::FindFile(const std::string& key) const {
  auto it = files_.find(key);
  return it == files_.end() ? nullptr : &it->second;
}

bool MemHost::IsDir(const std::string& key) const {
  // A drive's root is 'X:\', the only key of three bytes.
  return key.size() == 3 || dirs_.count(key) > 0;
}

void MemHost::AddParents(const std::string& normalized) {
  std::string parent = kovra::NormalizedParent(normalized);
  // Roots are left out, as IsDir knows them by their length. For C:\A\B\F.TXT this adds C:\A\B and
  // then C:\A; emplace leaves a directory that is already there with its first spelling.
  while (parent.size() > 3) {
    dirs_.emplace(kovra::UpperCase(parent), parent);
    parent = kovra::NormalizedParent(parent);
  }
}

// The order decides the error: a directory is named as such before its parent or the read-only
// mark is looked at. A missing file in an existing directory passes, since the callers may create
// it.
Status MemHost::CheckWritable(const std::string& key, const std::string& path) const {
  if (IsDir(key)) return Status::Error(EISDIR, "open " + path);
  if (!IsDir(kovra::NormalizedParent(key))) return Status::Error(ENOENT, "open " + path);
  const File* file = FindFile(key);
  if (file != nullptr && file->read_only) return Status::Error(EACCES, "open " + path);
  return Status::Ok();
}

void MemHost::PutFile(const std::string& path, const std::string& bytes) {
  std::string normalized = kovra::NormalizeDosPath(path, 'C');
  AddParents(normalized);
  std::string key = kovra::UpperCase(normalized);
  File* file = FindFile(key);
  if (file == nullptr) {
    files_[key] = File{normalized, std::make_shared<std::string>(bytes), false, ""};
  } else {
    *file->bytes = bytes;
  }
}

std::string MemHost::GetFile(const std::string& path) const {
  const File* file = FindFile(Key(path));
  return file == nullptr ? std::string() : *file->bytes;
}

bool MemHost::HasFile(const std::string& path) const { return FindFile(Key(path)) != nullptr; }

void MemHost::AddDir(const std::string& path) {
  std::string normalized = kovra::NormalizeDosPath(path, 'C');
  AddParents(normalized);
  if (normalized.size() > 3) dirs_.emplace(kovra::UpperCase(normalized), normalized);
}

void MemHost::SetReadOnly(const std::string& path, bool read_only) {
  File* file = FindFile(Key(path));
  if (file != nullptr) file->read_only = read_only;
}

void MemHost::FailStart(const std::string& program, int result) {
  start_failures_[kovra::UpperCase(program)] = result;
}

std::unique_ptr<LineReader> MemHost::OpenLineReader(const std::string& path, Status* status) {
  std::string key = Key(path);
  const File* file = FindFile(key);
  if (file == nullptr) {
    *status = Status::Error(IsDir(key) ? EISDIR : ENOENT, "open " + path);
    return nullptr;
  }
  *status = Status::Ok();
  return std::make_unique<MemLineReader>(file->bytes, read_buffer_size_);
}

std::unique_ptr<LineReader> MemHost::OpenOwnLineReader(const std::string& path, Status* status) {
  const std::string key = Key(path);
  const File* file = FindFile(key);
  if (file != nullptr && !IsFileMadeHere(key, *file)) {
    *status = Status::Error(kSwappedFile, "open " + path);
    return nullptr;
  }
  return OpenLineReader(path, status);
}

std::unique_ptr<LineWriter> MemHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                    CreateMode mode, Status* status) {
  std::string key = Key(path);
  *status = CheckWritable(key, path);
  if (!status->ok()) return nullptr;
  File* file = FindFile(key);
  // This comes after CheckWritable, so an existing read-only file gives EACCES here and not
  // EEXIST.
  if (file != nullptr && mode == CreateMode::kExclusive) {
    *status = Status::Error(EEXIST, "create " + path);
    return nullptr;
  }
  if (file == nullptr) {
    file = &files_[key];
    file->path = kovra::NormalizeDosPath(path, 'C');
    file->bytes = std::make_shared<std::string>();
  } else {
    // Emptied in place, as truncation does: each name linked to these bytes becomes empty too, and
    // the address that made_here_ may hold stays the same.
    file->bytes->clear();
  }
  // The address of the string serves as the identity of the file, as an inode number would;
  // IsFileMadeHere compares it later.
  if (mode == CreateMode::kExclusive) made_here_[key] = file->bytes.get();
  return std::make_unique<MemLineWriter>(ResolveLineEnd(end), file->bytes);
}

Status MemHost::ReadFile(const std::string& path, std::string* bytes) {
  std::string key = Key(path);
  const File* file = FindFile(key);
  if (file == nullptr) return Status::Error(IsDir(key) ? EISDIR : ENOENT, "open " + path);
  *bytes = *file->bytes;
  return Status::Ok();
}

Status MemHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                    const std::function<bool(LineWriter&)>& fill) {
  std::string key = Key(path);
  Status status = CheckWritable(key, path);
  if (!status.ok()) return status;
  std::string text;
  StringLineWriter writer(ResolveLineEnd(end), &text);
  if (!fill(writer)) return Status::Error(ECANCELED, "write " + path);
  status = writer.Close();
  if (!status.ok()) return status;
  // A new inode, as a rename gives: a hard link to the old file keeps the old text.
  File* file = FindFile(key);
  if (file == nullptr) {
    files_[key] =
        File{kovra::NormalizeDosPath(path, 'C'), std::make_shared<std::string>(text), false, ""};
  } else {
    file->bytes = std::make_shared<std::string>(std::move(text));
    file->made_from.clear();
  }
  made_here_.erase(key);  // the name now holds a file of its own
  return Status::Ok();
}

Status MemHost::ReplaceFileWith(const std::string& from, const std::string& path) {
  const std::string from_key = Key(from);
  File* source = FindFile(from_key);
  if (source == nullptr) return Status::Error(IsDir(from_key) ? EISDIR : ENOENT, "open " + from);
  const std::string key = Key(path);
  // With both names the same, the move of the made_here_ entry below would erase the very entry it
  // had just set.
  if (key == from_key) return Status::Error(EINVAL, "replace " + path + " with " + from);
  Status status = CheckWritable(key, path);
  if (!status.ok()) return status;
  if (!IsFileMadeHere(from_key, *source)) {
    return Status::Error(kSwappedFile, "replace " + path + " with " + from);
  }
  // The name path now holds what from held: the file made here, if it was one.
  auto made = made_here_.find(from_key);
  if (made != made_here_.end()) {
    // The record follows the bytes to their new name. Inserting into a std::map leaves the
    // iterator made valid, so it can still be erased after this.
    made_here_[key] = made->second;
    made_here_.erase(made);
  } else {
    // An old record for path would hold the address of the replaced bytes, and OpenLineReader
    // would then refuse the new file.
    made_here_.erase(key);
  }
  RenameFile(from, path);
  return Status::Ok();
}

void MemHost::RenameFile(const std::string& from, const std::string& to) {
  const std::string from_key = Key(from);
  const File* source = FindFile(from_key);
  if (source == nullptr) return;
  // from's own bytes move, as a rename moves an inode: a hard link to the old file keeps the
  // old text. The name keeps the spelling it had, as ListDir shows it.
  std::shared_ptr<std::string> bytes = source->bytes;
  const std::string to_key = Key(to);
  const File* target = FindFile(to_key);
  std::string name = target != nullptr ? target->path : kovra::NormalizeDosPath(to, 'C');
  files_.erase(from_key);
  files_[to_key] = File{std::move(name), std::move(bytes), false, ""};
}

bool MemHost::IsFileMadeHere(const std::string& key, const File& file) const {
  auto made = made_here_.find(key);
  // A name without a record passes. The addresses are compared and not the contents, so an equal
  // copy in another string does not count as the same file.
  return made == made_here_.end() || made->second == file.bytes.get();
}

Status MemHost::CopyFile(const std::string& from, const std::string& to) {
  std::string from_key = Key(from);
  const File* source = FindFile(from_key);
  if (source == nullptr) return Status::Error(IsDir(from_key) ? EISDIR : ENOENT, "open " + from);
  std::string bytes = *source->bytes;
  const std::string made_from =
      keeps_records_ ? std::string(kovra::FileNamePart(source->path)) : "";
  std::string to_key = Key(to);
  Status status = CheckWritable(to_key, to);
  if (!status.ok()) return status;
  File* target = FindFile(to_key);
  // A new file renamed onto the name, as a backup is made: another name of the old one keeps it.
  if (target == nullptr) {
    target = &(files_[to_key] = File{kovra::NormalizeDosPath(to, 'C'),
                                     std::make_shared<std::string>(bytes), false, ""});
  } else {
    target->bytes = std::make_shared<std::string>(std::move(bytes));
  }
  target->made_from = made_from;
  return Status::Ok();
}

Status MemHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  std::string from_key = Key(from);
  const File* source = FindFile(from_key);
  if (source == nullptr) return Status::Error(IsDir(from_key) ? EISDIR : ENOENT, "link " + from);
  std::string to_key = Key(to);
  if (to_key == from_key) return Status::Ok();
  Status status = CheckWritable(to_key, to);
  if (!status.ok()) return status;
  std::shared_ptr<std::string> bytes = source->bytes;
  // One file under two names: the record is the file's, so both names show it.
  const std::string made_from =
      keeps_records_ ? std::string(kovra::FileNamePart(source->path)) : "";
  FindFile(from_key)->made_from = made_from;
  File* target = FindFile(to_key);
  std::string name = target != nullptr ? target->path : kovra::NormalizeDosPath(to, 'C');
  files_[to_key] = File{name, bytes, false, made_from};
  return Status::Ok();
}

std::string MemHost::MadeFrom(const std::string& path) const {
  const File* file = FindFile(Key(path));
  return file != nullptr ? file->made_from : std::string();
}

void MemHost::SetMadeFrom(const std::string& path, const std::string& name) {
  if (File* file = FindFile(Key(path))) file->made_from = name;
}

Status MemHost::OpenBackup(const std::string& backup, const std::string& file,
                           BackupSource* source) {
  const File* found = FindFile(Key(file));
  source->file_name = std::string(
      kovra::FileNamePart(found != nullptr ? found->path : kovra::NormalizeDosPath(file, 'C')));
  const File* in = FindFile(Key(backup));
  source->made_from = in != nullptr ? in->made_from : std::string();
  Status status;
  source->reader = OpenByteReader(backup, &status);
  return status;
}

Status MemHost::RemoveFile(const std::string& path) {
  std::string key = Key(path);
  // Only the name goes; the bytes live on while a hard link, a reader or a writer still shares
  // them.
  if (files_.erase(key) == 0) return Status::Error(IsDir(key) ? EISDIR : ENOENT, "remove " + path);
  // Without this, a later file put under the same name would be compared with the removed one and
  // refused by OpenLineReader.
  made_here_.erase(key);
  return Status::Ok();
}

bool MemHost::Exists(const std::string& path) {
  // An empty path names nothing here, as on the host (only ListDir takes it for ".\").
  if (path.empty()) return false;
  std::string key = Key(path);
  return FindFile(key) != nullptr || IsDir(key);
}

bool MemHost::FileExists(const std::string& path) { return FindFile(Key(path)) != nullptr; }

bool MemHost::DirExists(const std::string& path) { return !path.empty() && IsDir(Key(path)); }

Status MemHost::ListDir(const std::string& dir, const std::string& pattern,
                        std::vector<std::string>* names) {
  names->clear();
  std::string dir_key = Key(dir);
  if (!IsDir(dir_key)) {
    return Status::Error(FindFile(dir_key) != nullptr ? ENOTDIR : ENOENT, "list " + dir);
  }
  auto consider = [&](const std::string& key, const std::string& normalized) {
    // Only direct children count: for C:\A, the key C:\A\F.TXT passes and C:\A\B\F.TXT does not.
    // The key is compared, but the pattern and the result use the name as it was first spelled.
    if (key.size() <= 3 || kovra::NormalizedParent(key) != dir_key) return;
    std::string name = kovra::NormalizedName(normalized);
    if (kovra::WildcardMatch(pattern, name)) names->push_back(name);
  };
  for (const auto& [key, file] : files_) consider(key, file.path);
  for (const auto& [key, normalized] : dirs_) consider(key, normalized);
  // Files and directories come from two maps, so they are put in one order here. It goes by bytes,
  // not case-blind: 'B.TXT' comes before 'a.txt'.
  std::sort(names->begin(), names->end());
  return Status::Ok();
}

std::string MemHost::UniqueTempName(const std::string& dir) {
  for (;;) {
    ++temp_counter_;
    // The counter 42 gives '00042' and so K1600042.TMP; 100000 starts over at '00000'.
    std::string digits = std::to_string(temp_counter_ % 100000);
    std::string name = "K16" + std::string(5 - digits.size(), '0') + digits + ".TMP";
    // The name is returned without a directory, so it must be free both in the current directory
    // and in dir. It is not reserved: the counter alone keeps two calls in a row apart.
    if (!Exists(name) && !Exists(JoinDosPath(dir, name))) return name;
  }
}

std::optional<std::string> MemHost::GetEnv(const std::string& name) {
  // Names must match exactly, case included, unlike file names. A variable set to "" gives an
  // empty string, a missing one nullopt.
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void MemHost::SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

int MemHost::StartDetached(const std::string& command_line) {
  std::string program = FirstWord(command_line);
  if (program.empty()) return 2;
  // The whole first word is compared: a failure set for 'edit.exe' applies to 'EDIT.EXE a.ini' but
  // not to 'C:\edit.exe a.ini'.
  auto failure = start_failures_.find(kovra::UpperCase(program));
  if (failure != start_failures_.end()) return failure->second;
  started.push_back(command_line);
  return 33;
}

void MemHost::ConsoleOut(std::string_view line) {
  if (messages_on_stderr_) {
    ConsoleErr(line);
    return;
  }
  ResultOut(line);
}

void MemHost::ResultOut(std::string_view line) {
  out_lines.emplace_back(line);
  console.push_back(ConsoleLine{false, std::string(line)});
}

void MemHost::ResultOutLines(std::string_view lines) {
  while (!lines.empty()) {
    const size_t lf = lines.find('\n');
    const size_t end = lf == std::string_view::npos ? lines.size() : lf;
    ResultOut(lines.substr(0, end));
    lines.remove_prefix(std::min(lines.size(), end + 1));
  }
}

void MemHost::ConsoleErr(std::string_view line) {
  err_lines.emplace_back(line);
  console.push_back(ConsoleLine{true, std::string(line)});
}

}  // namespace platform
