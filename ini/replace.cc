// ini/replace.cc -- the replace rules.
#include "ini/replace.h"

#include "shell/run_context.h"
#include "shell/text.h"

namespace {

// The section a line is matched in: a header line of INI form stands for its own section.
std::string RuleSection(const std::string& line, std::string_view section) {
  if (CharAt(line, 0) == '[') return UpperCase(line);
  if (CharAt(line, 0) == ';' && CharAt(line, 1) == '[') return UpperCase(line.substr(1));
  return std::string(section);
}

// Every occurrence of the rule's search text replaced, left to right. The search goes on right
// after each replaced text in the original line, which is the same as going on after the
// replacement in the new one: the replacement itself is never searched.
std::string ReplaceAll(const ReplaceRule& rule, const std::string& line) {
  if (rule.search.empty()) return line;
  // R stores its search text as it must match; r matches in the upper-cased line.
  const std::string haystack = rule.matchCase ? line : UpperCase(line);
  const std::string needle = rule.matchCase ? rule.search : UpperCase(rule.search);
  std::string out;
  size_t from = 0;
  for (;;) {
    std::ptrdiff_t found = FindText(haystack, needle, from);
    if (found < 0) break;
    size_t at = static_cast<size_t>(found);
    out.append(line, from, at - from);
    out.append(rule.replacement);
    from = at + needle.size();
  }
  if (from == 0) return line;
  out.append(line, from, std::string::npos);
  return out;
}

}  // namespace

std::string ApplyReplaceRules(const Options& opt, RunContext& run, const CommandIndex& index,
                              std::string_view line, std::string_view section, bool* changed) {
  std::string result = TrimRight(line);
  if (index.has_replace_rules()) {
    const std::string rule_section = RuleSection(result, section);
    index.ForEachReplaceRule(rule_section,
                             [&](size_t i) { result = ReplaceAll(run.cmd.replaces[i], result); });
  }
  if (result != line) {
    *changed = true;
    run.log.LogLabeled(opt.Verbose, 6, "Replacing: ", line);
    run.log.LogLabeled(opt.Verbose, 6, "    with : ", result);
  }
  return result;
}
