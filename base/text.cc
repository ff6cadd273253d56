#include "base/text.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace kovra {

namespace {

// A counted text holds NUL bytes like any other byte; only its size ends it. So every scan below
// stops at the size, and CharAt supplies the NUL only past the end.

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// The eight bytes with a-z raised: a byte is a lower-case letter when its low seven bits reach
// 'a' and not past 'z' and its high bit is clear; such a byte loses bit 0x20.
uint64_t UpperAscii8(uint64_t v) {
  const uint64_t low7 = v & ~kHighBits;
  const uint64_t from_a = low7 + (0x80 - 'a') * kEveryByte;
  const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kEveryByte;
  const uint64_t lower = from_a & ~past_z & ~v & kHighBits;
  return v ^ (lower >> 2);
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93u;
  h ^= h >> 32;
  return h;
}

}  // namespace

uint64_t HashIgnoringCase(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15u ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, s.data() + i, sizeof v);
    h = Mix(h ^ UpperAscii8(v));
  }
  if (i < s.size()) {
    uint64_t v = 0;
    std::memcpy(&v, s.data() + i, s.size() - i);
    h = Mix(h ^ UpperAscii8(v));
  }
  return Mix(h);
}

namespace {

// The bytes of s from at, eight (four) of them, as one number.
uint64_t Load8(std::string_view s, size_t at) {
  uint64_t v;
  std::memcpy(&v, s.data() + at, sizeof v);
  return v;
}
uint64_t Load4(std::string_view s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, sizeof v);
  return v;
}

// Whether the bytes of two numbers are equal after UpperAscii, byte by byte.
bool Equal8IgnoringCase(uint64_t a, uint64_t b) {
  return a == b || UpperAscii8(a) == UpperAscii8(b);
}

}  // namespace

// Keys and section names are compared at every key line of a section with commands: eight bytes
// a step, and a text of 4 to 8 bytes as its first four and last four (they overlap; every byte
// is in one of them).
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  if (size < 4) {
    for (size_t i = 0; i < size; ++i) {
      if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
  }
  if (size <= 8) {
    return Equal8IgnoringCase(Load4(a, 0) | Load4(a, size - 4) << 32,
                              Load4(b, 0) | Load4(b, size - 4) << 32);
  }
  for (size_t i = 0; i + 8 <= size; i += 8) {
    if (!Equal8IgnoringCase(Load8(a, i), Load8(b, i))) return false;
  }
  return Equal8IgnoringCase(Load8(a, size - 8), Load8(b, size - 8));
}

std::string TrimRight(std::string_view s) { return std::string(TrimTrailingBlanks(s)); }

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

std::ptrdiff_t FindText(std::string_view haystack, std::string_view needle, size_t start) {
  if (needle.empty() || start > haystack.size()) return -1;
  const size_t at = haystack.find(needle, start);
  return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at);
}

namespace {

std::string EscapeControlBytes(std::string_view name, bool keep_tab) {
  // The letters of C's escapes for 0x07-0x0D; the other control bytes have none.
  constexpr std::string_view kLetters = "abtnvfr";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0x20 && b != 0x7F) || (keep_tab && c == '\t')) {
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

}  // namespace

std::string ShownName(std::string_view name) { return EscapeControlBytes(name, false); }

std::string ShownText(std::string_view text) { return EscapeControlBytes(text, true); }

std::vector<std::string> SplitAtBlanks(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace kovra
