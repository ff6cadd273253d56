// preview/lint.cc -- each line through the readers' own decisions, on a machine of its own.
#include "preview/lint.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "base/findings.h"
#include "base/limits.h"
#include "base/log_sink.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "commands/command.h"
#include "commands/icmfile.h"
#include "commands/if_stack.h"
#include "conditions/expr.h"
#include "conditions/subst.h"
#include "conditions/values.h"
#include "netware/fake_client.h"
#include "platform/mem_host.h"
#include "platform/paths.h"

namespace kovra {

namespace preview {
namespace {

// What a %NAME% or $(NAME) reference gives in the check: a control byte that command files do
// not hold, so that a line shows where its text depends on a value of the run (a line that does
// hold it is only checked less). It is no blank and no delimiter: the words around it stay.
constexpr char kValueMark = '\x01';

std::string ValueOfTheRun(const Options&, RunContext&, std::string_view) {
  return std::string(1, kValueMark);
}

bool HasValueMark(std::string_view text) { return text.find(kValueMark) != std::string_view::npos; }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An empty machine for one decision of a reader: no files, no client, its own log. The
// findings it collects are what the reader would have reported.
struct Sandbox {
  Sandbox() {
    client.state.usable = false;
    run.findings = &found;
  }

  // True when the reader reported code; the finding's text goes to *text.
  bool Found(FindingCode code, std::string* text = nullptr) const {
    const kovra::Finding* f = found.Find(code);
    if (f != nullptr && text != nullptr) *text = f->text;
    return f != nullptr;
  }

  platform::MemHost host;
  MemoryLog log;
  netware::FakeClient client;
  FindingList found;
  RunContext run{log, host, client};
};

// The options the readers decide with: the run's, with every notice and error kept.
Options CheckOptions(const Options& opt) {
  Options check = opt;
  check.Verbose = 3;
  return check;
}

// The findings of one file, with the IF blocks open at the current line.
class Checker {
 public:
  // policy: the IF rules of the reader whose file is checked.
  Checker(const Options& opt, const IfPolicy& policy) : opt_(CheckOptions(opt)), blocks_(policy) {}

  void Error(int line, std::string text) { findings_.push_back({line, true, std::move(text)}); }
  void Warning(int line, std::string text) { findings_.push_back({line, false, std::move(text)}); }

  // Applies the line limit to lines[index]. False, with the finding, when the reader stops there.
  bool WithinLimit(const std::vector<std::string>& lines, size_t index) {
    if (lines[index].size() <= kMaxCmdLine) return true;
    const size_t rest = lines.size() - index - 1;
    Error(static_cast<int>(index + 1),
          "line longer than " + std::to_string(kMaxCmdLine) + " characters: the reader stops here" +
              (rest == 0
                   ? std::string()
                   : ", and the " + std::to_string(rest) +
                         (rest == 1 ? " line after it is" : " lines after it are") + " not read"));
    return false;
  }

  // The two substitution passes as the readers make them, every reference giving kValueMark.
  // Returns the line after them, or "" for an assignment line, which they consume.
  std::string Substitute(int n, const std::string& raw) {
    Sandbox percent;
    const std::string line = TrimLeft(SubstVar(opt_, percent.run, '%', raw, ValueOfTheRun));
    if (percent.Found(FindingCode::kUnbalancedPercent)) {
      Warning(n, "'%' without its closing '%': the text from it on stays as written");
    }
    Sandbox dollar;
    size_t pos = 0;
    const std::string token = GetSToken(opt_, dollar.log, &pos, line);
    if (token.empty()) return DeDupe(opt_, dollar.run, line);
    if (StartsWith(token, "$(")) return CheckAssignment(n, line, token, pos);
    const std::string out =
        DeDupe(opt_, dollar.run, SubstVar(opt_, dollar.run, '$', line, ValueOfTheRun));
    if (dollar.Found(FindingCode::kMissingDollarParen)) {
      Error(n, "'$(' without its ')': the rest of the line is taken as the variable's name");
    }
    return out;
  }

