// platform/text_encoding.cc -- byte-order marks, UTF-16 to UTF-8 and back.
#include "platform/text_encoding.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);
constexpr std::string_view kUtf16LeMark("\xFF\xFE", 2);
constexpr std::string_view kUtf16BeMark("\xFE\xFF", 2);

constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Stores the UTF-8 form of cp at d; returns the place after it.
char* PutUtf8(uint32_t cp, char* d) {
  if (cp < 0x80) {
    *d++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *d++ = static_cast<char>(0xC0 | (cp >> 6));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (cp >> 12));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (cp >> 18));
    *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return d;
}

char* PutUnit(uint32_t unit, bool big_endian, char* d) {
  const char hi = static_cast<char>(unit >> 8);
  const char lo = static_cast<char>(unit & 0xFF);
  d[0] = big_endian ? hi : lo;
  d[1] = big_endian ? lo : hi;
  return d + 2;
}

// Nearly every code unit of an INI file is ASCII: the runs of them are turned over in blocks,
// sixteen units a step with SSE2 (which every x86-64 processor has), eight by a plain loop
// elsewhere. A block stops at the first unit that is not ASCII or is U+001A, which the callers
// take one by one.

// The bytes at the start of units[0, size) that are whole code units below U+0080 other than
// U+001A, in blocks; their ASCII form goes to *d, which moves past it.
size_t DecodeAsciiRun(const uint8_t* units, size_t size, bool big_endian, char** d) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i not_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i end_mark = _mm_set1_epi8(0x1A);
  const __m128i zero = _mm_setzero_si128();
  const auto load_units = [&](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
    return big_endian ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v;
  };
  // 32 units a step: all below U+0080, then packed into bytes, none of them 0x1A.
  for (; size - i >= 64; i += 64) {
    const __m128i a = load_units(i), b = load_units(i + 16);
    const __m128i c = load_units(i + 32), e = load_units(i + 48);
    const __m128i high =
        _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e)), not_ascii);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF) break;
    const __m128i first = _mm_packus_epi16(a, b);
    const __m128i second = _mm_packus_epi16(c, e);
    const __m128i marks =
        _mm_or_si128(_mm_cmpeq_epi8(first, end_mark), _mm_cmpeq_epi8(second, end_mark));
    if (_mm_movemask_epi8(marks) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(*d), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(*d + 16), second);
    *d += 32;
  }
#endif
  const size_t lo = big_endian ? 1 : 0;
  for (; size - i >= 16; i += 16) {
    unsigned refused = 0;
    for (size_t k = 0; k < 8; ++k) {
      const uint8_t low = units[i + 2 * k + lo];
      refused |=
          static_cast<unsigned>(units[i + 2 * k + 1 - lo] != 0 || low >= 0x80 || low == 0x1A);
    }
    if (refused != 0) break;
    for (size_t k = 0; k < 8; ++k) (*d)[k] = static_cast<char>(units[i + 2 * k + lo]);
    *d += 8;
  }
  return i;
}

// The bytes at the start of utf8[0, size) that are ASCII, in blocks; their UTF-16 form goes to
// *d, which moves past it, and the LFs among them are added to *line_feeds (the writer of a run
// of lines counts them for its messages, in the same pass).
size_t EncodeAsciiRun(const uint8_t* utf8, size_t size, bool big_endian, char** d,
                      uint64_t* line_feeds) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i one = _mm_set1_epi8(1);
  __m128i lf_sums = zero;  // two 64-bit counts
  const auto put = [&](__m128i bytes) {
    const __m128i first =
        big_endian ? _mm_unpacklo_epi8(zero, bytes) : _mm_unpacklo_epi8(bytes, zero);
    const __m128i second =
        big_endian ? _mm_unpackhi_epi8(zero, bytes) : _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(*d), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(*d + 16), second);
    *d += 32;
  };
  // 32 bytes a step.
  for (; size - i >= 32; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8 + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8 + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
    put(a);
    put(b);
    const __m128i lfs = _mm_add_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, lf), one),
                                     _mm_and_si128(_mm_cmpeq_epi8(b, lf), one));
    lf_sums = _mm_add_epi64(lf_sums, _mm_sad_epu8(lfs, zero));
  }
  *line_feeds += static_cast<uint64_t>(_mm_cvtsi128_si32(lf_sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(lf_sums, 8)));
#endif
  for (; size - i >= 8; i += 8) {
    unsigned high = 0;
    for (size_t k = 0; k < 8; ++k) high |= utf8[i + k];
    if (high >= 0x80) break;
    for (size_t k = 0; k < 8; ++k) {
      *line_feeds += utf8[i + k] == '\n';
      *d = PutUnit(utf8[i + k], big_endian, *d);
    }
  }
  return i;
}

