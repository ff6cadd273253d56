// platform/text_encoding.cc -- byte-order marks, UTF-16 to UTF-8 and back.
#include "platform/text_encoding.h"

#include <utility>

namespace platform {
namespace {

constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);
constexpr std::string_view kUtf16LeMark("\xFF\xFE", 2);
constexpr std::string_view kUtf16BeMark("\xFE\xFF", 2);

constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// REQUIRES: cp is at most 0x10FFFF and no surrogate, as nothing is checked here; Decode sorts
// surrogates out first. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// unit must fit in 16 bits, since the cast of unit >> 8 keeps one byte; EncodeUtf16 splits larger
// code points before it calls this.
void AppendUnit(uint32_t unit, bool big_endian, std::string* out) {
  const char hi = static_cast<char>(unit >> 8);
  const char lo = static_cast<char>(unit & 0xFF);
  out->push_back(big_endian ? hi : lo);
  out->push_back(big_endian ? lo : hi);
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
  *used = 0;
  // Nothing is rewound here: high_ keeps a first half that had no second, and *out keeps the text
  // decoded before the bad unit.
  const auto bad = [this](uint64_t at) {
    error_ = BadText("Not valid UTF-16 at byte " + std::to_string(at));
    return Result::kBad;
  };
  for (char c : chunk) {
    // Counted before anything is decided, so *used includes the last byte of the unit that ends
    // the call. When a unit's first byte came in the chunk before, only its second is counted
    // here.
    ++*used;
    ++offset_;
    if (!have_byte_) {
      byte_ = static_cast<uint8_t>(c);
      have_byte_ = true;
      continue;
    }
    have_byte_ = false;
    const uint8_t second = static_cast<uint8_t>(c);
    const uint32_t unit =
        big_endian_ ? (uint32_t{byte_} << 8 | second) : (uint32_t{second} << 8 | byte_);
    const uint64_t unit_offset = offset_ - 2;
    if (high_ != 0) {
      if (!IsLowSurrogate(unit)) return bad(high_offset_);
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((uint32_t{high_} - 0xD800) << 10) + (unit - 0xDC00), out);
      high_ = 0;
      continue;
    }
    if (IsHighSurrogate(unit)) {
      high_ = static_cast<uint16_t>(unit);
      high_offset_ = unit_offset;
      continue;
    }
    if (IsLowSurrogate(unit)) return bad(unit_offset);
    // U+001A ends the text as the byte 0x1A ends an 8-bit file.
    if (unit == 0x1A) return Result::kEndMark;
    AppendUtf8(unit, out);
  }
  return Result::kMore;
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

bool EncodeUtf16(std::string_view utf8, bool big_endian, std::string* out) {
  const size_t start = out->size();
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp = 0;
    if (!NextCodePoint(utf8, &i, &cp)) {
      out->resize(start);
      return false;
    }
    if (cp < 0x10000) {
      AppendUnit(cp, big_endian, out);
    } else {
      // What is left fits in 20 bits, ten for each half: 0x1F600 becomes 0xF600, which gives
      // 0xD800 + 0x3D and 0xDC00 + 0x200.
      cp -= 0x10000;
      AppendUnit(0xD800 + (cp >> 10), big_endian, out);
      AppendUnit(0xDC00 + (cp & 0x3FF), big_endian, out);
    }
  }
  return true;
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

// The mark goes out before the status is looked at, and an empty utf8 adds no text to it;
// WriteTextFileAtomically counts on that.
void EncodingLineWriter::Put(std::string_view utf8) {
  Start();
  if (!status_.ok()) return;
  if (!IsUtf16(enc_)) {
    out_.Write(utf8);
    return;
  }
  scratch_.clear();
  if (!EncodeUtf16(utf8, enc_ == TextEncoding::kUtf16Be, &scratch_)) {
    status_ = BadText("Not valid UTF-8 for UTF-16 in line " + std::to_string(line_number_ + 1) +
                      " of the new text");
    return;
  }
  out_.Write(scratch_);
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
