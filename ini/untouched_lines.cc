// ini/untouched_lines.cc -- how far the scanner may copy bytes without looking at each line.
#include "ini/untouched_lines.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/find_byte.h"
#include "base/text.h"

namespace kovra {

size_t UntouchedLinesLength(std::string_view bytes, platform::LineEnd end, bool* lone_lf) {
  const bool crlf = end == platform::LineEnd::kCrLf;
  *lone_lf = false;
  const char* const start = bytes.data();
  const char* const stop = start + bytes.size();
  const char* line = start;
  while (line < stop) {
    const void* found = FindByte(line, '\n', static_cast<size_t>(stop - line));
    if (found == nullptr) break;
    const char* lf = static_cast<const char*>(found);
    // The line without its line end: the reader drops the CR of a CR LF.
    const bool ends_crlf = lf > line && lf[-1] == '\r';
    if (ends_crlf && !crlf) break;
    const char* text_end = ends_crlf ? lf - 1 : lf;
    if (text_end == line) break;
    if (line[0] == '[' || (line[0] == ';' && text_end - line > 1 && line[1] == '[')) break;
    if (IsBlank(text_end[-1])) break;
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
