/*
 * Stores the user variables of a run and turns variable references into text. ProcessAssignment
 * evaluates the right side of ':=' from left to right and writes the result to run.values;
 * VarLookup reads it back, or goes to EVALSysvar for names starting with '_' and to the host
 * environment for '%'. INI system variables open their file, look up a section through LookUpIni
 * and return text, with "" or "0" for a failure. User names are upper-cased on both writing and
 * reading, so they match in any case. The list is shared by counted users and emptied when the
 * last one leaves.
 */
#include "conditions/values.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/dos_path.h"
#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "conditions/ini_lookup.h"
#include "conditions/login_queries.h"
#include "conditions/lookup_file.h"

namespace kovra {

namespace {

// Compares with regard to case. A text shorter than the prefix is simply unequal, because substr
// cuts the length to what is there.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

void LogVariableChange(const Options& opt, RunContext& run, const std::string& name,
                       const std::string& value) {
  // The name is looked up as given, so the caller has to pass the upper-cased key under which the
  // variable is stored.
  const auto it = run.values.entries.find(name);
  if (it != run.values.entries.end()) {
    run.log.LogLabeled(opt.Verbose, 9, "Replace variable ", name);
    run.log.LogLabeled(opt.Verbose, 9, "Old value        ", it->second);
    run.log.LogLabeled(opt.Verbose, 9, "New value        ", value);
  } else {
    run.log.LogLabeled(opt.Verbose, 9, "New variable ", name);
    run.log.LogLabeled(opt.Verbose, 9, "New value    ", value);
  }
}

// Applies one operator of an assignment to the running value.
void ApplyOperator(const Options& opt, RunContext& run, const std::string& op,
                   const std::string& operand, std::string* value) {
  // The sum and the difference wrap at 32 bits, as the 32-bit arithmetic they stand for does.
  const uint32_t a = static_cast<uint32_t>(ParseInt32(*value));
  const uint32_t b = static_cast<uint32_t>(ParseInt32(operand));
  // Text that does not start with a number counts as 0, so "abc" + "5" gives "5". At the upper end
  // "2147483647" + "1" gives "-2147483648".
  if (op == "+") {
    *value = std::to_string(static_cast<int32_t>(a + b));
  } else if (op == "-") {
    *value = std::to_string(static_cast<int32_t>(a - b));
  } else if (op == "&") {
    // Joins the texts and ignores the parsed numbers: "12" & "3" gives "123".
    value->append(operand);
  } else {
    // The value stays as it was; the caller has already read the operand, so evaluation goes on
    // with the next operator.
    run.log.LogLabeled(opt.Verbose, 1, "Unknown operator : ", op);
  }
}

// ---- The INI system variables

// _INIVALUE: the value of the first line with the key ("" when none).
std::string IniValue(const Options& opt, RunContext& run, const IniLookupResult& r,
                     const std::string& key) {
  if (r.key_found) {
    run.log.LogLabeled(opt.Verbose, 9, "Key <" + key + "> found", " value <" + r.value + ">");
    return r.value;
  }
  run.log.LogLabeled(opt.Verbose, 9, "Key <" + key + "> not found",
                     " with value <" + r.value + ">");
  return std::string();
}

// _MAXNUMKEY: the highest N of the keys keyN, "0" when none.
std::string MaxNumKey(const Options& opt, RunContext& run, int maximum, const std::string& key) {
  // A negative maximum is the start value of IniSysvar and means that no key raised it. A highest
  // number of 0 returns the same "0" but is logged as found.
  if (maximum < 0) {
    run.log.LogLabeled(opt.Verbose, 9, "Key <" + key + "> not found", "returning 0");
    return "0";
  }
  const std::string number = std::to_string(maximum);
  run.log.LogLabeled(opt.Verbose, 9, "Key <" + key + "> found", " highest value <" + number + ">");
  return number;
}

// One of the four INI forms: file is the INI file to read, lookup the '[section]key' text.
std::string IniSysvar(const Options& opt, RunContext& run, const std::string& file,
                      std::string lookup, bool max_num_key) {
  // Returned when the file can't be opened and when the section is missing or empty, so a caller
  // that expects a number still gets one.
  const char* failure = max_num_key ? "0" : "";
  run.log.LogLabeled(opt.Verbose, 9, "INI Files searched is : ", ShownName(file));
  run.log.LogLabeled(opt.Verbose, 10, "Remaining line is     : ", lookup);
  std::string section, key, unused_value;
  // The split works on lookup through a pointer, which is why it is taken by value and traced
  // before this call.
  SplitCommandText(opt, run.log, &lookup, &section, &key, &unused_value);
  LookupFile f(run.host, file);
  if (!f.ok()) {
    run.log.LogLabeled(opt.Verbose, 2, "Can't open <" + ShownName(file) + "> for reading ",
                       " INFILE / ININI VALUE");
    return failure;
  }
  IniQuery q;
  q.section = section;
  q.trace_section = true;
  // The numbered form compares with a plain ==, so the wanted key is upper-cased once here. The
  // value form uses EqualsIgnoreCase on the key as it came.
  const std::string wanted = UpperCase(key);
  int maximum = -1;
  if (max_num_key) {
    // Every line of the section is read: 'Device12' and 'Device 12' are numbered Device keys;
    // 'DeviceHigh' is not one.
    q.key_matches = [&](const std::string& line_key, const std::string&) {
      // With the keys Device2, Device12 and Device 7, maximum goes from -1 to 2, then 12, and
      // stays 12.
      if (SNum(opt, run.log, line_key) == wanted) {
        run.log.LogLabeled(opt.Verbose, 9, "Section/Key found:", line_key);
        maximum = std::max<int>(maximum, GetNum(opt, run.log, line_key));
      }
      // Reporting no match keeps the look-up going to the end of the section. The answer is
      // therefore in maximum and not in the look-up result.
      return false;
    };
  } else {
    q.key_matches = [&](const std::string& line_key, const std::string&) {
      return EqualsIgnoreCase(line_key, key);
    };
  }
  // The matchers hold references to locals of this function, so the query must not outlive this
  // call frame.
  const IniLookupResult r = LookUpIni(opt, run.log, &f, q);
  if (!r.section_found || r.section_empty) return failure;
  return max_num_key ? MaxNumKey(opt, run, maximum, key) : IniValue(opt, run, r, key);
}

// The _FILE forms: 'file[section]key'. Without a '[' there is nothing to look up, and no file is
// opened.
std::string FileIniSysvar(const Options& opt, RunContext& run, std::string_view argument,
                          bool max_num_key) {
  const size_t bracket = argument.find('[');
  if (bracket == std::string_view::npos) return max_num_key ? "0" : "";
  // The '[' stays with the second part, since section names include their brackets:
  // 'A.INI[Boot]shell' gives the file 'A.INI' and the look-up '[Boot]shell'.
  return IniSysvar(opt, run, std::string(argument.substr(0, bracket)),
                   std::string(argument.substr(bracket)), max_num_key);
}

}  // namespace

// Registers one more user and returns the new count. Existing variables are kept, so a later user
// sees those already assigned.
int16_t InitValues(const Options& opt, LogSink& log, ValueList* values) {
  log.LogLabeled(opt.Verbose, 10, "InitValues called", "");
  return ++values->users;
}

// Counterpart of InitValues, to be called once per user. With two users the first call leaves the
// variables in place and the second clears them. A call at zero is only logged, which keeps the
// count from going negative.
void DestroyValueList(const Options& opt, LogSink& log, ValueList* values) {
  if (values->users == 0) {
    log.LogLabeled(opt.Verbose, 3, "Values already disposed", "");
    return;
  }
  if (--values->users == 0) {
    values->entries.clear();
    log.LogLabeled(opt.Verbose, 9, "ValueList destroyed", "");
  }
}

// Reads blanks, at most one sign and then digits up to the first other character: " -12ab" gives
// -12, and a text without digits gives 0. There is no error result.
int32_t ParseInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const bool negative = CharAt(text, i) == '-';
  if (CharAt(text, i) == '-' || CharAt(text, i) == '+') ++i;
  uint32_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" gives 1.
    magnitude = magnitude * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  // Negating while still unsigned lets "-2147483648" come out right, as its magnitude does not fit
  // a signed 32-bit integer.
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

// Accepts a reference with or without '$(' and ')'. A missing ')' is logged, but the look-up still
// takes place. Once the wrapping is off, the first character of the name decides where the value
// comes from.
std::string VarLookup(const Options& opt, RunContext& run, std::string_view ref) {
  std::string_view name = ref;
  if (StartsWith(name, "$(")) {
    if (name.size() >= 3 && name.back() == ')') {
      name = name.substr(2, name.size() - 3);
    } else {
      name = name.substr(2);
      run.log.LogLabeled(opt.Verbose, 3, "Missing ) in variable", ref);
    }
  }
  if (!name.empty() && name.back() == ')') name.remove_suffix(1);
  if (CharAt(name, 0) == '_') return EVALSysvar(opt, run, name);
  if (CharAt(name, 0) == '%') {
    // An unset environment variable gives "" without a message, whereas an unknown user variable
    // is logged at level 3.
    return run.host.GetEnv(std::string(name.substr(1))).value_or(std::string());
  }
  const auto it = run.values.entries.find(UpperCase(name));
  if (it == run.values.entries.end()) {
    run.log.LogLabeled(opt.Verbose, 3, "Variable not found : ", name);
    return std::string();
  }
  run.log.LogLabeled(opt.Verbose, 9, "Variable found : ", it->second);
  return it->second;
}

// Returns the line unchanged when the name is not a user variable or ':=' is missing, and "" when
// the assignment was made or skipped. pos must be just past the token; it is a copy, so the
// caller's position does not move.
std::string ProcessAssignment(const Options& opt, RunContext& run, std::string_view line,
                              std::string_view token, size_t pos, int16_t do_it) {
  // Only user variables can be assigned: not _SYSTEM, not %ENV, not a digit.
  if (!IsAsciiLetter(CharAt(token, 2))) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kNotUserVariable, token);
    return std::string(line);
  }
  // Tested before ':=' is read, so a skipped assignment reports no syntax error.
  if (do_it != 1) {
    run.log.LogLabeled(opt.Verbose, 9, "New variable not created, since DoIT == FALSE ", "");
    return std::string();
  }
  const std::string assign = GetWord(line, &pos);
  if (assign != ":=") {
    // The log takes a 16-bit position. Without the limit, position 65536 would wrap and point at
    // the start of the line.
    run.log.LogPosition(opt.Verbose, 1, "Syntax error : ", line,
                        static_cast<uint16_t>(std::min<size_t>(pos, UINT16_MAX)),
                        ":= expected at ");
    run.log.LogLabeled(opt.Verbose, 1, "Token found  : ", assign);
    return std::string(line);
  }
  std::string value = GetSToken(opt, run.log, &pos, line);
  if (StartsWith(value, "$(")) value = VarLookup(opt, run, value);
  // Operators have no precedence: for '1 + 2 & 3' the value goes from "1" to "3" and then to "33".
  while (pos < line.size()) {
    const size_t before = pos;
    const std::string op = GetSToken(opt, run.log, &pos, line);
    std::string operand = GetSToken(opt, run.log, &pos, line);
    if (StartsWith(operand, "$")) operand = VarLookup(opt, run, operand);
    ApplyOperator(opt, run, op, operand, &value);
    if (pos == before) break;  // every token moves on; this only bounds the loop
  }
  // The name lies between '$(' and the closing ')'. A token without that ')' (a blank ended it)
  // keeps its last character: '$(COUNT := 1' assigns COUNT, as '$(COUNT' reads COUNT.
  std::string_view name = token.substr(2);
  if (!name.empty() && name.back() == ')') name.remove_suffix(1);
  const std::string key = UpperCase(name);
  // Has to come before the store below, because it reads the old value from the list.
  LogVariableChange(opt, run, key, value);
  run.values.entries[key] = value;
  return std::string();
}

