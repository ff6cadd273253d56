// preview/change_blocks.h -- the runs of lines that a diff of two texts replaces.
//
// Shared by the diff of two texts in memory (unified_diff.cc) and the diff of two streams
// (streamed_diff.cc): the edit script of the diff library, taken as blocks of lines replaced.
#ifndef KOVRA_PREVIEW_CHANGE_BLOCKS_H_
#define KOVRA_PREVIEW_CHANGE_BLOCKS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "preview/unified_diff.h"

namespace kovra {

namespace preview {

// Lines, each with its LF (the last one of a text may lack it).
using Lines = std::vector<std::string_view>;

// A run of lines replaced: old lines [old_start, old_start + old_count) become the new lines
// [new_start, new_start + new_count). Indexes count from 0.
struct Block {
  size_t old_start, old_count, new_start, new_count;
};

// Whether a from i and b from j agree for resync lines, or up to the ends a_hi and b_hi of both.
[[nodiscard]] bool AgreeFrom(const Lines& a, size_t i, size_t a_hi, const Lines& b, size_t j,
                             size_t b_hi, size_t resync);

// Appends the change blocks of a[a_lo, a_hi) into b[b_lo, b_hi) from the library's edit script
// (or the whole span as one block, where the search would cost too much: see kMaxDiffWork).
void LibraryBlocks(const Lines& a, size_t a_lo, size_t a_hi, const Lines& b, size_t b_lo,
                   size_t b_hi, std::vector<Block>* blocks);

// The change blocks of a into b: the lines both share at their start and end are passed over,
// and a span between them longer than regional_span lines is cut into regions of at most
// window lines a side.
[[nodiscard]] std::vector<Block> ChangeBlocks(const Lines& a, const Lines& b, size_t regional_span,
                                              size_t window);

// A hunk header range: 'start,count', 'start' alone for one line, and for no line the number
// of the line before it. start counts from 0.
//   HunkRange(4, 3) == "5,3"; HunkRange(4, 1) == "5"; HunkRange(4, 0) == "4,0"
[[nodiscard]] std::string HunkRange(size_t start, size_t count);

// Writes line (with its LF, or without at the end of a text) as a diff line with mark (' ',
// '-' or '+'), and "\ No newline at end of file" after a line without LF.
void WriteMarkedLine(char mark, std::string_view line, const DiffSink& sink);

}  // namespace preview

}  // namespace kovra

#endif  // KOVRA_PREVIEW_CHANGE_BLOCKS_H_
