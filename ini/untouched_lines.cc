// ini/untouched_lines.cc -- how far the scanner may copy bytes without looking at each line.
#include "ini/untouched_lines.h"

#include <cstring>

#include "base/text.h"

namespace kovra {

size_t UntouchedLinesLength(std::string_view bytes, platform::LineEnd end) {
  const bool crlf = end == platform::LineEnd::kCrLf;
  const char* const start = bytes.data();
  const char* const stop = start + bytes.size();
  const char* line = start;
  while (line < stop) {
    const void* found = std::memchr(line, '\n', static_cast<size_t>(stop - line));
    if (found == nullptr) break;
    const char* lf = static_cast<const char*>(found);
    // The line without its line end: the reader drops the CR of a CR LF.
    const bool ends_crlf = lf > line && lf[-1] == '\r';
    if (ends_crlf != crlf) break;
    const char* text_end = ends_crlf ? lf - 1 : lf;
    if (text_end == line) break;
    if (line[0] == '[' || (line[0] == ';' && text_end - line > 1 && line[1] == '[')) break;
    if (IsBlank(text_end[-1])) break;
    line = lf + 1;
  }
  return static_cast<size_t>(line - start);
}

}  // namespace kovra
