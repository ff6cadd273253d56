// ini/scanner.h -- one pass over an INI or NET.CFG file: the edited text to an output file.
#ifndef KOVRA_INI_SCANNER_H_
#define KOVRA_INI_SCANNER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/command_lists.h"
#include "base/options.h"
#include "platform/host.h"

namespace kovra {

struct RunContext;

// Reads in_path line by line, applies the commands and replace rules of run.cmd and writes the
// result to out_path, which is created exclusively (a file of that name is never overwritten).
// The output ends its lines as the input's first line ends (CR LF or the host's line end), and
// *line_end tells which, for the copy back; lines of any length pass whole.
//
// The file's structure is the scanner's own: empty lines are dropped and one empty line stands
// before each section header but the first (in NET.CFG mode 1 before the first too); sections
// are deleted, commented out and revived here; key lines go to ProcessLine; the keys a section is
// still owed are written at its end by FlushSection, and sections that never appeared are added
// at the end of the file, one per section with all its keys in command order.
//
// *changed is set when the output differs from the input in a way that counts (an edited,
// dropped, commented or uncommented line, a removed trailing blank, a written key or section),
// not for dropped empty lines. Returns false, with level-1 messages, when the input cannot be
// opened (unless CreateMode 1 and no file is there: the scan then runs on no lines), cannot be
// read to its end or is not valid text of its encoding, or the output cannot be created or
// written or cannot hold a line in the input's encoding.
//
// What the INI update asks of a scan beyond the edit itself.
struct ScanExtras {
  // In: end the output with the empty line that ends every rewritten INI file, so that the
  // output is the new file's text as it stands; else it ends with the last line.
  bool end_with_empty_line = false;
  // Out: reading the output back line by line gives exactly the lines written (no line holds a
  // LF or a 0x1A, none ends in a CR before a lone LF): it is then the new text byte for byte.
  bool reads_back = false;
  // Out: the bytes after a 0x1A that ended the input, which the output does not carry.
  uint64_t bytes_after_end_mark = 0;
  // Out: the input's encoding, which the output has too (its byte-order mark first, UTF-16
  // encoded from the UTF-8 lines of the scan).
  platform::TextEncoding encoding = platform::TextEncoding::kBytes;
};
// How a scan ended: whole, or at which step it failed (each with its level-1 message logged).
enum class ScanStatus : uint8_t {
  kOk,
  kInputNotOpened,    // the input is there but cannot be opened, or is missing without /n
  kInputReadError,    // reading the input failed part way
  kOutputNotCreated,  // the temporary file cannot be created (its name is taken, or no room)
  kOutputWriteError,  // writing the temporary file failed
  kInputBadText,      // the input is not valid text of its encoding (UTF-16 after its mark)
  kInputLineTooLong,  // a line of the input is longer than kMaxTextLine
  kOutputBadText,     // the output's encoding cannot hold a line (not UTF-8, for UTF-16)
};
[[nodiscard]] ScanStatus ScanINI(const Options& opt, RunContext& run, const std::string& in_path,
                                 const std::string& out_path, bool* changed,
                                 platform::LineEnd* line_end, ScanExtras* extras = nullptr);

// What a key line written from a command starts with: eight blanks inside a named section in
// NET.CFG mode 1, else nothing. section is upper-cased, as the scanner keeps it.
[[nodiscard]] std::string KeyIndent(const Options& opt, std::string_view section);
// What stands between the key and the value of a line written from the command: one blank for
// the '=' prefix (withNoEqual); in NET.CFG mode 1 blank, delimiter, blank; else the delimiter.
[[nodiscard]] std::string KeySeparator(const Options& opt, const Command& command);

}  // namespace kovra

#endif  // KOVRA_INI_SCANNER_H_
