// platform/posix_lock.cc -- waiting for the lock of an update.
#include "platform/posix_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace platform {
namespace {

enum class Try { kTaken, kBusy, kNoLocks, kFailed };

Try TryRecordLock(int fd) {
#ifdef F_OFD_SETLK
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // l_start 0 and l_len 0: the whole file, also what it grows to
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Try::kTaken;
  if (errno == EAGAIN || errno == EACCES) return Try::kBusy;
  if (errno != EINVAL) return errno == ENOLCK || errno == EOPNOTSUPP ? Try::kNoLocks : Try::kFailed;
#endif
  // A kernel without record locks of the open file description.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Try::kTaken;
  if (errno == EWOULDBLOCK) return Try::kBusy;
  return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? Try::kNoLocks : Try::kFailed;
}

// A directory opened for reading takes no record lock; flock() locks it.
Try TryDirLock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Try::kTaken;
  if (errno == EWOULDBLOCK) return Try::kBusy;
  return Try::kNoLocks;
}

}  // namespace

Status LockFdUntil(int fd, bool is_dir, std::chrono::steady_clock::time_point deadline,
                   const std::string& shown) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int error = 0;
    switch (is_dir ? TryDirLock(fd) : TryRecordLock(fd)) {
      case Try::kTaken:
      case Try::kNoLocks:
        return Status::Ok();
      case Try::kFailed:
        error = errno;
        if (error == EINTR) continue;
        return Status::Error(error, "lock " + shown);
      case Try::kBusy:
        break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Status::Error(kLockTimedOut, "lock " + shown);
    // Short pauses at first, as most updates take milliseconds; longer ones while a big file
    // is rewritten, so that waiting runs do not spin.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

FdLock::~FdLock() { close(fd_); }

}  // namespace platform
