// platform/posix_host.cc -- files, programs, clock and console of a POSIX machine.
#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/text.h"
#include "platform/buffered_io.h"
#include "platform/paths.h"
#include "platform/posix_lock.h"
#include "platform/posix_place.h"

extern char** environ;

namespace platform {
namespace {

// The one place that turns errno into a Status.
Status PosixError(const std::string& context, int error) { return Status::Error(error, context); }

// dir + '/' + name, without a doubled '/'; a name alone in the current directory.
std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The directory part of a host path: "" (the current directory) for a bare name, "/" for a
// name in the root.
std::string HostDirName(const std::string& path) {
  size_t last = path.rfind('/');
  if (last == std::string::npos) return std::string();
  if (last == 0) return "/";
  return path.substr(0, last);
}

std::string HostBaseName(const std::string& path) {
  size_t last = path.rfind('/');
  return last == std::string::npos ? path : path.substr(last + 1);
}

// The entries of a host directory without "." and ".."; false when it cannot be read.
bool ReadEntries(const std::string& dir, std::vector<std::string>* names, int* error) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    *error = errno;
    return false;
  }
  names->clear();
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(d);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
  }
  *error = errno;
  closedir(d);
  return *error == 0;
}

// Matches each component that does not exist as written against its directory's entries,
// case-blind, the first in byte order. From the first component without a match the rest is
// kept as written (it names something that does not exist yet).
std::string MatchCase(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
  const std::vector<std::string> parts = kovra::SplitPath(path);
  std::string out = path[0] == '/' ? "/" : "";
  // Most names that are not there (a new temporary file) stand in a directory that is there as
  // written: then only the last component is matched, without a look at each directory on the
  // way. The walk below would give the same, as every component before the last exists.
  size_t first_to_match = 0;
  const bool plain = std::none_of(parts.begin(), parts.end(), [](const std::string& part) {
    return part == "." || part == "..";
  });
  if (plain && parts.size() >= 2) {
    std::string dir = out;
    for (size_t i = 0; i + 1 < parts.size(); ++i) dir = JoinHost(dir, parts[i]);
    if (lstat(dir.c_str(), &st) == 0) {
      out = dir;
      first_to_match = parts.size() - 1;
    }
  }
  // The last component, reached through directories as written, is the path itself, which
  // was looked up above (unless a '/' at its end asked for a directory).
  const bool last_is_missing =
      path.back() != '/' && (parts.size() == 1 || first_to_match == parts.size() - 1);
  bool as_written = false;
  for (size_t i = first_to_match; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = JoinHost(out, part);
    const bool known_missing = last_is_missing && i + 1 == parts.size();
    if (as_written || part == "." || part == ".." ||
        (!known_missing && lstat(exact.c_str(), &st) == 0)) {
      out = exact;
      continue;
    }
    std::vector<std::string> entries;
    int error = 0;
    const std::string* match = nullptr;
    if (ReadEntries(out, &entries, &error) || !entries.empty()) {
      for (const std::string& entry : entries) {
        if (kovra::EqualsIgnoreCase(entry, part) && (match == nullptr || entry < *match)) {
          match = &entry;
        }
      }
    }
    if (match != nullptr) {
      out = JoinHost(out, *match);
    } else {
      out = exact;
      as_written = true;
    }
  }
  if (path.back() == '/' && out.back() != '/') out.push_back('/');
  return out;
}

// A temporary file's path: the directories matched as MatchCase does, the name as written.
// Drawn names are upper case; a name that differs from one only in case is another file.
std::string MatchCaseOfDirectory(const std::string& path) {
  if (path.empty() || path.back() == '/') return MatchCase(path);
  const std::string dir = HostDirName(path);
  return dir.empty() ? path : JoinHost(MatchCase(dir), HostBaseName(path));
}

Status WriteAll(int fd, std::string_view bytes, const std::string& context) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PosixError(context, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

// Flushes a file to disk. Devices and pipes have nothing to flush (EINVAL, EROFS).
Status SyncFd(int fd, const std::string& context) {
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return PosixError(context, errno);
  return Status::Ok();
}

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// One read(2) of at most size bytes; *got is 0 at the end of the file.
Status ReadSome(int fd, const std::string& path, char* buffer, size_t size, size_t* got) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return Status::Ok();
    }
    if (errno != EINTR) return PosixError("read " + path, errno);
  }
}

class FdLineReader : public BufferedLineReader {
 public:
  FdLineReader(int fd, std::string path, size_t buffer_size)
      : BufferedLineReader(buffer_size), fd_(fd), path_(std::move(path)) {}
  ~FdLineReader() override { close(fd_); }

 protected:
  Status Fill(char* buffer, size_t size, size_t* got) override {
    return ReadSome(fd_, path_, buffer, size, got);
  }

 private:
  int fd_;
  std::string path_;
};

// Reads a file's bytes as they are.
class FdByteReader : public ByteReader {
 public:
  FdByteReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FdByteReader() override { close(fd_); }
  Status Read(char* buffer, size_t size, size_t* got) override {
    return ReadSome(fd_, path_, buffer, size, got);
  }

 private:
  int fd_;
  std::string path_;
};

class FdLineWriter : public BufferedLineWriter {
 public:
  // sync: flush the file to disk before it is closed.
  FdLineWriter(int fd, LineEnd end, std::string path, bool sync)
      : BufferedLineWriter(end, kFileBufferSize), fd_(fd), path_(std::move(path)), sync_(sync) {}
  ~FdLineWriter() override { (void)Close(); }

  // Closes without flushing to disk: the file is about to be removed.
  void Abandon() {
    sync_ = false;
    (void)Close();
  }

  // Also for a file that is flushed later, by another handle (the temporary file that the copy
  // back flushes and renames).
  void StartWriteback() override {
    writeback_ = true;
    HandToDisk();
  }

