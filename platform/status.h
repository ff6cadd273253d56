// platform/status.h -- the outcome of one host operation.
//
// The layer above never sees errno: a failed operation returns a Status that carries the host's
// error number and what was being done. Callers turn it into the program's own messages
// ("Removefile failed: ", "Problem: " + ErrorText()).
#ifndef KOVRA_PLATFORM_STATUS_H_
#define KOVRA_PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace platform {

// The program's own refusals, which no host error number means. They are below 0, where the
// host's numbers never are.
// The error of a write that would go through a symbolic link that another user planted: such a
// link is not followed (see Host). Callers name the path in "Symbolic link not followed: ".
inline constexpr int kRefusedLink = -1001;
// The error of a lock that another run held for longer than the time the caller would wait.
inline constexpr int kLockTimedOut = -1003;
// The error of opening again, by its name, a file that this run made exclusively, when the name
// now names another file: someone renamed theirs over it.
inline constexpr int kSwappedFile = -1002;
// The error of text that its file's encoding cannot hold (not UTF-16 after a UTF-16 mark, not
// UTF-8 where a UTF-16 file is written). The context says what and where, and is the error text.
inline constexpr int kBadText = -1004;
// The error of a write to a file that has another hard link in a directory that another user
// can write to: that user may have linked a file of someone else's there. Callers name the path
// in "Hard link not written: ".
inline constexpr int kRefusedHardLink = -1005;
// The error of opening what must be a regular file (or, for a write, a device of root's; for a
// read of commands, a pipe of this user's or root's) and is a FIFO, a socket, another user's
// device: it is neither read nor written, so that the run cannot hang on it. Callers name the
// path in "Not a regular file: ".
inline constexpr int kNotRegularFile = -1006;
// The error of a line longer than kovra::kMaxTextLine (base/limits.h): the reader stops there and
// holds no more of it.
inline constexpr int kLineTooLong = -1007;

// The error of a backup that --restore does not read (Host::OpenBackup) because it belongs to
// a user the run does not trust with the file: neither this user, nor root, nor the file's
// owner.
inline constexpr int kUntrustedOwner = -1021;

class [[nodiscard]] Status {
 public:
  Status() = default;  // ok

  static Status Ok() { return Status(); }
  // error is a host error number (errno on POSIX), never 0; context names the operation and path.
  static Status Error(int error, std::string context) {
    Status s;
    s.error_ = error == 0 ? -1 : error;
    s.context_ = std::move(context);
    return s;
  }

  bool ok() const { return error_ == 0; }
  bool refused_link() const { return error_ == kRefusedLink; }
  bool lock_timed_out() const { return error_ == kLockTimedOut; }
  bool swapped_file() const { return error_ == kSwappedFile; }
  bool bad_text() const { return error_ == kBadText; }
  // Any of the refusals of a file that is not what it seems: a planted symbolic link, a hard
  // link in another user's directory, a FIFO or a socket where a file was expected.
  bool refused() const {
    return error_ == kRefusedLink || error_ == kRefusedHardLink || error_ == kNotRegularFile;
  }
  // The label of the level-1 message that names the path of a refusal, e.g. "Symbolic link
  // not followed: "; empty for other outcomes.
  const char* RefusalLabel() const;
  bool line_too_long() const { return error_ == kLineTooLong; }
  int error() const { return error_; }
  const std::string& context() const { return context_; }
  // The host's text for the error, e.g. "Permission denied"; empty when ok.
  std::string ErrorText() const;
  // context + ": " + ErrorText(), for diagnostics.
  std::string ToString() const;

 private:
  int error_ = 0;
  std::string context_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_STATUS_H_