// The code point of the UTF-8 sequence at s[*i], which moves past it; false for a byte that
// starts no valid sequence there (a continuation byte, a cut or overlong sequence, a surrogate,
// a value past U+10FFFF).
bool NextCodePoint(std::string_view s, size_t* i, uint32_t* cp) {
  // The cast keeps bytes from 0x80 up positive where char is signed. *i must be below s.size(), as
  // the first read is not checked.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(*i);
  size_t len = 0;
  // The smallest value that needs len bytes. C0 AF decodes to 0x2F, below the 0x80 of a two-byte
  // sequence, and so is refused as overlong.
  uint32_t min = 0;
  if (b0 < 0x80) {
    *cp = b0;
    *i += 1;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, *cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, *cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, *cp = b0 & 0x07;
  } else {
    return false;
  }
  if (s.size() - *i < len) return false;
  for (size_t k = 1; k < len; ++k) {
    const uint8_t b = byte(*i + k);
    if ((b & 0xC0) != 0x80) return false;
    *cp = (*cp << 6) | (b & 0x3F);
  }
  // A refusal leaves *i where it was, but *cp may already hold a partial value.
  if (*cp < min || *cp > 0x10FFFF || IsHighSurrogate(*cp) || IsLowSurrogate(*cp)) return false;
  *i += len;
  return true;
}

// The longest start of utf8 of at most limit bytes that ends before the first byte of a
// sequence, so that pieces of a long text are encoded without cutting a code point.
size_t PieceLength(std::string_view utf8, size_t limit) {
  if (utf8.size() <= limit) return utf8.size();
  size_t end = limit;
  for (int back = 0; back < 3 && end > 1 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80;
       ++back) {
    --end;
  }
  return end;
}

// EncodeUtf16Into, adding the LFs of the text taken to *line_feeds.
size_t EncodeCountingLines(std::string_view utf8, bool big_endian, char* dst, size_t* written,
                           uint64_t* line_feeds) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  char* d = dst;
  size_t i = 0;
  while (i < utf8.size()) {
    if (utf8.size() - i >= 8) {
      i += EncodeAsciiRun(p + i, utf8.size() - i, big_endian, &d, line_feeds);
      if (i == utf8.size()) break;
    }
    if (p[i] < 0x80) {  // the end of a run, or a short text
      *line_feeds += p[i] == '\n';
      d = PutUnit(p[i++], big_endian, d);
      continue;
    }
    uint32_t cp = 0;
    if (!NextCodePoint(utf8, &i, &cp)) break;
    if (cp < 0x10000) {
      *line_feeds += cp == '\n';
      d = PutUnit(cp, big_endian, d);
    } else {
      cp -= 0x10000;
      d = PutUnit(0xD800 + (cp >> 10), big_endian, d);
      d = PutUnit(0xDC00 + (cp & 0x3FF), big_endian, d);
    }
  }
  *written = static_cast<size_t>(d - dst);
  return i;
}

}  // namespace

std::string_view ByteOrderMark(TextEncoding e) {
  switch (e) {
    case TextEncoding::kUtf8Bom:
      return kUtf8Mark;
    case TextEncoding::kUtf16Le:
      return kUtf16LeMark;
    case TextEncoding::kUtf16Be:
      return kUtf16BeMark;
    case TextEncoding::kBytes:
      break;
  }
  return std::string_view();
}

TextEncoding DetectEncoding(std::string_view head, size_t* mark_size) {
  for (TextEncoding e : {TextEncoding::kUtf8Bom, TextEncoding::kUtf16Le, TextEncoding::kUtf16Be}) {
    const std::string_view mark = ByteOrderMark(e);
    // substr stops at the end of head, so a head shorter than the mark compares unequal. No mark
    // is the start of another, so the order of the three does not matter.
    if (head.substr(0, mark.size()) == mark) {
      *mark_size = mark.size();
      return e;
    }
  }
  *mark_size = 0;
  return TextEncoding::kBytes;
}

Status BadText(std::string what) { return Status::Error(kBadText, std::move(what)); }

Utf16Decoder::Result Utf16Decoder::Decode(std::string_view chunk, std::string* out, size_t* used) {
  // Through a buffer of its own, a piece at a time: room for the whole chunk would be filled
  // for nothing where a U+001A ends the decoding early, again for every call after one.
  constexpr size_t kPieceBytes = 4096;
  char decoded[MaxDecodedSize(kPieceBytes)];
  *used = 0;
  Result result = Result::kMore;
  while (result == Result::kMore && *used < chunk.size()) {
    size_t written = 0, taken = 0;
    result = DecodeInto(chunk.substr(*used, kPieceBytes), decoded, &written, &taken);
    out->append(decoded, written);
    *used += taken;
  }
  return result;
}

