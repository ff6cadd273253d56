#include "conditions/subst.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "base/tokens.h"
#include "conditions/values.h"
#include "platform/host.h"

namespace kovra {

namespace {

// The '%' pass: one left-to-right scan that collects a name between two '%'.
std::string SubstPercent(const Options& opt, RunContext& run, std::string_view text, EFunc efunc) {
  run.log.LogLabeled(opt.Verbose, 99, "SubstVar with % called : ", text);
  std::string out;
  std::string name;
  bool in_name = false;
  size_t i = 0;
  while (i < text.size()) {
    std::string& target = in_name ? name : out;
    const char c = text[i];
    const char next = CharAt(text, i + 1);
    if (c == '$' && next == '$') {
      target.append("$$");
      i += 2;
    } else if (c == '$' && next == '(') {
      // The byte after '$(' passes unexamined, so '$(%PATH)' keeps its '%'.
      target.append(text.substr(i, 3));
      i += 3;
    } else if (c == '%' && next == '%') {
      target.push_back('%');
      i += 2;
    } else if (c == '%' && !in_name) {
      in_name = true;
      name.clear();
      ++i;
    } else if (c == '%') {
      const std::string value = efunc(opt, run, name);
      run.log.LogLabeled(opt.Verbose, 9, "EFunc variable: ", name);
      run.log.LogLabeled(opt.Verbose, 9, "EFunc returns : ", value);
      out.append(value);
      in_name = false;
      ++i;
    } else {
      target.push_back(c);
      ++i;
    }
  }
  if (in_name) {
    // The tail after a lone '%' stays as written: '100%' is 100%.
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kUnbalancedPercent, text);
    out.push_back('%');
    out.append(name);
  }
  run.log.LogLabeled(opt.Verbose, 99, "SubstVar return with   : ", out);
  return out;
}

// One application of the '$' pass. A nested reference is resolved by a further application to
// its name; frames stand in for recursion, so that the depth of nesting costs no stack.
struct DollarFrame {
  std::string_view input;  // always a piece of the text of the outermost call
  size_t pos = 0;
  std::string out;
};

// Reads the reference that starts at the '$' of '$(' at f->pos and moves f->pos past it.
// Returns its name: everything after '$(' up to and including the ')' that closes it, or the rest
// of the input when none does. The name is a piece of the input, as every byte is kept.
std::string_view ReadReference(const Options& opt, RunContext& run, DollarFrame* f, bool* nested) {
  const std::string_view in = f->input;
  size_t i = f->pos + 2;
  const size_t start = i;
  int depth = 1;
  *nested = false;
  while (i < in.size() && depth > 0) {
    if (in[i] == ')') {
      --depth;
      ++i;
    } else if (in[i] == '$' && CharAt(in, i + 1) == '$') {
      i += 2;
    } else if (in[i] == '$' && CharAt(in, i + 1) == '(') {
      ++depth;
      *nested = true;
      i += 2;
    } else {
      ++i;
    }
  }
  if (depth > 0) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kMissingDollarParen, in);
  }
  f->pos = i;
  return in.substr(start, i - start);
}

void AppendValue(const Options& opt, RunContext& run, EFunc efunc, std::string_view name,
                 std::string* out) {
  run.log.LogLabeled(opt.Verbose, 99, "Envfound : ", name);
  const std::string value = efunc(opt, run, name);
  run.log.LogLabeled(opt.Verbose, 99, "Returned : ", value);
  out->append(value);
}