 protected:
  Status Sink(std::string_view bytes) override {
    Status status = WriteAll(fd_, bytes, "write " + path_);
    if (status.ok()) {
      unstarted_ += bytes.size();
      if (sync_ || writeback_) HandToDisk();
    }
    return status;
  }
  Status Finish() override {
    Status status = sync_ ? SyncFd(fd_, "sync " + path_) : Status::Ok();
    if (close(fd_) != 0 && errno != EINTR && status.ok())
      status = PosixError("close " + path_, errno);
    return status;
  }

 private:
  // Of a file that is flushed at its end (or by the copy back): starts the disk's writing of
  // every full kWritebackStep bytes written (Linux: sync_file_range, which does not wait for
  // it), so that the disk writes while the scan goes on and the flush waits for the last piece
  // only. A hint: an error is left to the flush.
  void HandToDisk() {
#ifdef __linux__
    if (unstarted_ < kWritebackStep) return;
    (void)sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(unstarted_),
                          SYNC_FILE_RANGE_WRITE);
    started_ += unstarted_;
    unstarted_ = 0;
#endif
  }

  static constexpr uint64_t kWritebackStep = 8 * 1024 * 1024;
  int fd_;
  std::string path_;
  bool sync_;
  bool writeback_ = false;  // StartWriteback was called
  uint64_t started_ = 0;    // the bytes whose writing was started
  uint64_t unstarted_ = 0;  // the bytes written after them
};

