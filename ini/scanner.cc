// ini/scanner.cc -- the INI scanner: read, classify, dispatch.
#include "ini/scanner.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/findings.h"
#include "base/limits.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "ini/command_index.h"
#include "ini/flush.h"
#include "ini/key_line.h"
#include "ini/layout_writer.h"
#include "ini/replace.h"
#include "ini/rule_horizon.h"
#include "ini/untouched_lines.h"
#include "ini/written_key.h"
#include "platform/text_encoding.h"

namespace kovra {

namespace {

enum class LineKind { kComment, kSectionHead, kKeyLine };

// True when text holds a byte that a reader of the written file would take for something else
// than a byte of a line: a LF (a line end) or a 0x1A (the end of the text).
bool HoldsLineBreak(std::string_view text) {
  // By hand: find_first_of runs a search of the set for every byte of the text.
  for (char c : text) {
    if (c == '\n' || c == '\x1A') return true;
  }
  return false;
}

// Whether every byte that the scan may write besides those of the input's lines (which the
// reader delivers without LF or 0x1A) is free of such bytes: the texts of the commands and the
// replace rules (substitution may have brought any byte into them) and the delimiter.
bool CommandTextsReadBack(const Options& opt, const CommandLists& lists) {
  if (opt.DelimiterChar() == '\n' || opt.DelimiterChar() == '\x1A') return false;
  for (const Command& c : lists.commands) {
    if (HoldsLineBreak(c.section) || HoldsLineBreak(c.key) || HoldsLineBreak(c.value)) {
      return false;
    }
  }
  for (const ReplaceRule& r : lists.replaces) {
    if (HoldsLineBreak(r.search) || HoldsLineBreak(r.replacement)) return false;
  }
  return true;
}

// Passes the scan's lines on to the output and notes whether reading the output back line by
// line gives exactly these lines again. Given lines free of LF and 0x1A, only a CR at the end
// of a line fails that, where the line end is a lone LF: the reader takes the pair for a CR LF.
class ReadBackCheck : public platform::LineWriter {
 public:
  ReadBackCheck(platform::LineWriter& out, platform::LineEnd end)
      : out_(out), runs_(out), lone_lf_(end != platform::LineEnd::kCrLf) {}

  void WriteLine(std::string_view line) override {
    if (lone_lf_ && !line.empty() && line.back() == '\r') alike_ = false;
    out_.WriteLine(line);
  }
  void Write(std::string_view bytes) override {
    alike_ = false;  // bytes without a line end are no line of their own
    out_.Write(bytes);
  }
  platform::Status Close() override { return out_.Close(); }
  // Passes on whole lines as bytes, each with the output's line end (UntouchedLinesLength
  // checked that none ends in a CR before a lone LF; a lone LF of a CR LF output is made one).
  void WriteWholeLines(std::string_view bytes, bool lone_lf_to_crlf) {
    runs_.Write(bytes, lone_lf_to_crlf);
  }
  bool alike() const { return alike_; }

 private:
  platform::LineWriter& out_;
  UntouchedLinesWriter runs_;
  bool lone_lf_;
  bool alike_ = true;
};

// The state of one scan.
struct ScanState {
  ScanState(const CommandIndex& command_index, platform::LineWriter& writer, bool first)
      : index(command_index),
        out(writer),
        commands(command_index.Find(std::string_view())),
        first_section(first) {}

  // Makes name the current section, upper-cased (into the same string: a file has a head
  // every few lines).
  void Enter(std::string_view name) {
    commands =
        looked_up.has_value() && looked_up->first == name ? looked_up->second : index.Find(name);
    section.assign(name.data(), name.size());
    for (char& c : section) c = UpperAscii(c);
  }

  // A comment passes on; under --keep-layout the keys a section is owed go before it.
  void PassTrailing(std::string_view line) {
    if (layout == nullptr) {
      out.WriteLine(line);
    } else {
      layout->Hold(line);
    }
  }
  // Where the keys a section is owed at its end are written.
  platform::LineWriter& flush_out() { return layout == nullptr ? out : layout->before_held(); }

