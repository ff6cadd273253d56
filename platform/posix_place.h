// platform/posix_place.h -- where a write lands on a POSIX machine, found without following a
// symbolic link that another user planted.
//
// A root run writes into directories that other users can write to (home directories, shares,
// a shared TEMP). A link planted there would make the write land anywhere: in /etc, over a
// root-only file. PlaceForWrite walks a host path one component at a time from an open directory,
// holding each component by a descriptor (O_PATH | O_NOFOLLOW), so that no name on the way is
// looked at twice: a link is read through its own descriptor, its owner is taken from it, and
// what it leads to is judged by the descriptor the walk ends at. A link is followed only when it
// is trusted:
// - its owner is this process's user or root, or
// - the directory that holds it can be written by no one else (it belongs to this user or root
//   and has no group or other write bit), or
// - its owner owns what it leads to (that user could write the file anyway): the directory or
//   file the walk reaches through it, checked on the descriptor opened there, never by its name.
// This is the rule of Linux's fs.protected_symlinks, made stricter and applied whatever the
// host's setting. The kernel's own links of /proc (/proc/<pid>/fd/<n>, cwd, root, ...) lead to
// whatever another process holds open and have no path to judge: the only ones followed are
// /proc/self/fd/1 and /proc/self/fd/2, this process's own standard output and error (so that
// /dev/stdout, /dev/fd/2 and the like stay usable).
//
// The file finally opened is judged by its descriptor too (Place::Open): a file that is written
// must be a regular file or a character device of root's; in a directory that another user can
// write to, a regular file must have no other hard link, or the write would change a file that
// the other user linked there. A file that is read must be a regular file, or a FIFO or a
// character device of this user or root. Opens never wait on a FIFO.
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

  // The directory (an O_PATH descriptor) and the last component in it.
  int dir() const { return dir_; }
  const std::string& name() const { return name_; }
  // Whether the name is this process's own standard output or error, a link of /proc that is
  // opened through the kernel.
  bool kernel_link() const { return own_stream_; }

  // Opens the name (openat with O_NOFOLLOW, never waiting on a FIFO, retried on EINTR) and
  // checks the descriptor it gives before anything is read, written or truncated: what may be
  // opened (above), and the owner that a link on the way required of its target. Returns -1 with
  // errno set, to kRefusedLink, kRefusedHardLink or kNotRegularFile for a refusal. A file made
  // here (O_CREAT) where a link required its target to be another user's is refused before it is
  // made. O_TRUNC truncates only after the checks; O_NONBLOCK stays only when asked for.
  int Open(int flags, mode_t mode = 0) const;
  // The refusal (kRefusedLink, kRefusedHardLink, kNotRegularFile) that Open would give a write
  // of the name, judged on the file the walk found without opening it for writing; 0 where Open
  // would refuse nothing (it may still fail for another reason, which the write meets itself).
  // For a run that only shows what it would write.
  int WriteRefusal() const;
  // The file at the name: the one the walk found (by its descriptor), or, where the walk found
  // none, what stands there now (not followed). false (errno set) when there is none.
  bool Stat(struct stat* st) const;
  // A descriptor of the directory that fsync and flock take (O_RDONLY), or -1.
  int OpenDirForSync() const;

 private:
  friend Status PlaceForWrite(const std::string& host_path, const std::string& shown,
                              bool follow_last, Place* place);
  void Reset(int dir);
  void ResetTarget(int target);
  // errno for fd's file, 0 when it may be opened with flags here.
  int Refusal(int fd, int flags, struct stat* st) const;

  int dir_ = -1;
  std::string name_;
  bool own_stream_ = false;
  // The file at name_ as the walk found it (O_PATH, not followed), or -1 when there was none.
  int target_ = -1;
  // A link on the way was trusted only because its owner owns its target: the file opened here
  // must be that owner's.
  bool owner_required_ = false;
  uid_t required_owner_ = 0;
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

// Whether another user can make names in a directory: its owner is neither this user nor root,
// or it has the group or other write bit (the sticky bit aside: it stops renames, not links).
bool OthersCanWriteDir(const struct stat& dir_st);

}  // namespace platform

#endif  // KOVRA_PLATFORM_POSIX_PLACE_H_
