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
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_lists.h"

using Positions = std::vector<size_t>;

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
    std::map<std::string, Positions, std::less<>> by_key;
    // ADN, DelNumKey and DelNumKeyValue: all of them, and by upper-cased key.
    Positions numbered;
    std::map<std::string, Positions, std::less<>> numbered_by_key;
    // The codes FlushSection writes: ADD, ADS, ADU, MKY, MKF, ADN.
    Positions adders;
    // The codes that revive a commented section header: the adders and the three uncommands.
    Positions revivers;
    // UncommentSection commands.
    Positions uncomment_sections;
    // The first DelSection or CommentSection of the section, if any.
    std::optional<size_t> section_op;
  };

  explicit CommandIndex(const CommandLists& lists);

  // The commands of a section, by its upper-cased text; nullptr when no command names it.
  const Section* Find(std::string_view upper_section) const;
  // The ADN commands of a section (any case) whose key is exactly key; nullptr when none.
  const Positions* NumberedAdds(std::string_view section, std::string_view key) const;
  // Every adding command of the list, in list order (for the new sections at the end).
  const Positions& adders() const { return adders_; }
  // The upper-cased key of the command at position i.
  const std::string& UpperKey(size_t i) const { return upper_keys_[i]; }

  // The positions in the ReplaceList of the rules that reach a line whose section (as the
  // replace rules see it) is upper_section: the rules for "[]" and those for that section.
  // f(position) is called for each of them in list order.
  template <typename F>
  void ForEachReplaceRule(std::string_view upper_section, F f) const;
  bool has_replace_rules() const { return has_replace_rules_; }

 private:
  std::map<std::string, Section, std::less<>> sections_;
  std::map<std::pair<std::string, std::string>, Positions> numbered_adds_;
  Positions adders_;
  std::vector<std::string> upper_keys_;
  Positions whole_file_rules_;
  std::map<std::string, Positions, std::less<>> rules_by_section_;
  bool has_replace_rules_ = false;
};

template <typename F>
void CommandIndex::ForEachReplaceRule(std::string_view upper_section, F f) const {
  auto it = rules_by_section_.find(upper_section);
  const Positions& all = whole_file_rules_;
  size_t a = 0, b = 0;
  size_t own_size = it == rules_by_section_.end() ? 0 : it->second.size();
  // A merge of the two sorted lists: the rules keep their list order across both.
  while (a < all.size() || b < own_size) {
    if (b == own_size || (a < all.size() && all[a] < it->second[b])) {
      f(all[a++]);
    } else {
      f(it->second[b++]);
    }
  }
}

// The first position in list at or after from; list.end() when none.
inline Positions::const_iterator FirstAtOrAfter(const Positions& list, size_t from) {
  return std::lower_bound(list.begin(), list.end(), from);
}

#endif  // KOVRA_INI_COMMAND_INDEX_H_
