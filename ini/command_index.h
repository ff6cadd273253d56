// ini/command_index.h -- where the commands of each section stand in the command lists.
//
// The scanner asks the same questions for every line: which commands name this section and this
// key, which ones still owe the section a key line, which replace rules reach it. Asked of the
// whole CommandList, each line would cost as much as the list is long. CommandIndex answers them
// from sorted position lists instead, built once for a scan, so a key line costs what its own
// commands cost and a section end what that section's commands cost.
//
// Every list holds positions in the CommandList (or the ReplaceList), ascending: walking a list
// visits its commands in list order, which is the order the edits must keep. The records stay in
// the lists, where ProcessLine and FlushSection read and mark them; the index holds no record.
// It must not outlive the lists it was built from, and the lists must not change shape
// (no command added or removed) while it is in use; done and number may change.
#ifndef KOVRA_INI_COMMAND_INDEX_H_
#define KOVRA_INI_COMMAND_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command_lists.h"
#include "base/text.h"
#include "base/text_search.h"

namespace kovra {

using Positions = std::vector<size_t>;

// Orders texts as their upper-cased forms order, so that a map of upper-cased keys is searched
// with a key as the line holds it, without an upper-cased copy.
struct CaseBlindLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      const char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
  }
};

// Positions by upper-cased key; found with a key in any case.
using KeyPositions = std::map<std::string, Positions, CaseBlindLess>;

// True for the three codes that act on a whole section and never on a key line.
bool IsSectionOp(Op op);
// True for the codes whose key also matches a key with digits after it (Key1, Key2, ...).
bool IsNumberedOp(Op op);
// True for the codes that FlushSection writes at the end of a section when no line took them.
bool IsAddingOp(Op op);

class CommandIndex {
 public:
  // The commands of one section (the upper-cased section text of the commands).
  struct Section {
    // Key-line commands (every code but the three section ones) by upper-cased key.
    KeyPositions by_key;
    // ADN, DelNumKey and DelNumKeyValue: all of them, and by upper-cased key.
    Positions numbered;
    KeyPositions numbered_by_key;
    // The codes FlushSection writes: ADD, ADS, ADU, MKY, MKF, ADN.
    Positions adders;
    // The codes that revive a commented section header: the adders and the three uncommands.
    Positions revivers;
    // UncommentSection commands.
    Positions uncomment_sections;
    // UncommentKey and UncommentKeyValue commands.
    Positions uncomment_keys;
    // The first DelSection or CommentSection of the section, if any.
    std::optional<size_t> section_op;
    // The replace rules of the section (not those of the whole file), in the ReplaceList.
    Positions replace_rules;

    // Whether a command may act on a key line of the section (ProcessLine).
    bool has_key_commands() const { return !by_key.empty(); }
    // Whether a command may uncomment a commented key line of the section.
    bool has_uncommands() const { return !uncomment_sections.empty() || !uncomment_keys.empty(); }
  };

  explicit CommandIndex(const CommandLists& lists);
  CommandIndex(const CommandIndex&) = delete;
  CommandIndex& operator=(const CommandIndex&) = delete;

  // The commands and replace rules of a section, by its text in any case; nullptr when no
  // command or rule names it. The scanner asks once a section and keeps the answer.
  const Section* Find(std::string_view section) const;
  // The ADN commands of a section (any case) whose key is exactly key; nullptr when none.
  const Positions* NumberedAdds(std::string_view section, std::string_view key) const;
  // Every adding command of the list, in list order (for the new sections at the end).
  const Positions& adders() const { return adders_; }
  // The upper-cased key of the command at position i.
  const std::string& UpperKey(size_t i) const { return upper_keys_[i]; }

  // The positions in the ReplaceList of the rules that reach a line whose section (as the
  // replace rules see it) is upper_section: the rules for "[]" and those for that section.
  // f(position, of_whole_file) is called for each of them in list order; of_whole_file tells a
  // rule for "[]".
  template <typename F>
  void ForEachReplaceRule(std::string_view upper_section, F f) const {
    ForEachReplaceRule(Find(upper_section), f);
  }
  // The same for the section that Find gave (nullptr: a section without rules of its own).
  template <typename F>
  void ForEachReplaceRule(const Section* section, F f) const;
  bool has_replace_rules() const { return has_replace_rules_; }
  // Whether a rule of the whole file ("[]") exists: it reaches every line.
  bool has_whole_file_rules() const { return !whole_file_rules_.empty(); }
  // The positions of the rules of the whole file, in list order.
  const Positions& whole_file_rules() const { return whole_file_rules_; }
  // How the rule at position i looks for its search text, prepared once for every line.
  const TextSearch& Search(size_t i) const { return rule_searches_[i]; }

 private:
  // The sections made so far, by name: an open-addressing table of section index + 1 (0: an
  // empty slot), with room for a section a command and rule, so that it never fills up.
  struct MadeSections {
    explicit MadeSections(size_t most);
    std::vector<uint32_t> slots;
  };
  // The entry of a section, made when it is missing.
  Section& SectionOf(std::string upper_section, MadeSections* made);
  // Fills slots_ and named_ once every section is there.
  void BuildSlots();
  // The bit of named_ that stands for a name's hash.
  size_t NamedBit(size_t hash) const;

  // The sections, in the order the lists first name them, and their names.
  std::deque<Section> sections_;
  std::vector<std::string> section_names_;
  // Find looks a section up once for every section of the file, most of them named by no
  // command: an open-addressing table of the names' hashes, probed linearly, finds it or its
  // absence in about one memory access. section is 0 in an empty slot, else its index + 1.
  struct Slot {
    size_t hash = 0;
    size_t section = 0;
  };
  std::vector<Slot> slots_;
  // One bit for every name's hash, in a table small enough to stay in the cache while the file
  // streams through it: a clear bit answers most look-ups, those of sections that no command
  // names, without a probe of the slots.
  std::vector<uint64_t> named_;
  std::map<std::pair<std::string, std::string>, Positions> numbered_adds_;
  Positions adders_;
  std::vector<std::string> upper_keys_;
  Positions whole_file_rules_;
  std::vector<TextSearch> rule_searches_;
  bool has_replace_rules_ = false;
};

template <typename F>
void CommandIndex::ForEachReplaceRule(const Section* section, F f) const {
  const Positions& all = whole_file_rules_;
  const Positions* own = section == nullptr ? nullptr : &section->replace_rules;
  const size_t own_size = own == nullptr ? 0 : own->size();
  size_t a = 0, b = 0;
  // A merge of the two sorted lists: the rules keep their list order across both.
  while (a < all.size() || b < own_size) {
    if (b == own_size || (a < all.size() && all[a] < (*own)[b])) {
      f(all[a++], true);
    } else {
      f((*own)[b++], false);
    }
  }
}

// The first position in list at or after from; list.end() when none.
inline Positions::const_iterator FirstAtOrAfter(const Positions& list, size_t from) {
  return std::lower_bound(list.begin(), list.end(), from);
}

}  // namespace kovra

#endif  // KOVRA_INI_COMMAND_INDEX_H_
