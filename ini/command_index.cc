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

// A command in a key table of its section.
struct KeyRecord {
  uint32_t section;
  uint32_t table;
  size_t position;
};

// The sections met so far, numbered in that order: an open-addressing table of number + 1
// (0: an empty slot) with room for a section a command and rule, so that it never fills up.
class SectionNumbers {
 public:
  explicit SectionNumbers(size_t most) {
    size_t size = 8;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, 0);
  }
  uint32_t Of(std::string upper_section) {
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(HashIgnoringCase(upper_section)) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      const uint32_t number = slots_[at] - 1;
      if (names[number] == upper_section) return number;
    }
    const auto number = static_cast<uint32_t>(names.size());
    slots_[at] = number + 1;
    names.push_back(std::move(upper_section));
    return number;
  }
  std::vector<std::string> names;

 private:
  std::vector<uint32_t> slots_;
};

}  // namespace

CommandIndex::CommandIndex(const CommandLists& lists) {
  const std::vector<Command>& commands = lists.commands;
  const auto& rules = lists.replaces;
  SectionNumbers numbers(commands.size() + rules.size());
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

  // The plain lists: counted, given their blocks, then filled in list order, so that each comes
  // out ascending.
  const size_t count = numbers.names.size();
  std::vector<uint32_t> next(count * kListCount + 1, 0);
  auto block = [](uint32_t s, size_t list) { return s * kListCount + list + 1; };
  for (size_t i = 0; i < commands.size(); ++i) {
    ForEachListOf(commands[i].op, [&](List list) { ++next[block(section_of[i], list)]; });
  }
  for (uint32_t s : rule_section_of) {
    if (s != kWholeFile) ++next[block(s, kReplaceRules)];
  }
  for (size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
  const std::vector<uint32_t> start = next;
  pool_.resize(next.back() + keys.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    ForEachListOf(commands[i].op,
                  [&](List list) { pool_[next[block(section_of[i], list) - 1]++] = i; });
  }
  for (size_t j = 0; j < rules.size(); ++j) {
    if (rule_section_of[j] != kWholeFile)
      pool_[next[block(rule_section_of[j], kReplaceRules) - 1]++] = j;
  }

  // The key tables: the records sorted by section, table and key, the commands of one key
  // staying in list order; a run of one key is an entry, its positions a block of the pool.
  std::stable_sort(keys.begin(), keys.end(), [&](const KeyRecord& a, const KeyRecord& b) {
    if (a.section != b.section) return a.section < b.section;
    if (a.table != b.table) return a.table < b.table;
    return upper_keys_[a.position] < upper_keys_[b.position];
  });
  size_t text_size = 0;
  for (const KeyRecord& r : keys) text_size += upper_keys_[r.position].size();
  key_text_.reserve(text_size);
  struct Run {
    size_t text, pool;
  };
  std::vector<Run> runs;
  std::vector<std::pair<uint32_t, uint32_t>> tables(count * 2, {0, 0});
  size_t at = start.back();
  for (size_t k = 0; k < keys.size(); ++k) {
    const KeyRecord& r = keys[k];
    const std::string& key = upper_keys_[r.position];
    const bool same = k > 0 && keys[k - 1].section == r.section && keys[k - 1].table == r.table &&
                      upper_keys_[keys[k - 1].position] == key;
    if (!same) {
      auto& table = tables[r.section * 2 + r.table];
      if (table.first == table.second) table = {runs.size(), runs.size()};
      ++table.second;
      runs.push_back({key_text_.size(), at});
      key_text_.append(key);
    }
    pool_[at++] = r.position;
  }
  // Views into pool_, key_entries_ and key_text_ are made once none of them grows any more.
  const size_t* pool = pool_.data();
  key_entries_.reserve(runs.size());
  for (size_t e = 0; e < runs.size(); ++e) {
    const size_t text_end = e + 1 < runs.size() ? runs[e + 1].text : key_text_.size();
    const size_t pool_end = e + 1 < runs.size() ? runs[e + 1].pool : pool_.size();
    key_entries_.push_back(
        {std::string_view(key_text_).substr(runs[e].text, text_end - runs[e].text),
         Positions(pool + runs[e].pool, pool + pool_end)});
  }

  sections_.resize(count);
  const KeyEntry* entries = key_entries_.data();
  for (uint32_t s = 0; s < count; ++s) {
    Section& section = sections_[s];
    section.name = std::move(numbers.names[s]);
    auto list = [&](size_t l) {
      return Positions(pool + start[block(s, l) - 1], pool + start[block(s, l)]);
    };
    section.replace_rules = list(kReplaceRules);
    section.uncomment_sections = list(kUncommentSections);
    section.uncomment_keys = list(kUncommentKeys);
    section.revivers = list(kRevivers);
    section.adders = list(kAdders);
    section.numbered = list(kNumbered);
    const auto& by_key = tables[s * 2 + kByKey];
    const auto& numbered_by_key = tables[s * 2 + kNumberedByKey];
    section.by_key = KeyPositions(entries + by_key.first, entries + by_key.second);
    section.numbered_by_key =
        KeyPositions(entries + numbered_by_key.first, entries + numbered_by_key.second);
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const Op op = commands[i].op;
    std::optional<size_t>& first = sections_[section_of[i]].section_op;
    if ((op == Op::DelSection || op == Op::CommentSection) && !first) first = i;
  }
  BuildSlots();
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