// Refuses a target that may not be written: write access refused, no write bit at all (the DOS
// read-only attribute, honoured also for root, whom access() lets through), immutable or
// append-only.
Status CheckMayWrite(const Place& place, const struct stat& st, const std::string& path) {
  if (S_ISDIR(st.st_mode)) return PosixError("write " + path, EISDIR);
  if (faccessat(place.dir(), place.name().c_str(), W_OK, 0) != 0) {
    return PosixError("write " + path, errno);
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return PosixError("write " + path, EACCES);
#ifdef __linux__
  if (S_ISREG(st.st_mode)) {
    int fd = place.Open(O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
      int flags = 0;
      bool locked = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
      close(fd);
      if (locked) return PosixError("write " + path, EPERM);
    }
  }
#endif
  return Status::Ok();
}

// Whether the place's directory keeps every name it holds (append-only or immutable): a new
// file made there could be neither renamed onto the target nor removed again, and would stay
// beside it with its text. Nothing is made there then.
bool DirKeepsItsNames(const Place& place) {
#ifdef __linux__
  const int fd = place.OpenDirForSync();
  if (fd < 0) return false;
  int flags = 0;
  const bool keeps =
      ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(fd);
  return keeps;
#else
  (void)place;
  return false;
#endif
}

// Rewrites the target where it stands. The text is collected first, so that a fill that gives
// up leaves the file as it was.
Status RewriteInPlace(const Place& place, const std::string& path, LineEnd end,
                      const std::function<bool(LineWriter&)>& fill) {
  std::string text;
  StringLineWriter collect(end, &text);
  if (!fill(collect)) return PosixError("write " + path, ECANCELED);
  Status status = collect.Close();
  if (!status.ok()) return status;
  int fd = place.Open(O_WRONLY | O_TRUNC);
  if (fd < 0) return PosixError("open " + path, errno);
  status = WriteAll(fd, text, "write " + path);
  if (status.ok()) status = SyncFd(fd, "sync " + path);
  if (close(fd) != 0 && errno != EINTR && status.ok()) status = PosixError("close " + path, errno);
  return status;
}

// Flushes the directory of a place (a rename in it) to disk. Best effort: the rename is done.
void SyncDir(const Place& place) {
  int fd = place.OpenDirForSync();
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// The owner first: a change of owner clears the set-user-ID bits that the mode restores. Only
// root may give a file away; for others a failure leaves the file theirs.
Status TakeOwnerAndMode(int fd, const struct stat& like, const std::string& path) {
  (void)fchown(fd, like.st_uid, like.st_gid);
  if (fchmod(fd, like.st_mode & 07777) != 0) return PosixError("chmod " + path, errno);
  return Status::Ok();
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The extended attribute in which a backup keeps the name of the file it was made from. A file
// system without user attributes (tmpfs before Linux 6.6, vfat, some network mounts) keeps
// none: the backup is made all the same and carries no record.
constexpr char kMadeFromAttribute[] = "user.kovra16.made_from";

void RecordMadeFrom(int fd, const std::string& from_host) {
  const std::string name = HostBaseName(from_host);
  (void)fsetxattr(fd, kMadeFromAttribute, name.data(), name.size(), 0);
}

std::string ReadMadeFrom(int fd) {
  char name[4096];
  const ssize_t n = fgetxattr(fd, kMadeFromAttribute, name, sizeof name);
  return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

// Finds the program file for name in dir: the name as written, else the first entry in byte
// order that equals it case-blind, else the first whose stem (the name without .EXE, .COM or
// .BAT) equals its stem case-blind. Only executable regular files count; *error becomes EACCES
// when a match was passed over for that reason.
std::string FindProgramIn(const std::string& dir, const std::string& name, int* error) {
  std::vector<std::string> entries;
  int read_error = 0;
  if (!ReadEntries(dir, &entries, &read_error) && entries.empty()) return std::string();
  std::string_view stem = kovra::ProgramStem(name);
  auto rank = [&](const std::string& entry) {
    return entry == name ? 0 : kovra::EqualsIgnoreCase(entry, name) ? 1 : 2;
  };
  std::vector<std::string> matches;
  for (const std::string& entry : entries) {
    if (kovra::EqualsIgnoreCase(kovra::ProgramStem(entry), stem)) matches.push_back(entry);
  }
  std::sort(matches.begin(), matches.end(), [&](const std::string& a, const std::string& b) {
    int ra = rank(a), rb = rank(b);
    return ra != rb ? ra < rb : a < b;
  });
  for (const std::string& entry : matches) {
    std::string path = JoinHost(dir, entry);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (access(path.c_str(), X_OK) == 0) return path;
    *error = EACCES;
  }
  return std::string();
}

// The result of a start that failed with error: the error itself when it is below 32, else 31,
// so that it can never read as started (33) or as not found (2).
int StartResult(int error) { return error >= 1 && error <= 31 ? error : 31; }

}  // namespace

PosixHost::PosixHost() {
  // Seeded from the kernel's random source, mixed with the process and the clock in case it is
  // not available: two runs at the same moment must not draw the same names.
  uint64_t seed[2] = {0, 0};
  (void)getrandom(seed, sizeof seed, GRND_NONBLOCK);
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::seed_seq seq{static_cast<uint32_t>(seed[0]), static_cast<uint32_t>(seed[0] >> 32),
                    static_cast<uint32_t>(seed[1]), static_cast<uint32_t>(getpid()),
                    static_cast<uint32_t>(now),     static_cast<uint32_t>(time(nullptr))};
  random_.seed(seq);
}

std::optional<std::string> PosixHost::ResolvedPath(const std::string& path) {
  std::optional<std::string> host = MappedPath(path);
  if (!host.has_value()) return std::nullopt;
  return MatchCase(*host);
}

std::optional<std::string> PosixHost::MappedPath(const std::string& path) {
  return HostPath(path, [this](char drive) { return GetEnv(std::string("KOVRA_DRIVE_") + drive); });
}

std::optional<std::string> PosixHost::Resolve(const std::string& path, const char* what,
                                              Status* status) {
  std::optional<std::string> resolved = ResolvedPath(path);
  if (!resolved.has_value()) *status = PosixError(std::string(what) + " " + path, ENOENT);
  return resolved;
}

int PosixHost::OpenToRead(const std::string& path, bool regular_only, std::string* host,
                          struct stat* st, Status* status) {
  *status = Status::Ok();
  std::optional<std::string> resolved = Resolve(path, "open", status);
  if (!resolved.has_value()) return -1;
  *host = std::move(*resolved);
  // Opened without waiting, so that a FIFO nobody writes to cannot stop the run; what is read
  // is decided by the descriptor. The file of an update this run holds the lock of is reached
  // as the update writes it, by the walk, so that what is read is what is replaced.
  int fd = -1;
  if (locked_->count(*host) != 0) {
    Place place;
    *status = PlaceForWrite(*host, path, true, &place);
    if (!status->ok()) return -1;
    fd = place.Open(O_RDONLY | O_NONBLOCK);
  } else {
    fd = OpenRetry(host->c_str(), O_RDONLY | O_NONBLOCK);
  }
  if (fd < 0) {
    *status = PosixError("open " + path, errno);
    return -1;
  }
  if (fstat(fd, st) != 0) *st = {};
  const bool trusted_owner = st->st_uid == geteuid() || st->st_uid == 0;
  int refusal = 0;
  if (S_ISDIR(st->st_mode)) {
    refusal = EISDIR;
  } else if (!S_ISREG(st->st_mode) &&
             (regular_only || !(S_ISFIFO(st->st_mode) || S_ISCHR(st->st_mode)) || !trusted_owner)) {
    refusal = kNotRegularFile;
  } else if (!IsLockedFile(*host, *st)) {
    refusal = kSwappedFile;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) refusal = errno;
    // A FIFO of this user's or root's (a shell's process substitution) is read once its writer
    // is there, as a blocking open would have waited for it.
    struct pollfd ready = {fd, POLLIN, 0};
    while (refusal == 0 && S_ISFIFO(st->st_mode) && poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
  }
  if (refusal != 0) {
    close(fd);
    *status = PosixError("open " + path, refusal);
    return -1;
  }
  return fd;
}

std::unique_ptr<LineReader> PosixHost::OpenLineReader(const std::string& path, Status* status) {
  std::string host;
  struct stat st;
  const int fd = OpenToRead(path, false, &host, &st, status);
  if (fd < 0) return nullptr;
  // A pipe or a device has no size to go by.
  const size_t buffer_size =
      S_ISREG(st.st_mode) ? ReadBufferSizeFor(static_cast<uint64_t>(st.st_size)) : kFileBufferSize;
  return std::make_unique<FdLineReader>(fd, path, buffer_size);
}

Status PosixHost::CheckWrite(const std::string& path, bool follow_last) {
  Status status;
  std::optional<std::string> host = Resolve(path, "write", &status);
  if (!host.has_value()) return Status::Ok();
  // The walk that the write itself takes, stopped where the write would open the name, and the
  // judgement of what it would open there. A name that is replaced is never opened.
  Place place;
  status = PlaceForWrite(*host, path, follow_last, &place);
  if (!status.ok()) return status.refused() ? status : Status::Ok();
  const int refusal = follow_last ? place.WriteRefusal() : 0;
  return refusal != 0 ? PosixError("write " + path, refusal) : Status::Ok();
}

std::unique_ptr<LineReader> PosixHost::OpenOwnLineReader(const std::string& path, Status* status) {
  *status = Status::Ok();
  std::optional<std::string> host = Resolve(path, "open", status);
  if (!host.has_value()) return nullptr;
  // The file is reached as it was made: through its directory, the name itself not followed.
  Place place;
  *status = PlaceForWrite(*host, path, false, &place);
  if (!status->ok()) return nullptr;
  const int fd = place.Open(O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    *status = PosixError("open " + path, errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !IsFileMadeHere(place.dir(), place.name(), st)) {
    close(fd);
    *status = PosixError("open " + path, kSwappedFile);
    return nullptr;
  }
  return std::make_unique<FdLineReader>(fd, path,
                                        ReadBufferSizeFor(static_cast<uint64_t>(st.st_size)));
}

bool PosixHost::IsFileMadeHere(int dir, const std::string& name, const struct stat& st) const {
  struct stat dir_st;
  if (fstat(dir, &dir_st) != 0) return false;
  bool twin_of_gone = false;
  for (const MadeFile& made : made_here_) {
    if (made.dir_device != dir_st.st_dev || made.dir_inode != dir_st.st_ino) continue;
    if (made.name == name) return made.device == st.st_dev && made.inode == st.st_ino;
    // The name as made wins the case-blind match while it is there: a match that differs in
    // case only from a file made here that is gone is another's file, not a stand-in for it.
    struct stat made_st;
    if (kovra::EqualsIgnoreCase(made.name, name) &&
        fstatat(dir, made.name.c_str(), &made_st, AT_SYMLINK_NOFOLLOW) != 0) {
      twin_of_gone = true;
    }
  }
  return !twin_of_gone;
}

void PosixHost::RememberMadeHere(int dir, const std::string& name, int fd) {
  struct stat dir_st, st;
  if (fstat(dir, &dir_st) != 0 || fstat(fd, &st) != 0) return;
  ForgetMadeAt(dir_st, name);
  made_here_.push_back(MadeFile{dir_st.st_dev, dir_st.st_ino, name, st.st_dev, st.st_ino});
}

void PosixHost::MoveMadeHere(const struct stat& made_st, int dir, const std::string& name) {
  struct stat dir_st;
  if (fstat(dir, &dir_st) != 0) return;
  ForgetMadeAt(dir_st, name);
  for (MadeFile& made : made_here_) {
    if (made.device != made_st.st_dev || made.inode != made_st.st_ino) continue;
    made.dir_device = dir_st.st_dev;
    made.dir_inode = dir_st.st_ino;
    made.name = name;
  }
}

void PosixHost::ForgetMadeAt(const struct stat& dir_st, const std::string& name) {
  made_here_.erase(std::remove_if(made_here_.begin(), made_here_.end(),
                                  [&](const MadeFile& made) {
                                    return made.dir_device == dir_st.st_dev &&
                                           made.dir_inode == dir_st.st_ino && made.name == name;
                                  }),
                   made_here_.end());
}

void PosixHost::ForgetMadeAt(int dir, const std::string& name) {
  struct stat dir_st;
  if (!made_here_.empty() && fstat(dir, &dir_st) == 0) ForgetMadeAt(dir_st, name);
}

// The lock of one update; while it is held the path names the file locked, or the file that the
// update put in its place.
class PosixHost::UpdateLock : public FdLock {
 public:
  UpdateLock(int fd, std::shared_ptr<LockedFiles> locked, std::string host_path,
             FileIdentity identity)
      : FdLock(fd), locked_(std::move(locked)), host_path_(std::move(host_path)) {
    (*locked_)[host_path_] = identity;
  }
  ~UpdateLock() override { locked_->erase(host_path_); }

 private:
  std::shared_ptr<LockedFiles> locked_;
  std::string host_path_;
};

bool PosixHost::IsLockedFile(const std::string& host_path, const struct stat& st) const {
  auto locked = locked_->find(host_path);
  return locked == locked_->end() ||
         (locked->second.device == st.st_dev && locked->second.inode == st.st_ino);
}

void PosixHost::NoteReplaced(const std::string& host_path, const struct stat& st) {
  auto locked = locked_->find(host_path);
  if (locked != locked_->end()) locked->second = FileIdentity{st.st_dev, st.st_ino};
}

std::unique_ptr<LineWriter> PosixHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                      CreateMode mode, Status* status) {
  *status = Status::Ok();
  const bool exclusive = mode == CreateMode::kExclusive;
  std::optional<std::string> host = MappedPath(path);
  if (!host.has_value()) {
    *status = PosixError("create " + path, ENOENT);
    return nullptr;
  }
  // A file made exclusively is made as written, as UniqueTempName looked for it.
  *host = exclusive ? MatchCaseOfDirectory(*host) : MatchCase(*host);
  // An existing file is opened and emptied; a missing one is made exclusively. Between the two a
  // name can appear (or vanish): a few more tries settle it.
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    Place place;
    *status = PlaceForWrite(*host, path, !exclusive, &place);
    if (!status->ok()) return nullptr;
    if (!exclusive) fd = place.Open(O_WRONLY | O_TRUNC);
    if (fd < 0 && (exclusive || errno == ENOENT)) {
      fd = place.Open(O_WRONLY | O_CREAT | O_EXCL, exclusive ? 0600 : 0666);
    }
    if (fd >= 0 && exclusive) RememberMadeHere(place.dir(), place.name(), fd);
    if (fd < 0 && (exclusive || (errno != EEXIST && errno != ENOENT && errno != ELOOP))) break;
  }
  if (fd < 0) {
    *status = PosixError("create " + path, errno);
    return nullptr;
  }
  return std::make_unique<FdLineWriter>(fd, ResolveLineEnd(end), path, false);
}

Status PosixHost::ReadFile(const std::string& path, std::string* bytes) {
  Status status;
  std::string host;
  struct stat st;
  const int fd = OpenToRead(path, true, &host, &st, &status);
  if (fd < 0) return status;
  bytes->clear();
  if (st.st_size > 0) bytes->reserve(static_cast<size_t>(st.st_size));
  alignas(64) char buffer[65536];  // at its place in the file's pages: a quicker copy
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = PosixError("read " + path, errno);
    if (n <= 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return status;
}

std::unique_ptr<ByteReader> PosixHost::OpenByteReader(const std::string& path, Status* status) {
  std::string host;
  struct stat st;
  const int fd = OpenToRead(path, true, &host, &st, status);
  if (fd < 0) return nullptr;
  return std::make_unique<FdByteReader>(fd, path);
}

Status PosixHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                      const std::function<bool(LineWriter&)>& fill) {
  end = ResolveLineEnd(end);
  Status status;
  std::optional<std::string> host = Resolve(path, "write", &status);
  if (!host.has_value()) return status;
  Place place;
  status = PlaceForWrite(*host, path, true, &place);
  if (!status.ok()) return status;

  struct stat st;
  bool exists = place.Stat(&st);
  if (!exists && errno != ENOENT) return PosixError("write " + path, errno);
  if (exists) {
    status = CheckMayWrite(place, st, path);
    if (!status.ok()) return status;
    if (!IsLockedFile(*host, st)) return PosixError("write " + path, kSwappedFile);
    // A device is written to, never replaced by a file; a FIFO or a socket is not written.
    if (!S_ISREG(st.st_mode)) {
      if (!S_ISCHR(st.st_mode)) return PosixError("write " + path, kNotRegularFile);
      return RewriteInPlace(place, path, end, fill);
    }
  }

  // The new file is its owner's alone until it is complete; then it takes the old file's mode
  // and owner (or a new file's mode) just before the rename. A directory that takes no rename
  // takes no new file either: as where none can be made, the file is rewritten in place.
  if (DirKeepsItsNames(place)) {
    if (exists) return RewriteInPlace(place, path, end, fill);
    return PosixError("create a new file for " + path, EPERM);
  }
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = RandomTempName();
    fd = openat(place.dir(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    int error = errno;
    if (exists && (error == EACCES || error == EROFS || error == EPERM)) {
      return RewriteInPlace(place, path, end, fill);
    }
    return PosixError("create a new file for " + path, error);
  }
  auto drop_temp = [&] { (void)unlinkat(place.dir(), temp.c_str(), 0); };

  FdLineWriter writer(fd, end, path, true);
  if (!fill(writer)) {
    writer.Abandon();
    drop_temp();
    return PosixError("write " + path, ECANCELED);
  }
  status = exists ? TakeOwnerAndMode(fd, st, path) : NewFileMode(fd, path);
  if (!status.ok()) {
    writer.Abandon();
    drop_temp();
    return status;
  }
  status = writer.Close();
  if (!status.ok()) {
    drop_temp();
    return status;
  }
  struct stat temp_st;
  const bool temp_seen = fstatat(place.dir(), temp.c_str(), &temp_st, AT_SYMLINK_NOFOLLOW) == 0;
  if (renameat(place.dir(), temp.c_str(), place.dir(), place.name().c_str()) != 0) {
    int error = errno;
    drop_temp();
    return PosixError("rename over " + path, error);
  }
  if (temp_seen) NoteReplaced(*host, temp_st);
  ForgetMadeAt(place.dir(), place.name());  // the name now holds a file of its own
  SyncDir(place);
  return Status::Ok();
}

Status PosixHost::NewFileMode(int fd, const std::string& path) const {
  // The umask can only be read by setting it; it is put back at once (one thread only).
  const mode_t mask = umask(022);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) return PosixError("chmod " + path, errno);
  return Status::Ok();
}

Status PosixHost::ReplaceFileWith(const std::string& from, const std::string& path) {
  Status status;
  std::optional<std::string> from_host = Resolve(from, "open", &status);
  if (!from_host.has_value()) return status;
  std::optional<std::string> host = Resolve(path, "write", &status);
  if (!host.has_value()) return status;
  Place place;
  status = PlaceForWrite(*host, path, true, &place);
  if (!status.ok()) return status;

  struct stat st;
  bool exists = place.Stat(&st);
  if (!exists && errno != ENOENT) return PosixError("write " + path, errno);
  if (exists) {
    status = CheckMayWrite(place, st, path);
    if (!status.ok()) return status;
    if (!IsLockedFile(*host, st)) return PosixError("write " + path, kSwappedFile);
    // A device or a pipe is written to, never replaced by a file.
    if (!S_ISREG(st.st_mode)) return PosixError("replace " + path, ENOTSUP);
  }
  // from is renamed by its directory's descriptor: no directory on its way can be swapped.
  Place from_place;
  status = PlaceForWrite(*from_host, from, false, &from_place);
  if (!status.ok()) return status;
  int fd = from_place.Open(O_RDONLY);
  if (fd < 0) return PosixError("open " + from, errno);
  struct stat from_st, from_dir_st, dir_st;
  int refusal = 0;
  if (fstat(fd, &from_st) != 0 || fstat(from_place.dir(), &from_dir_st) != 0 ||
      fstat(place.dir(), &dir_st) != 0) {
    refusal = errno;
  } else if (!S_ISREG(from_st.st_mode)) {
    refusal = EINVAL;
  } else if (!IsFileMadeHere(from_place.dir(), from_place.name(), from_st)) {
    refusal = kSwappedFile;
  } else if (!IsPrivateDir(from_dir_st)) {
    // Another user could rename a file of theirs onto from between the checks and the rename:
    // the new text is copied from the file opened here instead.
    refusal = EPERM;
  } else if (from_st.st_dev != dir_st.st_dev) {
    refusal = EXDEV;  // a rename cannot move it there
  } else if (exists && SameFile(from_st, st)) {
    refusal = EINVAL;  // one file under two names
  }
  if (refusal != 0) {
    close(fd);
    return PosixError("replace " + path + " with " + from, refusal);
  }

  status = exists ? TakeOwnerAndMode(fd, st, path) : NewFileMode(fd, path);
  if (status.ok()) status = SyncFd(fd, "sync " + from);
  if (status.ok() && renameat(from_place.dir(), from_place.name().c_str(), place.dir(),
                              place.name().c_str()) != 0) {
    status = PosixError("rename over " + path, errno);
  }
  if (!status.ok()) {
    // from goes back to what it was, for the copy that the caller makes instead.
    (void)fchown(fd, from_st.st_uid, from_st.st_gid);
    (void)fchmod(fd, from_st.st_mode & 07777);
    close(fd);
    return status;
  }
  // The rename is done and the bytes were flushed: a failed close loses nothing.
  (void)close(fd);
  MoveMadeHere(from_st, place.dir(), place.name());
  NoteReplaced(*host, from_st);
  SyncDir(place);
  return Status::Ok();
}

Status PosixHost::CopyFile(const std::string& from, const std::string& to) {
  Status status;
  std::optional<std::string> from_host = Resolve(from, "open", &status);
  if (!from_host.has_value()) return status;
  std::optional<std::string> to_host = Resolve(to, "create", &status);
  if (!to_host.has_value()) return status;

  // The source is read only through trusted links, or a planted link would copy a file that
  // the link's owner may not read into a place where they can.
  Place from_place;
  status = PlaceForWrite(*from_host, from, true, &from_place);
  if (!status.ok()) return status;
  int in = from_place.Open(O_RDONLY);
  if (in < 0) return PosixError("open " + from, errno);
  struct stat in_st;
  // A device or a FIFO (a run's own link to /dev/zero) would be copied until the disk is full.
  int in_error = fstat(in, &in_st) != 0             ? errno
                 : S_ISDIR(in_st.st_mode)           ? EISDIR
                 : !S_ISREG(in_st.st_mode)          ? kNotRegularFile
                 : !IsLockedFile(*from_host, in_st) ? kSwappedFile
                                                    : 0;
  if (in_error != 0) {
    close(in);
    return PosixError("open " + from, in_error);
  }
  Place place;
  status = PlaceForWrite(*to_host, to, false, &place);
  struct stat to_st;
  if (status.ok() && place.Stat(&to_st) && SameFile(to_st, in_st)) {
    close(in);
    return Status::Ok();  // a file is its own copy already
  }
  if (!status.ok()) {
    close(in);
    return status;
  }
  // The copy could not be renamed onto to, nor removed: nothing is made.
  if (DirKeepsItsNames(place)) {
    close(in);
    return PosixError("create " + to, EPERM);
  }

  std::string temp;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = RandomTempName();
    out = openat(place.dir(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (out < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (out < 0) {
    int error = errno;
    close(in);
    return PosixError("create " + to, error);
  }
  alignas(64) char buffer[65536];  // at its place in the file's pages: a quicker copy
  while (status.ok()) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = PosixError("read " + from, errno);
    if (n <= 0) break;
    status = WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)), "write " + to);
  }
  close(in);
  if (status.ok()) RecordMadeFrom(out, *from_host);
  if (status.ok()) status = TakeOwnerAndMode(out, in_st, to);
  if (status.ok()) status = SyncFd(out, "sync " + to);
  if (close(out) != 0 && errno != EINTR && status.ok()) status = PosixError("close " + to, errno);
  if (status.ok() && renameat(place.dir(), temp.c_str(), place.dir(), place.name().c_str()) != 0) {
    status = PosixError("rename over " + to, errno);
  }
  if (!status.ok()) {
    (void)unlinkat(place.dir(), temp.c_str(), 0);
    return status;
  }
  ForgetMadeAt(place.dir(), place.name());
  SyncDir(place);
  return Status::Ok();
}

Status PosixHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  Status status;
  std::optional<std::string> from_host = Resolve(from, "link", &status);
  if (!from_host.has_value()) return status;
  std::optional<std::string> to_host = Resolve(to, "link", &status);
  if (!to_host.has_value()) return status;
  Place from_place, place;
  status = PlaceForWrite(*from_host, from, true, &from_place);
  if (!status.ok()) return status;
  status = PlaceForWrite(*to_host, to, false, &place);
  if (!status.ok()) return status;
  struct stat from_st, to_st;
  if (!from_place.Stat(&from_st)) return PosixError("link " + from, errno);
  if (S_ISDIR(from_st.st_mode)) return PosixError("link " + from, EISDIR);
  if (place.Stat(&to_st) && SameFile(to_st, from_st)) return Status::Ok();
  if (DirKeepsItsNames(place)) return PosixError("link " + to, EPERM);
  if (S_ISREG(from_st.st_mode)) {
    const int record = from_place.Open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (record >= 0) {
      RecordMadeFrom(record, *from_host);
      close(record);
    }
  }
  // The link gets a fresh name first and is renamed over to: to is never missing meanwhile, and
  // a link planted at to is replaced, not followed.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = RandomTempName();
    if (linkat(from_place.dir(), from_place.name().c_str(), place.dir(), temp.c_str(), 0) == 0) {
      if (renameat(place.dir(), temp.c_str(), place.dir(), place.name().c_str()) != 0) {
        int error = errno;
        (void)unlinkat(place.dir(), temp.c_str(), 0);
        return PosixError("rename over " + to, error);
      }
      ForgetMadeAt(place.dir(), place.name());
      SyncDir(place);
      return Status::Ok();
    }
    if (errno != EEXIST) break;
  }
  return CopyFile(from, to);
}