std::string SubstDollar(const Options& opt, RunContext& run, std::string_view text, EFunc efunc) {
  std::vector<DollarFrame> frames;
  frames.push_back(DollarFrame{text, 0, std::string()});
  run.log.LogLabeled(opt.Verbose, 99, "SubstVar with $ called : ", text);
  while (true) {
    DollarFrame& f = frames.back();
    if (f.pos >= f.input.size()) {
      run.log.LogLabeled(opt.Verbose, 99, "SubstVar return with   : ", f.out);
      std::string resolved = std::move(f.out);
      frames.pop_back();
      if (frames.empty()) return resolved;
      // resolved is the parent's name with its inner references replaced; its final ')' stays.
      run.log.LogLabeled(opt.Verbose, 99, "Nested Var returned : ", resolved);
      AppendValue(opt, run, efunc, resolved, &frames.back().out);
      continue;
    }
    const char c = f.input[f.pos];
    const char next = CharAt(f.input, f.pos + 1);
    if (c == '$' && next == '$') {
      f.out.append("$$");  // DeDupe reduces it after the whole pass
      f.pos += 2;
    } else if (c == '$' && next == '(') {
      bool nested = false;
      const std::string_view name = ReadReference(opt, run, &f, &nested);
      if (!nested) {
        AppendValue(opt, run, efunc, name, &f.out);
        continue;
      }
      run.log.LogLabeled(opt.Verbose, 99, "Nested Var found    : ", name);
      frames.push_back(DollarFrame{name, 0, std::string()});  // f is not used past this point
      run.log.LogLabeled(opt.Verbose, 99, "SubstVar with $ called : ", name);
    } else {
      f.out.push_back(c);
      ++f.pos;
    }
  }
}

}  // namespace

std::string SubstVar(const Options& opt, RunContext& run, char marker, std::string_view text,
                     EFunc efunc) {
  return marker == '%' ? SubstPercent(opt, run, text, efunc) : SubstDollar(opt, run, text, efunc);
}

std::string SubstEnv(const Options& opt, RunContext& run, std::string line, int16_t /*do_it*/) {
  // Most lines name no variable: without a '%' the pass gives the line back, and only its
  // level-99 trace would tell that it ran.
  if (line.find('%') == std::string::npos && !run.log.Shows(opt.Verbose, 99)) return line;
  return SubstVar(opt, run, '%', line, EnvLookup);
}

std::string ProcessVarline(const Options& opt, RunContext& run, std::string line, int16_t do_it) {
  // Trimmed in place: returned as it is, it is moved.
  std::string trimmed = std::move(line);
  size_t blanks = 0;
  while (blanks < trimmed.size() && IsBlank(trimmed[blanks])) ++blanks;
  trimmed.erase(0, blanks);
  // Without a '$' the line is no assignment and nothing in it changes (see below); only the
  // traces of level 99 would tell that its first token was read.
  const bool traced = run.log.Shows(opt.Verbose, 99);
  if (!traced && trimmed.find('$') == std::string::npos) return trimmed;
  size_t pos = 0;
  const std::string token = GetSToken(opt, run.log, &pos, trimmed);
  // A line that opens with an empty token (blank, or "") expands no reference.
  if (token.empty()) return DeDupe(opt, run, trimmed);
  // An assignment is neither expanded nor reduced: its operands keep '$(X)' and '$$' literally.
  if (token.compare(0, 2, "$(") == 0) {
    return ProcessAssignment(opt, run, trimmed, token, pos, do_it);
  }
  // Without a '$' neither the pass nor DeDupe changes the line (see SubstEnv).
  if (trimmed.find('$') == std::string::npos && !traced) return trimmed;
  return DeDupe(opt, run, SubstVar(opt, run, '$', trimmed, VarLookup));
}

std::string DeDupe(const Options& opt, RunContext& run, std::string_view text) {
  run.log.LogLabeled(opt.Verbose, 99, "Value before DeDupe: ", text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The pair is consumed whole: '$$$' keeps two dollars, not one.
    if (text[i] == '$' && CharAt(text, i + 1) == '$') ++i;
    out.push_back(text[i]);
  }
  run.log.LogLabeled(opt.Verbose, 99, "Value after  DeDupe: ", out);
  return out;
}

std::string EnvLookup(const Options& opt, RunContext& run, std::string_view name) {
  const std::optional<std::string> value = run.host.GetEnv(std::string(name));
  if (!value) {
    run.log.LogLabeled(opt.Verbose, 3, "ENV Var not defined ", name);
    return std::string();
  }
  return *value;
}

}  // namespace kovra
