// ini/flush.cc -- the section flush.
#include "ini/flush.h"

#include <string>

#include "base/run_context.h"
#include "base/text.h"
#include "ini/key_line.h"
#include "ini/scanner.h"

namespace kovra {

namespace {

bool IsListMark(char c) { return c == ',' || c == ';'; }

// The line an adding command writes, and the label its message carries.
std::string NewKeyLine(const Options& opt, RunContext& run, const CommandIndex& index,
                       std::string_view section, Command& x, const char** label) {
  const std::string indent = KeyIndent(opt, section);
  const std::string separator = KeySeparator(opt, x);
  const std::string& value = x.value;
  switch (x.op) {
    case Op::MKY:
      *label = "MergeKey : ";
      return indent + x.key + separator + (IsListMark(CharAt(value, 0)) ? value.substr(1) : value);
    case Op::MKF:
      *label = "MergeFKey : ";
      // An item without a trailing mark is written in upper case.
      return indent + x.key + separator +
             (!value.empty() && IsListMark(value.back()) ? value.substr(0, value.size() - 1)
                                                         : UpperCase(value));
    case Op::ADN: {
      *label = "ADDKeyNumeric : ";
      const int n = x.number + 1;
      // A second '!' command for the same key takes the number after this one.
      RaiseKeyNumbers(run, index, x.section, x.key, n);
      return indent + x.key + std::to_string(n) + separator + value;
    }
    default:
      *label = "AddKey : ";
      return indent + x.key + separator + value;
  }
}

}  // namespace

void FlushSection(const Options& opt, RunContext& run, const CommandIndex& index,
                  platform::LineWriter& out, size_t first, std::string_view section, bool deleted,
                  bool commented, bool* changed) {
  FlushSection(opt, run, index, index.Find(section), out, first, section, deleted, commented,
               changed);
}

void FlushSection(const Options& opt, RunContext& run, const CommandIndex& index,
                  const CommandIndex::Section* commands, platform::LineWriter& out, size_t first,
                  std::string_view section, bool deleted, bool commented, bool* changed) {
  run.log.LogLabeled(opt.Verbose, 9, "FlushSection : ", section);
  const CommandIndex::Section* s = commands;
  if (s == nullptr) return;
  for (auto it = FirstAtOrAfter(s->adders, first); it != s->adders.end(); ++it) {
    Command& x = run.cmd.commands[*it];
    // ProcessLine may have marked a later command of the section on an earlier new line.
    if (x.done) continue;
    if (deleted || commented) {
      // The keys still owed go into a live section of the same name.
      *changed = true;
      out.WriteLine("");
      out.WriteLine(x.section);
      run.log.LogLabeled(
          opt.Verbose, 3,
          deleted ? "ADDkeys after DELeteSection found" : "ADDkeys after COMmentSection for found",
          x.section);
      deleted = commented = false;
    }
    const char* label = "";
    std::string line = NewKeyLine(opt, run, index, section, x, &label);
    *changed = true;
    x.done = 1;
    // The commands after this one act on the new line as on a line of the file; the earlier
    // ones have had their turn: a '-[s]k' before '+[s]k=2' must not delete the new 'k=2'.
    line = ProcessLine(opt, run, index, s, section, line, *it + 1);
    out.WriteLine(line);
    run.log.LogLabeled(opt.Verbose, 6, label, line);
  }
}

}  // namespace kovra
