// base/find_byte.h -- the first place of a byte in a range of bytes, quick with any C library.
//
// Lines are found by their LF, one search a line, so that search sets the pace of a scan.
// glibc's memchr looks at many bytes at once; the memchr of the Windows C runtime (msvcrt)
// looks at one at a time, which made the scan of a 100 MB file several times slower on Windows
// than on Linux. FindByte calls memchr where it is known to be quick and searches sixteen bytes
// at once with SSE2, which every x86-64 processor has, elsewhere.
//
//   const char* lf = FindByte(text.data(), '\n', text.size());  // nullptr when there is none
#ifndef KOVRA_BASE_FIND_BYTE_H_
#define KOVRA_BASE_FIND_BYTE_H_

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovra {

#if defined(__SSE2__)
// FindByte by SSE2: sixteen bytes a step, the rest one by one. Built wherever SSE2 is, so that
// its test runs on every build, whichever search FindByte takes there.
inline const char* FindByteSse2(const char* bytes, char byte, size_t size) {
  const __m128i wanted = _mm_set1_epi8(byte);
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted));
    if (found != 0) return bytes + i + __builtin_ctz(static_cast<unsigned>(found));
  }
  for (; i < size; ++i) {
    if (bytes[i] == byte) return bytes + i;
  }
  return nullptr;
}
#endif

// The first byte equal to byte among the size bytes at bytes; nullptr when none is. The
// arguments stand as memchr's do.
inline const char* FindByte(const char* bytes, char byte, size_t size) {
#if defined(__GLIBC__) || !defined(__SSE2__)
  return static_cast<const char*>(std::memchr(bytes, byte, size));
#else
  return FindByteSse2(bytes, byte, size);
#endif
}

}  // namespace kovra

#endif  // KOVRA_BASE_FIND_BYTE_H_
