// preview/unified_diff.cc -- change blocks from the diff library, hunks as `diff -u` makes them.
#include "preview/unified_diff.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace kovra {

namespace preview {
namespace {

using Lines = std::vector<std::string_view>;

// The lines of text, each with its LF; the last one may lack it.
Lines SplitLines(std::string_view text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A run of lines replaced: old lines [old_start, old_start + old_count) become the new lines
// [new_start, new_start + new_count). Indexes count from 0.
struct Block {
  size_t old_start, old_count, new_start, new_count;
};

// At least this many lines must go from the shorter of a and b: half of the lines that the
// two do not share (counted with repetition), less what the difference in length explains.
size_t LeastLost(const Lines& a, const Lines& b) {
  std::unordered_map<std::string_view, long long> balance;
  for (std::string_view line : a) ++balance[line];
  for (std::string_view line : b) --balance[line];
  size_t unshared = 0;
  for (const auto& entry : balance) unshared += static_cast<size_t>(std::llabs(entry.second));
  const size_t skew = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  return unshared > skew ? (unshared - skew) / 2 : 0;
}

// Appends the change blocks of a[a_lo, a_hi) into b[b_lo, b_hi) from the library's edit script.
void LibraryBlocks(const Lines& a, size_t a_lo, size_t a_hi, const Lines& b, size_t b_lo,
                   size_t b_hi, std::vector<Block>* blocks) {
  if (a_lo == a_hi && b_lo == b_hi) return;
  const Block whole_span{a_lo, a_hi - a_lo, b_lo, b_hi - b_lo};
  if (a_lo == a_hi || b_lo == b_hi) {
    blocks->push_back(whole_span);
    return;
  }
  const Lines old_span(a.begin() + a_lo, a.begin() + a_hi);
  const Lines new_span(b.begin() + b_lo, b.begin() + b_hi);
  // The search costs about the span's length times the lines lost: past the limit a change
  // all over a large file would take hours.
  const double work = static_cast<double>(old_span.size() + new_span.size()) *
                      static_cast<double>(LeastLost(old_span, new_span) + 1);
  if (work > kMaxDiffWork) {
    blocks->push_back(whole_span);
    return;
  }

  dtl::Diff<std::string_view, Lines> diff(old_span, new_span);
  diff.compose();
  size_t old_pos = a_lo, new_pos = b_lo;
  bool open = false;
  for (const auto& element : diff.getSes().getSequence()) {
    const dtl::edit_t type = element.second.type;
    if (type == dtl::SES_COMMON) {
      open = false;
      ++old_pos;
      ++new_pos;
      continue;
    }
    if (!open) blocks->push_back(Block{old_pos, 0, new_pos, 0});
    open = true;
    if (type == dtl::SES_DELETE) {
      ++blocks->back().old_count;
      ++old_pos;
    } else {
      ++blocks->back().new_count;
      ++new_pos;
    }
  }
}

// Whether a from i and b from j agree for kResyncLines lines, or up to the ends of both.
bool AgreeFrom(const Lines& a, size_t i, size_t a_hi, const Lines& b, size_t j, size_t b_hi) {
  for (size_t k = 0; k < kResyncLines; ++k, ++i, ++j) {
    if (i == a_hi || j == b_hi) return i == a_hi && j == b_hi;
    if (a[i] != b[j]) return false;
  }
  return true;
}

// Appends the change blocks of a long span region by region (see kRegionWindow).
void RegionalBlocks(const Lines& a, size_t a_lo, size_t a_hi, const Lines& b, size_t b_lo,
                    size_t b_hi, std::vector<Block>* blocks) {
  size_t i = a_lo, j = b_lo;
  while (i < a_hi && j < b_hi) {
    if (a[i] == b[j]) {
      ++i;
      ++j;
      continue;
    }
    // The nearest place where the two agree again, by the lines passed over on both sides.
    size_t end_i = std::min(i + kRegionWindow, a_hi), end_j = std::min(j + kRegionWindow, b_hi);
    bool found = false;
    for (size_t d = 1; d <= 2 * kRegionWindow && !found; ++d) {
      for (size_t x = d > kRegionWindow ? d - kRegionWindow : 0; x <= std::min(d, kRegionWindow);
           ++x) {
        const size_t y = d - x;
        if (i + x > a_hi || j + y > b_hi) continue;
        if (AgreeFrom(a, i + x, a_hi, b, j + y, b_hi)) {
          end_i = i + x;
          end_j = j + y;
          found = true;
          break;
        }
      }
    }
    LibraryBlocks(a, i, end_i, b, j, end_j, blocks);
    i = end_i;
    j = end_j;
  }
  LibraryBlocks(a, i, a_hi, b, j, b_hi, blocks);
}

// The change blocks of a into b. Only the span between the lines both share at their start and
// at their end is searched.
std::vector<Block> ChangeBlocks(const Lines& a, const Lines& b, size_t regional_span) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  std::vector<Block> blocks;
  const size_t a_hi = a.size() - tail, b_hi = b.size() - tail;
  if (std::max(a_hi, b_hi) - head > regional_span) {
    RegionalBlocks(a, head, a_hi, b, head, b_hi, &blocks);
  } else {
    LibraryBlocks(a, head, a_hi, b, head, b_hi, &blocks);
  }
  return blocks;
}

// A hunk header range: 'start,count', 'start' alone for one line, and for no line the number
// of the line before it.
std::string Range(size_t start, size_t count) {
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

class HunkWriter {
 public:
  HunkWriter(const Lines& a, const Lines& b, const DiffSink& sink) : a_(a), b_(b), sink_(sink) {}

  // Writes the hunk over old lines [lo, hi) that holds the blocks [first, last].
  void Write(const Block* first, const Block* last, size_t lo, size_t hi) {
    const size_t new_lo = first == nullptr ? lo : first->new_start - (first->old_start - lo);
    const size_t new_hi =
        last == nullptr ? hi : last->new_start + last->new_count + (hi - OldEnd(*last));
    sink_("@@ -" + Range(lo, hi - lo) + " +" + Range(new_lo, new_hi - new_lo) + " @@");
    size_t pos = lo;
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
  void Line(char mark, std::string_view line) {
    const bool ended = !line.empty() && line.back() == '\n';
    std::string out(1, mark);
    out.append(line.substr(0, ended ? line.size() - 1 : line.size()));
    sink_(out);
    if (!ended) sink_("\\ No newline at end of file");
  }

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
  const std::vector<Block> blocks = ChangeBlocks(a, b, style.regional_span);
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
    size_t j = i;
    // Blocks whose gap the two contexts would cover go into one hunk.
    while (j + 1 < blocks.size() &&
           (blocks[j + 1].old_start - HunkWriter::OldEnd(blocks[j]) + 1) / 2 <= context) {
      ++j;
    }
    const size_t lo = blocks[i].old_start - std::min(blocks[i].old_start, context);
    const size_t hi = std::min(a.size(), HunkWriter::OldEnd(blocks[j]) + context);
    hunks.Write(&blocks[i], &blocks[j], lo, hi);
    i = j + 1;
  }
  return true;
}

}  // namespace preview

}  // namespace kovra