  // IF, ELSE and ENDIF. Returns false when word is none of them.
  bool Block(int n, const std::string& word, const std::string& line, bool icm,
             std::string* one_line_rest, bool* one_line) {
    *one_line = false;
    if (IsIfKeyword(word)) {
      if (word == "IF") blocks_.OpenIf(true, n);
      if (HasValueMark(line)) return true;
      size_t pos = 0;
      Sandbox sandbox;
      (void)EvalIfStatement(opt_, sandbox.run, line, &pos, std::string());
      const bool unreadable = ExpressionFindings(n, word, sandbox);
      const std::string rest = pos < line.size() ? line.substr(pos) : std::string();
      if (word == "IF") {
        if (!rest.empty() && !unreadable) {
          Warning(n, "text after the IF condition is ignored: " + rest);
        }
      } else if (word == "IFMEMBER" || word == "IFNMEMBER") {
        Warning(n, word + " is never true in kovra16: what follows it never runs");
      } else if (rest.empty()) {
        Error(n, word + " without " + (icm ? "a run line" : "a command") + " after its test");
      } else {
        *one_line = true;
        *one_line_rest = rest;
      }
      return true;
    }
    if (word == "ELSE") {
      switch (blocks_.Else(opt_, reader_log_, n)) {
        case IfStack::ElseOutcome::kOutsideBlock:
          Error(n, icm ? "ELSE without IF: the lines after it take no effect (until another ELSE)"
                       : "ELSE without IF: the line is ignored");
          break;
        case IfStack::ElseOutcome::kAgain:
          Warning(n, "second ELSE of the IF in line " + std::to_string(blocks_.if_line()) +
                         ": it turns the branch back");
          break;
        case IfStack::ElseOutcome::kFirst:
          break;
      }
      return true;
    }
    if (word == "ENDIF") {
      if (!blocks_.Endif(opt_, reader_log_)) Error(n, "ENDIF without IF: the line is ignored");
      return true;
    }
    return false;
  }

  // The blocks still open at the end of the file.
  void EndOfFile() {
    for (const int if_line : blocks_.End(opt_, reader_log_)) {
      Warning(if_line, "IF without ENDIF: its block runs to the end of the file");
    }
  }

  std::vector<Finding> TakeFindings() {
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(findings_);
  }

  const Options& opt() const { return opt_; }

 private:
  // '$(NAME) := ...': the reader either consumes it or, rejecting it, keeps the line, which then
  // is of no kind and ignored.
  std::string CheckAssignment(int n, const std::string& line, const std::string& token,
                              size_t pos) {
    Sandbox sandbox;
    const std::string out = ProcessAssignment(opt_, sandbox.run, line, token, pos, 1);
    if (out.empty()) return out;
    if (sandbox.Found(FindingCode::kNotUserVariable)) {
      Error(n, "only user variables, whose names begin with a letter, can be assigned: " + token +
                   " is not one; the line is ignored");
    } else {
      Error(n, "assignment without ':=' after " + token + ": the line is ignored");
    }
    return std::string();
  }

  // The findings of an IF line's evaluation. Returns true when the expression cannot be read.
  bool ExpressionFindings(int n, const std::string& word, const Sandbox& s) {
    std::string what;
    if (s.Found(FindingCode::kIfMissingParen)) {
      Error(n, "IF expression cannot be read: a '(' without its ')'");
    } else if (s.Found(FindingCode::kIfTooManyParens)) {
      Error(n, "IF expression cannot be read: too many '(' or NOT");
    } else if (s.Found(FindingCode::kConditionNotImplemented)) {
      Error(n,
            "IF expression cannot be read: a condition that is neither a test the program "
            "knows nor a comparison with == or !=; it counts as false");
    } else if (s.Found(FindingCode::kUnknownExistKind, &what) ||
               s.Found(FindingCode::kUnknownNexistKind, &what)) {
      Error(n, "IF expression cannot be read: EXIST and NEXIST take FILE, DIR or ENV, not '" +
                   what + "'");
    } else if (s.Found(FindingCode::kUnknownContainsForm, &what)) {
      Error(n, "IF expression cannot be read: CONTAINS takes SECTION or KEY, not '" + what + "'");
    } else if (s.Found(FindingCode::kUnknownLookupForm, &what)) {
      Error(n,
            "IF expression cannot be read: INFILE and ININI take SECTION, KEY, VALUE or "
            "CONTAINS, not '" +
                what + "'");
    } else {
      if (word == "IF" && s.Found(FindingCode::kMemberNeverTrue)) {
        Warning(n, "MEMBER is never true in kovra16: the condition counts as false");
      }
      return false;
    }
    return true;
  }

