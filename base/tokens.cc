// base/tokens.cc -- tokens, numbered keys and key/value splits.
#include "base/tokens.h"

#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace kovra {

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

}  // namespace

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

namespace {

// line.find(c) for a c that is most of the time among a key line's first bytes: a library
// search spends more on starting than this does on finding it there. Eight bytes a step: a byte
// equal to c is a zero byte of x = bytes ^ pattern, and the lowest high bit of
// (x - 0x01...) & ~x & 0x80... is that of the first zero byte (a borrow marks only bytes above
// one).
size_t FindNear(std::string_view line, char c) {
  constexpr size_t kNear = 24;
  size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  for (; i + 8 <= line.size() && i < kNear; i += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, line.data() + i, sizeof bytes);
    const uint64_t x = bytes ^ pattern;
    const uint64_t zero = (x - kOnes) & ~x & kHighBits;
    if (zero != 0) return i + static_cast<size_t>(__builtin_ctzll(zero)) / 8;
  }
#endif
  for (; i < line.size() && i < kNear; ++i) {
    if (line[i] == c) return i;
  }
  const size_t rest = line.substr(i).find(c);
  return rest == std::string_view::npos ? rest : i + rest;
}

}  // namespace

void SplitKeyValueViews(const Options& opt, std::string_view line, std::string_view* key,
                        std::string_view* value) {
  const size_t p = FindNear(line, opt.DelimiterChar());
  if (p != std::string_view::npos) {
    *key = TrimBlanks(line.substr(0, p));
    if (value != nullptr) *value = TrimBlanks(line.substr(p + 1));
    return;
  }
  if (value != nullptr) *value = std::string_view();
  if (opt.CfgMode == 1) {
    // NET.CFG lines like 'LINK DRIVER NE2000' part at the last space. A space at index 0 does
    // not count, nor does a tab: '  PORT' gives an empty key and the value 'PORT'.
    std::string_view t = line;
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    const size_t s = t.rfind(' ');
    if (s != std::string_view::npos && s >= 1) {
      *key = TrimBlanks(line.substr(0, s));
      if (value != nullptr) *value = TrimBlanks(line.substr(s + 1));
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
  TraceKeyValue(opt, log, *key, *value);
}

void TraceKeyValue(const Options& opt, LogSink& log, std::string_view key, std::string_view value) {
  log.LogLabeled(opt.Verbose, 19, "ActKey : ", key);
  log.LogLabeled(opt.Verbose, 19, "ActVal : ", value);
}

bool SplitCommandTextViews(const Options& opt, std::string_view text, std::string_view* section,
                           std::string_view* key, std::string_view* value) {
  text = TrimTrailingBlanks(text);
  const size_t close = text.find(']');
  if (close == std::string_view::npos) {
    *section = text;
    *key = *value = std::string_view();
    return false;
  }
  *section = text.substr(0, close + 1);
  SplitKeyValueViews(opt, text.substr(close + 1), key, value);
  return true;
}

void SplitCommandText(const Options& opt, LogSink& log, std::string* text, std::string* section,
                      std::string* key, std::string* value) {
  text->resize(TrimTrailingBlanks(*text).size());  // in place: the line is not copied
  std::string_view s, k, v;
  const bool split = SplitCommandTextViews(opt, *text, &s, &k, &v);
  *section = s;
  *key = k;
  *value = v;
  if (split) TraceKeyValue(opt, log, *key, *value);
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

}  // namespace kovra
