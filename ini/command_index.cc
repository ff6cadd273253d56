// ini/command_index.cc -- the position lists of the command lists, by section and key.
#include "ini/command_index.h"

#include <functional>
#include <utility>

#include "base/text.h"

namespace kovra {

bool IsSectionOp(Op op) {
  return op == Op::DelSection || op == Op::CommentSection || op == Op::UncommentSection;
}

bool IsNumberedOp(Op op) {
  return op == Op::ADN || op == Op::DelNumKey || op == Op::DelNumKeyValue;
}

bool IsAddingOp(Op op) {
  return op == Op::ADD || op == Op::ADS || op == Op::ADU || op == Op::MKY || op == Op::MKF ||
         op == Op::ADN;
}

namespace {

bool RevivesSection(Op op) {
  return IsAddingOp(op) || op == Op::UncommentSection || op == Op::UncommentKey ||
         op == Op::UncommentKeyValue;
}

}  // namespace

namespace {

// The plain position lists of a section, in the order of their blocks in the pool.
enum List : size_t {
  kReplaceRules,
  kUncommentSections,
  kUncommentKeys,
  kRevivers,
  kAdders,
  kNumbered,
  kListCount
};
// The two key tables of a section.
enum Table : uint32_t { kByKey, kNumberedByKey };

// f(list) for each plain list of its section that a command with this code joins.
template <typename F>
void ForEachListOf(Op op, F f) {
  if (op == Op::UncommentSection) f(kUncommentSections);
  if (op == Op::UncommentKey || op == Op::UncommentKeyValue) f(kUncommentKeys);
  if (RevivesSection(op)) f(kRevivers);
  if (IsAddingOp(op)) f(kAdders);
  if (IsNumberedOp(op)) f(kNumbered);
}

// The sections met so far, numbered in the order they are made: an open-addressing table of
// number + 1 (0: an empty slot) with room for a section a command and rule, so that it never
// fills up.
class SectionNumbers {
 public:
  SectionNumbers(size_t most, std::vector<CommandIndex::Section>* sections) : sections_(*sections) {
    size_t size = 8;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, 0);
    sections_.reserve(most);
  }
  uint32_t Of(std::string upper_section) {
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(HashIgnoringCase(upper_section)) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      const uint32_t number = slots_[at] - 1;
      if (sections_[number].name == upper_section) return number;
    }
    const auto number = static_cast<uint32_t>(sections_.size());
    slots_[at] = number + 1;
    sections_.emplace_back().name = std::move(upper_section);
    return number;
  }

 private:
  std::vector<CommandIndex::Section>& sections_;
  std::vector<uint32_t> slots_;
};

}  // namespace

CommandIndex::CommandIndex(const CommandLists& lists) {
  const std::vector<Command>& commands = lists.commands;
  const auto& rules = lists.replaces;
  // Sized for the most sections there may be, so that a section stays where it was made.
  SectionNumbers numbers(commands.size() + rules.size(), &sections_);
  std::vector<uint32_t> section_of(commands.size());
  std::vector<KeyRecord> keys;
  keys.reserve(commands.size());
  upper_keys_.reserve(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    const Command& c = commands[i];
    upper_keys_.push_back(UpperCase(c.key));
    const uint32_t s = section_of[i] = numbers.Of(UpperCase(c.section));
    if (!IsSectionOp(c.op)) keys.push_back({s, kByKey, i});
    if (IsNumberedOp(c.op)) keys.push_back({s, kNumberedByKey, i});
    if (IsAddingOp(c.op)) adders_.push_back(i);
    if (c.op == Op::ADN) numbered_adds_[{UpperCase(c.section), c.key}].push_back(i);
    std::optional<size_t>& section_op = sections_[s].section_op;
    if ((c.op == Op::DelSection || c.op == Op::CommentSection) && !section_op) section_op = i;
  }
  constexpr uint32_t kWholeFile = static_cast<uint32_t>(-1);
  std::vector<uint32_t> rule_section_of(rules.size(), kWholeFile);
  rule_searches_.reserve(rules.size());
  for (size_t j = 0; j < rules.size(); ++j) {
    if (rules[j].section == "[]") {
      whole_file_rules_.push_back(j);
    } else {
      // The rule's section is upper-cased already, as the commands' sections are here.
      rule_section_of[j] = numbers.Of(rules[j].section);
    }
    rule_searches_.emplace_back(rules[j].search, rules[j].matchCase != 0);
  }
  has_replace_rules_ = !rules.empty();
  const size_t key_start = FillLists(commands, section_of, rule_section_of, keys.size());
  FillKeyTables(&keys, key_start);
  BuildSlots();
}

