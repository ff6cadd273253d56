// platform/posix_place.h -- where a write lands on a POSIX machine, found without following a
// symbolic link that another user planted.
//
// A root run writes into directories that other users can write to (home directories, shares,
// a shared TEMP). A link planted there would make the write land anywhere: in /etc, over a
// root-only file. PlaceForWrite walks a host path one component at a time from an open directory
// (openat), so that no name on the way can be swapped between a check and its use, and follows a
// symbolic link only when it is trusted:
// - its owner is this process's user or root, or
// - the directory that holds it can be written by no one else (it belongs to this user or root
//   and has no group or other write bit), or
// - its owner owns the file it leads to (that user could write the file anyway).
// This is the rule of Linux's fs.protected_symlinks, made stricter and applied whatever the
// host's setting. Links of /proc (such as /dev/stdout's /proc/self/fd/1) are the kernel's own and
// are followed through the kernel, so that /dev/stdout stays usable.
#ifndef KOVRA_PLATFORM_POSIX_PLACE_H_
#define KOVRA_PLATFORM_POSIX_PLACE_H_

#include <sys/stat.h>

#include <string>

#include "platform/status.h"

namespace platform {

// An open directory and the name in it where a write lands.
class Place {
 public:
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place();

  // The directory (an O_PATH descriptor), the last component in it, and whether that component
  // is a link of /proc to be opened through the kernel (never with O_NOFOLLOW).
  int dir() const { return dir_; }
  const std::string& name() const { return name_; }
  bool kernel_link() const { return kernel_link_; }

  // openat(dir, name, flags | O_CLOEXEC, mode), with O_NOFOLLOW unless name is a kernel link,
  // retried on EINTR.
  int Open(int flags, mode_t mode = 0) const;
  // fstatat of name without following it; false (errno set) when it cannot be read. The first
  // call after the walk is answered by the walk's own look at the name, a moment before.
  bool Stat(struct stat* st);
  // A descriptor of the directory that fsync and flock take (O_RDONLY), or -1.
  int OpenDirForSync() const;

 private:
  friend Status PlaceForWrite(const std::string& host_path, const std::string& shown,
                              bool follow_last, Place* place);
  void Reset(int dir);

  int dir_ = -1;
  std::string name_;
  bool kernel_link_ = false;
  // What the walk's fstatat of name gave, until the first Stat: the name's lstat (seen_found_)
  // or that it is missing (seen_missing_).
  struct stat seen_ = {};
  bool seen_found_ = false;
  bool seen_missing_ = false;
};

// Finds where a write of host_path lands: every directory on the way, and the last component
// when follow_last is set and it is a link, followed only when trusted (above). With follow_last
// unset a link at the last component is the name itself (a rename replaces the link). Fails with
// kRefusedLink (context "write " + shown) at a link that is not trusted, with ELOOP after 40
// links, and with the error of a directory on the way that cannot be opened. The last component
// need not exist.
[[nodiscard]] Status PlaceForWrite(const std::string& host_path, const std::string& shown,
                                   bool follow_last, Place* place);

// Whether a directory is this user's alone to change: owned by this user or root, and either
// without group and other write bits or with the sticky bit (then no one else can rename or
// remove what this user made in it).
bool IsPrivateDir(const struct stat& dir_st);

}  // namespace platform

#endif  // KOVRA_PLATFORM_POSIX_PLACE_H_
