#include "conditions/token.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "conditions/ini_lookup.h"
#include "conditions/lookup_file.h"

namespace kovra {

namespace {

uint16_t ShownPosition(size_t pos) { return static_cast<uint16_t>(std::min<size_t>(pos, 65535)); }

// Reads the words of one condition, upper-cased.
class ConditionWords {
 public:
  ConditionWords(const Options& opt, RunContext& run, std::string_view line, size_t* pos,
                 bool in_brackets)
      : opt_(opt), run_(run), line_(line), pos_(pos), in_brackets_(in_brackets) {}

  // The next word, or "" once a ')' has closed the bracket around the condition.
  std::string Next() {
    if (closed_) return std::string();
    const size_t start = *pos_;
    std::string word = GetSToken(opt_, run_.log, pos_, line_);
    // The token reader keeps a ')' on the word before it. Inside a bracket, on an unquoted word
    // that opens none itself, that ')' is the bracket's: the position goes back onto it.
    if (in_brackets_ && CharAt(line_, start) != '"' && !word.empty() && word.back() == ')' &&
        word.find('(') == std::string::npos) {
      word.pop_back();
      *pos_ = start + word.size();
      closed_ = true;
    }
    return UpperCase(word);
  }

 private:
  const Options& opt_;
  RunContext& run_;
  std::string_view line_;
  size_t* pos_;
  bool in_brackets_;
  bool closed_ = false;
};

// ---- INFILE and ININI

enum class LookupForm { kSection, kKey, kValue, kContainsSection, kContainsKey };

struct Lookup {
  LookupForm form;
  std::string section, key, value, text;  // upper-cased operands; those of the form are set
};

// The text of the can't-open message names the form family.
const char* OpenFailureText(LookupForm form) {
  switch (form) {
    case LookupForm::kSection:
    case LookupForm::kContainsSection:
      return " INFILE / ININI SECTION";
    case LookupForm::kKey:
    case LookupForm::kContainsKey:
      return " INFILE / ININI KEY";
    case LookupForm::kValue:
      break;
  }
  return " INFILE / ININI VALUE";
}

// Reads up to the section's header; false when the file holds none.
bool FindHeader(const Options& opt, RunContext& run, LookupFile* f, const std::string& section) {
  IniQuery q;
  q.section = section;
  return LookUpIni(opt, run.log, f, q).section_found;
}

int16_t ScanSection(const Options& opt, RunContext& run, LookupFile* f, const Lookup& q,
                    std::string_view if_line) {
  if (!FindHeader(opt, run, f, q.section)) {
    run.log.LogLabeled(opt.Verbose, 9, "NOT found <" + q.section + "> in ", if_line);
    return 0;
  }
  run.log.LogLabeled(opt.Verbose, 9, "Found <" + q.section + "> in ", if_line);
  return 1;
}

int16_t ScanContainsSection(const Options& opt, RunContext& run, LookupFile* f, const Lookup& q,
                            std::string_view if_line) {
  if (!FindHeader(opt, run, f, q.section)) {
    run.log.LogLabeled(opt.Verbose, 9, "NOT found <" + q.section + "> in ", if_line);
    return 0;
  }
  run.log.LogLabeled(opt.Verbose, 9, "Found section <" + q.section + "> in ", if_line);
  std::string line;
  while (f->ReadLine(&line)) {
    // The next header is searched too, and ends the scan after that.
    if (FindText(UpperCase(line), q.text, 0) >= 0) {
      run.log.LogLabeled(
          opt.Verbose, 9,
          "Found <" + q.text + "> in section <" + q.section + "> in line :", if_line);
      return 1;
    }
    if (CharAt(line, 0) == '[') break;
  }
  run.log.LogLabeled(
      opt.Verbose, 9,
      "Not found <" + q.text + "> in section <" + q.section + "> in line :", if_line);
  return 0;
}

// KEY, VALUE and CONTAINS KEY: finds the first body line that the form's key (and, for VALUE,
// value) matches.
int16_t ScanKeyForms(const Options& opt, RunContext& run, LookupFile* f, const Lookup& q,
                     std::string_view if_line) {
  IniQuery query;
  query.section = q.section;
  query.trace_section = true;
  query.not_found_shown = if_line;
  query.key_matches = [&q](const std::string& key, const std::string& value) {
    // VALUE: a key may occur on several lines (device= in [386Enh]); any of them may match.
    // KEY and CONTAINS KEY take the first line with the key.
    return UpperCase(key) == q.key && (q.form != LookupForm::kValue || UpperCase(value) == q.value);
  };
  const IniLookupResult r = LookUpIni(opt, run.log, f, query);
  if (!r.section_found || r.section_empty) return 0;
  const std::string found_label = "Key <" + q.key + "> found";
  const std::string not_found_label = "Key <" + q.key + "> not found";
  if (r.key_found && q.form == LookupForm::kKey) {
    run.log.LogLabeled(opt.Verbose, 9, found_label, "");
    return 1;
  }
  if (r.key_found && q.form == LookupForm::kValue) {
    run.log.LogLabeled(opt.Verbose, 9, found_label, " value <" + q.value + ">");
    return 1;
  }
  if (r.key_found) {
    // CONTAINS KEY: only the first line with the key counts.
    if (FindText(UpperCase(r.value), q.text, 0) >= 0) {
      run.log.LogLabeled(opt.Verbose, 9, "Value found in Key <" + q.key + "> ", q.text);
      return 1;
    }
    run.log.LogLabeled(opt.Verbose, 9, "Value NOT found in Key <" + q.key + "> ", q.text);
    return 0;
  }
  if (q.form == LookupForm::kValue) {
    run.log.LogLabeled(opt.Verbose, 9, not_found_label, " with value <" + q.value + ">");
  } else {
    run.log.LogLabeled(opt.Verbose, 9, not_found_label, "");
  }
  return 0;
}

// Reads the form and its operands; false (after its message) for a form that does not exist.
bool ReadLookup(const Options& opt, RunContext& run, ConditionWords* words, Lookup* q) {
  const std::string form = words->Next();
  if (form == "SECTION") {
    q->form = LookupForm::kSection;
    q->section = words->Next();
  } else if (form == "KEY") {
    q->form = LookupForm::kKey;
    q->section = words->Next();
    q->key = words->Next();
  } else if (form == "VALUE") {
    q->form = LookupForm::kValue;
    q->section = words->Next();
    q->key = words->Next();
    q->value = words->Next();
  } else if (form == "CONTAINS") {
    const std::string what = words->Next();
    if (what == "SECTION") {
      q->form = LookupForm::kContainsSection;
      q->section = words->Next();
    } else if (what == "KEY") {
      q->form = LookupForm::kContainsKey;
      q->section = words->Next();
      q->key = words->Next();
    } else {
      ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kUnknownContainsForm, what);
      return false;
    }
    q->text = words->Next();
  } else {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kUnknownLookupForm, form);
    return false;
  }
  return true;
}