  Options opt_;
  // Every IF block of the file, whichever branch it stands in (the checker evaluates none of
  // them: each counts as taking effect). What the reader would log about them is not shown.
  IfStack blocks_;
  MemoryLog reader_log_;
  std::vector<Finding> findings_;
};

// ---- CMD files

void CheckEditCommand(Checker& check, int n, const std::string& text, bool after_if) {
  if (HasValueMark(text)) return;
  const char first = CharAt(text, 0);
  const bool prefixed = first == '?' || first == '=';
  const std::string_view code = std::string_view(text).substr(prefixed ? 1 : 0);
  const char c = CharAt(code, 0);
  if (CommandCode(code) == CommandKind::None) {
    const char up = UpperAscii(c);
    if (c == 's') {
      check.Error(n, "'s' is no command (the S command is a capital S): the line is ignored");
    } else if (code.empty()) {
      check.Error(n, std::string("'") + first +
                         "' without a command character: the line is "
                         "ignored");
    } else if (after_if && (up == 'O' || up == 'W' || up == 'E')) {
      check.Error(n, "an O, W or E line cannot follow a one-line IF: the command is ignored");
    } else {
      check.Error(n, std::string("unknown command character '") + c + "': the line is ignored");
    }
    return;
  }
  Sandbox sandbox;
  ParseCommand(check.opt(), sandbox.run, text, std::string());
  const bool no_key = sandbox.Found(FindingCode::kCommandWithoutKey);
  if (!no_key && !sandbox.Found(FindingCode::kCommandWithoutValue)) return;
  // The kind as the reader's messages name it, and its character.
  const std::string kind = std::string(CommandName(CommandCode(code))) + " ('" + c + "')";
  check.Error(
      n, kind + (no_key ? " without a key name" : " without a value") + ": the command is ignored");
}

// O, W and E lines; the line is upper-cased as the reader takes it.
void CheckLineKind(Checker& check, platform::Host& host, int n, const std::string& up,
                   bool* output_named) {
  const bool has_value = HasValueMark(up);
  if (up[0] == 'O') {
    if (TrimLeft(std::string_view(up).substr(1)).empty()) {
      check.Error(n, "O line without a file name: no output file is opened");
    } else {
      *output_named = true;
    }
    return;
  }
  if (up[0] == 'W') {
    if (!*output_named) {
      check.Error(n, "W line before any O line: no output file is open, the text is not written");
    }
    return;
  }
  const bool after = CharAt(up, 1) == 'A';
  const std::string kind = after ? "EA" : "E";
  const std::string command = TrimLeft(std::string_view(up).substr(after ? 2 : 1));
  if (has_value) return;
  if (command.empty()) {
    check.Error(n, kind + " line without a program: nothing is started");
    return;
  }
  size_t pos = 0;
  const std::string program = GetWord(command, &pos);
  // A bare name is looked up on PATH, an absolute path is one file: both are the same for the
  // check as for the run. A relative path or a drive depends on the directory and the drives the
  // run will have, so it is not judged here.
  const bool on_path = program.find_first_of("\\/") == std::string::npos;
  if ((on_path || program[0] == '/') && host.ProgramFound(command) == std::optional<bool>(false)) {
    check.Error(n, "program '" + program + "' of this " + kind + " line is not found " +
                       (on_path ? "on this machine's PATH" : "on this machine") +
                       ": it would not start");
  }
}

// ---- ICM files

// The run of a wrong-count finding, in plain words; "" for any other finding.
std::string RunName(FindingCode code) {
  switch (code) {
    case FindingCode::kWrongFileCountIcm:
      return "an ICM file (one is needed)";
    case FindingCode::kWrongFileCountGrpEdit:
      return "a GRP edit (two are needed)";
    case FindingCode::kWrongFileCountCompile:
      return "a GRI compile (two are needed)";
    case FindingCode::kWrongFileCountDecompile:
      return "a GRP decompile (two are needed)";
    case FindingCode::kWrongFileCountIni:
      return "an INI update (two are needed)";
    default:
      return std::string();
  }
}

void CheckRunLine(Checker& check, int n, const std::string& line, bool slash_may_begin_path) {
  if (HasValueMark(line)) return;
  Sandbox sandbox;  // no modes: nothing runs; a nested ICM file is not found there
  // The words with a second '/' are names where the run's host reads them so.
  sandbox.host.set_slash_may_begin_path(slash_may_begin_path);
  RunIcmCommandLine(check.opt(), sandbox.run, line, 1);
  // The log's findings in their order; then the console's, the first of each.
  for (const kovra::Finding& f : sandbox.found.findings) {
    if (f.code == FindingCode::kInvalidSwitch) {
      check.Error(n, "invalid switch letter '" + f.text + "': it is ignored");
    } else if (f.code == FindingCode::kInvalidVerboseDigit) {
      check.Error(n, "switch " + f.text + " has a character that is no digit: it counts as none");
    } else if (f.code == FindingCode::kDelimiterWithoutEquals) {
      check.Error(n, "switch /e without '=': the delimiter is unchanged");
    } else if (f.code == FindingCode::kBaseFileWithoutName) {
      check.Error(n, "switch /n= without a file name: there is no base file");
    } else if (f.code == FindingCode::kHelpInIcmLine) {
      check.Error(n, "/h in an ICM line is not supported: nothing runs");
    } else if (!RunName(f.code).empty()) {
      check.Error(n, "wrong number of file names for " + RunName(f.code) + ": nothing runs");
    }
  }
  std::string word;
  for (const FindingCode code : {FindingCode::kInvalidSwapMode, FindingCode::kInvalidCfgMode}) {
    if (sandbox.Found(code, &word)) {
      check.Error(n, "switch " + word + " wants one digit after its letter: it counts as 1");
    }
  }
}

bool IsSwitchWord(std::string_view word) {
  return word.size() >= 2 && (word[0] == '/' || word[0] == '-') && CharAt(word, 1) != '[' &&
         IsAsciiLetter(word[1]);
}

// True when a line, without its leading blanks, has the shape of an edit command.
bool LooksLikeEditCommand(std::string_view line) {
  const char first = CharAt(line, 0);
  const size_t at = first == '?' || first == '=' ? 1 : 0;
  return CommandCode(line.substr(std::min(at, line.size()))) != CommandKind::None &&
         CharAt(line, at + 1) == '[';
}

}  // namespace

FileKind KindOf(const Options& opt, const std::string& name,
                const std::vector<std::string>& lines) {
  if (opt.IcmMode == 1) return FileKind::kIcm;
  const std::string upper = UpperCase(name);
  const auto ends_with = [&upper](std::string_view ext) {
    return upper.size() >= ext.size() &&
           upper.compare(upper.size() - ext.size(), ext.size(), ext.data(), ext.size()) == 0;
  };
  if (ends_with(".ICM")) return FileKind::kIcm;
  if (ends_with(".CMD")) return FileKind::kCmd;
  bool run_line = false;
  for (const std::string& raw : lines) {
    const std::string line = TrimLeft(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (LooksLikeEditCommand(line)) return FileKind::kCmd;
    size_t pos = 0;
    const std::string word = UpperCase(GetWord(line, &pos));
    if (IsIfKeyword(word) || word == "ELSE" || word == "ENDIF" || StartsWith(word, "$(")) continue;
    const bool cmd_kind = word == "O" || word == "W" || word == "E" || word == "EA";
    if (IsSwitchWord(word) || (!cmd_kind && pos < line.size())) run_line = true;
  }
  return run_line ? FileKind::kIcm : FileKind::kCmd;
}

std::vector<Finding> LintCmd(const Options& opt, platform::Host& host,
                             const std::vector<std::string>& lines) {
  Checker check(opt, kCmdIfPolicy);
  bool output_named = false;
  for (size_t i = 0; i < lines.size() && check.WithinLimit(lines, i); ++i) {
    const int n = static_cast<int>(i + 1);
    const std::string line = TrimLeft(check.Substitute(n, lines[i]));
    if (line.empty() || line[0] == ';') continue;
    size_t pos = 0;
    const std::string word = UpperCase(GetWord(line, &pos));
    if (HasValueMark(word)) continue;  // its kind is a value of the run
    std::string rest;
    bool one_line = false;
    if (check.Block(n, word, line, false, &rest, &one_line)) {
      if (one_line) CheckEditCommand(check, n, rest, true);
      continue;
    }
    const std::string up = UpperCase(line);
    if (up[0] == 'O' || up[0] == 'W' || up[0] == 'E') {
      CheckLineKind(check, host, n, up, &output_named);
    } else {
      CheckEditCommand(check, n, line, false);
    }
  }
  check.EndOfFile();
  return check.TakeFindings();
}

std::vector<Finding> LintIcm(const Options& opt, const std::vector<std::string>& lines,
                             bool slash_may_begin_path) {
  Checker check(opt, kIcmIfPolicy);
  for (size_t i = 0; i < lines.size() && check.WithinLimit(lines, i); ++i) {
    const int n = static_cast<int>(i + 1);
    if (TrimLeft(lines[i]).empty()) continue;
    const std::string line = check.Substitute(n, lines[i]);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    size_t pos = 0;
    const std::string word = UpperCase(GetWord(line, &pos));
    if (HasValueMark(word)) continue;
    std::string rest;
    bool one_line = false;
    if (check.Block(n, word, line, true, &rest, &one_line)) {
      if (one_line) CheckRunLine(check, n, rest, slash_may_begin_path);
      continue;
    }
    CheckRunLine(check, n, line, slash_may_begin_path);
  }
  check.EndOfFile();
  return check.TakeFindings();
}

int LintFiles(const Options& opt, RunContext& run, const std::vector<std::string>& files) {
  bool any_error = false;
  for (const std::string& file : files) {
    std::vector<std::string> lines;
    platform::Status status;
    std::unique_ptr<platform::LineReader> in = run.host.OpenLineReader(file, &status);
    std::string line;
    size_t bytes = 0;
    std::string too_large;
    while (in != nullptr && in->ReadLine(&line)) {
      // The readers' bounds of a whole file hold here too: past them, the file is not checked.
      bytes += line.size() + 1;
      if (lines.size() == kMaxCmdFileLines || bytes > kMaxCmdFileBytes) {
        too_large = lines.size() == kMaxCmdFileLines
                        ? "more than " + std::to_string(kMaxCmdFileLines) + " lines"
                        : "more than " + std::to_string(kMaxCmdFileBytes) + " bytes";
        break;
      }
      lines.push_back(line);
    }
    if (in != nullptr) status = in->status();
    // A line too long for the line reader is a line too long for the readers of commands: the
    // check of the limit finds it as such.
    if (status.line_too_long()) {
      lines.emplace_back(kMaxCmdLine + 1, ' ');
      status = platform::Status::Ok();
    }
    std::vector<Finding> findings;
    if (!too_large.empty()) {
      findings.push_back({0, true, "the file cannot be read: " + too_large});
    } else if (!status.ok()) {
      findings.push_back({0, true, "the file cannot be read: " + status.ErrorText()});
    } else if (KindOf(opt, file, lines) == FileKind::kIcm) {
      findings = LintIcm(opt, lines, run.host.SlashMayBeginPath());
    } else {
      findings = LintCmd(opt, run.host, lines);
    }
    for (const Finding& f : findings) {
      any_error = any_error || f.error;
      run.host.ConsoleOut(kovra::ShownName(file) + ":" + std::to_string(f.line) + ": " +
                          (f.error ? "error: " : "warning: ") + f.text);
    }
  }
  return any_error ? 1 : 0;
}

}  // namespace preview

}  // namespace kovra
