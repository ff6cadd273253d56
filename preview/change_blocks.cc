// preview/change_blocks.cc -- the diff library's edit script as blocks of lines replaced.
#include "preview/change_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <dtl/dtl.hpp>
#include <string>
#include <unordered_map>

#include "preview/unified_diff.h"

namespace kovra {

namespace preview {
namespace {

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

}  // namespace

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

bool AgreeFrom(const Lines& a, size_t i, size_t a_hi, const Lines& b, size_t j, size_t b_hi,
               size_t resync) {
  for (size_t k = 0; k < resync; ++k, ++i, ++j) {
    if (i == a_hi || j == b_hi) return i == a_hi && j == b_hi;
    if (a[i] != b[j]) return false;
  }
  return true;
}

// Appends the change blocks of a long span region by region (see window).
namespace {

void RegionalBlocks(const Lines& a, size_t a_lo, size_t a_hi, const Lines& b, size_t b_lo,
                    size_t b_hi, size_t window, std::vector<Block>* blocks) {
  size_t i = a_lo, j = b_lo;
  while (i < a_hi && j < b_hi) {
    if (a[i] == b[j]) {
      ++i;
      ++j;
      continue;
    }
    // The nearest place where the two agree again, by the lines passed over on both sides.
    size_t end_i = std::min(i + window, a_hi), end_j = std::min(j + window, b_hi);
    bool found = false;
    for (size_t d = 1; d <= 2 * window && !found; ++d) {
      for (size_t x = d > window ? d - window : 0; x <= std::min(d, window); ++x) {
        const size_t y = d - x;
        if (i + x > a_hi || j + y > b_hi) continue;
        if (AgreeFrom(a, i + x, a_hi, b, j + y, b_hi, kResyncLines)) {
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

}  // namespace

std::vector<Block> ChangeBlocks(const Lines& a, const Lines& b, size_t regional_span,
                                size_t window) {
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
    RegionalBlocks(a, head, a_hi, b, head, b_hi, window, &blocks);
  } else {
    LibraryBlocks(a, head, a_hi, b, head, b_hi, &blocks);
  }
  return blocks;
}

std::string HunkRange(size_t start, size_t count) {
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

void WriteMarkedLine(char mark, std::string_view line, const DiffSink& sink) {
  const bool ended = !line.empty() && line.back() == '\n';
  std::string out(1, mark);
  out.append(line.substr(0, ended ? line.size() - 1 : line.size()));
  sink(out);
  if (!ended) sink("\\ No newline at end of file");
}

}  // namespace preview

}  // namespace kovra
