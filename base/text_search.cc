// base/text_search.cc -- the quick search for a replace rule's text.
#include "base/text_search.h"

#include <cstdint>
#include <cstring>

#include "base/text.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// GCC does not keep the stack aligned for 32-byte vectors on 64-bit Windows, so a spilled AVX
// register can fault there: Windows builds keep to SSE2.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define KOVRA_TEXT_SEARCH_AVX2 1
#endif

namespace kovra {

namespace {

// Where the bytes that are no letters begin: one that is no blank and no '=' first (a value's
// text rarely holds those), else the first of any kind; npos for a text of letters alone.
size_t RarestByte(std::string_view needle) {
  size_t found = std::string_view::npos;
  for (size_t k = 0; k < needle.size(); ++k) {
    const char c = needle[k];
    if (IsAsciiLetter(c)) continue;
    if (!IsBlank(c) && c != '=') return k;
    if (found == std::string_view::npos) found = k;
  }
  return found;
}

}  // namespace

TextSearch::TextSearch(std::string_view text, bool match_case)
    : needle_(match_case ? std::string(text) : UpperCase(text)), match_case_(match_case) {
  size_t offsets[kProbes];
  size_t count = 0;
  const auto take = [&](size_t k) {
    if (count == kProbes || k >= needle_.size()) return;
    for (size_t c = 0; c < count; ++c) {
      if (offsets[c] == k) return;
    }
    offsets[count++] = k;
  };
  // The bytes that are no letters from the rarest on, then the ends and the middle.
  const size_t rare = RarestByte(needle_);
  for (size_t k = rare; k < needle_.size() && k < rare + kProbes && !IsAsciiLetter(needle_[k]);
       ++k) {
    take(k);
  }
  if (!needle_.empty()) {
    take(needle_.size() - 1);
    take(0);
    take(needle_.size() / 2);
  }
  for (size_t c = 0; c < kProbes; ++c) {
    const size_t k = offsets[c < count ? c : count == 0 ? 0 : count - 1];
    const unsigned char byte = count == 0 ? 0 : static_cast<unsigned char>(needle_[k]);
    // An upper-cased letter and its lower case differ in bit 0x20 alone.
    const bool folded = !match_case && byte >= 'A' && byte <= 'Z';
    probes_[c] = Probe{count == 0 ? 0 : k, static_cast<unsigned char>(folded ? byte | 0x20 : byte),
                       static_cast<unsigned char>(folded ? 0x20 : 0)};
  }
}

bool TextSearch::MatchesAt(const char* p) const {
  if (match_case_) return std::memcmp(p, needle_.data(), needle_.size()) == 0;
  for (size_t k = 0; k < needle_.size(); ++k) {
    if (UpperAscii(p[k]) != needle_[k]) return false;
  }
  return true;
}

size_t TextSearch::Find(std::string_view text, size_t from) const {
  if (needle_.empty() || needle_.size() > text.size()) return std::string_view::npos;
  const size_t last = text.size() - needle_.size();  // the last place the needle fits
  const char* p = text.data();
  const bool avx2 = HasAvx2();
  for (size_t i = from; i <= last; ++i) {
    i = avx2 ? FindProbedPlaceAvx2(p, i, last, probes_) : FindProbedPlaceSse2(p, i, last, probes_);
    if (i == std::string_view::npos) break;
    if (MatchesAt(p + i)) return i;
  }
  return std::string_view::npos;
}

size_t FindProbedPlaceScalar(const char* p, size_t from, size_t last,
                             const TextSearch::Probe* probes) {
  for (size_t i = from; i <= last; ++i) {
    bool holds = true;
    for (size_t c = 0; c < TextSearch::kProbes && holds; ++c) {
      const TextSearch::Probe& probe = probes[c];
      holds = (static_cast<unsigned char>(p[i + probe.offset]) | probe.fold) == probe.value;
    }
    if (holds) return i;
  }
  return std::string_view::npos;
}

#if defined(__SSE2__)

namespace {

struct Sse2Probe {
  explicit Sse2Probe(const TextSearch::Probe& probe)
      : offset(probe.offset),
        value(_mm_set1_epi8(static_cast<char>(probe.value))),
        fold(_mm_set1_epi8(static_cast<char>(probe.fold))) {}
  __m128i Holds(const char* p) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, fold), value);
  }
  size_t offset;
  __m128i value;
  __m128i fold;
};

}  // namespace

