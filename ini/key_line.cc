// ini/key_line.cc -- the key-line actions.
#include "ini/key_line.h"

#include <algorithm>

#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "ini/scanner.h"

namespace kovra {

namespace {

constexpr size_t kNoCommand = static_cast<size_t>(-1);

// ',' and ';' separate the items of a value list, and mark an item to be put in front or after;
// so does the separator of --separator=C (mark, NUL when there is none).
bool IsListMark(char c, char mark = '\0') { return c == ',' || c == ';' || (mark && c == mark); }
// What FindListItem takes to end the item before a candidate start.
bool IsItemSeparator(char c, char mark) { return IsListMark(c, mark) || IsBlank(c); }
// What SKY drops before a removed item: the tab is not among them.
bool IsStripSeparator(char c, char mark) { return IsListMark(c, mark) || c == ' '; }

// The text that SNum gives for a key, as a view and in the key's own case: the key without its
// trailing digits and then without trailing blanks. The key tables of the index ignore case.
std::string_view NumberedStem(std::string_view key) {
  while (!key.empty() && IsDigit(key.back())) key.remove_suffix(1);
  while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
  return key;
}

// The value condition of a command whose section and key matched the line, with its traces.
bool ValueConditionHolds(const Options& opt, RunContext& run, const CommandIndex& index, Command& x,
                         const std::string& line, const std::string& k, const std::string& v) {
  LogSink& log = run.log;
  switch (x.op) {
    case Op::DelKeyValue:
    case Op::CommentKeyValue:
    case Op::ADS:
      if (!EqualsIgnoreCase(x.value, v)) return false;
      log.LogLabeled(opt.Verbose, 9, "Addkeyanyway,Deletekeyval,Commentkeyval:", line);
      return true;
    case Op::DelNumKeyValue:
      if (!EqualsIgnoreCase(x.value, v)) return false;
      log.LogLabeled(opt.Verbose, 9, "DeleteKeyValNum:", line);
      return true;
    case Op::UncommentKeyValue:
      if (!EqualsIgnoreCase(x.value, v)) return false;
      log.LogLabeled(opt.Verbose, 9, "UCommentkeyval :", line);
      return true;
    case Op::DEU:
    case Op::ADU:
      log.LogLabeled(opt.Verbose, 9, "AddkeyanywayU,Deletekeyvalu:", line);
      return x.value == v;
    case Op::ADN:
      // Every numbered key of the section lifts the pending '!' commands for it, whether or not
      // this command then takes the line.
      RaiseKeyNumbers(run, index, x.section, x.key, GetNum(opt, log, k));
      return x.done == 0 && EqualsIgnoreCase(x.value, v);
    default:
      return true;
  }
}

// The first command at or after from that applies to the line, or kNoCommand.
//
// Candidates are the commands of the section under the line's key, and the numbered commands
// (ADN, DelNumKey, DelNumKeyValue) whose key is the line's key without its digits, merged in
// list order. The latter compare SNum of the line's key each time the list walk reaches one of
// them; at trace level that is done for each numbered command of the section in turn, so that
// the traces come as a walk of the whole list gives them, and otherwise SNum is taken once and
// only the numbered commands under that key are visited.
size_t FindApplying(const Options& opt, RunContext& run, const CommandIndex& index,
                    const CommandIndex::Section& s, size_t from, const std::string& line,
                    const std::string& k, const std::string& v) {
  const bool trace = opt.Verbose >= 9;
  const Positions* exact = s.by_key.Find(k);
  const Positions* numbered = nullptr;
  if (trace) {
    numbered = &s.numbered;
  } else if (!s.numbered.empty()) {
    // SNum would trace at level 9 only, which is not shown here.
    numbered = s.numbered_by_key.Find(NumberedStem(k));
  }
  size_t a = exact ? static_cast<size_t>(FirstAtOrAfter(*exact, from) - exact->begin()) : 0;
  size_t b =
      numbered ? static_cast<size_t>(FirstAtOrAfter(*numbered, from) - numbered->begin()) : 0;
  const size_t a_end = exact ? exact->size() : 0;
  const size_t b_end = numbered ? numbered->size() : 0;
  while (a < a_end || b < b_end) {
    const size_t pa = a < a_end ? (*exact)[a] : kNoCommand;
    const size_t pb = b < b_end ? (*numbered)[b] : kNoCommand;
    size_t p;
    if (pa <= pb) {
      // The plain key matched; a numbered command under the same key is in both lists.
      p = pa;
      ++a;
      if (pb == pa) ++b;
    } else {
      p = pb;
      ++b;
      if (trace && SNum(opt, run.log, k) != index.UpperKey(p)) continue;
    }
    if (ValueConditionHolds(opt, run, index, run.cmd.commands[p], line, k, v)) return p;
  }
  return kNoCommand;
}

std::string AddKey(const Options& opt, RunContext& run, std::string_view section, Command& x,
                   const std::string& line, const std::string& k, const std::string& v) {
  run.log.LogLabeled(opt.Verbose, 9, "Addkey(Anyway(u)) :", line);
  x.done = 1;
  // The '=' of these labels is the one of the message, whatever the delimiter.
  if (x.doAlways) {
    run.log.LogLabeled(opt.Verbose, 9, "Replacing <" + k + "=" + v + "> with : ", x.value);
    return KeyIndent(opt, section) + x.key + KeySeparator(opt, x) + x.value;
  }
  // '?': the line keeps its key and value, in the layout of a written line.
  run.log.LogLabeled(opt.Verbose, 9, "NOT Replacing <" + k + "=" + v + "> with : ", x.value);
  return KeyIndent(opt, section) + k + KeySeparator(opt, x) + v;
}

std::string AddNumberedKey(const Options& opt, RunContext& run, const CommandIndex& index,
                           Command& x, const std::string& line, const std::string& k) {
  run.log.LogLabeled(opt.Verbose, 9, "Addkeynumeric:", line);
  RaiseKeyNumbers(run, index, x.section, x.key, GetNum(opt, run.log, k));
  int16_t n = GetNum(opt, run.log, k);
  if (n > x.number) x.number = n;
  x.done = 1;
  return line;
}

// MKY: the item goes at the end of the list unless it is in it already.
std::string MergeKey(const Options& opt, RunContext& run, std::string_view section, Command& x,
                     const std::string& line, const std::string& v) {
  const std::string& value = x.value;
  const bool marked = IsListMark(CharAt(value, 0), x.listMark);
  const std::string item = marked ? value.substr(1) : value;
  run.log.LogLabeled(opt.Verbose, 9, "Mergekey:", line);
  x.done = 1;
  if (FindListItem(UpperCase(v), UpperCase(item), x.listMark) != 0) return line;
  if (x.oneShot && v.empty() && line.find(opt.DelimiterChar()) == std::string::npos) {
    return line + KeySeparator(opt, x) + item;
  }
  if (marked) {
    return v.empty() ? KeyIndent(opt, section) + x.key + KeySeparator(opt, x) + item : line + value;
  }
  return v.empty() ? line + value : line + " " + value;
}

// MKF: the item goes in front of the list unless it is in it already.
std::string MergeFrontKey(const Options& opt, RunContext& run, std::string_view section, Command& x,
                          const std::string& line, const std::string& v) {
  const std::string& value = x.value;
  const bool marked = !value.empty() && IsListMark(value.back());
  const std::string item = marked ? value.substr(0, value.size() - 1) : value;
  run.log.LogLabeled(opt.Verbose, 9, "Mergefkey:", line);
  x.done = 1;
  if (FindListItem(UpperCase(v), UpperCase(item)) != 0) return line;
  const std::string head = KeyIndent(opt, section) + x.key + KeySeparator(opt, x);
  if (marked) return v.empty() ? head + item : head + value + v;
  // The old list follows as the line holds it after its delimiter, blanks and all.
  size_t delimiter = line.find(opt.DelimiterChar());
  const std::string old = delimiter == std::string::npos ? v : line.substr(delimiter + 1);
  return head + value + " " + old;
}

// SKY: the item and the separators just before it leave the list; the one after it stays.
std::string StripKey(const Options& opt, RunContext& run, std::string_view section,
                     const Command& x, const std::string& line, const std::string& v) {
  const std::string& value = x.value;
  const char mark = x.listMark;
  const std::string item = IsListMark(CharAt(value, 0)) ? value.substr(1) : value;
  run.log.LogLabeled(opt.Verbose, 9, "Strippekey :", line);
  const size_t p = FindListItem(UpperCase(v), UpperCase(item), mark);
  if (p == 0) return line;
  // The item and one character: the separator after a leading item.
  const size_t n = item.size() + 1;
  std::string rest;
  if (p == 1) {
    if (n < v.size()) rest = v.substr(n);
  } else {
    if (p > 3) rest = v.substr(0, p - 3);
    if (p >= 3 && !IsStripSeparator(v[p - 3], mark)) rest.push_back(v[p - 3]);
    if (!IsStripSeparator(v[p - 2], mark)) rest.push_back(v[p - 2]);
    if (p + n - 2 < v.size()) rest.append(v, p + n - 2, std::string::npos);
  }
  return KeyIndent(opt, section) + x.key + KeySeparator(opt, x) + rest;
}

// The action of an applying command; its result is the new line.
std::string Act(const Options& opt, RunContext& run, const CommandIndex& index,
                std::string_view section, Command& x, const std::string& line, const std::string& k,
                const std::string& v) {
  switch (x.op) {
    case Op::DelKey:
    case Op::DelKeyValue:
    case Op::DelNumKeyValue:
    case Op::DelNumKey:
    case Op::DEU:
      run.log.LogLabeled(opt.Verbose, 9, "Deleting line: ", line);
      return std::string();
    case Op::CommentKey:
    case Op::CommentKeyValue:
      return ";" + line;
    case Op::ADD:
    case Op::ADS:
    case Op::ADU:
      return AddKey(opt, run, section, x, line, k, v);
    case Op::ADN:
      return AddNumberedKey(opt, run, index, x, line, k);
    case Op::MKY:
      return MergeKey(opt, run, section, x, line, v);
    case Op::MKF:
      return MergeFrontKey(opt, run, section, x, line, v);
    case Op::SKY:
      return StripKey(opt, run, section, x, line, v);
    default:
      // An uncommand leaves a live line as it is: commented lines are the scanner's.
      return line;
  }
}

}  // namespace

bool KeyLineMayChange(const Options& opt, const CommandIndex::Section* commands,
                      std::string_view line, size_t first) {
  if (commands == nullptr || !commands->has_key_commands()) return false;
  std::string_view k;
  SplitKeyValueViews(opt, line, &k, nullptr);  // the key alone decides
  const Positions* exact = commands->by_key.Find(k);
  if (exact != nullptr && exact->back() >= first) return true;
  if (commands->numbered.empty()) return false;
  const Positions* numbered = commands->numbered_by_key.Find(NumberedStem(k));
  return numbered != nullptr && numbered->back() >= first;
}

std::string ProcessLine(const Options& opt, RunContext& run, const CommandIndex& index,
                        std::string_view section, std::string_view line, size_t first) {
  return ProcessLine(opt, run, index, index.Find(section), section, line, first);
}

std::string ProcessLine(const Options& opt, RunContext& run, const CommandIndex& index,
                        const CommandIndex::Section* commands, std::string_view section,
                        std::string_view line, size_t first) {
  std::string current(line);
  const size_t count = run.cmd.commands.size();
  if (count == 0 || first >= count) return current;
  const CommandIndex::Section* s = commands;
  LogSink& log = run.log;
  size_t from = first;
  for (;;) {
    log.LogLabeled(opt.Verbose, 9, "section ", section);
    std::string k, v;
    SplitKeyValue(opt, log, current, &k, &v);
    log.LogLabeled(opt.Verbose, 9, "GetKey Val from: ", current);
    log.LogLabeled(opt.Verbose, 9, "    --> ActKey : ", k);
    log.LogLabeled(opt.Verbose, 9, "    --> ActVal : ", v);
    const size_t hit = s ? FindApplying(opt, run, index, *s, from, current, k, v) : kNoCommand;
    if (hit == kNoCommand) break;
    current = Act(opt, run, index, section, run.cmd.commands[hit], current, k, v);
    from = hit + 1;
    if (from >= count) break;
  }
  log.LogLabeled(opt.Verbose, 9, "ProcessLine returns: ", current);
  return current;
}

size_t FindListItem(std::string_view list, std::string_view item, char mark) {
  auto item_at = [&](size_t start) {
    if (list.size() - start < item.size()) return false;
    if (list.compare(start, item.size(), item) != 0) return false;
    const size_t end = start + item.size();
    return end == list.size() || IsItemSeparator(list[end], mark);
  };
  if (item_at(0)) return 1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!IsItemSeparator(list[i], mark)) continue;
    size_t start = i + 1;
    while (start < list.size() && IsBlank(list[start])) ++start;
    if (item_at(start)) return start + 1;
    // The blanks skipped would only give the same start again.
    i = start - 1;
  }
  return 0;
}

void RaiseKeyNumbers(RunContext& run, const CommandIndex& index, std::string_view section,
                     std::string_view key, int n) {
  const std::vector<size_t>* adds = index.NumberedAdds(section, key);
  if (adds == nullptr) return;
  const int16_t number = static_cast<int16_t>(std::min(n, 32767));
  for (size_t i : *adds) {
    Command& c = run.cmd.commands[i];
    if (c.done == 0 && number > c.number) c.number = number;
  }
}

}  // namespace kovra
