// ini/rule_horizon.cc -- the search ahead for the rules of the whole file.
#include "ini/rule_horizon.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "ini/replace.h"

namespace kovra {

WholeFileRuleHorizon::WholeFileRuleHorizon(const CommandIndex& index) : index_(index) {
  for (size_t rule : index.whole_file_rules()) {
    const size_t size = index.Search(rule).size();
    // An empty search text is never found.
    if (size > 0) watches_.push_back(Watch{rule, size});
  }
}

uint64_t WholeFileRuleHorizon::Horizon() const {
  uint64_t horizon = std::numeric_limits<uint64_t>::max();
  for (const Watch& w : watches_) horizon = std::min(horizon, w.clear_until);
  return horizon;
}

// What a watch knows after a search: no text of its rule begins at or after the offset where the
// search began and ends by clear_until. A search from start first takes what is known already:
// text that ends by the old clear_until was looked for, so the new search begins where text
// could end after it.
void WholeFileRuleHorizon::SearchAhead(const platform::LineReader& in, uint64_t until) {
  const std::string_view pending = in.Pending();
  if (pending.empty()) return;
  const uint64_t start = in.PendingOffset();
  const uint64_t end = start + pending.size();
  for (Watch& w : watches_) {
    if (searched_ && w.clear_until >= until) continue;
    uint64_t from = start;
    if (searched_ && w.clear_until >= start + w.text_size) {
      from = w.clear_until - (w.text_size - 1);
    }
    const size_t at = FindRuleText(index_, w.rule, pending, static_cast<size_t>(from - start));
    w.clear_until = at == std::string_view::npos ? end : start + at;
  }
  searched_ = true;
  horizon_ = Horizon();
}

bool WholeFileRuleHorizon::WatchedLineMayHoldRuleText(const platform::LineReader& in) {
  // The line ends (its line end included) where Pending() begins, past the horizon or before
  // the first search. The line is behind the reader's position: it is searched on its own; the
  // lines after it are searched ahead.
  SearchAhead(in, in.PendingOffset() + in.Pending().size());
  return true;
}

size_t WholeFileRuleHorizon::LinesWithoutRuleText(const platform::LineReader& in,
                                                  size_t run_length) {
  if (watches_.empty() || run_length == 0) return run_length;
  const uint64_t start = in.PendingOffset();
  const uint64_t run_end = start + run_length;
  if (!searched_ || horizon_ < run_end) SearchAhead(in, run_end);
  if (!searched_) return 0;
  const uint64_t horizon = horizon_;
  if (horizon >= run_end) return run_length;
  if (horizon <= start) return 0;
  // The whole lines that end by the horizon: a text found in a line's line end (a CR) cuts the
  // run one line early, which costs a look and changes nothing.
  const size_t lf = in.Pending().substr(0, static_cast<size_t>(horizon - start)).rfind('\n');
  return lf == std::string_view::npos ? 0 : lf + 1;
}

}  // namespace kovra