  const CommandIndex& index;
  platform::LineWriter& out;
  std::string section;  // the upper-cased header being read; empty before the first
  // What the index holds for the section, looked up once a section rather than once a line;
  // nullptr when no command or rule names it.
  const CommandIndex::Section* commands = nullptr;
  bool deleting = false;    // a DelSection named the section
  bool commenting = false;  // a CommentSection named it
  bool first_section;       // no header written yet (so no empty line before the next)
  bool changed = false;
  // Whether the line at hand may hold the search text of a rule of the whole file (false when
  // the search ahead found none there).
  bool whole_file_text_possible = true;
  // The header of the line at hand and its entry, when the replace rules looked it up: the
  // line is a section head more often than not then, and Enter need not look again.
  std::optional<std::pair<std::string_view, const CommandIndex::Section*>> looked_up;
  // --keep-layout: out is this writer, which holds the empty lines and comments after a
  // section's last key line. Without it (nullptr) the scan writes the file's structure anew.
  LayoutWriter* layout = nullptr;
};

// REQUIRES: line is not empty.
LineKind ClassifyLine(const Options& opt, std::string_view line) {
  if (line[0] == ';') return LineKind::kComment;
  if (IsSectionHead(opt, line)) return LineKind::kSectionHead;
  return LineKind::kKeyLine;
}

// A comment that stands for a section header: ';[x]' in INI files; in NET.CFG mode 1 a ';'
// followed by anything but a blank (';Link Support'). Other modes have none.
bool IsCommentedHead(const Options& opt, std::string_view line) {
  if (opt.CfgMode == 0) return CharAt(line, 1) == '[';
  if (opt.CfgMode == 1) return !IsBlank(CharAt(line, 1));
  return false;
}

void Flush(const Options& opt, RunContext& run, ScanState* scan) {
  FlushSection(opt, run, scan->index, scan->commands, scan->flush_out(), 0, scan->section,
               scan->deleting, scan->commenting, &scan->changed);
}

void HandleSectionHead(const Options& opt, RunContext& run, std::string_view line,
                       ScanState* scan) {
  // NET.CFG mode 1 also owes keys to the part before the first header.
  if (opt.CfgMode == 1 || !scan->section.empty()) Flush(opt, run, scan);
  scan->Enter(line);
  scan->deleting = scan->commenting = false;
  const CommandIndex::Section* s = scan->commands;
  if (s != nullptr && s->section_op) {
    if (run.cmd.commands[*s->section_op].op == Op::CommentSection) {
      scan->commenting = true;
      run.log.LogLabeled(opt.Verbose, 9, "Commentsection: ", scan->section);
    } else {
      scan->deleting = true;
      run.log.LogLabeled(opt.Verbose, 6, "Deletesection : ", scan->section);
    }
  }
  if (scan->deleting) {
    // A dropped header writes no empty line and leaves the first-section flag alone.
    run.log.LogLabeled(opt.Verbose, 6, "Delete Line : ", line);
    scan->changed = true;
    return;
  }
  if (scan->first_section) {
    run.log.LogLabeled(opt.Verbose, 9, "End of Firstsection : ", scan->section);
    scan->first_section = false;
  } else if (scan->layout == nullptr) {
    scan->out.WriteLine("");
  }
  if (scan->commenting) {
    run.log.LogLabeled(opt.Verbose, 6, "Commentline: ", line);
    scan->out.WriteLine(std::string(";").append(line));
    scan->changed = true;
  } else {
    scan->out.WriteLine(line);
  }
}

// Whether a command still wants to put something into the section, which revives its
// commented header.
bool SectionIsWanted(const RunContext& run, const CommandIndex::Section* s) {
  if (s == nullptr) return false;
  for (size_t i : s->revivers) {
    if (run.cmd.commands[i].done == 0) return true;
  }
  return false;
}

void HandleCommentedHead(const Options& opt, RunContext& run, std::string_view line,
                         ScanState* scan) {
  Flush(opt, run, scan);
  if (!scan->first_section && scan->layout == nullptr) scan->out.WriteLine("");
  scan->first_section = false;
  const std::string header = TrimRight(std::string_view(line).substr(1));
  scan->Enter(header);
  scan->deleting = scan->commenting = false;
  // The lines below belong to this section, commented or not, and stay as they are.
  if (SectionIsWanted(run, scan->commands)) {
    scan->out.WriteLine(header);
    scan->changed = true;
    run.log.LogLabeled(opt.Verbose, 6, "Uncommenting : ", line);
  } else {
    scan->out.WriteLine(line);
  }
}

// Whether an uncommand of the section reaches a commented key line with this key and value.
// Uncommands are never marked done, so each reaches every matching line.
bool IsUncommented(const RunContext& run, const CommandIndex::Section* s, const std::string& key,
                   const std::string& value) {
  if (s == nullptr) return false;
  for (size_t i : s->uncomment_sections) {
    if (run.cmd.commands[i].done == 0) return true;
  }
  const Positions* keyed = s->by_key.Find(key);
  if (keyed == nullptr) return false;
  for (size_t i : *keyed) {
    const Command& c = run.cmd.commands[i];
    if (c.done != 0) continue;
    if (c.op == Op::UncommentKey) return true;
    if (c.op == Op::UncommentKeyValue && EqualsIgnoreCase(c.value, value)) return true;
  }
  return false;
}

void HandleCommentedKey(const Options& opt, RunContext& run, std::string_view line,
                        ScanState* scan) {
  // Without an uncommand in the section nothing can happen to the line; only the traces of the
  // key split would tell the difference.
  if (opt.Verbose < 19 && (scan->commands == nullptr || !scan->commands->has_uncommands())) {
    scan->PassTrailing(line);
    return;
  }
  std::string key, value;
  SplitKeyValue(opt, run.log, line, &key, &value);
  key = Trim(key.empty() ? key : key.substr(1));  // without the ';'
  if (IsUncommented(run, scan->commands, key, value)) {
    // The uncommented line does not go through ProcessLine.
    scan->out.WriteLine(std::string_view(line).substr(1));
    scan->changed = true;
    run.log.LogLabeled(opt.Verbose, 6, "Uncommenting : ", line);
  } else {
    scan->PassTrailing(line);
  }
}

void HandleComment(const Options& opt, RunContext& run, std::string_view line, ScanState* scan) {
  if (line.size() <= 2) {
    // Short comments go with a deleted section, and that is not counted as a change.
    if (!scan->deleting) scan->PassTrailing(line);
  } else if (IsCommentedHead(opt, line)) {
    HandleCommentedHead(opt, run, line, scan);
  } else {
    HandleCommentedKey(opt, run, line, scan);
  }
}

void HandleKeyLine(const Options& opt, RunContext& run, std::string_view line, ScanState* scan) {
  if (scan->deleting) {
    run.log.LogLabeled(opt.Verbose, 6, "DELSection found : ", line);
    scan->changed = true;
    return;
  }
  if (scan->commenting) {
    run.log.LogLabeled(opt.Verbose, 6, "COMSection found : ", line);
    scan->out.WriteLine(std::string(";").append(line));
    scan->changed = true;
    return;
  }
  // A line that no command of the section names stays as it is; only the traces of
  // ProcessLine would tell the difference.
  if (opt.Verbose < 9 && (scan->commands == nullptr || !scan->commands->has_key_commands() ||
                          !KeyLineMayChange(opt, scan->commands, line, 0))) {
    scan->out.WriteLine(line);
    return;
  }
  std::string edited = ProcessLine(opt, run, scan->index, scan->commands, scan->section, line, 0);
  if (scan->layout != nullptr && !edited.empty()) {
    edited = KeepKeyAsWritten(opt, line, std::move(edited));
  }
  if (edited == line) {
    scan->out.WriteLine(line);
    return;
  }
  scan->changed = true;
  run.log.LogLabeled(opt.Verbose, 6, "INI-Line changed from : ", line);
  run.log.LogLabeled(opt.Verbose, 6, "INI-Line changed into : ", edited);
  if (edited.empty()) {
    run.log.LogLabeled(opt.Verbose, 6, "Empty INI-Line removed", "");
  } else {
    scan->out.WriteLine(edited);
  }
}

// Whether ApplyReplaceRules may change the line under the rules of a section (commands, which
// for a line of the form of an INI header is the entry of its own section): a trailing blank, a
// rule of the whole file whose text the line may hold, or a rule of the section. Without a rule
// of the section, none can change the line and let a rule of the whole file find its text.
bool MayBeReplaced(const CommandIndex& index, const CommandIndex::Section* commands,
                   std::string_view raw, bool whole_file_text_possible) {
  if (!raw.empty() && IsBlank(raw.back())) return true;
  if (!index.has_replace_rules()) return false;
  if (index.has_whole_file_rules() && whole_file_text_possible) return true;
  return commands != nullptr && !commands->replace_rules.empty();
}

// raw is the line as read; *edited holds it where the replace rules or the removal of trailing
// blanks change it.
void HandleLine(const Options& opt, RunContext& run, std::string_view raw, std::string* edited,
                ScanState* scan) {
  std::string_view line = raw;
  if (scan->layout != nullptr) {
    // --keep-layout: the line is read without its trailing blanks, as ever, but the layout
    // writer passes it on as it came; an empty or blank line stays where it is, unless its
    // section is deleted.
    line = TrimTrailingBlanks(raw);
    if (line.empty()) {
      if (!scan->deleting) scan->layout->Hold(raw);
      return;
    }
  }
  // A line of header form meets the rules of its own section.
  const CommandIndex::Section* rules = scan->commands;
  // (OwnHeaderOf finds none in a line that begins with neither byte: most lines.)
  const char first = CharAt(line, 0);
  if (scan->index.has_replace_rules() && (first == '[' || first == ';')) {
    const std::string_view own_header = OwnHeaderOf(line);
    if (!own_header.empty()) {
      rules = scan->index.Find(own_header);
      scan->looked_up.emplace(own_header, rules);
    }
  }
  // Most lines meet no rule and end in no blank: they pass on as the reader holds them.
  if (MayBeReplaced(scan->index, rules, line, scan->whole_file_text_possible)) {
    line = ApplyReplaceRules(opt, run, scan->index, rules, line, scan->whole_file_text_possible,
                             edited, &scan->changed);
  }
  if (line.empty()) return;  // dropped, and not a change
  switch (ClassifyLine(opt, line)) {
    case LineKind::kComment:
      HandleComment(opt, run, line, scan);
      break;
    case LineKind::kSectionHead:
      HandleSectionHead(opt, run, line, scan);
      break;
    case LineKind::kKeyLine:
      HandleKeyLine(opt, run, line, scan);
      break;
  }
}

void ReportBadInputText(const Options& opt, RunContext& run, const std::string& in_path,
                        const platform::Status& status) {
  run.log.LogLabeled(opt.Verbose, 1, "Invalid text in input file ",
                     ShownName(in_path) + ": " + status.ErrorText());
}

// A line that long is no INI text a program wrote: the file is left as it is, and no part of it
// is held.
void ReportLineTooLong(const Options& opt, RunContext& run, const std::string& in_path) {
  run.log.LogLabeled(opt.Verbose, 1, "Line too long in input file ",
                     ShownName(in_path) + ": more than " + std::to_string(kMaxTextLine) + " bytes");
}

// Whether the scan may pass runs of lines on as bytes at all. Not in NET.CFG mode 1, where any
// unindented line may be a head. Not under --keep-layout, whose writer holds the empty lines and
// comments after a section's last key line and writes each line with its own line end. (A
// UTF-16 text's writer encodes a run as it does a line, and counts the run's lines.)
bool RunsMayPassAsBytes(const Options& opt) { return opt.CfgMode == 0 && opt.KeepLayout != 1; }

// Whether the lines of the current section may pass on in runs of bytes: no uncommand or rule
// of the section can reach a comment or a key line (the rules of the whole file are looked for
// ahead, see PassUntouchedLines), the section is not deleted or commented out, and the verbose
// level shows no line by line. Key commands stop a run at each key line they may change (see
// UntouchedLinesLength). (Heads, empty lines and trailing blanks are left to HandleLine.)
bool SectionPassesUntouched(const Options& opt, const ScanState& scan) {
  if (opt.Verbose >= 9 || scan.deleting || scan.commenting) return false;
  const CommandIndex::Section* s = scan.commands;
  return s == nullptr || (!s->has_uncommands() && s->replace_rules.empty());
}

// Copies the run of lines at the reader's position that need no look of their own to the
// output in one piece.
void PassUntouchedLines(const Options& opt, const ScanState& scan, platform::LineReader& in,
                        platform::LineEnd end, WholeFileRuleHorizon& horizon, ReadBackCheck& out) {
  bool lone_lf = false;
  const CommandIndex::Section* key_commands =
      scan.commands != nullptr && scan.commands->has_key_commands() ? scan.commands : nullptr;
  size_t length = UntouchedLinesLength(in.Pending(), end, &lone_lf, &opt, key_commands);
  length = horizon.LinesWithoutRuleText(in, length);
  if (length == 0) return;
  out.WriteWholeLines(in.Pending().substr(0, length), lone_lf);
  in.Consume(length);
}

// The end of the input: the last section's keys, then a new section for every adding command
// whose section never appeared. FlushSection marks what it writes done, so each new section is
// written once, with every key still owed to it. Under --keep-layout a new section follows one
// empty line, unless the text ends in one already (or is empty).
void FinishScan(const Options& opt, RunContext& run, ScanState* scan) {
  Flush(opt, run, scan);
  if (scan->layout != nullptr) {
    scan->layout->Release();
    scan->layout->EndInput();
  }
  for (size_t i : scan->index.adders()) {
    const Command& x = run.cmd.commands[i];
    if (x.done) continue;
    scan->changed = true;
    scan->Enter(x.section);
    if (scan->layout != nullptr) {
      if (!scan->layout->empty() && !scan->layout->ends_in_empty_line()) scan->out.WriteLine("");
    } else if (scan->first_section) {
      scan->first_section = false;
    } else {
      scan->out.WriteLine("");
    }
    run.log.LogLabeled(opt.Verbose, 6, "Flushsection found new section: ", x.section);
    scan->out.WriteLine(x.section);
    FlushSection(opt, run, scan->index, scan->commands, scan->out, i, scan->section, false, false,
                 &scan->changed);
  }
}

}  // namespace

std::string KeyIndent(const Options& opt, std::string_view section) {
  return opt.CfgMode == 1 && !section.empty() ? std::string(8, ' ') : std::string();
}

std::string KeySeparator(const Options& opt, const Command& command) {
  if (command.withNoEqual) return " ";
  const char delimiter = opt.DelimiterChar();
  if (opt.CfgMode == 1) return std::string{' ', delimiter, ' '};
  return std::string(1, delimiter);
}

ScanStatus ScanINI(const Options& opt, RunContext& run, const std::string& in_path,
                   const std::string& out_path, bool* changed, platform::LineEnd* line_end,
                   ScanExtras* extras) {
  *changed = false;
  if (extras != nullptr) {
    extras->reads_back = false;
    extras->bytes_after_end_mark = 0;
  }
  platform::Status status;
  std::unique_ptr<platform::LineReader> in = run.host.OpenLineReader(in_path, &status);
  if (in == nullptr) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kInputFileMissing,
                  ShownName(in_path), in_path);
    // Only a file that is not there counts as empty: one that is there but cannot be read
    // would otherwise be replaced by the added keys alone.
    if (opt.CreateMode != 1 || run.host.Exists(in_path)) {
      ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kIniFileNotFound,
                    " Aborting..", in_path);
      return ScanStatus::kInputNotOpened;
    }
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kEmptyFileUsed, "", in_path);
  }

  // The first line is read before the output exists, to give the output its line end.
  std::string_view line;
  bool have_line = in != nullptr && in->ReadLineView(&line);
  const platform::LineEnd end =
      have_line && in->FirstLineEndsInCrLf() ? platform::LineEnd::kCrLf : platform::kHostLineEnd;
  // An input that is not text of its encoding, or whose first line is too long, is refused
  // before anything is written.
  if (in != nullptr && in->status().bad_text()) {
    ReportBadInputText(opt, run, in_path, in->status());
    return ScanStatus::kInputBadText;
  }
  if (in != nullptr && in->status().line_too_long()) {
    ReportLineTooLong(opt, run, in_path);
    return ScanStatus::kInputLineTooLong;
  }
  const platform::TextEncoding encoding =
      in != nullptr ? in->encoding() : platform::TextEncoding::kBytes;
  std::unique_ptr<platform::LineWriter> out = platform::OpenTextWriter(
      run.host, out_path, end, encoding, platform::CreateMode::kExclusive, &status);
  if (out == nullptr) {
    if (status.refused()) {
      run.log.LogLabeled(opt.Verbose, 1, status.RefusalLabel(), ShownName(out_path));
    }
    run.log.LogLabeled(opt.Verbose, 1, "Can't open outputfile ", ShownName(out_path));
    return ScanStatus::kOutputNotCreated;
  }
  run.log.LogLabeled(opt.Verbose, 5, "InFile : ", ShownName(in_path));
  run.log.LogLabeled(opt.Verbose, 5, "OutFile: ", ShownName(out_path));

  const CommandIndex index(run.cmd);
  // Asked now, while the command records are in the cache: after 100 MB of text, a long list
  // costs a cache miss a record.
  const bool texts_read_back = extras != nullptr && CommandTextsReadBack(opt, run.cmd);
  ReadBackCheck checked(*out, end);
  std::string edited;
  // --keep-layout: new lines end as the first line of the file does.
  std::optional<LayoutWriter> layout;
  if (opt.KeepLayout == 1) {
    const std::optional<platform::LineEnd> first_end = have_line ? in->LastLineEnd() : std::nullopt;
    layout.emplace(checked, first_end.value_or(run.host.ResolveLineEnd(end)));
  }
  ScanState scan(index, layout ? static_cast<platform::LineWriter&>(*layout) : checked,
                 opt.CfgMode != 1);
  scan.layout = layout ? &*layout : nullptr;
  const bool any_line = have_line;
  // The bytes the writer ends each line with, for lines passed on as bytes.
  const platform::LineEnd out_end = run.host.ResolveLineEnd(end);
  const bool may_pass_runs = RunsMayPassAsBytes(opt);
  WholeFileRuleHorizon horizon(index);
  bool handed_to_disk = false;
  while (have_line) {
    if (layout) layout->SetInputLine(line, in->LastLineEnd());
    scan.whole_file_text_possible = horizon.LineMayHoldRuleText(*in);
    HandleLine(opt, run, line, &edited, &scan);
    scan.looked_up.reset();  // a view of the line
    if (scan.changed && !handed_to_disk) {
      // The new text will be kept: the disk may write it while the scan goes on, and the flush
      // of the copy back waits for less. A text without a change is removed unwritten.
      out->StartWriteback();
      handed_to_disk = true;
    }
    if (may_pass_runs && SectionPassesUntouched(opt, scan)) {
      PassUntouchedLines(opt, scan, *in, out_end, horizon, checked);
    }
    have_line = in->ReadLineView(&line);
  }
  if (in != nullptr && !in->status().ok()) {
    (void)out->Close();
    if (in->status().bad_text()) {
      ReportBadInputText(opt, run, in_path, in->status());
      return ScanStatus::kInputBadText;
    }
    if (in->status().line_too_long()) {
      ReportLineTooLong(opt, run, in_path);
      return ScanStatus::kInputLineTooLong;
    }
    // A read error is not the end of the file: what follows it would be lost in the rewrite.
    run.log.LogLabeled(opt.Verbose, 1, "Read error in input file ", ShownName(in_path));
    return ScanStatus::kInputReadError;
  }
  FinishScan(opt, run, &scan);
  if (layout) {
    // The text ends as the input ended: no empty line is added.
    layout->Finish(any_line && !in->LastLineEnd().has_value(), in != nullptr && in->EndMarkMet());
  } else if (extras != nullptr && extras->end_with_empty_line) {
    out->WriteLine("");
  }
  const platform::Status closed = out->Close();
  if (closed.bad_text()) {
    run.log.LogLabeled(opt.Verbose, 1, "Text not valid for the encoding of ",
                       ShownName(in_path) + ": " + closed.ErrorText());
    return ScanStatus::kOutputBadText;
  }
  if (!closed.ok()) return ScanStatus::kOutputWriteError;
  *changed = scan.changed;
  *line_end = end;
  if (extras != nullptr) {
    // --keep-layout writes the new text byte for byte, each line with its end.
    extras->reads_back = layout || (checked.alike() && texts_read_back);
    if (in != nullptr) extras->bytes_after_end_mark = in->BytesAfterEndMark();
    extras->encoding = encoding;
  }
  return ScanStatus::kOk;
}

}  // namespace kovra
