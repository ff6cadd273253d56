// base/limits.h -- the line limits that several readers share.
//
// The program reads its command files and its look-up files with line buffers of a fixed size,
// and a line that does not fit ends the reading as the end of the file does. Every reader and
// checker of such a file takes its limit from here, so that they cannot disagree. (The GRI pieces
// keep theirs in groups/.) Beyond these, every reader of text stops at kMaxTextLine, and a CMD or
// ICM file is taken only up to kMaxCmdFileLines lines and kMaxCmdFileBytes bytes, so that no file
// (a sparse one, a device, a pipe that never ends) can hold more memory than that.
#ifndef KOVRA_BASE_LIMITS_H_
#define KOVRA_BASE_LIMITS_H_

#include <cstddef>

namespace kovra {

// The longest line of a CMD or an ICM file: a 1024-byte buffer holds it, its line end and the
// NUL. The CMD reader, the ICM reader and --lint stop at the first longer line.
inline constexpr size_t kMaxCmdLine = 1022;

// The longest line that a look-up of INI text reads (INFILE, ININI, the INI system variables and
// the S command): a 512-byte buffer holds it, its line end and the NUL.
inline constexpr size_t kMaxLookupLine = 510;

// The longest line of any text file, without its line end (of a UTF-16 file: its UTF-8 bytes).
// The line reader stops at a longer line with an error (platform::kLineTooLong) and holds no more
// of it: an INI file with such a line is not updated.
inline constexpr size_t kMaxTextLine = 16 * 1024 * 1024;

// The most lines, and the most bytes of lines and line ends, that a CMD or ICM file may hold. The
// readers take the whole file before its first line takes effect; a longer file (a pipe that
// never ends) is refused as a file that cannot be read, once the bound is passed.
inline constexpr size_t kMaxCmdFileLines = 1000000;
inline constexpr size_t kMaxCmdFileBytes = 64 * 1024 * 1024;

}  // namespace kovra

#endif  // KOVRA_BASE_LIMITS_H_
