// ini/untouched_lines.cc -- how far the scanner may copy bytes without looking at each line.
#include "ini/untouched_lines.h"

#include <cstring>

#include "base/text.h"
#include "ini/replace.h"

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

size_t LinesBeforeWholeFileRules(std::string_view run, const CommandIndex& index) {
  size_t cut = run.size();
  for (size_t rule : index.whole_file_rules()) {
    const size_t at = FindRuleText(index, rule, run.substr(0, cut), 0);
    if (at == std::string_view::npos) continue;
    const size_t lf = run.rfind('\n', at == 0 ? 0 : at - 1);
    cut = at == 0 || lf == std::string_view::npos ? 0 : lf + 1;
  }
  return cut;
}

}  // namespace kovra
