// ini/rule_horizon.h -- how far ahead the text holds no search text of a rule of the whole file.
//
// A rule of the whole file ("r[]...") is looked for in every line. Set up for each line on its
// own, that search costs about as much as the rest of the line's handling; here the text that the
// reader holds ahead is searched in one piece instead, and the place where each rule's text is
// found first is kept. A line that ends before every such place holds none: it is not searched
// again, and it may pass on as bytes.
//
// Places are offsets in the reader's text (LineReader::PendingOffset), so what was learnt of one
// chunk stays true while its lines are read, and is not taken for the next chunk's.
#ifndef KOVRA_INI_RULE_HORIZON_H_
#define KOVRA_INI_RULE_HORIZON_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ini/command_index.h"
#include "platform/host.h"

namespace kovra {

class WholeFileRuleHorizon {
 public:
  explicit WholeFileRuleHorizon(const CommandIndex& index);

  // Whether the line last read from in (it ends where in.Pending() begins) may hold the search
  // text of a rule of the whole file, as far as the search ahead knows; true when it does not
  // know. Searches ahead in in.Pending() for the lines after it where what is known falls short.
  bool LineMayHoldRuleText(const platform::LineReader& in) {
    // Asked of every line read on its own: most of them end before the horizon.
    if (watches_.empty()) return false;
    if (searched_ && in.PendingOffset() <= horizon_) return false;
    return WatchedLineMayHoldRuleText(in);
  }

  // The length of the run of whole lines at the start of in.Pending(), at most run_length bytes
  // long (whole lines, each ended by its LF), in which no rule of the whole file finds its text:
  // the run is cut before the first line where one may.
  size_t LinesWithoutRuleText(const platform::LineReader& in, size_t run_length);

 private:
  // LineMayHoldRuleText where the line may end past the horizon.
  bool WatchedLineMayHoldRuleText(const platform::LineReader& in);
  // Searches in.Pending() for every rule whose known place lies before offset until.
  void SearchAhead(const platform::LineReader& in, uint64_t until);
  // The offset before which no rule's text begins, from the watches.
  uint64_t Horizon() const;

  const CommandIndex& index_;
  struct Watch {
    size_t rule;               // its position in the ReplaceList
    size_t text_size;          // the size of its search text
    uint64_t clear_until = 0;  // text that ends here or before holds none of it
  };
  std::vector<Watch> watches_;
  bool searched_ = false;  // clear_until means nothing before the first search
  uint64_t horizon_ = 0;   // Horizon(), as the last search left it
};

}  // namespace kovra

#endif  // KOVRA_INI_RULE_HORIZON_H_
