// base/text.h -- the byte-exact text rules that every reader and the INI engine share.
//
// Texts are byte strings; no encoding is assumed. A blank is the space or the tab and nothing
// else; case folding touches only a-z; a read past the end of a text yields NUL. <cctype> is not
// used on purpose: it follows the locale and treats '\r', '\v' and '\f' as blanks, which would
// change how command and INI lines are taken apart.
#ifndef KOVRA_BASE_TEXT_H_
#define KOVRA_BASE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// A blank is exactly the space or the tab; never '\r', '\v', '\f' or '\n'.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Upper-cases a-z only; every other byte, 0x80-0xFF included, is unchanged.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// The byte at i, or NUL at or past the end (GetSToken and others rely on this).
constexpr char CharAt(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// The text with a-z raised to A-Z.
[[nodiscard]] std::string UpperCase(std::string_view s);
// True when a and b are equal after UpperCase.
[[nodiscard]] bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// A hash of UpperCase(s), made without that copy: texts that EqualsIgnoreCase holds for hash
// alike. Eight bytes a step, for the look-up of every section head of a file.
[[nodiscard]] uint64_t HashIgnoringCase(std::string_view s);

// Without trailing / leading / both blanks. A text of blanks only gives "".
[[nodiscard]] std::string TrimRight(std::string_view s);
[[nodiscard]] std::string TrimLeft(std::string_view s);
[[nodiscard]] std::string Trim(std::string_view s);
// The first n bytes (all of s when n exceeds its length).
[[nodiscard]] std::string Left(std::string_view s, size_t n);
// The last n bytes; "" when n exceeds the length.
[[nodiscard]] std::string Right(std::string_view s, size_t n);
// True when s holds an '=' anywhere (always '=', never the configured delimiter).
[[nodiscard]] bool HasEqualSign(std::string_view s);

// The word at *pos: the bytes up to the next blank or the end. Leading blanks are not skipped
// (a blank at *pos gives ""); the blanks after the word are. *pos is left after them.
//   GetWord(" a", &pos = 0) == "" and pos == 1
std::string GetWord(std::string_view text, size_t* pos);

// Index of the first occurrence of needle in haystack at or after start, byte for byte;
// -1 when none. An empty needle is never found. (Signed and wide: INI lines have no length limit.)
[[nodiscard]] std::ptrdiff_t FindText(std::string_view haystack, std::string_view needle,
                                      size_t start);

// s without its leading and trailing blanks, as a view into s. (Here, to be inlined: the keys of
// the key lines of every section with commands are trimmed.)
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  while (begin < end && IsBlank(s[begin])) ++begin;
  return s.substr(begin, end - begin);
}
// s without its trailing blanks, as a view into s.
[[nodiscard]] inline std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A file name as the log, the console and diff headers show it: each control byte (0x00-0x1F,
// 0x7F) written as C writes it in a string (\a \b \t \n \v \f \r, any other as \x and two
// upper-case hex digits), so that a name cannot start a line of its own. Every other byte stays,
// the backslash included: a name without control bytes is shown exactly as it is.
//   ShownName("F:\\A\nB.INI") == "F:\\A\\nB.INI"; ShownName("\x1B[2J") == "\\x1B[2J"
[[nodiscard]] std::string ShownName(std::string_view name);
// A text as a terminal is given it: ShownName's escapes for every control byte but the tab, so
// that no byte of a file's text can move the cursor, set a window's title or start a line.
//   ShownText("a\tb\x1B]0;x\a") == "a\tb\\x1B]0;x\\a"
[[nodiscard]] std::string ShownText(std::string_view text);

// The words of a command line: the runs of bytes between blanks (space, tab). No quoting.
//   SplitAtBlanks("  a\tb  c ") == {"a", "b", "c"}
[[nodiscard]] std::vector<std::string> SplitAtBlanks(std::string_view line);

}  // namespace kovra

#endif  // KOVRA_BASE_TEXT_H_
