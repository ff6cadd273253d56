// ini/replace.cc -- the replace rules.
#include "ini/replace.h"

#include <utility>

#include "base/run_context.h"
#include "base/text.h"

namespace kovra {

namespace {

// Replaces the occurrence at at and every later one in *line, left to right. The search goes
// on right after each replaced text in the original line, which is the same as going on after
// the replacement in the new one: the replacement itself is never searched.
void ReplaceFrom(const TextSearch& search, const std::string& replacement, size_t at,
                 std::string* line) {
  std::string out;
  size_t from = 0;
  do {
    out.append(*line, from, at - from);
    out.append(replacement);
    from = at + search.size();
    at = search.Find(*line, from);
  } while (at != std::string_view::npos);
  out.append(*line, from, std::string::npos);
  line->swap(out);
}

}  // namespace

std::string_view ApplyReplaceRules(const Options& opt, RunContext& run, const CommandIndex& index,
                                   const CommandIndex::Section* commands, std::string_view line,
                                   bool whole_file_text_possible, std::string* edited,
                                   bool* changed) {
  const bool trailing_blank = !line.empty() && IsBlank(line.back());
  if (!trailing_blank && !index.has_replace_rules()) return line;
  // The line is copied into *edited once something changes it: most lines meet no rule.
  bool copied = false;
  std::string_view current = line;
  if (trailing_blank) {
    current = TrimTrailingBlanks(current);
    edited->assign(current);
    copied = true;
  }
  if (index.has_replace_rules()) {
    const CommandIndex::Section* rules = commands;
    bool replaced = false;  // a rule has changed the line: any other may find its text now
    index.ForEachReplaceRule(rules, [&](size_t i, bool of_whole_file) {
      if (of_whole_file && !whole_file_text_possible && !replaced) return;
      const TextSearch& search = index.Search(i);
      const size_t at = search.Find(copied ? std::string_view(*edited) : line, 0);
      if (at == std::string_view::npos) return;
      if (!copied) edited->assign(line);
      copied = true;
      ReplaceFrom(search, run.cmd.replaces[i].replacement, at, edited);
      replaced = true;
    });
  }
  if (!copied) return line;
  if (*edited != line) {
    *changed = true;
    run.log.LogLabeled(opt.Verbose, 6, "Replacing: ", line);
    run.log.LogLabeled(opt.Verbose, 6, "    with : ", *edited);
  }
  return *edited;
}

std::string_view OwnHeaderOf(std::string_view line) {
  line = TrimTrailingBlanks(line);
  if (CharAt(line, 0) == '[') return line;
  if (CharAt(line, 0) == ';' && CharAt(line, 1) == '[') return line.substr(1);
  return std::string_view();
}

size_t FindRuleText(const CommandIndex& index, size_t rule, std::string_view text, size_t from) {
  return index.Search(rule).Find(text, from);
}

std::string ApplyReplaceRules(const Options& opt, RunContext& run, const CommandIndex& index,
                              std::string_view line, std::string_view section, bool* changed) {
  std::string edited;
  const std::string_view own_header = OwnHeaderOf(line);
  const CommandIndex::Section* rules = index.Find(own_header.empty() ? section : own_header);
  return std::string(ApplyReplaceRules(opt, run, index, rules, line, true, &edited, changed));
}

}  // namespace kovra
