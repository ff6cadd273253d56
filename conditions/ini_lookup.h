// conditions/ini_lookup.h -- the one search of a section and a key in INI text.
//
// The INI system variables (_INIVALUE, _MAXNUMKEY and their _FILE forms), the INFILE and ININI
// conditions and the S command all find a section and a key in a file read through LookupFile,
// with the same rules: a header is a whole trimmed line equal to the section as written
// (brackets included) without regard to case; its body runs to the next line that starts with
// '[' or to the end of the look-up (conditions/lookup_file.h); each body line is split into key
// and value as SplitKeyValue splits it. What each of them logs differs: the search traces what
// its caller asks for and returns the rest, for the caller to log.
#ifndef KOVRA_CONDITIONS_INI_LOOKUP_H_
#define KOVRA_CONDITIONS_INI_LOOKUP_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/log_sink.h"
#include "base/options.h"
#include "conditions/lookup_file.h"

namespace kovra {

// What to look up.
struct IniQuery {
  // The header line sought, as shown in the traces; compared blind to case.
  std::string_view section;
  // Called with the key and value of each body line in turn (in the file's case) until it
  // returns true: that line is the one found. Empty: only the header is sought, and the file is
  // left on the line after it, unread.
  std::function<bool(const std::string& key, const std::string& value)> key_matches;
  // Traces the section's search at level 9: "NOT found Section <s> in " with not_found_shown,
  // or with the last line read when not_found_shown is empty (an empty text when no line was
  // read); "Found Section <s>"; "Empty section found" when the line after the header is one.
  bool trace_section = false;
  std::optional<std::string_view> not_found_shown;
};

// What the look-up found.
struct IniLookupResult {
  bool section_found = false;
  // The section not found: the last line read ("" when the file has none).
  std::string last_line;
  // The line after the header is a header itself: no body line was offered to key_matches.
  bool section_empty = false;
  // A body line matched; key and value are then its parts.
  bool key_found = false;
  // key_found: the matching line's parts. Otherwise those of the last body line offered to
  // key_matches ("" when there was none).
  std::string key;
  std::string value;
  // No line matched and the body ended at a header (section_empty included), whose line is
  // stop_line; false when it ended at the end of the look-up.
  bool stopped_at_header = false;
  std::string stop_line;
};

// Reads f up to the section's header and, when q.key_matches is set, through the section's
// body until a line matches. Each body line offered to key_matches is split, which traces its
// parts at level 19 ("ActKey : ", "ActVal : "); a header that ends the body is not split.
IniLookupResult LookUpIni(const Options& opt, LogSink& log, LookupFile* f, const IniQuery& q);

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_INI_LOOKUP_H_
