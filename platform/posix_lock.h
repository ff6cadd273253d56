// platform/posix_lock.h -- the exclusive lock of one update on a POSIX machine.
//
// The lock is a record lock of the open file description (F_OFD_SETLK): unlike a classic POSIX
// record lock it is not dropped when the process closes another descriptor of the same file,
// which the scan of the file does; and unlike flock() it reaches the server on network file
// systems that pass record locks on. Where the kernel has no such locks, flock() stands in.
#ifndef KOVRA_PLATFORM_POSIX_LOCK_H_
#define KOVRA_PLATFORM_POSIX_LOCK_H_

#include <chrono>
#include <string>

#include "platform/host.h"
#include "platform/status.h"

namespace platform {

// Takes the exclusive lock of fd, a file opened for writing or (is_dir) a directory opened for
// reading, trying again with short pauses until deadline. Fails with kLockTimedOut (context
// "lock " + shown) when another holder keeps it longer. A file system that keeps no locks at all
// (ENOLCK, EOPNOTSUPP) is taken as locked: the update is not refused for that.
[[nodiscard]] Status LockFdUntil(int fd, bool is_dir,
                                 std::chrono::steady_clock::time_point deadline,
                                 const std::string& shown);

// A lock held through an open descriptor, released when the descriptor is closed.
class FdLock : public FileLock {
 public:
  explicit FdLock(int fd) : fd_(fd) {}
  FdLock(const FdLock&) = delete;
  FdLock& operator=(const FdLock&) = delete;
  ~FdLock() override;

 private:
  int fd_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_POSIX_LOCK_H_
