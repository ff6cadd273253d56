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

CommandIndex::CommandIndex(const CommandLists& lists) {
  MadeSections made(lists.commands.size() + lists.replaces.size());
  const std::vector<Command>& commands = lists.commands;
  upper_keys_.reserve(commands.size());
  // Positions are appended in list order, so every list comes out sorted.
  for (size_t i = 0; i < commands.size(); ++i) {
    const Command& c = commands[i];
    upper_keys_.push_back(UpperCase(c.key));
    Section& s = SectionOf(UpperCase(c.section), &made);
    if (c.op == Op::UncommentKey || c.op == Op::UncommentKeyValue) s.uncomment_keys.push_back(i);
    if (IsSectionOp(c.op)) {
      if (c.op == Op::UncommentSection) {
        s.uncomment_sections.push_back(i);
      } else if (!s.section_op) {
        s.section_op = i;
      }
    } else {
      s.by_key[upper_keys_[i]].push_back(i);
    }
    if (IsNumberedOp(c.op)) {
      s.numbered.push_back(i);
      s.numbered_by_key[upper_keys_[i]].push_back(i);
    }
    if (IsAddingOp(c.op)) {
      s.adders.push_back(i);
      adders_.push_back(i);
    }
    if (RevivesSection(c.op)) s.revivers.push_back(i);
    if (c.op == Op::ADN) numbered_adds_[{UpperCase(c.section), c.key}].push_back(i);
  }

  size_t position = 0;
  rule_searches_.reserve(lists.replaces.size());
  for (const ReplaceRule& rule : lists.replaces) {
    if (rule.section == "[]") {
      whole_file_rules_.push_back(position);
    } else {
      // The rule's section is upper-cased already, as the commands' sections are here.
      SectionOf(rule.section, &made).replace_rules.push_back(position);
    }
    rule_searches_.emplace_back(rule.search, rule.matchCase != 0);
    ++position;
  }
  has_replace_rules_ = !lists.replaces.empty();
  BuildSlots();
}

CommandIndex::MadeSections::MadeSections(size_t most) {
  size_t size = 8;
  while (size < 2 * most) size *= 2;
  slots.assign(size, 0);
}

CommandIndex::Section& CommandIndex::SectionOf(std::string upper_section, MadeSections* made) {
  const size_t mask = made->slots.size() - 1;
  size_t at = static_cast<size_t>(HashIgnoringCase(upper_section)) & mask;
  for (; made->slots[at] != 0; at = (at + 1) & mask) {
    const size_t i = made->slots[at] - 1;
    if (section_names_[i] == upper_section) return sections_[i];
  }
  made->slots[at] = static_cast<uint32_t>(sections_.size() + 1);
  section_names_.push_back(std::move(upper_section));
  sections_.emplace_back();
  return sections_.back();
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
    const size_t hash = static_cast<size_t>(HashIgnoringCase(section_names_[i]));
    size_t at = hash & (size - 1);
    while (slots_[at].section != 0) at = (at + 1) & (size - 1);
    slots_[at] = Slot{hash, i + 1};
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
    if (slot.hash == hash && EqualsIgnoreCase(section_names_[slot.section - 1], section)) {
      return &sections_[slot.section - 1];
    }
  }
}

const Positions* CommandIndex::NumberedAdds(std::string_view section, std::string_view key) const {
  auto it = numbered_adds_.find({UpperCase(section), std::string(key)});
  return it == numbered_adds_.end() ? nullptr : &it->second;
}

}  // namespace kovra
