// preview/unified_diff.cc -- change blocks from the diff library, hunks as `diff -u` makes them.
#include "preview/unified_diff.h"

#include <algorithm>
#include <string>
#include <vector>

#include "preview/change_blocks.h"

namespace kovra {

namespace preview {
namespace {

// The lines of text, each with its LF; the last one may lack it.
Lines SplitLines(std::string_view text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    // Each line is a view into text, so text must outlive the result. "a\nb" gives "a\n" and "b";
    // a final LF adds no empty line after it, and empty text gives no lines.
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Holds references only: both line lists and the sink must outlive the writer.
class HunkWriter {
 public:
  HunkWriter(const Lines& a, const Lines& b, const DiffSink& sink) : a_(a), b_(b), sink_(sink) {}

  // Writes the hunk over old lines [lo, hi) that holds the blocks [first, last].
  void Write(const Block* first, const Block* last, size_t lo, size_t hi) {
    const size_t new_lo = first == nullptr ? lo : first->new_start - (first->old_start - lo);
    const size_t new_hi =
        last == nullptr ? hi : last->new_start + last->new_count + (hi - OldEnd(*last));
    sink_("@@ -" + HunkRange(lo, hi - lo) + " +" + HunkRange(new_lo, new_hi - new_lo) + " @@");
    size_t pos = lo;
    // first and last must point into one contiguous array, in ascending order, since the loop
    // steps from one to the other.
    for (const Block* block = first; block != nullptr && block <= last; ++block) {
      for (; pos < block->old_start; ++pos) Line(' ', a_[pos]);
      for (size_t i = 0; i < block->old_count; ++i) Line('-', a_[block->old_start + i]);
      for (size_t i = 0; i < block->new_count; ++i) Line('+', b_[block->new_start + i]);
      pos = OldEnd(*block);
    }
    for (; pos < hi; ++pos) Line(' ', a_[pos]);
  }

  static size_t OldEnd(const Block& block) { return block.old_start + block.old_count; }

 private:
  void Line(char mark, std::string_view line) { WriteMarkedLine(mark, line, sink_); }

  const Lines& a_;
  const Lines& b_;
  const DiffSink& sink_;
};

}  // namespace

bool LooksBinary(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool WriteUnifiedDiff(std::string_view old_name, std::string_view new_name,
                      std::string_view old_text, std::string_view new_text, const DiffStyle& style,
                      const DiffSink& sink) {
  const Lines a = SplitLines(old_text);
  const Lines b = SplitLines(new_text);
  const std::vector<Block> blocks = ChangeBlocks(a, b, style.regional_span, style.region_window);
  // With style.whole, texts without a change are still written as one hunk of unchanged lines,
  // unless the old text has no lines.
  if (blocks.empty() && (!style.whole || a.empty())) return false;
  sink("--- " + std::string(old_name));
  sink("+++ " + std::string(new_name));
  HunkWriter hunks(a, b, sink);
  if (style.whole) {
    hunks.Write(blocks.empty() ? nullptr : &blocks.front(),
                blocks.empty() ? nullptr : &blocks.back(), 0, a.size());
    return true;
  }
  const size_t context = style.context;
  for (size_t i = 0; i < blocks.size();) {
    // The test below holds for a gap of up to twice the context, without doubling context. With
    // context 3, a gap of 6 gives 7 / 2 = 3 and joins; 7 gives 4 and starts a new hunk.
    size_t j = i;
    // Blocks whose gap the two contexts would cover go into one hunk.
    while (j + 1 < blocks.size() &&
           (blocks[j + 1].old_start - HunkWriter::OldEnd(blocks[j]) + 1) / 2 <= context) {
      ++j;
    }
    // The min keeps the unsigned subtraction from wrapping when a change lies nearer to the start
    // than the context.
    const size_t lo = blocks[i].old_start - std::min(blocks[i].old_start, context);
    const size_t hi = std::min(a.size(), HunkWriter::OldEnd(blocks[j]) + context);
    hunks.Write(&blocks[i], &blocks[j], lo, hi);
    i = j + 1;
  }
  return true;
}

}  // namespace preview

}  // namespace kovra
