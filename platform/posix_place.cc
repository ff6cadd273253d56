// platform/posix_place.cc -- the walk to where a write lands, link by checked link.
#include "platform/posix_place.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define KOVRA_HAVE_OPENAT2 1
#endif

#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit, so that a loop ends
constexpr long kProcMagic = 0x9fa0;
constexpr ino_t kProcRootInode = 1;

// The components of a host path between '/', empty ones and "." dropped.
void PushFrontComponents(std::string_view path, std::deque<std::string>* parts) {
  // The parts are gathered in path order and then put ahead of what is still to be walked: with
  // "c" left over, a link target "../x" makes the list "..", "x", "c".
  std::deque<std::string> front;
  size_t start = 0;
  // A start equal to the size is still allowed, so "a/" yields one more part, an empty one that is
  // dropped; after the last part start is size + 1 and the loop ends.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") front.emplace_back(part);
    start = slash + 1;
  }
  parts->insert(parts->begin(), front.begin(), front.end());
}

// openat of one component that follows no link, not even at the end. Where the kernel has
// openat2, it is also told to resolve no link of any kind; a kernel without it (or a sandbox
// that forbids it) gets the plain openat, which O_NOFOLLOW keeps as strict for one component.
int OpenComponent(int at, const char* name, int flags, mode_t mode = 0) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
  for (;;) {
    int fd = -1;
#ifdef KOVRA_HAVE_OPENAT2
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;
    fd = static_cast<int>(syscall(SYS_openat2, at, name, &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
      fd = openat(at, name, flags, mode);
    }
#else
    fd = openat(at, name, flags, mode);
#endif
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int OpenRoot() {
  for (;;) {
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool IsTrustedOwner(uid_t uid) { return uid == geteuid() || uid == 0; }

bool OnProc(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

// Whether dir is this process's own /proc/self/fd: the directory of the descriptors it holds.
bool IsOwnFdDir(int dir) {
  int own = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return false;
  struct stat own_st, dir_st;
  const bool same = fstat(own, &own_st) == 0 && fstat(dir, &dir_st) == 0 &&
                    own_st.st_dev == dir_st.st_dev && own_st.st_ino == dir_st.st_ino;
  close(own);
  return same;
}

// The text of the link held by link_fd, read through that descriptor.
bool ReadHeldLink(int link_fd, std::string* target) {
  std::string link(256, '\0');
  for (;;) {
    ssize_t n = readlinkat(link_fd, "", link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < link.size()) {
      link.resize(static_cast<size_t>(n));
      *target = std::move(link);
      return true;
    }
    link.resize(link.size() * 2);
  }
}

// A link that was trusted only for leading to a file of its owner's: the walk checks the owner
// of what it reaches once the link's components are used up (depth: the components that were
// left when the link was met).
struct OwnerCheck {
  size_t depth;
  uid_t owner;
};

bool IsWrite(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

}  // namespace

Place::~Place() {
  Reset(-1);
  ResetTarget(-1);
}

void Place::Reset(int dir) {
  if (dir_ >= 0) close(dir_);
  dir_ = dir;
}

void Place::ResetTarget(int target) {
  if (target_ >= 0) close(target_);
  target_ = target;
}

int Place::Refusal(int fd, int flags, struct stat* st) const {
  if (fstat(fd, st) != 0) return errno;
  if (own_stream_) return 0;  // what this run was given as its output
  if (owner_required_ && st->st_uid != required_owner_) return kRefusedLink;
  const bool write = IsWrite(flags);
  if (S_ISREG(st->st_mode)) {
    if (!write || st->st_nlink <= 1) return 0;
    struct stat dir_st;
    if (fstat(dir_, &dir_st) != 0) return errno;
    return OthersCanWriteDir(dir_st) ? kRefusedHardLink : 0;
  }
  if (S_ISDIR(st->st_mode)) return EISDIR;
  if (S_ISCHR(st->st_mode)) {
    return (write ? st->st_uid == 0 : IsTrustedOwner(st->st_uid)) ? 0 : kNotRegularFile;
  }
  if (S_ISFIFO(st->st_mode) && !write && IsTrustedOwner(st->st_uid)) return 0;
  return kNotRegularFile;
}

int Place::WriteRefusal() const {
  if (own_stream_) return 0;
  // A missing file would be made here, as this run's: refused where a link required its owner.
  if (target_ < 0) return owner_required_ ? kRefusedLink : 0;
  struct stat st;
  const int refusal = Refusal(target_, O_WRONLY, &st);
  return refusal < 0 ? refusal : 0;  // the program's own refusals only, not errno values
}

int Place::Open(int flags, mode_t mode) const {
  if (own_stream_) {
    for (;;) {
      int fd = openat(dir_, name_.c_str(), flags | O_CLOEXEC, mode);
      if (fd >= 0 || errno != EINTR) return fd;
    }
  }
  if ((flags & O_CREAT) != 0 && owner_required_) {
    // The file would be this run's, not the link owner's.
    errno = kRefusedLink;
    return -1;
  }
  const bool truncate = (flags & O_TRUNC) != 0;
  const bool nonblock = (flags & O_NONBLOCK) != 0;
  int fd = OpenComponent(dir_, name_.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK, mode);
  if (fd < 0) {
    // A FIFO without a reader, a socket: not a file to write.
    struct stat st;
    if (errno == ENXIO && fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      errno = kNotRegularFile;
    }
    return -1;
  }
  struct stat st;
  int refusal = Refusal(fd, flags, &st);
  if (refusal == 0 && truncate && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0) {
    refusal = errno;
  }
  if (refusal == 0 && !nonblock) {
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) refusal = errno;
  }
  if (refusal != 0) {
    close(fd);
    errno = refusal;
    return -1;
  }
  return fd;
}

bool Place::Stat(struct stat* st) const {
  if (target_ >= 0) return fstat(target_, st) == 0;
  return fstatat(dir_, name_.c_str(), st, own_stream_ ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

int Place::OpenDirForSync() const {
  for (;;) {
    // fsync refuses an O_PATH descriptor. Opening "." through it reaches the same directory even
    // if its path was renamed meanwhile.
    int fd = openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

Status PlaceForWrite(const std::string& host_path, const std::string& shown, bool follow_last,
                     Place* place) {
  place->own_stream_ = false;
  place->owner_required_ = false;
  place->ResetTarget(-1);
  place->name_.clear();
  const Status refused = Status::Error(kRefusedLink, "write " + shown);
  const bool absolute = !host_path.empty() && host_path[0] == '/';
  place->Reset(absolute ? OpenRoot() : OpenComponent(AT_FDCWD, ".", O_PATH | O_DIRECTORY));
  if (place->dir_ < 0) return Status::Error(errno, "write " + shown);
  std::deque<std::string> parts;
  PushFrontComponents(host_path, &parts);
  if (parts.empty()) return Status::Error(EISDIR, "write " + shown);

  std::vector<OwnerCheck> checks;
  // The checks of links whose components are used up, with the walk in the directory they led
  // to; false when one of them leads elsewhere than to its owner's.
  auto settle_in_dir = [&]() {
    while (!checks.empty() && checks.back().depth == parts.size()) {
      struct stat dir_st;
      if (fstat(place->dir_, &dir_st) != 0 || dir_st.st_uid != checks.back().owner) return false;
      checks.pop_back();
    }
    return true;
  };

  int links = 0;
  while (!parts.empty()) {
    std::string name = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    int held = OpenComponent(place->dir_, name.c_str(), O_PATH);
    if (held < 0) {
      if (errno == ENOENT && last) {
        place->name_ = std::move(name);  // a file to be made
        break;
      }
      return Status::Error(errno, "write " + shown);
    }
    struct stat st;
    if (fstat(held, &st) != 0) {
      const int error = errno;
      close(held);
      return Status::Error(error, "write " + shown);
    }
    if (S_ISLNK(st.st_mode) && (follow_last || !last)) {
      if (++links > kMaxLinks) {
        close(held);
        return Status::Error(ELOOP, "write " + shown);
      }
      struct stat dir_st = {};
      const bool owner_trusted = IsTrustedOwner(st.st_uid);
      const bool place_trusted = fstat(place->dir_, &dir_st) == 0 &&
                                 IsTrustedOwner(dir_st.st_uid) &&
                                 (dir_st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
      if (OnProc(place->dir_)) {
        // Below the root of /proc a link is the kernel's view of another process's descriptors
        // and directories: only this process's own output and error are followed.
        const bool plain = dir_st.st_ino == kProcRootInode;  // self, thread-self, mounts, ...
        if (!plain) {
          close(held);
          if (last && (name == "1" || name == "2") && checks.empty() && IsOwnFdDir(place->dir_)) {
            place->name_ = std::move(name);
            place->own_stream_ = true;
            return Status::Ok();
          }
          return refused;
        }
      }
      std::string target;
      const bool read = ReadHeldLink(held, &target);
      const int read_error = errno;
      close(held);
      if (!read) return Status::Error(read_error, "write " + shown);
      if (!owner_trusted && !place_trusted) checks.push_back(OwnerCheck{parts.size(), st.st_uid});
      if (!target.empty() && target[0] == '/') {
        place->Reset(OpenRoot());
        if (place->dir_ < 0) return Status::Error(errno, "write " + shown);
      }
      PushFrontComponents(target, &parts);
      if (parts.empty()) return Status::Error(EISDIR, "write " + shown);
      if (!settle_in_dir()) return refused;
      continue;
    }
    if (last) {
      place->name_ = std::move(name);
      place->ResetTarget(held);
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(held);
      return Status::Error(ENOTDIR, "write " + shown);
    }
    place->Reset(held);
    if (!settle_in_dir()) return refused;
  }
  if (parts.empty() && place->name_.empty()) return Status::Error(EISDIR, "write " + shown);
  // What is left are links whose target is the last component.
  for (const OwnerCheck& check : checks) {
    struct stat st;
    if (place->target_ < 0) return refused;  // a file made here would be this run's
    if (fstat(place->target_, &st) != 0 || st.st_uid != check.owner) return refused;
    if (place->owner_required_ && place->required_owner_ != check.owner) return refused;
    place->owner_required_ = true;
    place->required_owner_ = check.owner;
  }
  return Status::Ok();
}

bool IsPrivateDir(const struct stat& dir_st) {
  if (!IsTrustedOwner(dir_st.st_uid)) return false;
  return (dir_st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (dir_st.st_mode & S_ISVTX) != 0;
}

bool OthersCanWriteDir(const struct stat& dir_st) {
  return !IsTrustedOwner(dir_st.st_uid) || (dir_st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace platform
