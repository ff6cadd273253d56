/*
 * Finds a section and then a key in one forward pass over a LookupFile. FindHeader reads up to the
 * header and SearchBody goes on from there, so the file's read position links the two steps and
 * they cannot be swapped. LookUpIni reads the first body line itself, to notice an empty section,
 * and hands it on.
 */
#include "conditions/ini_lookup.h"

#include <utility>

#include "base/text.h"
#include "base/tokens.h"

namespace kovra {

namespace {

// Reads f up to the line that equals section; false at the end of the look-up, *last_line then
// holding the last line read.
bool FindHeader(LookupFile* f, std::string_view section, std::string* last_line) {
  std::string line;
  while (f->ReadLine(&line)) {
    if (EqualsIgnoreCase(line, section)) return true;
    *last_line = line;
  }
  return false;
}

void TraceSection(const Options& opt, LogSink& log, const IniQuery& q, std::string_view text) {
  if (q.trace_section) log.LogLabeled(opt.Verbose, 9, text, "");
}

// Offers the body lines, from line on, to q.key_matches.
void SearchBody(const Options& opt, LogSink& log, LookupFile* f, const IniQuery& q,
                std::string line, bool more, IniLookupResult* r) {
  // The line passed in has already been read, so it is handled before the next read; a match
  // leaves the file just after the matching line.
  for (; more; more = f->ReadLine(&line)) {
    if (CharAt(line, 0) == '[') {
      r->stopped_at_header = true;
      r->stop_line = line;
      return;
    }
    SplitKeyValue(opt, log, line, &r->key, &r->value);
    if (q.key_matches(r->key, r->value)) {
      r->key_found = true;
      return;
    }
  }
}

}  // namespace

IniLookupResult LookUpIni(const Options& opt, LogSink& log, LookupFile* f, const IniQuery& q) {
  IniLookupResult r;
  const std::string section(q.section);
  if (!FindHeader(f, q.section, &r.last_line)) {
    if (q.trace_section) {
      log.LogLabeled(opt.Verbose, 9, "NOT found Section <" + section + "> in ",
                     q.not_found_shown.value_or(r.last_line));
    }
    return r;
  }
  r.section_found = true;
  // FindHeader left the line before the header here, but last_line is reported only for a missing
  // section.
  r.last_line.clear();
  TraceSection(opt, log, q, "Found Section <" + section + ">");
  if (!q.key_matches) return r;
  std::string line;
  const bool more = f->ReadLine(&line);
  if (more && CharAt(line, 0) == '[') {
    TraceSection(opt, log, q, "Empty section found");
    r.section_empty = true;
  }
  // For an empty section this call stops at once on the header just read, recording it as
  // stop_line without calling key_matches.
  SearchBody(opt, log, f, q, std::move(line), more, &r);
  return r;
}

}  // namespace kovra