size_t FindProbedPlaceSse2(const char* p, size_t from, size_t last,
                           const TextSearch::Probe* probes) {
  const Sse2Probe a(probes[0]), b(probes[1]), c(probes[2]);
  const auto places = [&](const char* at) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a.Holds(at), b.Holds(at)), c.Holds(at))));
  };
  size_t i = from;
  for (; i + 31 <= last; i += 32) {
    const unsigned found = places(p + i) | places(p + i + 16) << 16;
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
  }
  for (; i + 15 <= last; i += 16) {
    const unsigned found = places(p + i);
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
  }
  return FindProbedPlaceScalar(p, i, last, probes);
}

#else

size_t FindProbedPlaceSse2(const char* p, size_t from, size_t last,
                           const TextSearch::Probe* probes) {
  return FindProbedPlaceScalar(p, from, last, probes);
}

#endif

#if defined(KOVRA_TEXT_SEARCH_AVX2)

namespace {

// The places among the 32 from p where the probe holds, as bytes of all ones. Folded: the
// probe's byte is a letter of either case; else it is compared as it is, one step less.
template <bool kFolded>
__attribute__((target("avx2"))) inline __m256i Holds32(const char* p, size_t offset, __m256i value,
                                                       __m256i fold) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + offset));
  return _mm256_cmpeq_epi8(kFolded ? _mm256_or_si256(bytes, fold) : bytes, value);
}

// The places among the 32 from p where every probe holds, as bytes of all ones.
template <bool kFolded>
__attribute__((target("avx2"))) inline __m256i Holding32(const char* p,
                                                         const TextSearch::Probe* probes,
                                                         const __m256i* values,
                                                         const __m256i* folds) {
  const __m256i both = _mm256_and_si256(Holds32<kFolded>(p, probes[0].offset, values[0], folds[0]),
                                        Holds32<kFolded>(p, probes[1].offset, values[1], folds[1]));
  return _mm256_and_si256(both, Holds32<kFolded>(p, probes[2].offset, values[2], folds[2]));
}

__attribute__((target("avx2"))) inline uint64_t Places64(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The first place found in whole steps of 64 places; npos, with *rest at where the steps end,
// when there is none. The text rarely holds a place: two steps are tested at once by a single
// branch, and the masks are only made for the two where something was found.
template <bool kFolded>
__attribute__((target("avx2"))) size_t FindInSteps64(const char* p, size_t from, size_t last,
                                                     const TextSearch::Probe* probes,
                                                     size_t* rest) {
  __m256i values[TextSearch::kProbes], folds[TextSearch::kProbes];
  for (size_t c = 0; c < TextSearch::kProbes; ++c) {
    values[c] = _mm256_set1_epi8(static_cast<char>(probes[c].value));
    folds[c] = _mm256_set1_epi8(static_cast<char>(probes[c].fold));
  }
  size_t i = from;
  for (; i + 127 <= last; i += 128) {
    const __m256i a = Holding32<kFolded>(p + i, probes, values, folds),
                  b = Holding32<kFolded>(p + i + 32, probes, values, folds),
                  c = Holding32<kFolded>(p + i + 64, probes, values, folds),
                  d = Holding32<kFolded>(p + i + 96, probes, values, folds);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (_mm256_testz_si256(any, any)) continue;
    const uint64_t first = Places64(a, b);
    if (first != 0) return i + static_cast<size_t>(__builtin_ctzll(first));
    return i + 64 + static_cast<size_t>(__builtin_ctzll(Places64(c, d)));
  }
  for (; i + 63 <= last; i += 64) {
    const uint64_t found = Places64(Holding32<kFolded>(p + i, probes, values, folds),
                                    Holding32<kFolded>(p + i + 32, probes, values, folds));
    if (found != 0) return i + static_cast<size_t>(__builtin_ctzll(found));
  }
  *rest = i;
  return std::string_view::npos;
}

}  // namespace

size_t FindProbedPlaceAvx2(const char* p, size_t from, size_t last,
                           const TextSearch::Probe* probes) {
  // A text of no letters (or a case-sensitive one) folds no probe.
  const bool folded = (probes[0].fold | probes[1].fold | probes[2].fold) != 0;
  size_t rest = from;
  const size_t found = folded ? FindInSteps64<true>(p, from, last, probes, &rest)
                              : FindInSteps64<false>(p, from, last, probes, &rest);
  return found != std::string_view::npos ? found : FindProbedPlaceSse2(p, rest, last, probes);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#else

size_t FindProbedPlaceAvx2(const char* p, size_t from, size_t last,
                           const TextSearch::Probe* probes) {
  return FindProbedPlaceSse2(p, from, last, probes);
}

bool HasAvx2() { return false; }

#endif

}  // namespace kovra