Status PosixHost::OpenBackup(const std::string& backup, const std::string& file,
                             BackupSource* source) {
  source->reader.reset();
  source->made_from.clear();
  Status status;
  std::optional<std::string> file_host = Resolve(file, "open", &status);
  if (!file_host.has_value()) return status;
  source->file_name = HostBaseName(*file_host);
  std::optional<std::string> host = Resolve(backup, "open", &status);
  if (!host.has_value()) return status;
  // The walk of a write: a link that another user planted at the backup's name (or on its way)
  // is not followed, whatever it leads to.
  Place place;
  status = PlaceForWrite(*host, backup, true, &place);
  if (!status.ok()) return status;
  // Not blocking: a FIFO there must not hold the run, which holds the file's lock.
  const int fd = place.Open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return PosixError("open " + backup, errno);
  struct stat st, dir_st;
  if (fstat(fd, &st) != 0 || fstat(place.dir(), &dir_st) != 0) {
    const int error = errno;
    close(fd);
    return PosixError("open " + backup, error);
  }
  int refusal = 0;
  if (!S_ISREG(st.st_mode)) {
    refusal = kNotRegularFile;
  } else if (st.st_uid != geteuid() && st.st_uid != 0) {
    // The file's owner may have made it; anyone else's file is not put back.
    Place file_place;
    struct stat file_st;
    const bool file_found = PlaceForWrite(*file_host, file, true, &file_place).ok() &&
                            file_place.Stat(&file_st) && S_ISREG(file_st.st_mode);
    if (!file_found || file_st.st_uid != st.st_uid) refusal = kUntrustedOwner;
  }
  if (refusal == 0 && st.st_nlink > 1 && OthersCanWriteDir(dir_st)) refusal = kRefusedHardLink;
  if (refusal != 0) {
    close(fd);
    return PosixError("open " + backup, refusal);
  }
  source->made_from = ReadMadeFrom(fd);
  source->reader = std::make_unique<FdByteReader>(fd, backup);
  return Status::Ok();
}