size_t CommandIndex::FillLists(const std::vector<Command>& commands,
                               const std::vector<uint32_t>& section_of,
                               const std::vector<uint32_t>& rule_section_of, size_t key_records) {
  // Each section has a block of the pool for each list, in the order of List. The blocks are
  // counted, then filled in list order, so that each comes out ascending: ends[b] counts block
  // b, then becomes its start, then, filled, its end.
  std::vector<uint32_t> ends(sections_.size() * kListCount + 1, 0);
  auto block = [](uint32_t s, size_t list) { return s * kListCount + list; };
  for (size_t i = 0; i < commands.size(); ++i) {
    ForEachListOf(commands[i].op, [&](List list) { ++ends[block(section_of[i], list) + 1]; });
  }
  // A rule of the whole file has no section: its number is past the last.
  for (uint32_t s : rule_section_of) {
    if (s < sections_.size()) ++ends[block(s, kReplaceRules) + 1];
  }
  for (size_t b = 1; b < ends.size(); ++b) ends[b] += ends[b - 1];
  pool_.resize(ends.back() + key_records);
  for (size_t i = 0; i < commands.size(); ++i) {
    ForEachListOf(commands[i].op,
                  [&](List list) { pool_[ends[block(section_of[i], list)]++] = i; });
  }
  for (size_t j = 0; j < rule_section_of.size(); ++j) {
    const uint32_t s = rule_section_of[j];
    if (s < sections_.size()) pool_[ends[block(s, kReplaceRules)]++] = j;
  }
  const size_t* pool = pool_.data();
  for (uint32_t s = 0; s < sections_.size(); ++s) {
    auto list = [&](size_t l) {
      const size_t b = block(s, l);
      return Positions(pool + (b == 0 ? 0 : ends[b - 1]), pool + ends[b]);
    };
    Section& section = sections_[s];
    section.replace_rules = list(kReplaceRules);
    section.uncomment_sections = list(kUncommentSections);
    section.uncomment_keys = list(kUncommentKeys);
    section.revivers = list(kRevivers);
    section.adders = list(kAdders);
    section.numbered = list(kNumbered);
  }
  return ends.back();
}

void CommandIndex::FillKeyTables(std::vector<KeyRecord>* records, size_t key_start) {
  // Sorted by section, table and key, the commands of one key staying in list order: a run of
  // one key is an entry, its positions a block of the pool after the lists. pool_, key_entries_
  // and key_text_ never grow past their first size, so the views stay valid.
  std::vector<KeyRecord>& keys = *records;
  std::stable_sort(keys.begin(), keys.end(), [&](const KeyRecord& a, const KeyRecord& b) {
    if (a.section != b.section) return a.section < b.section;
    if (a.table != b.table) return a.table < b.table;
    return upper_keys_[a.position] < upper_keys_[b.position];
  });
  size_t text_size = 0;
  for (const KeyRecord& r : keys) text_size += upper_keys_[r.position].size();
  key_text_.reserve(text_size);
  key_entries_.reserve(keys.size());
  size_t* const pool = pool_.data();
  size_t at = key_start;
  for (size_t k = 0; k < keys.size(); ++k) {
    const KeyRecord& r = keys[k];
    const std::string& key = upper_keys_[r.position];
    const bool same_table =
        k > 0 && keys[k - 1].section == r.section && keys[k - 1].table == r.table;
    if (!same_table || upper_keys_[keys[k - 1].position] != key) {
      const char* text = key_text_.data() + key_text_.size();
      key_text_.append(key);
      key_entries_.push_back({std::string_view(text, key.size()), Positions(pool + at, pool + at)});
      KeyPositions& table =
          r.table == kByKey ? sections_[r.section].by_key : sections_[r.section].numbered_by_key;
      const KeyEntry* first = same_table ? table.begin() : &key_entries_.back();
      table = KeyPositions(first, &key_entries_.back() + 1);
    }
    pool[at++] = r.position;
    KeyEntry& entry = key_entries_.back();
    entry.positions = Positions(entry.positions.begin(), pool + at);
  }
}

const Positions* KeyPositions::Find(std::string_view key) const {
  // A section has a key or two most of the time: their lengths tell most lines apart.
  if (last_ - first_ <= 8) {
    for (const KeyEntry* entry = first_; entry != last_; ++entry) {
      if (entry->upper_key.size() == key.size() && EqualsIgnoreCase(entry->upper_key, key)) {
        return &entry->positions;
      }
    }
    return nullptr;
  }
  const KeyEntry* it =
      std::lower_bound(first_, last_, key, [](const KeyEntry& entry, std::string_view k) {
        return CaseBlindLess()(entry.upper_key, k);
      });
  if (it == last_ || CaseBlindLess()(key, it->upper_key)) return nullptr;
  return &it->positions;
}

void CommandIndex::BuildSlots() {
  if (sections_.empty()) return;
  // At most half the slots are taken, so that a probe ends soon.
  size_t size = 8;
  while (size < 2 * sections_.size()) size *= 2;
  slots_.assign(size, Slot());
  // Sixteen bits or more a name: about one look-up in sixteen of an unnamed section gets past.
  size_t bits = 64;
  while (bits < 16 * sections_.size()) bits *= 2;
  named_.assign(bits / 64, 0);
  for (size_t i = 0; i < sections_.size(); ++i) {
    const size_t hash = static_cast<size_t>(HashIgnoringCase(sections_[i].name));
    size_t at = hash & (size - 1);
    while (slots_[at].section != 0) at = (at + 1) & (size - 1);
    slots_[at] = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(i + 1)};
    const size_t bit = NamedBit(hash);
    named_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

size_t CommandIndex::NamedBit(size_t hash) const {
  // Other bits of the hash than the low ones that choose the slot.
  const uint64_t mixed = static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>(mixed >> 32) & (named_.size() * 64 - 1);
}

const CommandIndex::Section* CommandIndex::Find(std::string_view section) const {
  if (slots_.empty()) return nullptr;
  const size_t hash = static_cast<size_t>(HashIgnoringCase(section));
  const size_t bit = NamedBit(hash);
  if ((named_[bit / 64] >> (bit % 64) & 1) == 0) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.section == 0) return nullptr;
    if (slot.hash_high == static_cast<uint32_t>(hash >> 32) &&
        EqualsIgnoreCase(sections_[slot.section - 1].name, section)) {
      return &sections_[slot.section - 1];
    }
  }
}

const std::vector<size_t>* CommandIndex::NumberedAdds(std::string_view section,
                                                      std::string_view key) const {
  auto it = numbered_adds_.find({UpperCase(section), std::string(key)});
  return it == numbered_adds_.end() ? nullptr : &it->second;
}

}  // namespace kovra