Utf16Decoder::Result Utf16Decoder::DecodeInto(std::string_view chunk, char* dst, size_t* written,
                                              size_t* used) {
  const auto* p = reinterpret_cast<const uint8_t*>(chunk.data());
  const size_t n = chunk.size();
  const uint64_t chunk_offset = offset_;
  char* d = dst;
  size_t i = 0;
  Result result = Result::kMore;
  // A code unit whose first byte came with the chunk before.
  uint32_t unit = 0;
  uint64_t unit_offset = 0;
  if (have_byte_ && n > 0) {
    have_byte_ = false;
    unit = big_endian_ ? (uint32_t{byte_} << 8 | p[0]) : (uint32_t{p[0]} << 8 | byte_);
    unit_offset = chunk_offset - 1;
    i = 1;
    result = TakeUnit(unit, unit_offset, &d);
  }
  while (result == Result::kMore && n - i >= 2) {
    if (high_ == 0) i += DecodeAsciiRun(p + i, n - i, big_endian_, &d);
    if (n - i < 2) break;
    unit = big_endian_ ? (uint32_t{p[i]} << 8 | p[i + 1]) : (uint32_t{p[i + 1]} << 8 | p[i]);
    unit_offset = chunk_offset + i;
    i += 2;
    result = TakeUnit(unit, unit_offset, &d);
  }
  if (result == Result::kMore && i < n) {
    byte_ = p[i];
    have_byte_ = true;
    i = n;
  }
  offset_ = chunk_offset + i;
  *used = i;
  *written = static_cast<size_t>(d - dst);
  return result;
}

Utf16Decoder::Result Utf16Decoder::TakeUnit(uint32_t unit, uint64_t unit_offset, char** d) {
  if (high_ != 0) {
    if (!IsLowSurrogate(unit)) return Bad(high_offset_);
    *d = PutUtf8(0x10000 + ((uint32_t{high_} - 0xD800) << 10) + (unit - 0xDC00), *d);
    high_ = 0;
    return Result::kMore;
  }
  if (IsHighSurrogate(unit)) {
    high_ = static_cast<uint16_t>(unit);
    high_offset_ = unit_offset;
    return Result::kMore;
  }
  if (IsLowSurrogate(unit)) return Bad(unit_offset);
  // U+001A ends the text as the byte 0x1A ends an 8-bit file.
  if (unit == 0x1A) return Result::kEndMark;
  *d = PutUtf8(unit, *d);
  return Result::kMore;
}

Utf16Decoder::Result Utf16Decoder::Bad(uint64_t at) {
  error_ = BadText("Not valid UTF-16 at byte " + std::to_string(at));
  return Result::kBad;
}

// The surrogate is looked at first, since it stands before a leftover byte. For the file FF FE 0A,
// offset_ goes from 2 to 3 and the odd byte is reported at 2.
bool Utf16Decoder::Finish() {
  if (high_ != 0) {
    error_ = BadText("Not valid UTF-16 at byte " + std::to_string(high_offset_));
    return false;
  }
  if (have_byte_) {
    error_ = BadText("Not valid UTF-16 at byte " + std::to_string(offset_ - 1) + ": odd length");
    return false;
  }
  return true;
}

bool DecodeUtf16File(std::string_view file, std::string* utf8) {
  size_t mark = 0;
  const TextEncoding enc = DetectEncoding(file.substr(0, 3), &mark);
  if (!IsUtf16(enc)) return false;
  Utf16Decoder decoder(enc == TextEncoding::kUtf16Be, mark);
  // Collected apart, so that a failure half way leaves *utf8 as it was.
  std::string text;
  std::string_view rest = file.substr(mark);
  for (;;) {
    size_t used = 0;
    const Utf16Decoder::Result result = decoder.Decode(rest, &text, &used);
    if (result == Utf16Decoder::Result::kBad) return false;
    rest.remove_prefix(used);
    if (result == Utf16Decoder::Result::kMore) break;
    // Decode takes the U+001A without appending it, so it is put back here; the same decoder then
    // goes on with what follows, its offsets still right.
    text.push_back('\x1A');
  }
  if (!decoder.Finish()) return false;
  *utf8 = std::move(text);
  return true;
}

size_t EncodeUtf16Into(std::string_view utf8, bool big_endian, char* dst, size_t* written) {
  uint64_t line_feeds = 0;
  return EncodeCountingLines(utf8, big_endian, dst, written, &line_feeds);
}