Status PosixHost::RemoveFile(const std::string& path) {
  Status status;
  std::optional<std::string> host = Resolve(path, "remove", &status);
  if (!host.has_value()) return status;
  // The name is removed from the directory the walk reached: a directory link planted on the
  // way does not make it remove a file of that name elsewhere.
  Place place;
  status = PlaceForWrite(*host, path, false, &place);
  if (!status.ok()) return Status::Error(status.error(), "remove " + path);
  if (unlinkat(place.dir(), place.name().c_str(), 0) != 0) {
    return PosixError("remove " + path, errno);
  }
  ForgetMadeAt(place.dir(), place.name());
  return Status::Ok();
}

Status PosixHost::FlushToDisk(const std::string& path) {
  Status status;
  std::optional<std::string> host = Resolve(path, "sync", &status);
  if (!host.has_value()) return status;
  const int fd = OpenRetry(host->c_str(), O_RDONLY);
  if (fd < 0) return PosixError("sync " + path, errno);
  status = SyncFd(fd, "sync " + path);
  close(fd);
  if (!status.ok()) return status;
  const std::string dir = HostDirName(*host);
  const int dir_fd = OpenRetry(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0) return PosixError("sync " + path, errno);
  status = SyncFd(dir_fd, "sync " + path);
  close(dir_fd);
  return status;
}

