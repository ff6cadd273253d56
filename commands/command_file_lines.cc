#include "commands/command_file_lines.h"

#include <cstddef>
#include <optional>

#include "base/limits.h"

namespace kovra {

TakenLines TakeCommandFileLines(platform::LineReader& in, std::vector<std::string>* lines) {
  TakenLines taken;
  // Of an over-long line no more is held than the limit (and what the buffer holds already).
  in.LimitLineLength(kMaxCmdLine);
  size_t bytes = 0;
  std::string raw;
  while (in.ReadLine(&raw)) {
    if (raw.size() > kMaxCmdLine) {
      taken.end = LinesEnd::kLongLine;
      return taken;
    }
    const std::optional<platform::LineEnd> end = in.LastLineEnd();
    bytes += raw.size() + (end.has_value() ? platform::LineEndBytes(*end).size() : 0);
    if (lines->size() == kMaxCmdFileLines || bytes > kMaxCmdFileBytes) {
      taken.end = LinesEnd::kTooLarge;
      taken.bound_passed = lines->size() == kMaxCmdFileLines
                               ? "more than " + std::to_string(kMaxCmdFileLines) + " lines"
                               : "more than " + std::to_string(kMaxCmdFileBytes) + " bytes";
      return taken;
    }
    lines->push_back(raw);
  }
  const platform::Status status = in.status();
  // A line too long for the reader is, above all, longer than a command line may be.
  if (status.line_too_long()) {
    taken.end = LinesEnd::kLongLine;
  } else if (!status.ok()) {
    taken.end = LinesEnd::kReadError;
    taken.error = status;
  }
  return taken;
}

}  // namespace kovra
