#include "commands/command.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "base/command_lists.h"
#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "conditions/ini_lookup.h"
#include "conditions/lookup_file.h"
#include "platform/host.h"

namespace kovra {

namespace {

// Section, key and value of one command, in the form the records keep.
struct CommandParts {
  std::string section;
  std::string key;
  std::string value;
};

// NET.CFG modes 1 and 2 name a section without its brackets ('[Link Driver NE2000]' is
// 'Link Driver NE2000'): a section written with a '[' loses its first and last byte, whatever
// that last byte is. Then every part is trimmed.
CommandParts ApplySectionForm(const Options& opt, std::string_view section, std::string_view key,
                              std::string_view value) {
  if ((opt.CfgMode == 1 || opt.CfgMode == 2) && CharAt(section, 0) == '[') {
    section = section.size() >= 2 ? section.substr(1, section.size() - 2) : std::string_view();
  }
  return CommandParts{Trim(section), Trim(key), Trim(value)};
}

// A record that cannot be allocated ends the run: what was read so far is dropped, so that no
// part of the CMD file is applied, and the report names the check that failed.
void StopOutOfMemory(RunContext& run, std::string_view failed_check) {
  run.cmd.commands.clear();
  run.cmd.replaces.clear();
  run.cmd.exec_list.clear();
  run.host.ConsoleErr(std::string("Internal error: ") + std::string(failed_check));
  run.stop_run = true;
  run.exit_code = 1;
}

// The texts of parts move into the command.
void StoreCommand(RunContext& run, Op op, int16_t doAlways, int16_t withNoEqual,
                  CommandParts& parts) {
  try {
    Command c;
    c.op = op;
    c.doAlways = doAlways;
    c.section = std::move(parts.section);
    c.key = std::move(parts.key);
    c.value = std::move(parts.value);
    c.withNoEqual = withNoEqual;
    run.cmd.commands.push_back(std::move(c));
  } catch (const std::bad_alloc&) {
    StopOutOfMemory(run, "TMPNode!=NULL");
    return;
  }
  run.cmd.no_command_stored = false;
}

// r keeps the search text as written, R upper-cases it; the section is always upper-cased.
// The newest rule goes first, so the list runs from the last r or R line to the first.
void StoreReplaceRule(RunContext& run, int16_t matchCase, const CommandParts& parts) {
  try {
    ReplaceRule rule;
    rule.section = TrimRight(UpperCase(parts.section));
    rule.search = TrimRight(matchCase ? UpperCase(parts.key) : parts.key);
    rule.replacement = parts.value;
    rule.matchCase = matchCase;
    run.cmd.replaces.push_front(std::move(rule));
  } catch (const std::bad_alloc&) {
    StopOutOfMemory(run, "NReplace!=NULL");
    return;
  }
  run.cmd.no_command_stored = false;
}

// True when the parts hold what the kind needs: always a key, and a value too when no_value is
// given. Otherwise writes the two rejection messages and reports the finding; a missing key is
// the only one reported when both are missing.
bool HasParts(const Options& opt, RunContext& run, const CommandParts& parts,
              std::string_view ignoring, std::string_view no_key, std::string_view no_value) {
  std::string_view missing;
  FindingCode code;
  if (parts.key.empty()) {
    missing = no_key;
    code = FindingCode::kCommandWithoutKey;
  } else if (!no_value.empty() && parts.value.empty()) {
    missing = no_value;
    code = FindingCode::kCommandWithoutValue;
  } else {
    return true;
  }
  const int16_t level = InfoOf(code).level;
  run.log.LogLabeled(opt.Verbose, level, ignoring, parts.section);
  run.log.LogLabeled(opt.Verbose, level, missing, "");
  HandFinding(opt.Verbose, run.findings, code, parts.section);
  return false;
}

// Section commands without a key, key commands without a value, value commands with both.
Op ByParts(const CommandParts& parts, Op section_op, Op key_op, Op value_op) {
  if (parts.key.empty()) return section_op;
  return parts.value.empty() ? key_op : value_op;
}

// 'S[section]key=NAME': NAME gets the value that key has in section of the INI file as it is on
// disk now, before the run edits it. A missing section leaves NAME alone; a missing key sets it
// to the value of the line where the search stopped (a section head or the end: normally "").
// The head is split as a key line would be; the end of the file gives an empty key and value.
void RunSetEnvCommand(const Options& opt, RunContext& run, const CommandParts& parts,
                      const std::string& ini_name) {
  LookupFile f(run.host, ini_name);
  if (!f.ok()) {
    run.log.LogLabeled(opt.Verbose, 2, " INFILE / ININI VALUE",
                       "Can't open <" + ShownName(ini_name) + "> for reading ");
    return;
  }
  IniQuery q;
  q.section = parts.section;
  q.trace_section = true;
  q.key_matches = [&parts](const std::string& key, const std::string&) {
    return EqualsIgnoreCase(key, parts.key);
  };
  IniLookupResult r = LookUpIni(opt, run.log, &f, q);
  if (!r.section_found) return;
  if (r.key_found) {
    run.log.LogLabeled(opt.Verbose, 9, "Key <" + r.key + "> found", " value <" + r.value + ">");
  } else {
    r.key.clear();
    r.value.clear();
    if (r.stopped_at_header) SplitKeyValue(opt, run.log, r.stop_line, &r.key, &r.value);
    run.log.LogLabeled(opt.Verbose, 9, "Key <" + r.key + "> not found",
                       " with value <" + r.value + ">");
  }
  SetEnvVar(run.host, parts.value, r.value);
}

// '<' removes list items that the engine finds by their separator: a value without one in front
// is taken as a ';' item.
std::string SkyValue(const std::string& value) {
  const char c = CharAt(value, 0);
  return c == ',' || c == ' ' || c == ';' ? value : ";" + value;
}

// The bytes of s from index n on; "" when n is at or past the end.
std::string_view Tail(std::string_view s, size_t n) {
  return n < s.size() ? s.substr(n) : std::string_view();
}

}  // namespace

const char* CommandName(CommandKind kind) {
  switch (kind) {
    case CommandKind::ADD:
      return "ADD";
    case CommandKind::ADS:
      return "ADS";
    case CommandKind::ADU:
      return "ADU";
    case CommandKind::ADN:
      return "ADN";
    case CommandKind::Del:
      return "Del";
    case CommandKind::DEU:
      return "DEU";
    case CommandKind::DelNum:
      return "DelNum";
    case CommandKind::Comment:
      return "Comment";
    case CommandKind::Uncomment:
      return "Uncomment";
    case CommandKind::MKF:
      return "MKF";
    case CommandKind::MKY:
      return "MKY";
    case CommandKind::Replace:
      return "Replace";
    case CommandKind::ReplaceCase:
      return "ReplaceCase";
    case CommandKind::SKY:
      return "SKY";
    case CommandKind::SETE:
      return "SETE";
    case CommandKind::None:
      break;
  }
  return "None";
}

CommandKind CommandCode(std::string_view text) {
  switch (CharAt(text, 0)) {
    case '+':
      return CommandKind::ADD;
    case '&':
      return CommandKind::ADS;
    case '*':
      return CommandKind::ADU;
    case '!':
      return CommandKind::ADN;
    case '-':
      return CommandKind::Del;
    case '_':
      return CommandKind::DEU;
    case '~':
      return CommandKind::DelNum;
    case '#':
      return CommandKind::Comment;
    case '@':
      return CommandKind::Uncomment;
    case '/':
      return CommandKind::MKF;
    case '>':
    case '}':
      return CommandKind::MKY;
    case 'r':
      return CommandKind::Replace;
    case 'R':
      return CommandKind::ReplaceCase;
    case '<':
    case '{':
      return CommandKind::SKY;
    case 'S':
      return CommandKind::SETE;
    default:
      return CommandKind::None;
  }
}

void ParseCommand(const Options& opt, RunContext& run, std::string_view line,
                  const std::string& ini_name) {
  int16_t doAlways = 1;
  int16_t withNoEqual = 0;
  // A prefix is one byte; the byte after it is the command character even when it is the
  // other prefix, so '?=+[s]k=v' is of no kind.
  const char first = CharAt(line, 0);
  const bool has_prefix = first == '?' || first == '=';
  if (first == '?') doAlways = 0;
  if (first == '=') withNoEqual = 1;
  const std::string_view code = Tail(line, has_prefix ? 1 : 0);
  const CommandKind kind = CommandCode(code);
  const std::string_view text = Tail(code, 1);

  // Views until BuildCommand trims the parts into the record's own texts.
  std::string_view section, key, value;
  if (SplitCommandTextViews(opt, text, &section, &key, &value)) {
    TraceKeyValue(opt, run.log, key, value);
  }
  run.log.LogLabeled(opt.Verbose, 9, "Section: ", section);
  run.log.LogLabeled(opt.Verbose, 9, "Key    : ", key);
  run.log.LogLabeled(opt.Verbose, 9, "Value  : ", value);

  // NET.CFG keys are mostly written 'FRAME Ethernet_802.2': a command without any '=' keeps
  // that form. The test is on '=' itself, not on the configured delimiter.
  if ((opt.CfgMode == 1 || opt.CfgMode == 2) && !HasEqualSign(text)) withNoEqual = 1;

  BuildCommand(opt, run, kind, doAlways, withNoEqual, section, key, value, ini_name);
}

void BuildCommand(const Options& opt, RunContext& run, CommandKind kind, int16_t doAlways,
                  int16_t withNoEqual, std::string_view section, std::string_view key,
                  std::string_view value, const std::string& ini_name) {
  CommandParts parts = ApplySectionForm(opt, section, key, value);
  switch (kind) {
    case CommandKind::ADD:
      if (HasParts(opt, run, parts, "Ignoring CMD ADD, Section :", "No key-name to ADD....", "")) {
        StoreCommand(run, Op::ADD, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::ADS:
      if (HasParts(opt, run, parts, "Ignoring CMD ADS, Section :", "No key-name to ADS....",
                   "No value-name to ADS....")) {
        StoreCommand(run, Op::ADS, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::ADU:
      if (HasParts(opt, run, parts, "Ignoring CMD ADU, Section :", "No key-name to ADU....",
                   "No value-name to ADU....")) {
        StoreCommand(run, Op::ADU, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::ADN:
      // The numbering state (number) starts at 0: StoreCommand leaves it so.
      if (HasParts(opt, run, parts, "Ignoring CMD ADN, Section :", "No key-name to ADD....", "")) {
        StoreCommand(run, Op::ADN, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::Del:
      StoreCommand(run, ByParts(parts, Op::DelSection, Op::DelKey, Op::DelKeyValue), doAlways,
                   withNoEqual, parts);
      break;
    case CommandKind::DEU:
      if (HasParts(opt, run, parts, "Ignoring CMD DEU, Section :", "No key-name to DEU....",
                   "No value to DEU....")) {
        StoreCommand(run, Op::DEU, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::DelNum:
      // The key is not tested: '~[s]=v' is stored with an empty key.
      StoreCommand(run, parts.value.empty() ? Op::DelNumKey : Op::DelNumKeyValue, doAlways,
                   withNoEqual, parts);
      break;
    case CommandKind::Comment:
      StoreCommand(run, ByParts(parts, Op::CommentSection, Op::CommentKey, Op::CommentKeyValue),
                   doAlways, withNoEqual, parts);
      break;
    case CommandKind::Uncomment:
      StoreCommand(run,
                   ByParts(parts, Op::UncommentSection, Op::UncommentKey, Op::UncommentKeyValue),
                   doAlways, withNoEqual, parts);
      break;
    case CommandKind::MKF:
      if (HasParts(opt, run, parts, "Ignoring CMD MKF, Section :", "No key-name to MKF....",
                   "No value to MKF....")) {
        StoreCommand(run, Op::MKF, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::MKY:
      if (HasParts(opt, run, parts, "Ignoring CMD MKY, Section :", "No key-name to MKY....",
                   "No value to MKY....")) {
        StoreCommand(run, Op::MKY, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::Replace:
      StoreReplaceRule(run, 0, parts);
      break;
    case CommandKind::ReplaceCase:
      StoreReplaceRule(run, 1, parts);
      break;
    case CommandKind::SKY:
      if (HasParts(opt, run, parts, "Ignoring CMD SKY, Section :", "No key-name to SKY....",
                   "No value to SKY....")) {
        parts.value = SkyValue(parts.value);
        StoreCommand(run, Op::SKY, doAlways, withNoEqual, parts);
      }
      break;
    case CommandKind::SETE:
      if (HasParts(opt, run, parts, "Ignoring CMD SETE, Section :", "No key-name to SETE....",
                   "No value to SETE....")) {
        RunSetEnvCommand(opt, run, parts, ini_name);
      }
      break;
    case CommandKind::None:
      break;
  }
}

int16_t SetEnvVar(platform::Host& host, std::string_view name, std::string_view value) {
  if (name.empty()) return -1;
  host.SetEnv(std::string(name), std::string(value));
  return 0;
}

void DumpCommands(const Options& opt, RunContext& run) {
  LogSink& log = run.log;
  log.LogLabeled(opt.Verbose, 9, "-----BEGIN OF DUMP OF COMMANDS-----", "----------");
  int n = 0;
  for (const Command& c : run.cmd.commands) {
    const std::string label = "Command-CMD  " + std::to_string(++n) + " : ";
    log.LogLabeled(
        opt.Verbose, 9, label,
        std::to_string(static_cast<int>(c.op)) + (c.doAlways ? " DoAllways" : " DoNotAllways"));
    log.LogLabeled(opt.Verbose, 9, label, c.withNoEqual ? "WithNoEqual" : "WITH Equal");
    log.LogLabeled(opt.Verbose, 9, label, c.section);
    log.LogLabeled(opt.Verbose, 9, label, c.key);
    log.LogLabeled(opt.Verbose, 9, label, c.value);
  }
  log.LogLabeled(opt.Verbose, 9, "-----END OF DUMP OF COMMANDS-----", "----------");
}

void DumpReplaces(const Options& opt, RunContext& run) {
  LogSink& log = run.log;
  log.LogLabeled(opt.Verbose, 9, "-----BEGIN OF DUMP OF REPLACES-----", "----------");
  int n = 0;
  for (const ReplaceRule& r : run.cmd.replaces) {
    const std::string number = std::to_string(++n);
    const std::string label = "Replace-CMD  " + number + " : ";
    log.LogLabeled(opt.Verbose, 9, label,
                   number + (r.matchCase ? " Match Case" : " DoNot Match Case"));
    log.LogLabeled(opt.Verbose, 9, label, r.section);
    log.LogLabeled(opt.Verbose, 9, label, r.search);
    log.LogLabeled(opt.Verbose, 9, label, r.replacement);
  }
  log.LogLabeled(opt.Verbose, 9, "-----END OF DUMP OF REPLACES-----", "----------");
}

void FreeCommands(RunContext& run) {
  run.cmd.commands.clear();
  run.cmd.commands.shrink_to_fit();
}

void FreeReplaces(RunContext& run) {
  run.cmd.replaces.clear();
  run.cmd.replaces.shrink_to_fit();
}

}  // namespace kovra
