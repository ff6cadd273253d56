#include "base/text.h"

#include <string>
#include <string_view>
#include <utility>

namespace {

// A counted text holds NUL bytes like any other byte; only its size ends it. So every scan below
// stops at the size, and CharAt supplies the NUL only past the end.

constexpr int16_t kNumberMax = 32767;

// The index of the first byte of the run of digits that ends s (s.size() when s ends in none).
size_t TrailingDigitsStart(std::string_view s) {
  size_t i = s.size();
  while (i > 0 && IsDigit(s[i - 1])) --i;
  return i;
}

// A directory separator of a DOS path; '/' counts as '\' so that host paths split the same way.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The length of a leading drive 'X:' (one ASCII letter and a colon), else 0.
size_t DriveLength(std::string_view path) {
  const char c = UpperAscii(CharAt(path, 0));
  return c >= 'A' && c <= 'Z' && CharAt(path, 1) == ':' ? 2 : 0;
}

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string TrimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  return std::string(s.substr(0, end));
}

std::string TrimLeft(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && IsBlank(s[begin])) ++begin;
  return std::string(s.substr(begin));
}

std::string Trim(std::string_view s) { return std::string(TrimBlanks(s)); }

std::string Left(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

std::string Right(std::string_view s, size_t n) {
  if (n > s.size()) return std::string();
  return std::string(s.substr(s.size() - n));
}

bool HasEqualSign(std::string_view s) { return s.find('=') != std::string_view::npos; }

std::string GetWord(std::string_view text, size_t* pos) {
  size_t i = *pos;
  if (i >= text.size()) return std::string();
  while (i < text.size() && !IsBlank(text[i])) ++i;
  std::string word(text.substr(*pos, i - *pos));
  while (i < text.size() && IsBlank(text[i])) ++i;
  *pos = i;
  return word;
}

std::string GetSToken(const Options& opt, LogSink& log, size_t* pos, std::string_view text) {
  size_t i = *pos;
  std::string token;
  if (CharAt(text, i) == '"') {
    // No escape: the next quote closes the token, and without one it runs to the end.
    ++i;
    while (i < text.size() && text[i] != '"') token.push_back(text[i++]);
  } else {
    while (i < text.size() && !IsBlank(text[i]) && text[i] != ')') token.push_back(text[i++]);
  }
  // The expression parser needs the ')' that ends a word on the word itself ('b)' of 'b) AND x').
  if (CharAt(text, i) == ')') {
    token.push_back(')');
    ++i;
  }
  if (CharAt(text, i) == '"') ++i;
  while (i < text.size() && IsBlank(text[i])) ++i;
  *pos = i;
  log.LogLabeled(opt.Verbose, 99, "GetSToken returns : ", token);
  return token;
}

std::ptrdiff_t FindText(std::string_view haystack, std::string_view needle, size_t start) {
  if (needle.empty() || start > haystack.size()) return -1;
  const size_t at = haystack.find(needle, start);
  return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at);
}

int16_t GetNum(const Options& opt, LogSink& log, std::string_view text) {
  const std::string_view digits = text.substr(TrailingDigitsStart(text));
  log.LogLabeled(opt.Verbose, 9, "GetNum returns : ", digits);
  // A run too large for a 16-bit number gives the largest one rather than a wrapped value, so a
  // key such as 'Device40000' still counts as numbered high, never negative.
  int32_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > kNumberMax) return kNumberMax;
  }
  return static_cast<int16_t>(value);
}

std::string SNum(const Options& opt, LogSink& log, std::string_view text) {
  std::string result = TrimRight(UpperCase(text.substr(0, TrailingDigitsStart(text))));
  log.LogLabeled(opt.Verbose, 9, "SNum returns :", result);
  return result;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  while (begin < end && IsBlank(s[begin])) ++begin;
  return s.substr(begin, end - begin);
}

void SplitKeyValueViews(const Options& opt, std::string_view line, std::string_view* key,
                        std::string_view* value) {
  const size_t p = line.find(opt.DelimiterChar());
  if (p != std::string_view::npos) {
    *key = TrimBlanks(line.substr(0, p));
    *value = TrimBlanks(line.substr(p + 1));
    return;
  }
  *value = std::string_view();
  if (opt.CfgMode == 1) {
    // NET.CFG lines like 'LINK DRIVER NE2000' part at the last space. A space at index 0 does
    // not count, nor does a tab: '  PORT' gives an empty key and the value 'PORT'.
    std::string_view t = line;
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    const size_t s = t.rfind(' ');
    if (s != std::string_view::npos && s >= 1) {
      *key = TrimBlanks(line.substr(0, s));
      *value = TrimBlanks(line.substr(s + 1));
      return;
    }
  }
  *key = TrimBlanks(line);
}

void SplitKeyValue(const Options& opt, LogSink& log, std::string_view line, std::string* key,
                   std::string* value) {
  std::string_view k, v;
  SplitKeyValueViews(opt, line, &k, &v);
  // The views may point into *key or *value: the copies are made before either is assigned.
  std::string key_copy(k), value_copy(v);
  *key = std::move(key_copy);
  *value = std::move(value_copy);
  log.LogLabeled(opt.Verbose, 19, "ActKey : ", *key);
  log.LogLabeled(opt.Verbose, 19, "ActVal : ", *value);
}

void SplitCommandText(const Options& opt, LogSink& log, std::string* text, std::string* section,
                      std::string* key, std::string* value) {
  *text = TrimRight(*text);
  key->clear();
  value->clear();
  const size_t close = text->find(']');
  if (close == std::string::npos) {
    *section = *text;
    return;
  }
  *section = text->substr(0, close + 1);
  SplitKeyValue(opt, log, std::string_view(*text).substr(close + 1), key, value);
}

bool IsSectionHead(const Options& opt, std::string_view line) {
  switch (opt.CfgMode) {
    case 0:
      return CharAt(line, 0) == '[';
    case 2:
      return false;
    default:
      // NET.CFG: a head is any line that starts in the first column and holds no delimiter.
      return !IsBlank(CharAt(line, 0)) && line.find(opt.DelimiterChar()) == std::string_view::npos;
  }
}

std::string ShownName(std::string_view name) {
  // The letters of C's escapes for 0x07-0x0D; the other control bytes have none.
  constexpr std::string_view kLetters = "abtnvfr";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out.push_back(c);
    } else if (b >= 0x07 && b <= 0x0D) {
      out.push_back('\\');
      out.push_back(kLetters[b - 0x07]);
    } else {
      out.append("\\x");
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::string BackupName(std::string_view path) {
  // Only the file name part has an extension: 'F:\A.B\WIN' gets ".bak" appended.
  size_t name_start = DriveLength(path);
  for (size_t i = name_start; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) name_start = i + 1;
  }
  const size_t dot = path.rfind('.');
  const size_t stem_end = dot != std::string_view::npos && dot >= name_start ? dot : path.size();
  std::string out(path.substr(0, stem_end));
  out.append(".bak");
  return out;
}

std::string QualifyPath(std::string_view path) {
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  bool has_directory = false;
  for (char c : path) has_directory = has_directory || c == '\\' || c == '/';
  if (has_drive || has_directory) return std::string(path);
  return ".\\" + std::string(path);
}