Status PosixHost::LockForUpdate(const std::string& path, int timeout_ms,
                                std::unique_ptr<FileLock>* lock) {
  lock->reset();
  Status status;
  std::optional<std::string> host = Resolve(path, "lock", &status);
  if (!host.has_value()) return status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    Place place;
    status = PlaceForWrite(*host, path, true, &place);
    if (!status.ok()) return status;
    struct stat st;
    const bool exists = place.Stat(&st);
    int fd = -1;
    bool dir_lock = false;
    if (exists && S_ISREG(st.st_mode)) {
      fd = place.Open(O_RDWR | O_NONBLOCK);
      if (fd < 0 && (errno == kRefusedLink || errno == kRefusedHardLink)) {
        return PosixError("lock " + path, errno);
      }
      // A file that cannot be opened for writing cannot be rewritten either: the update fails
      // at the write, with its own message, and needs no lock.
      if (fd < 0 && errno != ENOENT && errno != ELOOP && errno != kNotRegularFile) {
        *lock = std::make_unique<FileLock>();
        return Status::Ok();
      }
    } else if (!exists && errno == ENOENT) {
      // Nothing to lock yet: the directory stands in for the file that a run may create. One
      // that cannot be read cannot be locked; the update goes on without.
      fd = place.OpenDirForSync();
      dir_lock = true;
      if (fd < 0) {
        *lock = std::make_unique<FileLock>();
        return Status::Ok();
      }
    } else if (exists && !S_ISCHR(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return PosixError("lock " + path, kNotRegularFile);  // a FIFO, a socket: never waited on
    } else {
      *lock = std::make_unique<FileLock>();  // a device, a directory: nothing to guard
      return Status::Ok();
    }
    if (fd < 0) {
      // The name changed between the look and the open: look again, while there is time.
      if (std::chrono::steady_clock::now() >= deadline) {
        return Status::Error(kLockTimedOut, "lock " + path);
      }
      continue;
    }
    status = LockFdUntil(fd, dir_lock, deadline, path);
    if (!status.ok()) {
      close(fd);
      return status;
    }
    // Another run may have renamed a new file over the one locked while this one waited.
    Place again;
    struct stat now_st, locked_st;
    const bool still = PlaceForWrite(*host, path, true, &again).ok() &&
                       (dir_lock ? !again.Stat(&now_st) && errno == ENOENT
                                 : again.Stat(&now_st) && fstat(fd, &locked_st) == 0 &&
                                       SameFile(now_st, locked_st));
    if (still && dir_lock) {
      *lock = std::make_unique<FdLock>(fd);
      return Status::Ok();
    }
    if (still) {
      *lock = std::make_unique<UpdateLock>(fd, locked_, *host,
                                           FileIdentity{locked_st.st_dev, locked_st.st_ino});
      return Status::Ok();
    }
    close(fd);
  }
}

