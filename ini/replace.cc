// ini/replace.cc -- the replace rules.
#include "ini/replace.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/find_byte.h"
#include "base/run_context.h"
#include "base/text.h"

namespace kovra {

namespace {

// The section that a header line of INI form ('[x]' or ';[x]') is matched in: its own.
std::string HeaderSection(std::string_view line) {
  return UpperCase(line.substr(line[0] == ';' ? 1 : 0));
}

constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The high bit of each byte of the result is set where v has a zero byte, and only there (no
// borrow runs from one byte into the next).
uint64_t ZeroBytes(uint64_t v) { return ~(((v & ~kHighBits) + ~kHighBits) | v) & kHighBits; }

// Matches eight bytes at once against one byte of an upper-cased needle: UpperAscii(c) == n
// holds for c == n, and for a letter n also for its lower case, which differs in bit 0x20 alone.
struct ByteMatcher {
  explicit ByteMatcher(char n)
      : fold(n >= 'A' && n <= 'Z' ? 0x20 * kEveryByte : 0),
        pattern((static_cast<unsigned char>(n) * kEveryByte) | fold) {}
  uint64_t Matches(const char* p) const { return ZeroBytes((Load8(p) | fold) ^ pattern); }
  uint64_t fold;
  uint64_t pattern;
};

bool MatchesUpperCased(const char* p, std::string_view needle) {
  for (size_t k = 0; k < needle.size(); ++k) {
    if (UpperAscii(p[k]) != needle[k]) return false;
  }
  return true;
}

#if defined(__SSE2__)
// The first place i from from to last where at[i + k] == run[k] for every k below count (2 or
// 3), sixteen places a step; npos when there is none. Bytes that are no letters match only
// themselves in an upper-cased line too, so they are compared as they are.
// REQUIRES: at[last + count - 1] may be read.
size_t FindAnchorRun(const char* at, size_t from, size_t last, const char* run, size_t count) {
  const __m128i first = _mm_set1_epi8(run[0]);
  const __m128i second = _mm_set1_epi8(run[1]);
  const __m128i third = _mm_set1_epi8(count > 2 ? run[2] : 0);
  const auto matches = [at](size_t i, __m128i wanted) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
  };
  size_t i = from;
  for (; i + 15 <= last; i += 16) {
    unsigned found = matches(i, first) & matches(i + 1, second);
    if (count > 2) found &= matches(i + 2, third);
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
  }
  for (; i <= last; ++i) {
    if (at[i] == run[0] && at[i + 1] == run[1] && (count < 3 || at[i + 2] == run[2])) return i;
  }
  return std::string_view::npos;
}
#endif

// The first index at or after from where line, upper-cased, holds needle (upper-cased already);
// npos when none. The same as a search in UpperCase(line), without making that copy. A rule of
// the whole file meets every line, so the search must be quick where the needle is not: it
// looks for the places of one byte of the needle (memchr for the anchor, a byte that is no
// letter; else eight places at once for the first and the last byte), and only there compares
// the whole.
size_t FindUpperCased(std::string_view line, std::string_view needle, size_t anchor,
                      size_t anchor_run, size_t from) {
  if (needle.empty() || needle.size() > line.size()) return std::string_view::npos;
  const size_t last = line.size() - needle.size();  // the last place the needle fits
  const char* p = line.data();
#if defined(__SSE2__)
  if (anchor != std::string_view::npos && anchor_run >= 2) {
    for (size_t i = from; i <= last;) {
      i = FindAnchorRun(p + anchor, i, last, needle.data() + anchor, anchor_run);
      if (i == std::string_view::npos) break;
      if (MatchesUpperCased(p + i, needle)) return i;
      ++i;
    }
    return std::string_view::npos;
  }
#else
  (void)anchor_run;
#endif
  if (anchor != std::string_view::npos) {
    for (size_t i = from; i <= last;) {
      const void* hit = FindByte(p + i + anchor, needle[anchor], last - i + 1);
      if (hit == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(hit) - p) - anchor;
      if (MatchesUpperCased(p + i, needle)) return i;
      ++i;
    }
    return std::string_view::npos;
  }
  const ByteMatcher head(needle.front()), tail(needle.back());
  size_t i = from;
  for (; i + 7 <= last; i += 8) {
    if ((head.Matches(p + i) & tail.Matches(p + i + needle.size() - 1)) == 0) continue;
    for (size_t j = i; j < i + 8; ++j) {
      if (MatchesUpperCased(p + j, needle)) return j;
    }
  }
  for (; i <= last; ++i) {
    if (MatchesUpperCased(p + i, needle)) return i;
  }
  return std::string_view::npos;
}

// Where the rule's search text is in line, at or after from; npos when not there.
size_t FindNeedle(const CommandIndex::RuleSearch& search, std::string_view line, size_t from) {
  if (search.match_case) {
    return search.needle.empty() ? std::string_view::npos : line.find(search.needle, from);
  }
  return FindUpperCased(line, search.needle, search.anchor, search.anchor_run, from);
}

// Replaces the occurrence at at and every later one in *line, left to right. The search goes
// on right after each replaced text in the original line, which is the same as going on after
// the replacement in the new one: the replacement itself is never searched.
void ReplaceFrom(const CommandIndex::RuleSearch& search, const std::string& replacement, size_t at,
                 std::string* line) {
  std::string out;
  size_t from = 0;
  do {
    out.append(*line, from, at - from);
    out.append(replacement);
    from = at + search.needle.size();
    at = FindNeedle(search, *line, from);
  } while (at != std::string_view::npos);
  out.append(*line, from, std::string::npos);
  line->swap(out);
}

}  // namespace

std::string_view ApplyReplaceRules(const Options& opt, RunContext& run, const CommandIndex& index,
                                   const CommandIndex::Section* commands, std::string_view line,
                                   bool whole_file_text_possible, std::string* edited,
                                   bool* changed) {
  const bool trailing_blank = !line.empty() && IsBlank(line.back());
  if (!trailing_blank && !index.has_replace_rules()) return line;
  // The line is copied into *edited once something changes it: most lines meet no rule.
  bool copied = false;
  std::string_view current = line;
  if (trailing_blank) {
    while (!current.empty() && IsBlank(current.back())) current.remove_suffix(1);
    edited->assign(current);
    copied = true;
  }
  if (index.has_replace_rules()) {
    const CommandIndex::Section* rules = commands;
    if (CharAt(current, 0) == '[' || (CharAt(current, 0) == ';' && CharAt(current, 1) == '[')) {
      rules = index.Find(HeaderSection(current));
    }
    bool replaced = false;  // a rule has changed the line: any other may find its text now
    index.ForEachReplaceRule(rules, [&](size_t i, bool of_whole_file) {
      if (of_whole_file && !whole_file_text_possible && !replaced) return;
      const CommandIndex::RuleSearch& search = index.Search(i);
      const size_t at = FindNeedle(search, copied ? std::string_view(*edited) : line, 0);
      if (at == std::string_view::npos) return;
      if (!copied) edited->assign(line);
      copied = true;
      ReplaceFrom(search, run.cmd.replaces[i].replacement, at, edited);
      replaced = true;
    });
  }
  if (!copied) return line;
  if (*edited != line) {
    *changed = true;
    run.log.LogLabeled(opt.Verbose, 6, "Replacing: ", line);
    run.log.LogLabeled(opt.Verbose, 6, "    with : ", *edited);
  }
  return *edited;
}

size_t FindRuleText(const CommandIndex& index, size_t rule, std::string_view text, size_t from) {
  return FindNeedle(index.Search(rule), text, from);
}

std::string ApplyReplaceRules(const Options& opt, RunContext& run, const CommandIndex& index,
                              std::string_view line, std::string_view section, bool* changed) {
  std::string edited;
  return std::string(
      ApplyReplaceRules(opt, run, index, index.Find(section), line, true, &edited, changed));
}

}  // namespace kovra
