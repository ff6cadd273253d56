// platform/posix_host.cc -- files, programs, clock and console of a POSIX machine.
#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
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

#include "platform/buffered_io.h"
#include "platform/paths.h"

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
  std::string out = path[0] == '/' ? "/" : "";
  bool as_written = false;
  for (const std::string& part : SplitPath(path)) {
    std::string exact = JoinHost(out, part);
    if (as_written || part == "." || part == ".." || lstat(exact.c_str(), &st) == 0) {
      out = exact;
      continue;
    }
    std::vector<std::string> entries;
    int error = 0;
    const std::string* match = nullptr;
    if (ReadEntries(out, &entries, &error) || !entries.empty()) {
      for (const std::string& entry : entries) {
        if (EqualsIgnoreAsciiCase(entry, part) && (match == nullptr || entry < *match)) {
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

class FdLineReader : public BufferedLineReader {
 public:
  FdLineReader(int fd, std::string path)
      : BufferedLineReader(kFileBufferSize), fd_(fd), path_(std::move(path)) {}
  ~FdLineReader() override { close(fd_); }

 protected:
  Status Fill(char* buffer, size_t size, size_t* got) override {
    for (;;) {
      ssize_t n = read(fd_, buffer, size);
      if (n >= 0) {
        *got = static_cast<size_t>(n);
        return Status::Ok();
      }
      if (errno != EINTR) return PosixError("read " + path_, errno);
    }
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

 protected:
  Status Sink(std::string_view bytes) override { return WriteAll(fd_, bytes, "write " + path_); }
  Status Finish() override {
    Status status = sync_ ? SyncFd(fd_, "sync " + path_) : Status::Ok();
    if (close(fd_) != 0 && errno != EINTR && status.ok())
      status = PosixError("close " + path_, errno);
    return status;
  }

 private:
  int fd_;
  std::string path_;
  bool sync_;
};

// Follows symbolic links from path to the name that the last one points at, which need not
// exist (a new file is then made there).
Status FollowLinks(const std::string& path, std::string* target) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = current;
      return Status::Ok();
    }
    std::string link(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      ssize_t n = readlink(current.c_str(), link.data(), link.size());
      if (n < 0) return PosixError("readlink " + current, errno);
      if (static_cast<size_t>(n) < link.size()) {
        link.resize(static_cast<size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    current = !link.empty() && link[0] == '/' ? link : JoinHost(HostDirName(current), link);
  }
  return PosixError("follow links of " + path, ELOOP);
}

// Refuses a target that may not be written: write access refused, no write bit at all (the DOS
// read-only attribute, honoured also for root, whom access() lets through), immutable or
// append-only.
Status CheckMayWrite(const std::string& target, const struct stat& st, const std::string& path) {
  if (S_ISDIR(st.st_mode)) return PosixError("write " + path, EISDIR);
  if (access(target.c_str(), W_OK) != 0) return PosixError("write " + path, errno);
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return PosixError("write " + path, EACCES);
#ifdef __linux__
  if (S_ISREG(st.st_mode)) {
    int fd = OpenRetry(target.c_str(), O_RDONLY | O_NONBLOCK);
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

// Rewrites target where it stands. The text is collected first, so that a fill that gives up
// leaves the file as it was.
Status RewriteInPlace(const std::string& target, const std::string& path, LineEnd end,
                      const std::function<bool(LineWriter&)>& fill) {
  std::string text;
  StringLineWriter collect(end, &text);
  if (!fill(collect)) return PosixError("write " + path, ECANCELED);
  Status status = collect.Close();
  if (!status.ok()) return status;
  int fd = OpenRetry(target.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return PosixError("open " + path, errno);
  status = WriteAll(fd, text, "write " + path);
  if (status.ok()) status = SyncFd(fd, "sync " + path);
  if (close(fd) != 0 && errno != EINTR && status.ok()) status = PosixError("close " + path, errno);
  return status;
}

// Flushes a directory's entries (a rename in it) to disk. Best effort: the rename is done.
void SyncDir(const std::string& dir) {
  int fd = OpenRetry(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// Finds the program file for name in dir: the name as written, else the first entry in byte
// order that equals it case-blind, else the first whose stem (the name without .EXE, .COM or
// .BAT) equals its stem case-blind. Only executable regular files count; *error becomes EACCES
// when a match was passed over for that reason.
std::string FindProgramIn(const std::string& dir, const std::string& name, int* error) {
  std::vector<std::string> entries;
  int read_error = 0;
  if (!ReadEntries(dir, &entries, &read_error) && entries.empty()) return std::string();
  std::string_view stem = ProgramStem(name);
  auto rank = [&](const std::string& entry) {
    return entry == name ? 0 : EqualsIgnoreAsciiCase(entry, name) ? 1 : 2;
  };
  std::vector<std::string> matches;
  for (const std::string& entry : entries) {
    if (EqualsIgnoreAsciiCase(ProgramStem(entry), stem)) matches.push_back(entry);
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
  std::optional<std::string> host =
      HostPath(path, [this](char drive) { return GetEnv(std::string("KOVRA_DRIVE_") + drive); });
  if (!host.has_value()) return std::nullopt;
  return MatchCase(*host);
}

std::optional<std::string> PosixHost::Resolve(const std::string& path, const char* what,
                                              Status* status) {
  std::optional<std::string> resolved = ResolvedPath(path);
  if (!resolved.has_value()) *status = PosixError(std::string(what) + " " + path, ENOENT);
  return resolved;
}

std::unique_ptr<LineReader> PosixHost::OpenLineReader(const std::string& path, Status* status) {
  *status = Status::Ok();
  std::optional<std::string> host = Resolve(path, "open", status);
  if (!host.has_value()) return nullptr;
  int fd = OpenRetry(host->c_str(), O_RDONLY);
  if (fd < 0) {
    *status = PosixError("open " + path, errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *status = PosixError("open " + path, EISDIR);
    return nullptr;
  }
  return std::make_unique<FdLineReader>(fd, path);
}

std::unique_ptr<LineWriter> PosixHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                      CreateMode mode, Status* status) {
  *status = Status::Ok();
  std::optional<std::string> host = Resolve(path, "create", status);
  if (!host.has_value()) return nullptr;
  int flags = O_WRONLY | O_CREAT | (mode == CreateMode::kExclusive ? O_EXCL : O_TRUNC);
  int fd = OpenRetry(host->c_str(), flags, 0666);
  if (fd < 0) {
    *status = PosixError("create " + path, errno);
    return nullptr;
  }
  return std::make_unique<FdLineWriter>(fd, ResolveLineEnd(end), path, false);
}

Status PosixHost::ReadFile(const std::string& path, std::string* bytes) {
  Status status;
  std::optional<std::string> host = Resolve(path, "open", &status);
  if (!host.has_value()) return status;
  int fd = OpenRetry(host->c_str(), O_RDONLY);
  if (fd < 0) return PosixError("open " + path, errno);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return PosixError("open " + path, EISDIR);
  }
  bytes->clear();
  if (st.st_size > 0) bytes->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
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

Status PosixHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                      const std::function<bool(LineWriter&)>& fill) {
  end = ResolveLineEnd(end);
  Status status;
  std::optional<std::string> host = Resolve(path, "write", &status);
  if (!host.has_value()) return status;
  std::string target;
  status = FollowLinks(*host, &target);
  if (!status.ok()) return status;

  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return PosixError("write " + path, errno);
  if (exists) {
    status = CheckMayWrite(target, st, path);
    if (!status.ok()) return status;
    // A device or a pipe is written to, never replaced by a file.
    if (!S_ISREG(st.st_mode)) return RewriteInPlace(target, path, end, fill);
  }

  std::string dir = HostDirName(target);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = JoinHost(dir, RandomTempName());
    // A new file gets 0666 less the umask; one that replaces a file gets that file's mode below.
    fd = OpenRetry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    if (exists && (error == EACCES || error == EROFS || error == EPERM)) {
      return RewriteInPlace(target, path, end, fill);
    }
    return PosixError("create a new file for " + path, error);
  }
  if (exists) {
    // The owner first: a change of owner clears the set-user-ID bits that the mode restores.
    // Only root may give a file away; for others a failure leaves the file theirs.
    (void)fchown(fd, st.st_uid, st.st_gid);
    if (fchmod(fd, st.st_mode & 07777) != 0) {
      int error = errno;
      close(fd);
      unlink(temp.c_str());
      return PosixError("chmod " + path, error);
    }
  }

  FdLineWriter writer(fd, end, path, true);
  if (!fill(writer)) {
    writer.Abandon();
    unlink(temp.c_str());
    return PosixError("write " + path, ECANCELED);
  }
  status = writer.Close();
  if (!status.ok()) {
    unlink(temp.c_str());
    return status;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    unlink(temp.c_str());
    return PosixError("rename over " + path, error);
  }
  SyncDir(dir);
  return Status::Ok();
}

Status PosixHost::ReplaceFileWith(const std::string& from, const std::string& path, LineEnd end) {
  Status status;
  std::optional<std::string> from_host = Resolve(from, "open", &status);
  if (!from_host.has_value()) return status;
  std::optional<std::string> host = Resolve(path, "write", &status);
  if (!host.has_value()) return status;
  std::string target;
  status = FollowLinks(*host, &target);
  if (!status.ok()) return status;

  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return PosixError("write " + path, errno);
  if (exists) {
    status = CheckMayWrite(target, st, path);
    if (!status.ok()) return status;
    // A device or a pipe is written to, never replaced by a file.
    if (!S_ISREG(st.st_mode)) return PosixError("replace " + path, ENOTSUP);
  }
  int fd = OpenRetry(from_host->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW);
  if (fd < 0) return PosixError("open " + from, errno);
  const std::string dir = HostDirName(target);
  struct stat from_st, dir_st;
  int refusal = 0;
  if (fstat(fd, &from_st) != 0 || stat(dir.empty() ? "." : dir.c_str(), &dir_st) != 0) {
    refusal = errno;
  } else if (!S_ISREG(from_st.st_mode)) {
    refusal = EINVAL;
  } else if (from_st.st_dev != dir_st.st_dev) {
    refusal = EXDEV;  // a rename cannot move it there
  } else if (exists && from_st.st_ino == st.st_ino && from_st.st_dev == st.st_dev) {
    refusal = EINVAL;  // one file under two names
  }
  if (refusal != 0) {
    close(fd);
    return PosixError("replace " + path + " with " + from, refusal);
  }

  if (exists) {
    // The owner first: a change of owner clears the set-user-ID bits that the mode restores.
    // Only root may give a file away; for others a failure leaves the file theirs.
    (void)fchown(fd, st.st_uid, st.st_gid);
    if (fchmod(fd, st.st_mode & 07777) != 0) status = PosixError("chmod " + path, errno);
  }
  if (status.ok()) status = WriteAll(fd, LineEndBytes(ResolveLineEnd(end)), "write " + from);
  if (status.ok()) status = SyncFd(fd, "sync " + from);
  if (close(fd) != 0 && errno != EINTR && status.ok()) status = PosixError("close " + from, errno);
  if (status.ok() && rename(from_host->c_str(), target.c_str()) != 0) {
    status = PosixError("rename over " + path, errno);
  }
  if (!status.ok()) {
    // from goes back to what it was, for the copy that the caller makes instead.
    (void)!truncate(from_host->c_str(), from_st.st_size);
    (void)chown(from_host->c_str(), from_st.st_uid, from_st.st_gid);
    (void)chmod(from_host->c_str(), from_st.st_mode & 07777);
    return status;
  }
  SyncDir(dir);
  return Status::Ok();
}

Status PosixHost::CopyFile(const std::string& from, const std::string& to) {
  Status status;
  std::optional<std::string> from_host = Resolve(from, "open", &status);
  if (!from_host.has_value()) return status;
  std::optional<std::string> to_host = Resolve(to, "create", &status);
  if (!to_host.has_value()) return status;

  int in = OpenRetry(from_host->c_str(), O_RDONLY);
  if (in < 0) return PosixError("open " + from, errno);
  struct stat in_st, out_st;
  if (fstat(in, &in_st) == 0 && S_ISDIR(in_st.st_mode)) {
    close(in);
    return PosixError("open " + from, EISDIR);
  }
  // Not O_TRUNC: emptying to before the check below would destroy from when both are one file.
  int out = OpenRetry(to_host->c_str(), O_WRONLY | O_CREAT, 0666);
  if (out < 0) {
    int error = errno;
    close(in);
    return PosixError("create " + to, error);
  }
  if (fstat(out, &out_st) == 0 && out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) {
    close(in);
    close(out);
    return Status::Ok();
  }
  if (S_ISREG(out_st.st_mode) && ftruncate(out, 0) != 0)
    status = PosixError("truncate " + to, errno);
  char buffer[65536];
  while (status.ok()) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = PosixError("read " + from, errno);
    if (n <= 0) break;
    status = WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)), "write " + to);
  }
  if (status.ok()) status = SyncFd(out, "sync " + to);
  if (close(out) != 0 && errno != EINTR && status.ok()) status = PosixError("close " + to, errno);
  close(in);
  return status;
}

Status PosixHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  Status status;
  std::optional<std::string> from_host = Resolve(from, "link", &status);
  if (!from_host.has_value()) return status;
  std::optional<std::string> to_host = Resolve(to, "link", &status);
  if (!to_host.has_value()) return status;
  struct stat from_st, to_st;
  if (stat(from_host->c_str(), &from_st) != 0) return PosixError("link " + from, errno);
  if (S_ISDIR(from_st.st_mode)) return PosixError("link " + from, EISDIR);
  if (stat(to_host->c_str(), &to_st) == 0 && to_st.st_dev == from_st.st_dev &&
      to_st.st_ino == from_st.st_ino) {
    return Status::Ok();
  }
  // The link gets a fresh name first and is renamed over to: to is never missing meanwhile.
  std::string dir = HostDirName(*to_host);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = JoinHost(dir, RandomTempName());
    if (linkat(AT_FDCWD, from_host->c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (rename(temp.c_str(), to_host->c_str()) != 0) {
        int error = errno;
        unlink(temp.c_str());
        return PosixError("rename over " + to, error);
      }
      return Status::Ok();
    }
    if (errno != EEXIST) break;
  }
  return CopyFile(from, to);
}

Status PosixHost::RemoveFile(const std::string& path) {
  Status status;
  std::optional<std::string> host = Resolve(path, "remove", &status);
  if (!host.has_value()) return status;
  if (unlink(host->c_str()) != 0) return PosixError("remove " + path, errno);
  return Status::Ok();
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
    if (WildcardMatch(pattern, entry)) names->push_back(std::move(entry));
  }
  std::sort(names->begin(), names->end());
  return Status::Ok();
}

std::string PosixHost::RandomTempName() {
  unsigned chars[5];
  for (unsigned& c : chars) c = static_cast<unsigned>(random_() % 36);
  return TempFileName(chars);
}

std::string PosixHost::UniqueTempName(const std::string& dir) {
  return PickTempFileName(
      dir, [this] { return static_cast<unsigned>(random_() % 36); },
      [this](const std::string& path) { return Exists(path); });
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
  std::vector<std::string> words = SplitAtBlanks(command_line);
  if (words.empty()) return false;
  int error = 0;
  return !LocateProgram(words[0], &error).empty();
}

int PosixHost::StartDetached(const std::string& command_line) {
  std::vector<std::string> words = SplitAtBlanks(command_line);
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

void PosixHost::ConsoleOut(std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\n');
  (void)WriteAll(1, bytes, "stdout");
}

void PosixHost::ConsoleErr(std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\n');
  (void)WriteAll(2, bytes, "stderr");
}

}  // namespace platform
