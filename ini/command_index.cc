// ini/command_index.cc -- the position lists of the command lists, by section and key.
#include "ini/command_index.h"

#include "shell/text.h"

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
  const std::vector<Command>& commands = lists.commands;
  upper_keys_.reserve(commands.size());
  // Positions are appended in list order, so every list comes out sorted.
  for (size_t i = 0; i < commands.size(); ++i) {
    const Command& c = commands[i];
    upper_keys_.push_back(UpperCase(c.key));
    Section& s = sections_[UpperCase(c.section)];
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
  for (const ReplaceRule& rule : lists.replaces) {
    if (rule.section == "[]") {
      whole_file_rules_.push_back(position);
    } else {
      rules_by_section_[rule.section].push_back(position);
    }
    ++position;
  }
  has_replace_rules_ = !lists.replaces.empty();
}

const CommandIndex::Section* CommandIndex::Find(std::string_view upper_section) const {
  auto it = sections_.find(upper_section);
  return it == sections_.end() ? nullptr : &it->second;
}

const Positions* CommandIndex::NumberedAdds(std::string_view section, std::string_view key) const {
  auto it = numbered_adds_.find({UpperCase(section), std::string(key)});
  return it == numbered_adds_.end() ? nullptr : &it->second;
}
