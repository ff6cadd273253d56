// base/limits.h -- the line limits that several readers share.
//
// The program reads its command files and its look-up files with line buffers of a fixed size,
// and a line that does not fit ends the reading as the end of the file does. Every reader and
// checker of such a file takes its limit from here, so that they cannot disagree. (The INI engine
// itself has no line limit; the GRI pieces keep theirs in groups/.)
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

}  // namespace kovra

#endif  // KOVRA_BASE_LIMITS_H_