// INFILE file <form> and ININI <form>. The section operand keeps its brackets and is compared
// with whole trimmed lines: '386Enh' alone never matches '[386Enh]'.
int16_t EvalLookup(const Options& opt, RunContext& run, std::string_view if_line,
                   ConditionWords* words, const std::string& file) {
  Lookup q{};
  if (!ReadLookup(opt, run, words, &q)) return 0;
  LookupFile f(run.host, file);
  if (!f.ok()) {
    run.log.LogLabeled(opt.Verbose, 2, "Can't open <" + ShownName(file) + "> for reading ",
                       OpenFailureText(q.form));
    return 0;
  }
  switch (q.form) {
    case LookupForm::kSection:
      return ScanSection(opt, run, &f, q, if_line);
    case LookupForm::kContainsSection:
      return ScanContainsSection(opt, run, &f, q, if_line);
    case LookupForm::kKey:
    case LookupForm::kValue:
    case LookupForm::kContainsKey:
      break;
  }
  return ScanKeyForms(opt, run, &f, q, if_line);
}

// ---- The other conditions

int16_t EvalExist(const Options& opt, RunContext& run, ConditionWords* words, bool exist) {
  const std::string kind = words->Next();
  const std::string name = words->Next();
  bool found;
  std::string shown = name;  // a file name is shown escaped, a variable name as it is
  const char* found_label;
  const char* missing_label;
  if (kind == "FILE" || kind == "DIR") {
    // FILE and DIR make the same test; the name is upper-cased, which the host's case-blind
    // matching of names does not notice.
    found = run.host.Exists(name);
    shown = ShownName(name);
    found_label = kind == "FILE" ? "File exists : " : "Directory exists : ";
    missing_label = kind == "FILE" ? "File not exists : " : "Directory not exists : ";
  } else if (kind == "ENV") {
    found = !run.host.GetEnv(name).value_or(std::string()).empty();
    found_label = "Environment var exists : ";
    missing_label = "Environment var not exists : ";
  } else {
    ReportFinding(opt.Verbose, run.log, run.findings,
                  exist ? FindingCode::kUnknownExistKind : FindingCode::kUnknownNexistKind, kind);
    return 0;
  }
  run.log.LogLabeled(opt.Verbose, 9, found ? found_label : missing_label, shown);
  return found == exist ? 1 : 0;
}

