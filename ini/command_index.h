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

// A list of positions, ascending: a view of the index's own storage, valid while the index is.
class Positions {
 public:
  Positions() = default;
  Positions(const size_t* first, const size_t* last) : first_(first), last_(last) {}
  const size_t* begin() const { return first_; }
  const size_t* end() const { return last_; }
  bool empty() const { return first_ == last_; }
  size_t size() const { return static_cast<size_t>(last_ - first_); }
  size_t back() const { return last_[-1]; }
  size_t operator[](size_t i) const { return first_[i]; }

 private:
  const size_t* first_ = nullptr;
  const size_t* last_ = nullptr;
};

// Orders texts as their upper-cased forms order, so that a table of upper-cased keys is searched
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

// The positions of one section's commands under one upper-cased key.
struct KeyEntry {
  std::string_view upper_key;
  Positions positions;
};

// The keys of one section and their positions, ordered by CaseBlindLess; found with a key in any
// case. A view of the index's own storage, as Positions is.
class KeyPositions {
 public:
  KeyPositions() = default;
  KeyPositions(const KeyEntry* first, const KeyEntry* last) : first_(first), last_(last) {}
  bool empty() const { return first_ == last_; }
  const KeyEntry* begin() const { return first_; }
  // The positions under key (any case); nullptr when no command of the section has it.
  const Positions* Find(std::string_view key) const;

 private:
  const KeyEntry* first_ = nullptr;
  const KeyEntry* last_ = nullptr;
};

// True for the three codes that act on a whole section and never on a key line.
bool IsSectionOp(Op op);
// True for the codes whose key also matches a key with digits after it (Key1, Key2, ...).
bool IsNumberedOp(Op op);
// True for the codes that FlushSection writes at the end of a section when no line took them.
bool IsAddingOp(Op op);

class CommandIndex {
 public:
  // The commands of one section (the upper-cased section text of the commands). What the scanner
  // asks at every section head comes first, beside the name that Find compares.
  struct Section {
    // The section's name, upper-cased.
    std::string name;
    // Key-line commands (every code but the three section ones) by upper-cased key.
    KeyPositions by_key;
    // The first DelSection or CommentSection of the section, if any.
    std::optional<size_t> section_op;
    // The replace rules of the section (not those of the whole file), in the ReplaceList.
    Positions replace_rules;
    // UncommentSection commands.
    Positions uncomment_sections;
    // UncommentKey and UncommentKeyValue commands.
    Positions uncomment_keys;
    // The codes that revive a commented section header: the adders and the three uncommands.
    Positions revivers;
    // The codes FlushSection writes: ADD, ADS, ADU, MKY, MKF, ADN.
    Positions adders;
    // ADN, DelNumKey and DelNumKeyValue: all of them, and by upper-cased key.
    Positions numbered;
    KeyPositions numbered_by_key;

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
  const std::vector<size_t>* NumberedAdds(std::string_view section, std::string_view key) const;
  // Every adding command of the list, in list order (for the new sections at the end).
  Positions adders() const { return Positions(adders_.data(), adders_.data() + adders_.size()); }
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
  const std::vector<size_t>& whole_file_rules() const { return whole_file_rules_; }
  // How the rule at position i looks for its search text, prepared once for every line.
  const TextSearch& Search(size_t i) const { return rule_searches_[i]; }

 private:
  // A command in a key table of its section, while the index is built.
  struct KeyRecord {
    uint32_t section;
    uint32_t table;
    size_t position;
  };
  // The plain lists of every section, in pool_; key_records more positions follow them, from
  // the position returned.
  size_t FillLists(const std::vector<Command>& commands, const std::vector<uint32_t>& section_of,
                   const std::vector<uint32_t>& rule_section_of, size_t key_records);
  // The key tables of every section, in key_entries_ and in pool_ from key_start on.
  void FillKeyTables(std::vector<KeyRecord>* records, size_t key_start);
  // Fills slots_ and named_ once every section is there.
  void BuildSlots();
  // The bit of named_ that stands for a name's hash.
  size_t NamedBit(size_t hash) const;

  // The sections, in the order the lists first name them. Their lists are views of pool_ and
  // key_entries_, which hold every list of every section in one block each: a scan meets the
  // sections of a long command file in whatever order the INI file has them, and a section's
  // lists side by side cost it a few cache misses, not one for every list and key.
  std::vector<Section> sections_;
  std::vector<size_t> pool_;
  std::vector<KeyEntry> key_entries_;
  // The upper-cased keys of key_entries_, in their order.
  std::string key_text_;
  // Find looks a section up once for every section of the file, most of them named by no
  // command: an open-addressing table of the names' hashes, probed linearly, finds it or its
  // absence in about one memory access. section is 0 in an empty slot, else its index + 1.
  // A slot holds the high half of the hash (the low bits chose the slot): eight bytes a slot
  // keep the table half as large, and most of it in the cache.
  struct Slot {
    uint32_t hash_high = 0;
    uint32_t section = 0;
  };
  std::vector<Slot> slots_;
  // One bit for every name's hash, in a table small enough to stay in the cache while the file
  // streams through it: a clear bit answers most look-ups, those of sections that no command
  // names, without a probe of the slots.
  std::vector<uint64_t> named_;
  std::map<std::pair<std::string, std::string>, std::vector<size_t>> numbered_adds_;
  std::vector<size_t> adders_;
  std::vector<std::string> upper_keys_;
  std::vector<size_t> whole_file_rules_;
  std::vector<TextSearch> rule_searches_;
  bool has_replace_rules_ = false;
};

template <typename F>
void CommandIndex::ForEachReplaceRule(const Section* section, F f) const {
  const std::vector<size_t>& all = whole_file_rules_;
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
inline const size_t* FirstAtOrAfter(const Positions& list, size_t from) {
  return std::lower_bound(list.begin(), list.end(), from);
}

}  // namespace kovra

#endif  // KOVRA_INI_COMMAND_INDEX_H_
