// ini/untouched_lines.cc -- how far the scanner may copy bytes without looking at each line.
#include "ini/untouched_lines.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "ini/key_line.h"

namespace kovra {

namespace {

// The LFs of a text, first to last. Lines are some 30 bytes long, so a search for each LF on
// its own (memchr) spends more on starting than on searching: the places of the LFs are taken
// 64 bytes at a time into a mask of bits instead, and handed out from it.
class LineFeeds {
 public:
  LineFeeds(const char* start, const char* stop) : block_(start), stop_(stop) {
    mask_ = MaskOf(block_);
  }

  // The next LF; nullptr when there is none.
  const char* Next() {
    while (mask_ == 0) {
      block_ += kBlock;
      if (block_ >= stop_) return nullptr;
      mask_ = MaskOf(block_);
    }
    const char* lf = block_ + __builtin_ctzll(mask_);
    mask_ &= mask_ - 1;
    return lf;
  }

 private:
  static constexpr size_t kBlock = 64;

  // A bit for each LF of the block at at (as far as the text goes).
  uint64_t MaskOf(const char* at) const {
    const size_t size = static_cast<size_t>(stop_ - at);
    uint64_t mask = 0;
#if defined(__SSE2__)
    if (size >= kBlock) {
      const __m128i lf = _mm_set1_epi8('\n');
      for (size_t part = 0; part < kBlock / 16; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + part * 16));
        const auto found = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
        mask |= static_cast<uint64_t>(found) << (part * 16);
      }
      return mask;
    }
#endif
    const size_t end = size < kBlock ? size : kBlock;
    for (size_t i = 0; i < end; ++i) {
      if (at[i] == '\n') mask |= uint64_t{1} << i;
    }
    return mask;
  }

  const char* block_;
  const char* const stop_;
  uint64_t mask_ = 0;
};

}  // namespace

size_t UntouchedLinesLength(std::string_view bytes, platform::LineEnd end, bool* lone_lf,
                            const Options* opt, const CommandIndex::Section* key_commands) {
  const bool crlf = end == platform::LineEnd::kCrLf;
  *lone_lf = false;
  const char* const start = bytes.data();
  const char* const stop = start + bytes.size();
  if (start == stop) return 0;
  const char* line = start;
  LineFeeds line_feeds(start, stop);
  while (const char* lf = line_feeds.Next()) {
    // The line without its line end: the reader drops the CR of a CR LF.
    const bool ends_crlf = lf > line && lf[-1] == '\r';
    if (ends_crlf && !crlf) break;
    const char* text_end = ends_crlf ? lf - 1 : lf;
    if (text_end == line) break;
    if (line[0] == '[' || (line[0] == ';' && text_end - line > 1 && line[1] == '[')) break;
    if (IsBlank(text_end[-1])) break;
    if (key_commands != nullptr && line[0] != ';' &&
        KeyLineMayChange(*opt, key_commands,
                         std::string_view(line, static_cast<size_t>(text_end - line)), 0)) {
      break;
    }
    if (!ends_crlf && crlf) *lone_lf = true;
    line = lf + 1;
  }
  return static_cast<size_t>(line - start);
}

namespace {

// Stores run at out with each LF that no CR comes before made a CR LF; returns the bytes stored.
// REQUIRES: out has room for 2 * run.size() + 16 bytes (whole steps of sixteen are stored).
size_t ExpandLoneLfs(std::string_view run, char* out) {
  const char* const first = run.data();
  const char* p = first;
  const char* const stop = first + run.size();
  char* o = out;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (stop - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), chunk);
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf));
    if (found == 0) {
      p += 16;
      o += 16;
      continue;
    }
    // The bytes before the LF are stored already; the LF goes after them.
    const int before = __builtin_ctz(static_cast<unsigned>(found));
    p += before;
    o += before;
    if (p == first || p[-1] != '\r') *o++ = '\r';
    *o++ = '\n';
    ++p;
  }
#endif
  for (; p < stop; ++p) {
    if (*p == '\n' && (p == first || p[-1] != '\r')) *o++ = '\r';
    *o++ = *p;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

void UntouchedLinesWriter::Write(std::string_view run, bool lone_lf_to_crlf) {
  if (!lone_lf_to_crlf) {
    out_.Write(run);
    return;
  }
  const size_t room = 2 * run.size() + 16;
  if (room > capacity_) {
    expanded_.reset(new char[room]);
    capacity_ = room;
  }
  out_.Write(std::string_view(expanded_.get(), ExpandLoneLfs(run, expanded_.get())));
}

}  // namespace kovra