int16_t EvalEnv(RunContext& run, ConditionWords* words) {
  const std::string name = words->Next();
  const std::string op = words->Next();
  const std::string value = words->Next();
  const bool equal = UpperCase(run.host.GetEnv(name).value_or(std::string())) == value;
  // Every operator but '==' means "differs": '<>' acts as '!='.
  return (op == "==") == equal ? 1 : 0;
}

int16_t EvalComparison(const Options& opt, RunContext& run, std::string_view line, size_t* pos,
                       ConditionWords* words, const std::string& first) {
  const std::string op = words->Next();
  if (op != "==" && op != "!=") {
    const FindingInfo& info = InfoOf(FindingCode::kConditionNotImplemented);
    run.log.LogPosition(opt.Verbose, info.level, info.label, line, ShownPosition(*pos), info.label);
    HandFinding(opt.Verbose, run.findings, info.code, line);
    return 0;
  }
  const bool equal = words->Next() == first;
  return (op == "==") == equal ? 1 : 0;
}

}  // namespace

int16_t EvalToken(const Options& opt, RunContext& run, std::string_view line, size_t* pos,
                  const std::string& ini_name, bool in_brackets) {
  run.log.LogPosition(opt.Verbose, 9, "EvalToken from : ", line, ShownPosition(*pos),
                      "EvalToken from : ");
  ConditionWords words(opt, run, line, pos, in_brackets);
  const std::string keyword = words.Next();
  // The tests of the DOS machine and client are false here; their operands stay in the line,
  // where no operator follows, so the expression ends at them.
  if (keyword == "VIDEO" || keyword == "MONITOR") {
    run.log.LogLabeled(opt.Verbose, 3, "IF VIDEO only supported with DOS", "");
    return 0;
  }
  if (keyword == "IPXLOADED" || keyword == "NWNET" || keyword == "VLMLOADED" || keyword == "NETX") {
    return 0;
  }
  if (keyword == "DEVICE") {
    run.log.LogLabeled(opt.Verbose, 3, "IF DEVICE only supported with DOS", "");
    return 0;
  }
  if (keyword == "MEMBER") {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kMemberNeverTrue,
                  "Only supported under DOS & OS/2");
    return 0;
  }
  if (keyword == "VESA") {
    run.log.LogLabeled(opt.Verbose, 3, "IF VESA found : ", " only supported in plain DOS");
    return 0;
  }
  if (keyword == "ENV") return EvalEnv(run, &words);
  if (keyword == "EXIST") return EvalExist(opt, run, &words, true);
  if (keyword == "NEXIST") return EvalExist(opt, run, &words, false);
  if (keyword == "INFILE") {
    const std::string file = words.Next();
    return EvalLookup(opt, run, line, &words, file);
  }
  if (keyword == "ININI") return EvalLookup(opt, run, line, &words, ini_name);
  return EvalComparison(opt, run, line, pos, &words, keyword);
}

}  // namespace kovra
