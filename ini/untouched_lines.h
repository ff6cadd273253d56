// ini/untouched_lines.h -- runs of lines that the scanner may pass on as bytes.
#ifndef KOVRA_INI_UNTOUCHED_LINES_H_
#define KOVRA_INI_UNTOUCHED_LINES_H_

#include <cstddef>
#include <string_view>

#include "ini/command_index.h"
#include "platform/host.h"

namespace kovra {

// The length of the longest run of whole lines at the start of bytes (each ended by its LF) that
// a scan in a section where no command, rule or trace can reach a key line or a comment writes
// out byte for byte, with the output's line end end (kLf or kCrLf). The run stops before the
// first line that needs a look of its own: a section head or a commented one (a '[' or ";["
// at its start), an empty line (dropped), a trailing blank (removed), a line end unlike the
// output's (rewritten), and the last line when its LF is not in bytes.
//   UntouchedLinesLength("a=1\nb=2\n[c]\n", kLf) == 8
//   UntouchedLinesLength("a=1\r\nb=2\n", kCrLf) == 5
[[nodiscard]] size_t UntouchedLinesLength(std::string_view bytes, platform::LineEnd end);

// The length of the run of whole lines at the start of run (a run UntouchedLinesLength gave)
// in which no rule of the whole file finds its search text: run is cut before the first line
// where one of them does. A rule that finds nothing changes nothing, so such lines pass as bytes
// too. The search goes over the bytes of the run, line ends included; a search text holds no LF,
// so what it finds in a line's text it finds there, and at worst a CR before an LF cuts the run
// one line early.
//   With 'r[]FS999=X': LinesBeforeWholeFileRules("a=1\nb=fs999\nc=3\n", index) == 4
[[nodiscard]] size_t LinesBeforeWholeFileRules(std::string_view run, const CommandIndex& index);

}  // namespace kovra

#endif  // KOVRA_INI_UNTOUCHED_LINES_H_
