// commands/command_file_lines.h -- taking the lines of a CMD or ICM file, within their bounds.
#ifndef KOVRA_COMMANDS_COMMAND_FILE_LINES_H_
#define KOVRA_COMMANDS_COMMAND_FILE_LINES_H_

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/status.h"

namespace kovra {

// How the taking of the lines ended.
enum class LinesEnd {
  kEnd,        // the end of the file: every line was taken
  kLongLine,   // a line longer than kMaxCmdLine, which was not taken; what follows is not read
  kTooLarge,   // more than kMaxCmdFileLines lines or kMaxCmdFileBytes bytes
  kReadError,  // a read error, or text that is not text of its encoding (*error tells which)
};

// The result of TakeCommandFileLines: how it ended and, for kTooLarge, which bound was passed
// ("more than 1000000 lines"), for kReadError the reader's status.
struct TakenLines {
  LinesEnd end = LinesEnd::kEnd;
  std::string bound_passed;
  platform::Status error;
};

// Appends the lines of in to *lines, up to the end or the first line or byte past a bound. The
// reading stops there: neither the rest of an over-long line nor anything after it is held.
TakenLines TakeCommandFileLines(platform::LineReader& in, std::vector<std::string>* lines);

}  // namespace kovra

#endif  // KOVRA_COMMANDS_COMMAND_FILE_LINES_H_
