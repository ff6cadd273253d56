// ini/untouched_lines.h -- runs of lines that the scanner may pass on as bytes.
#ifndef KOVRA_INI_UNTOUCHED_LINES_H_
#define KOVRA_INI_UNTOUCHED_LINES_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/options.h"
#include "ini/command_index.h"
#include "platform/host.h"

namespace kovra {

// The length of the longest run of whole lines at the start of bytes (each ended by its LF) that
// a scan in a section where no command, rule or trace can reach a key line or a comment writes
// out as they are, with the output's line end end (kLf or kCrLf). The run stops before the
// first line that needs a look of its own: a section head or a commented one (a '[' or ";["
// at its start), an empty line (dropped), a trailing blank (removed), a CR LF where the output
// ends lines with a LF (rewritten), and the last line when its LF is not in bytes. A lone LF
// where the output ends lines with CR LF is taken: *lone_lf is then set, and the run must be
// written by an UntouchedLinesWriter, which makes it a CR LF.
//   UntouchedLinesLength("a=1\nb=2\n[c]\n", kLf, &lone_lf) == 8
//   UntouchedLinesLength("a=1\nb=2\r\n", kLf, &lone_lf) == 4
//   UntouchedLinesLength("a=1\r\nb=2\n", kCrLf, &lone_lf) == 9, and lone_lf is true
//
// With key_commands (the entry of a section that has key commands, and no uncommands and no
// replace rules of its own), the run also stops before a key line that a command of the section
// may change (KeyLineMayChange); comments pass, as no uncommand can reach them.
[[nodiscard]] size_t UntouchedLinesLength(std::string_view bytes, platform::LineEnd end,
                                          bool* lone_lf, const Options* opt = nullptr,
                                          const CommandIndex::Section* key_commands = nullptr);

// Writes the runs that UntouchedLinesLength gave to a writer as bytes: as they are, or with
// every lone LF made a CR LF. The second is what a LF file written with CR LF (the Windows line
// end) needs for nearly every line, so it is made in a buffer of its own, sixteen bytes a step
// where SSE2 is there, and goes out in one write a run.
class UntouchedLinesWriter {
 public:
  explicit UntouchedLinesWriter(platform::LineWriter& out) : out_(out) {}
  void Write(std::string_view run, bool lone_lf_to_crlf);

 private:
  platform::LineWriter& out_;
  std::unique_ptr<char[]> expanded_;  // left uninitialised: only what Write stores is read
  size_t capacity_ = 0;
};

}  // namespace kovra

#endif  // KOVRA_INI_UNTOUCHED_LINES_H_
