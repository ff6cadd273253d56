// platform/status.cc -- the host's text for an error number.
#include "platform/status.h"

#include <cstring>
#include <string>

#include "base/limits.h"

namespace platform {
namespace {

// strerror_r comes in two forms: the XSI one returns an int and fills the buffer, the GNU one
// returns the text (which may or may not be the buffer). These overloads take either.
[[maybe_unused]] const char* PickErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* PickErrorText(const char* result, const char* /*buffer*/) {
  return result;
}

}  // namespace

std::string Status::ErrorText() const {
  if (ok()) return std::string();
  switch (error_) {
    case kRefusedLink:
      return "Symbolic link of another user not followed";
    case kSwappedFile:
      return "File replaced by another";
    case kLockTimedOut:
      return "Locked by another run";
    case kBadText:
      return context_;
    case kRefusedHardLink:
      return "Hard link in a directory of others not written";
    case kNotRegularFile:
      return "Not a regular file";
    case kLineTooLong:
      return "Line longer than " + std::to_string(kovra::kMaxTextLine) + " bytes";
    default:
      break;
  }
  char buffer[256] = {};
#ifdef _WIN32
  const char* text = strerror_s(buffer, sizeof buffer, error_) == 0 ? buffer : nullptr;
#else
  const char* text = PickErrorText(strerror_r(error_, buffer, sizeof buffer), buffer);
#endif
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(error_);
  return text;
}

const char* Status::RefusalLabel() const {
  switch (error_) {
    case kRefusedLink:
      return "Symbolic link not followed: ";
    case kRefusedHardLink:
      return "Hard link not written: ";
    case kNotRegularFile:
      return "Not a regular file: ";
    default:
      return "";
  }
}

std::string Status::ToString() const {
  if (ok()) return "OK";
  if (bad_text()) return context_;
  return context_ + ": " + ErrorText();
}

}  // namespace platform