bool EncodeUtf16(std::string_view utf8, bool big_endian, std::string* out) {
  const size_t start = out->size();
  out->resize(start + 2 * utf8.size());
  size_t written = 0;
  const bool whole = EncodeUtf16Into(utf8, big_endian, &(*out)[start], &written) == utf8.size();
  out->resize(whole ? start + written : start);
  return whole;
}

EncodingLineWriter::EncodingLineWriter(LineWriter& out, TextEncoding enc, LineEnd end)
    : out_(out), enc_(enc) {
  const std::string_view bytes = LineEndBytes(end);
  if (IsUtf16(enc_)) {
    (void)EncodeUtf16(bytes, enc_ == TextEncoding::kUtf16Be, &end_);
  } else {
    end_.assign(bytes.data(), bytes.size());
  }
}

// Put and Close both come through here first, and started_ lets the mark out once, before any
// text.
void EncodingLineWriter::Start() {
  if (started_) return;
  started_ = true;
  out_.Write(ByteOrderMark(enc_));
}

void EncodingLineWriter::Put(std::string_view utf8) {
  Start();
  if (!status_.ok()) return;
  if (!IsUtf16(enc_)) {
    out_.Write(utf8);
    return;
  }
  // A run of whole lines comes in one piece (the lines a scan passes on untouched): it is
  // encoded a piece at a time into scratch_, and its lines are counted for the message.
  if (scratch_ == nullptr) scratch_.reset(new char[2 * kPiece]);
  while (!utf8.empty()) {
    const size_t piece = PieceLength(utf8, kPiece);
    size_t written = 0;
    const size_t took = EncodeCountingLines(utf8.substr(0, piece), enc_ == TextEncoding::kUtf16Be,
                                            scratch_.get(), &written, &line_number_);
    if (took < piece) {
      status_ = BadText("Not valid UTF-8 for UTF-16 in line " + std::to_string(line_number_ + 1) +
                        " of the new text");
      return;
    }
    out_.Write(std::string_view(scratch_.get(), written));
    utf8.remove_prefix(piece);
  }
}

void EncodingLineWriter::WriteLine(std::string_view line) {
  Put(line);
  if (status_.ok()) out_.Write(end_);
  ++line_number_;
}

// Each call is encoded on its own, so for UTF-16 the bytes must not end inside a UTF-8 sequence:
// C3 in one call and A9 in the next is refused.
void EncodingLineWriter::Write(std::string_view bytes) { Put(bytes); }

// out_ is closed even after a refused text; the encoding error then takes the place of what
// closing returned.
Status EncodingLineWriter::Close() {
  Start();
  Status closed = out_.Close();
  return status_.ok() ? closed : status_;
}

namespace {

// An EncodingLineWriter that owns the writer it writes through.
class OwningEncodingWriter : public LineWriter {
 public:
  OwningEncodingWriter(std::unique_ptr<LineWriter> out, TextEncoding enc, LineEnd end)
      : out_(std::move(out)), enc_(*out_, enc, end) {}
  ~OwningEncodingWriter() override { (void)enc_.Close(); }

  void WriteLine(std::string_view line) override { enc_.WriteLine(line); }
  void Write(std::string_view bytes) override { enc_.Write(bytes); }
  Status Close() override { return enc_.Close(); }
  void StartWriteback() override { out_->StartWriteback(); }

 private:
  // Declared before enc_, which refers to *out_: members are built in this order and destroyed in
  // reverse.
  std::unique_ptr<LineWriter> out_;
  EncodingLineWriter enc_;
};

}  // namespace

std::unique_ptr<LineWriter> OpenTextWriter(Host& host, const std::string& path, LineEnd end,
                                           TextEncoding enc, CreateMode mode, Status* status) {
  std::unique_ptr<LineWriter> out = host.OpenLineWriter(path, end, mode, status);
  if (out == nullptr || enc == TextEncoding::kBytes) return out;
  return std::make_unique<OwningEncodingWriter>(std::move(out), enc, host.ResolveLineEnd(end));
}

Status WriteTextFileAtomically(Host& host, const std::string& path, LineEnd end, TextEncoding enc,
                               const std::function<bool(LineWriter&)>& fill) {
  if (enc == TextEncoding::kBytes) return host.WriteFileAtomically(path, end, fill);
  // fill's caller gets only a bool, so the encoding error is carried out of the lambda here; false
  // alone would lose what was wrong and where.
  Status encoded;
  Status written = host.WriteFileAtomically(path, end, [&](LineWriter& out) {
    EncodingLineWriter enc_out(out, enc, host.ResolveLineEnd(end));
    const bool filled = fill(enc_out);
    enc_out.Write(std::string_view());  // the mark, also for a fill without lines
    encoded = enc_out.status();
    return filled && encoded.ok();
  });
  return encoded.ok() ? written : encoded;
}

}  // namespace platform
