// ini/replace.h -- the r and R commands: text replaced in the raw lines of a section.
#ifndef KOVRA_INI_REPLACE_H_
#define KOVRA_INI_REPLACE_H_

#include <string>
#include <string_view>

#include "base/options.h"
#include "ini/command_index.h"

namespace kovra {

struct RunContext;

// Returns the line without its trailing blanks and with the replace rules of run.cmd applied, in
// list order (the last r or R line of the CMD file first). A rule reaches the line when its
// section is "[]" or the line's section: the section passed in (upper-cased, as the scanner
// keeps it), or for a line that is itself an INI section header ('[x]' or ';[x]') that header,
// upper-cased, so that a rule can rename the header of its own section.
//
// A rule replaces every occurrence of its search text from left to right (r without regard to
// case, R byte for byte); text that a replacement brought in is not searched again by the same
// rule, and an empty search text is never found.
//
// Sets *changed (never clears it) and logs the old and new line at level 6 when the result
// differs from the line given, trailing blanks included.
//   With 'r[]a=aa': "aaa" gives "aaaaaa".
std::string ApplyReplaceRules(const Options& opt, RunContext& run, const CommandIndex& index,
                              std::string_view line, std::string_view section, bool* changed);
// The same for the scanner, which keeps the index entry of its section at hand and reads lines
// as views. commands is the entry of the section whose rules reach the line: index.Find of
// OwnHeaderOf(line) for a line of header form, else of the current section. Returns line
// itself when nothing changes it,
// else a view of *edited, which holds the new line. A line without trailing blanks that no rule
// changes is not copied. With whole_file_text_possible false the caller knows that the line
// holds no search text of a rule of the whole file: those rules are looked for only once
// another rule has changed the line.
std::string_view ApplyReplaceRules(const Options& opt, RunContext& run, const CommandIndex& index,
                                   const CommandIndex::Section* commands, std::string_view line,
                                   bool whole_file_text_possible, std::string* edited,
                                   bool* changed);

// The header that a line of INI header form ('[x]' or ';[x]') is matched in, the rules of its
// own section: the line without its trailing blanks (and its ';'); empty for any other line.
//   OwnHeaderOf(";[Ports]  ") == "[Ports]"; OwnHeaderOf("a=[b]") == ""
[[nodiscard]] std::string_view OwnHeaderOf(std::string_view line);

// Where the search text of the rule at position rule of the ReplaceList is in text, at or after
// from (r without regard to case, R byte for byte); npos when it is not there.
[[nodiscard]] size_t FindRuleText(const CommandIndex& index, size_t rule, std::string_view text,
                                  size_t from);

}  // namespace kovra

#endif  // KOVRA_INI_REPLACE_H_