std::string EVALSysvar(const Options& opt, RunContext& run, std::string_view name) {
  // The INI forms match by prefix; _FILEINIVALUE is tried before _MAXNUMKEY as listed.
  if (StartsWith(name, "_INIVALUE")) {
    // The look-up text directly follows the nine characters of the name: '_INIVALUE[Boot]shell'
    // passes on '[Boot]shell'.
    return IniSysvar(opt, run, run.ini_name, std::string(name.substr(9)), false);
  }
  if (StartsWith(name, "_FILEINIVALUE")) return FileIniSysvar(opt, run, name.substr(13), false);
  if (StartsWith(name, "_MAXNUMKEY")) {
    return IniSysvar(opt, run, run.ini_name, std::string(name.substr(10)), true);
  }
  if (StartsWith(name, "_FILEMAXNUMKEY")) return FileIniSysvar(opt, run, name.substr(14), true);
  // From here on the whole name must match, in upper case; VarLookup passes it on without changing
  // its case.
  if (name == "_ERRORCODE") return std::to_string(run.last_exec_result);
  if (name == "_VESA") return "Only implemented in plain DOS";
  if (name == "_INIFILE") return FileNamePart(run.ini_name);
  if (name == "_CMDFILE") return FileNamePart(run.cmd_name);
  if (name == "_INIPATH") return DirectoryPart(run.ini_name);
  if (name == "_CMDPATH") return DirectoryPart(run.cmd_name);
  if (name == "_NW_LOGINNAME") return GetNWLoginName(opt, run.log, run.client);
  if (name == "_NW_FULLNAME") return GetNWFullName(opt, run.log, run.client);
  if (name == "_NW_LOGINTIME") return GetNWLoginTime(opt, run.log, run.client);
  if (name == "_NW_CONNECTION") return GetNWConnection(opt, run.log, run.client);
  if (name == "_NW_OBJID") return GetNWObjID(opt, run.log, run.client);
  if (name == "_NW_NICADDR") return GetNWNicAddr(opt, run.log, run.client);
  if (name == "_NW_INETADDR") return GetNWInetAddr(opt, run.log, run.client);
  // An unknown name comes back as its own text rather than "", so '$(_FOO)' yields '_FOO'.
  run.log.LogLabeled(opt.Verbose, 3, "EVALSysvar currently not implemented : ", name);
  return std::string(name);
}

}  // namespace kovra
