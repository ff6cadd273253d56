// ini/written_key.cc -- the old line's indent, key and separator, the new line's value.
#include "ini/written_key.h"

#include "base/text.h"
#include "base/tokens.h"

namespace kovra {

namespace {

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

}  // namespace

std::string KeepKeyAsWritten(const Options& opt, std::string_view original, std::string edited) {
  std::string_view key, value;
  SplitKeyValueViews(opt, original, &key, &value);
  if (key.empty()) return edited;
  // The edited line must begin (after its indent) with the same key, case aside, ended by a
  // blank, the delimiter or the end of the line.
  const size_t key_at = SkipBlanks(edited, 0);
  const size_t key_end = key_at + key.size();
  if (key_end > edited.size() ||
      !EqualsIgnoreCase(std::string_view(edited).substr(key_at, key.size()), key)) {
    return edited;
  }
  if (key_end < edited.size() && !IsBlank(edited[key_end]) &&
      edited[key_end] != opt.DelimiterChar()) {
    return edited;
  }
  const size_t original_key_end = static_cast<size_t>(key.data() - original.data()) + key.size();
  // The new value: after the blanks, one delimiter and the blanks that follow the key.
  size_t value_at = SkipBlanks(edited, key_end);
  if (value_at < edited.size() && edited[value_at] == opt.DelimiterChar()) ++value_at;
  value_at = SkipBlanks(edited, value_at);
  if (value.empty() || value_at == edited.size()) {
    // The blanks around the delimiter stay with it: 'load = x.exe' emptied is 'load = ', and
    // 'k =' given an empty value is what it was. (In NET.CFG mode 1 a blank is the separator.)
    const size_t delimiter = opt.CfgMode == 1
                                 ? std::string_view::npos
                                 : original.find(opt.DelimiterChar(), original_key_end);
    if (delimiter != std::string_view::npos) {
      const size_t after = SkipBlanks(original, delimiter + 1);
      return std::string(original.substr(0, after)).append(edited, value_at);
    }
    return std::string(original.substr(0, original_key_end)).append(edited, key_end);
  }
  const size_t original_value_at = static_cast<size_t>(value.data() - original.data());
  return std::string(original.substr(0, original_value_at)).append(edited, value_at);
}

}  // namespace kovra
