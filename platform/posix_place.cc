// platform/posix_place.cc -- the walk to where a write lands, link by checked link.
#include "platform/posix_place.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit, so that a loop ends
constexpr long kProcMagic = 0x9fa0;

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

// O_PATH asks for no read permission on the directory itself, so one that may only be searched can
// still be walked through.
int OpenDir(int at, const char* name, int extra_flags) {
  for (;;) {
    int fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extra_flags);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool IsTrustedOwner(uid_t uid) { return uid == geteuid() || uid == 0; }

// A failed fstatfs counts as not being on /proc, so the link is then walked by its text.
bool OnProc(int dir) {
  struct statfs fs;
  return fstatfs(dir, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

// The link's owner may be trusted, or the place it stands in, or the link leads to a file of
// its owner's own.
bool IsTrustedLink(int dir, const std::string& name, const struct stat& link_st) {
  if (IsTrustedOwner(link_st.st_uid)) return true;
  struct stat dir_st;
  // The sticky bit earns nothing here: a 01777 directory has the other-write bit and fails this
  // test, though IsPrivateDir accepts it.
  if (fstat(dir, &dir_st) == 0 && IsTrustedOwner(dir_st.st_uid) &&
      (dir_st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return true;
  }
  struct stat target_st;
  // Flags of 0 follow the link to its end, so a dangling link fails here and is refused.
  return fstatat(dir, name.c_str(), &target_st, 0) == 0 && target_st.st_uid == link_st.st_uid;
}

bool ReadLinkAt(int dir, const std::string& name, std::string* target) {
  std::string link(256, '\0');
  for (;;) {
    // readlinkat cuts a long target without an error, so a full buffer may hold only part of it. A
    // target of exactly 256 bytes is read again with 512.
    ssize_t n = readlinkat(dir, name.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < link.size()) {
      link.resize(static_cast<size_t>(n));
      *target = std::move(link);
      return true;
    }
    link.resize(link.size() * 2);
  }
}

}  // namespace

Place::~Place() { Reset(-1); }

void Place::Reset(int dir) {
  if (dir_ >= 0) close(dir_);
  dir_ = dir;
}

int Place::Open(int flags, mode_t mode) const {
  // The walk saw no link to follow at this name, so one put there since makes the open fail. A
  // link of /proc has to be followed, and O_NOFOLLOW would refuse it.
  if (!kernel_link_) flags |= O_NOFOLLOW;
  for (;;) {
    int fd = openat(dir_, name_.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool Place::Stat(struct stat* st) {
  // The walk's answer serves one call only; clearing both flags sends the next call to the file
  // system, where it sees changes made since.
  if (seen_found_ || seen_missing_) {
    const bool found = seen_found_;
    seen_found_ = seen_missing_ = false;
    if (found) *st = seen_;
    errno = found ? 0 : ENOENT;
    return found;
  }
  // For a link of /proc the walk sets neither flag, so even the first call comes here and
  // describes what the link leads to.
  return fstatat(dir_, name_.c_str(), st, kernel_link_ ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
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
  // A Place may be used for more than one walk, so nothing of the last result may remain.
  place->kernel_link_ = false;
  place->seen_found_ = place->seen_missing_ = false;
  place->name_.clear();
  const bool absolute = !host_path.empty() && host_path[0] == '/';
  place->Reset(OpenDir(AT_FDCWD, absolute ? "/" : ".", 0));
  if (place->dir_ < 0) return Status::Error(errno, "write " + shown);
  std::deque<std::string> parts;
  PushFrontComponents(host_path, &parts);
  if (parts.empty()) return Status::Error(EISDIR, "write " + shown);

  int links = 0;
  while (!parts.empty()) {
    std::string name = std::move(parts.front());
    parts.pop_front();
    // Counted over what is left after links were expanded: when the final name is a link to "d/f",
    // "d" is not last and "f" is.
    const bool last = parts.empty();
    struct stat st;
    if (fstatat(place->dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        place->name_ = std::move(name);  // a file to be made
        place->seen_missing_ = true;
        return Status::Ok();
      }
      return Status::Error(errno, "write " + shown);
    }
    if (S_ISLNK(st.st_mode) && (follow_last || !last)) {
      // Two links that point at each other pass 40 times and fail at the 41st.
      if (++links > kMaxLinks) return Status::Error(ELOOP, "write " + shown);
      if (!IsTrustedLink(place->dir_, name, st))
        return Status::Error(kRefusedLink, "write " + shown);
      if (OnProc(place->dir_)) {
        // The kernel's links (/proc/self, /proc/self/fd/1 of a pipe) have no path to walk.
        if (last) {
          place->name_ = std::move(name);
          place->kernel_link_ = true;
          return Status::Ok();
        }
        int next = OpenDir(place->dir_, name.c_str(), 0);
        if (next < 0) return Status::Error(errno, "write " + shown);
        place->Reset(next);
        continue;
      }
      std::string target;
      if (!ReadLinkAt(place->dir_, name, &target)) return Status::Error(errno, "write " + shown);
      // An absolute target starts again from the root; a relative one goes on from the directory
      // that holds the link, which dir_ still is.
      if (!target.empty() && target[0] == '/') {
        int root = OpenDir(AT_FDCWD, "/", 0);
        if (root < 0) return Status::Error(errno, "write " + shown);
        place->Reset(root);
      }
      PushFrontComponents(target, &parts);
      // A final link to "/" or "." leaves no name to write to.
      if (parts.empty()) return Status::Error(EISDIR, "write " + shown);
      continue;
    }
    if (last) {
      place->name_ = std::move(name);
      place->seen_ = st;
      place->seen_found_ = true;
      return Status::Ok();
    }
    // If the name became a link after the fstatat above, O_NOFOLLOW makes this open fail instead
    // of leaving the checked path.
    int next = OpenDir(place->dir_, name.c_str(), O_NOFOLLOW);
    if (next < 0) return Status::Error(errno, "write " + shown);
    place->Reset(next);
  }
  return Status::Error(EISDIR, "write " + shown);
}

bool IsPrivateDir(const struct stat& dir_st) {
  if (!IsTrustedOwner(dir_st.st_uid)) return false;
  return (dir_st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (dir_st.st_mode & S_ISVTX) != 0;
}

}  // namespace platform