bool PosixHost::Exists(const std::string& path) {
  std::optional<std::string> host = ResolvedPath(path);
  struct stat st;
  return host.has_value() && !host->empty() && stat(host->c_str(), &st) == 0;
}

bool PosixHost::FileExists(const std::string& path) {
  std::optional<std::string> host = ResolvedPath(path);
  struct stat st;
  return host.has_value() && !host->empty() && stat(host->c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

bool PosixHost::DirExists(const std::string& path) {
  std::optional<std::string> host = ResolvedPath(path);
  struct stat st;
  return host.has_value() && !host->empty() && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status PosixHost::ListDir(const std::string& dir, const std::string& pattern,
                          std::vector<std::string>* names) {
  names->clear();
  Status status;
  std::optional<std::string> host = Resolve(dir, "list", &status);
  if (!host.has_value()) return status;
  std::vector<std::string> entries;
  int error = 0;
  if (!ReadEntries(*host, &entries, &error)) return PosixError("list " + dir, error);
  for (std::string& entry : entries) {
    if (kovra::WildcardMatch(pattern, entry)) names->push_back(std::move(entry));
  }
  std::sort(names->begin(), names->end());
  return Status::Ok();
}

std::string PosixHost::RandomTempName() {
  unsigned chars[5];
  for (unsigned& c : chars) c = static_cast<unsigned>(random_() % 36);
  return TempFileName(chars);
}

std::string PosixHost::FoundPath(const std::string& path) {
  std::string found = ResolvedPath(path).value_or(path);
  if (!found.empty() && found[0] == '/') return found;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return found;
  std::string absolute = cwd;
  if (absolute.back() != '/') absolute.push_back('/');
  // "./A.INI" and "A.INI" name the same file: the report shows one spelling.
  return absolute + (found.compare(0, 2, "./") == 0 ? found.substr(2) : found);
}

std::string PosixHost::UniqueTempName(const std::string& dir) {
  // Whatever stands at a name as written takes it, a dangling link too: the file is made there
  // exclusively. Names that differ in case only are other files and need no look at the
  // directory's entries.
  return PickTempFileName(
      dir, [this] { return static_cast<unsigned>(random_() % 36); },
      [this](const std::string& path) {
        std::optional<std::string> host = MappedPath(path);
        struct stat st;
        return host.has_value() && lstat(MatchCaseOfDirectory(*host).c_str(), &st) == 0;
      });
}

std::optional<std::string> PosixHost::GetEnv(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void PosixHost::SetEnv(const std::string& name, const std::string& value) {
  // A name that the host refuses (empty, or holding '=') is not set.
  (void)setenv(name.c_str(), value.c_str(), 1);
}

std::string PosixHost::LocateProgram(const std::string& word, int* error) {
  *error = ENOENT;
  if (word.find_first_of("\\/") != std::string::npos) {
    std::optional<std::string> host = ResolvedPath(word);
    if (!host.has_value()) return std::string();
    struct stat st;
    if (stat(host->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      return *host;  // exec reports what is wrong with it
    }
    return FindProgramIn(HostDirName(*host), HostBaseName(*host), error);
  }
  std::optional<std::string> path = GetEnv("PATH");
  std::string dirs = path.value_or("/usr/local/bin:/usr/bin:/bin");
  std::string program;
  size_t start = 0;
  while (program.empty() && start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    program = FindProgramIn(dir.empty() ? "." : dir, word, error);
    start = colon + 1;
  }
  return program;
}

std::optional<bool> PosixHost::ProgramFound(const std::string& command_line) {
  std::vector<std::string> words = kovra::SplitAtBlanks(command_line);
  if (words.empty()) return false;
  int error = 0;
  return !LocateProgram(words[0], &error).empty();
}

int PosixHost::StartDetached(const std::string& command_line) {
  std::vector<std::string> words = kovra::SplitAtBlanks(command_line);
  if (words.empty()) return 2;
  int error = ENOENT;
  std::string program = LocateProgram(words[0], &error);
  if (program.empty()) return StartResult(error);

  // Everything the children need is made before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return StartResult(errno);

  // Double fork: the child starts the grandchild and ends at once, so the program becomes a
  // child of init and no zombie is left; the pipe closes at exec, or carries exec's errno.
  pid_t child = fork();
  if (child < 0) {
    int fork_error = errno;
    close(report[0]);
    close(report[1]);
    return StartResult(fork_error);
  }
  if (child == 0) {
    pid_t grandchild = fork();
    if (grandchild < 0) {
      int fork_error = errno;
      (void)!write(report[1], &fork_error, sizeof fork_error);
      _exit(1);
    }
    if (grandchild == 0) {
      setsid();
      // The report end must not be one of the three streams that are about to be replaced.
      int out = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
      }
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(argv[0], argv.data(), environ);
      int exec_error = errno;
      (void)!write(out, &exec_error, sizeof exec_error);
      _exit(127);
    }
    _exit(0);
  }
  close(report[1]);
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  int start_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &start_error, sizeof start_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof start_error)) return StartResult(start_error);
  return 33;
}

std::string PosixHost::LocalTime() {
  constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = time(nullptr);
  struct tm local = {};
  if (localtime_r(&now, &local) == nullptr) gmtime_r(&now, &local);
  char text[64];
  snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
           kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           local.tm_year + 1900);
  return text;
}

bool PosixHost::IsTerminal(int fd) {
  int8_t& known = terminal_[fd == 2 ? 1 : 0];
  if (known < 0) known = isatty(fd) == 1 ? 1 : 0;
  return known == 1;
}

void PosixHost::WriteConsole(int fd, std::string_view text, bool add_line_end) {
  std::string bytes;
  if (IsTerminal(fd)) {
    // The text of a file must not reach the terminal as commands to it: its control bytes are
    // shown escaped, line by line, the line ends kept.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      bytes += kovra::ShownText(text.substr(start, end - start));
      if (end < text.size()) bytes.push_back('\n');
      start = end + 1;
    }
  } else {
    bytes.assign(text);
  }
  if (add_line_end) bytes.push_back('\n');
  (void)WriteAll(fd, bytes, fd == 2 ? "stderr" : "stdout");
}

void PosixHost::ConsoleOut(std::string_view line) { WriteConsole(messages_fd_, line, true); }

void PosixHost::ConsoleOutLines(std::string_view lines) {
  WriteConsole(messages_fd_, lines, false);
}

void PosixHost::ResultOut(std::string_view line) { WriteConsole(1, line, true); }

void PosixHost::ResultOutLines(std::string_view lines) { WriteConsole(1, lines, false); }

void PosixHost::ConsoleErr(std::string_view line) { WriteConsole(2, line, true); }

}  // namespace platform
