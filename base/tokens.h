// base/tokens.h -- the text rules that read the run's options or trace what they do: tokens of
// command and condition lines, numbered keys, and the split of a line into key and value.
#ifndef KOVRA_BASE_TOKENS_H_
#define KOVRA_BASE_TOKENS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log_sink.h"
#include "base/options.h"

namespace kovra {

// The token at *pos: up to a blank, a ')' or the end; or, when it starts with '"', up to the next
// '"' (blanks and parentheses inside stay; no escape). A ')' that ends an unquoted token is kept
// on it ('b)' from 'b) AND x'). Blanks after the token are skipped. Traced at level 99.
//   GetSToken on '"a b" x' gives "a b", pos at the x; on '"x' gives "x".
std::string GetSToken(const Options& opt, LogSink& log, size_t* pos, std::string_view text);

// The number formed by the digits at the very end of text; 0 when it does not end in a digit.
// A digit run beyond 32767 gives 32767. Traced at level 9.
int16_t GetNum(const Options& opt, LogSink& log, std::string_view text);

// text without its trailing digits, upper-cased, then TrimRight ('file12' gives "FILE").
// Traced at level 9.
std::string SNum(const Options& opt, LogSink& log, std::string_view text);

// Splits an INI or command line into key and value at the first delimiter (Options::Delimiter);
// without one, in NET.CFG mode 1 at the last space at index 1 or more; else the whole line is
// the key. Both parts are trimmed. Traced at level 19.
void SplitKeyValue(const Options& opt, LogSink& log, std::string_view line, std::string* key,
                   std::string* value);

// The same parts as views into line, without the traces: for the scanner's look-ups, which must
// not copy every line. value may be nullptr where only the key is wanted.
void SplitKeyValueViews(const Options& opt, std::string_view line, std::string_view* key,
                        std::string_view* value);

// Splits the text of an edit command (after its command character): *text becomes its TrimRight;
// section is everything up to and including the first ']' (the whole text without one, key and
// value then empty); the rest goes through SplitKeyValue.
void SplitCommandText(const Options& opt, LogSink& log, std::string* text, std::string* section,
                      std::string* key, std::string* value);

// The same parts as views into text, without the traces; true when text holds a ']', whose
// key and value SplitCommandText traces as SplitKeyValue does (TraceKeyValue).
bool SplitCommandTextViews(const Options& opt, std::string_view text, std::string_view* section,
                           std::string_view* key, std::string_view* value);
// The level-19 traces of a key and value split.
void TraceKeyValue(const Options& opt, LogSink& log, std::string_view key, std::string_view value);

// Whether a line of the file heads a section, by NET.CFG mode: mode 0 when it starts with '[';
// mode 2 never; modes 1 and 3-9 when it starts with no blank and holds no delimiter (so an
// empty line does).
[[nodiscard]] bool IsSectionHead(const Options& opt, std::string_view line);

}  // namespace kovra

#endif  // KOVRA_BASE_TOKENS_H_
