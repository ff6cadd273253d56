// ini/one_shot.cc -- the one-shot operations: --get read here, the edits through the INI update.
#include "ini/one_shot.h"

#include <memory>
#include <string>

#include "base/limits.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "commands/command.h"
#include "ini/update.h"
#include "platform/host.h"

namespace kovra {

namespace {

// The words an operation takes, FILE included: at least min, at most max.
struct WordCount {
  size_t min;
  size_t max;
};

WordCount WordsOf(OneShotOp op) {
  switch (op) {
    case OneShotOp::kGet:
      return {1, 3};
    case OneShotOp::kDel:
    case OneShotOp::kComment:
    case OneShotOp::kUncomment:
      return {2, 3};
    case OneShotOp::kSet:
    case OneShotOp::kAdd:
    case OneShotOp::kListAdd:
    case OneShotOp::kListDel:
      return {4, 4};
  }
  return {0, 0};
}

// Key and value are written with a blank between them in NET.CFG mode 1 ('Frame Ethernet_II'),
// as a CMD line without '=' writes them there; elsewhere with the delimiter.
int16_t WithNoEqual(const Options& opt) { return opt.CfgMode == 1 ? 1 : 0; }

// The section name of a head line: in INI mode between its brackets, in NET.CFG mode 1 the line.
std::string SectionName(const Options& opt, const std::string& head) {
  if (opt.CfgMode != 0 || head.size() < 2 || head.back() != ']') return head;
  return Trim(std::string_view(head).substr(1, head.size() - 2));
}

// Says on standard error why the reading of file stopped, when it stopped short of its end.
bool ReportedReadFailure(RunContext& run, const platform::Status& status, const std::string& file) {
  if (status.line_too_long()) {
    run.host.ConsoleErr("Line too long in <" + ShownName(file) + ">: more than " +
                        std::to_string(kMaxTextLine) + " bytes");
    return true;
  }
  if (status.ok()) return false;
  run.host.ConsoleErr("Read error in <" + ShownName(file) + ">");
  return true;
}

// --get FILE: the name of every section head, in the order of the file. A name that stands
// twice is printed twice: the file has two heads of it.
bool ListSections(const Options& opt, RunContext& run, platform::LineReader& in,
                  const std::string& file) {
  std::string_view line;
  while (in.ReadLineView(&line)) {
    const std::string text = TrimRight(line);
    if (!text.empty() && text[0] != ';' && IsSectionHead(opt, text)) {
      run.host.ResultOut(SectionName(opt, text));
    }
  }
  return !ReportedReadFailure(run, in.status(), file);
}

// Prints what --get finds. Reads the file as the scanner does: a header is a section head of
// the mode, compared case-blind without its trailing blanks; comments and empty lines are
// passed over. Returns false, with the message on standard error, when nothing was found; a
// file that an update would refuse to write is not read, and the log says why as an update does.
bool GetValue(const Options& opt, RunContext& run, const OneShotRequest& request) {
  // The INI file is read only where an update of it would write: not through a planted link,
  // nor a hard link or a FIFO that an update would refuse.
  platform::Status status = run.host.CheckWrite(request.file, true);
  if (status.refused()) {
    run.log.LogLabeled(opt.Verbose, 1, status.RefusalLabel(), ShownName(request.file));
    return false;
  }
  std::unique_ptr<platform::LineReader> in = run.host.OpenLineReader(request.file, &status);
  if (in == nullptr) {
    run.host.ConsoleErr("Can't open <" + ShownName(request.file) + "> for reading");
    return false;
  }
  if (!request.section_given) return ListSections(opt, run, *in, request.file);
  // Trimmed as BuildCommand trims the section of a command.
  std::string want = Trim(CommandSection(opt, request.section));
  if ((opt.CfgMode == 1 || opt.CfgMode == 2) && CharAt(want, 0) == '[') {
    want = Trim(want.size() >= 2 ? want.substr(1, want.size() - 2) : std::string());
  }
  bool in_section = want.empty();  // the part before the first header
  bool section_found = in_section;
  std::string_view line;
  while (in->ReadLineView(&line)) {
    const std::string text = TrimRight(line);
    if (text.empty() || text[0] == ';') continue;
    if (IsSectionHead(opt, text)) {
      in_section = EqualsIgnoreCase(text, want);
      section_found = section_found || in_section;
      continue;
    }
    if (!in_section) continue;
    if (request.key.empty()) {
      run.host.ResultOut(line);
      continue;
    }
    std::string_view k, v;
    SplitKeyValueViews(opt, text, &k, &v);
    if (EqualsIgnoreCase(k, Trim(request.key))) {
      run.host.ResultOut(v);
      return true;
    }
  }
  if (ReportedReadFailure(run, in->status(), request.file)) return false;
  const std::string shown_section = ShownName(want.empty() ? "[]" : want);
  if (!section_found) {
    run.host.ConsoleErr("Section not found: " + shown_section);
    return false;
  }
  if (request.key.empty()) return true;
  run.host.ConsoleErr("Key not found: " + shown_section + " " + ShownName(request.key));
  return false;
}

// The command kind of an edit, as its CMD character gives it.
CommandKind KindOf(OneShotOp op) {
  switch (op) {
    case OneShotOp::kSet:
      return CommandKind::ADD;
    case OneShotOp::kDel:
      return CommandKind::Del;
    case OneShotOp::kAdd:
      return CommandKind::ADS;
    case OneShotOp::kListAdd:
      return CommandKind::MKY;
    case OneShotOp::kListDel:
      return CommandKind::SKY;
    case OneShotOp::kComment:
      return CommandKind::Comment;
    case OneShotOp::kUncomment:
      return CommandKind::Uncomment;
    case OneShotOp::kGet:
      break;
  }
  return CommandKind::None;
}

void RunEdit(const Options& opt, RunContext& run, const OneShotRequest& request) {
  run.log.LogLabeled(opt.Verbose, 5, "INI-Scan  : ", ShownName(request.file));
  FreeCommands(run);
  FreeReplaces(run);
  run.cmd.exec_list.clear();
  run.cmd.no_command_stored = true;
  run.ini_name = request.file;
  std::string value = request.value;
  // '>' glues an item that starts with ',' or ';' to the list; any other item follows a blank.
  if (request.op == OneShotOp::kListAdd && request.separator != ' ') {
    value.insert(value.begin(), request.separator);
  }
  BuildCommand(opt, run, KindOf(request.op), 1, WithNoEqual(opt),
               CommandSection(opt, request.section), request.key, value, request.file);
  if (run.cmd.commands.empty()) return;  // rejected, with the reader's own messages
  Command& stored = run.cmd.commands.back();
  if (request.op == OneShotOp::kListAdd) stored.oneShot = 1;
  const bool list = request.op == OneShotOp::kListAdd || request.op == OneShotOp::kListDel;
  // ',' and ';' are list marks of every list already; a blank is no mark.
  if (list && request.separator != ' ') stored.listMark = request.separator;
  if (opt.Verbose >= 9) DumpCommands(opt, run);
  EditIniFile(opt, run, request.file);
  FreeCommands(run);
}

}  // namespace

std::optional<OneShotOp> OneShotOpNamed(std::string_view word) {
  if (word == "--get") return OneShotOp::kGet;
  if (word == "--set") return OneShotOp::kSet;
  if (word == "--del") return OneShotOp::kDel;
  if (word == "--list-add") return OneShotOp::kListAdd;
  if (word == "--list-del") return OneShotOp::kListDel;
  if (word == "--add") return OneShotOp::kAdd;
  if (word == "--comment") return OneShotOp::kComment;
  if (word == "--uncomment") return OneShotOp::kUncomment;
  return std::nullopt;
}

bool ReadOneShotWords(OneShotOp op, const std::vector<std::string>& words,
                      const std::optional<std::string>& del_value, OneShotRequest* request) {
  const WordCount count = WordsOf(op);
  if (words.size() < count.min || words.size() > count.max) return false;
  // --value=V names the value of one key's lines: only --del takes it, and only with a KEY.
  if (del_value && (op != OneShotOp::kDel || words.size() < 3)) return false;
  request->op = op;
  request->file = words[0];
  request->section_given = words.size() > 1;
  request->section = words.size() > 1 ? words[1] : std::string();
  request->key = words.size() > 2 ? words[2] : std::string();
  request->value = words.size() > 3 ? words[3] : del_value.value_or(std::string());
  return true;
}

std::string OneShotUsage(OneShotOp op) {
  switch (op) {
    case OneShotOp::kGet:
      return "Usage: kovra16 [options] --get FILE [SECTION [KEY]]";
    case OneShotOp::kSet:
      return "Usage: kovra16 [options] --set FILE SECTION KEY VALUE";
    case OneShotOp::kDel:
      return "Usage: kovra16 [options] --del FILE SECTION [KEY [--value=VALUE]]";
    case OneShotOp::kAdd:
      return "Usage: kovra16 [options] --add FILE SECTION KEY VALUE";
    case OneShotOp::kComment:
      return "Usage: kovra16 [options] --comment FILE SECTION [KEY]";
    case OneShotOp::kUncomment:
      return "Usage: kovra16 [options] --uncomment FILE SECTION [KEY]";
    case OneShotOp::kListAdd:
      return "Usage: kovra16 [options] --list-add FILE SECTION KEY ITEM";
    case OneShotOp::kListDel:
      return "Usage: kovra16 [options] --list-del FILE SECTION KEY ITEM";
  }
  return std::string();
}

std::string CommandSection(const Options& opt, std::string_view section) {
  if (opt.CfgMode != 0) return std::string(section);
  const std::string trimmed = Trim(section);
  if (CharAt(trimmed, 0) == '[' && trimmed.back() == ']') return trimmed;
  return "[" + trimmed + "]";
}

void RunOneShot(const Options& opt, RunContext& run, const OneShotRequest& request) {
  if (request.op == OneShotOp::kGet) {
    if (!GetValue(opt, run, request)) run.log.NoteError();
    return;
  }
  RunEdit(opt, run, request);
}

}  // namespace kovra
