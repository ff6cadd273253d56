// platform/text_encoding.h -- the encodings of text files that start with a byte-order mark.
//
// Above this layer every line is 8-bit text, and UTF-8 where it is not plain 8-bit. A file that
// starts with the UTF-8 byte-order mark is read without it; one that starts with the UTF-16 mark
// (little- or big-endian) is decoded into UTF-8 lines, so that commands, which are 8-bit or UTF-8
// text, match it. Writing turns the lines back into the file's own encoding, its mark first. Any
// other file is bytes, read and written as they are.
#ifndef KOVRA_PLATFORM_TEXT_ENCODING_H_
#define KOVRA_PLATFORM_TEXT_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/status.h"

namespace platform {

// The byte-order mark that starts a file of encoding e; empty for kBytes.
std::string_view ByteOrderMark(TextEncoding e);

// The encoding that the first bytes of a file announce, and the size of its mark in *mark_size
// (0 for kBytes). head holds at least the first 3 bytes, or the whole file when it is shorter.
TextEncoding DetectEncoding(std::string_view head, size_t* mark_size);

// An error of text that its encoding cannot hold: Status::error() is kBadText and
// Status::ErrorText() the context, which says what and where ("Not valid UTF-16 at byte 7").
Status BadText(std::string what);

// Turns UTF-16 bytes into UTF-8, chunk by chunk: a chunk may end inside a code unit or between
// the two halves of a surrogate pair. Offsets count the bytes of the whole file.
class Utf16Decoder {
 public:
  enum class Result : uint8_t {
    kMore,     // every byte of the chunk was taken
    kEndMark,  // a U+001A ended the text; *used counts the bytes up to and including it
    kBad,      // not UTF-16 (a lone surrogate); error() says where
  };

  // first_offset: the offset in the file of the first byte given (the size of the mark).
  Utf16Decoder(bool big_endian, uint64_t first_offset)
      : big_endian_(big_endian), offset_(first_offset) {}

  // Appends the UTF-8 form of the code units in chunk to *out and sets *used to the number of
  // bytes taken.
  Result Decode(std::string_view chunk, std::string* out, size_t* used);
  // Decode into dst, which has room for MaxDecodedSize(chunk.size()) bytes; *written is the
  // number of bytes stored there.
  Result DecodeInto(std::string_view chunk, char* dst, size_t* written, size_t* used);
  // The most bytes that a chunk of chunk_bytes decodes to: three a code unit, and four for a
  // surrogate pair whose first half came with the chunk before.
  static constexpr size_t MaxDecodedSize(size_t chunk_bytes) {
    return (chunk_bytes / 2 + 1) * 3 + 4;
  }
  // At the end of the file: false, with error(), when a byte (an odd length) or the first half
  // of a surrogate pair is left over.
  bool Finish();
  const Status& error() const { return error_; }

 private:
  // Stores the UTF-8 form of one code unit at *d (or keeps the first half of a pair).
  Result TakeUnit(uint32_t unit, uint64_t unit_offset, char** d);
  Result Bad(uint64_t at);

  bool big_endian_;
  uint64_t offset_;  // of the next byte given
  bool have_byte_ = false;
  uint8_t byte_ = 0;
  uint16_t high_ = 0;  // a first half of a surrogate pair that waits for its second; 0 when none
  uint64_t high_offset_ = 0;
  Status error_;
};

// The whole text of a file that starts with a UTF-16 mark, as UTF-8 without the mark, for
// showing it (a U+001A and what follows it are kept, as 0x1A, so that nothing is hidden).
// False, with *utf8 unchanged, for a file without that mark or one that is not valid UTF-16.
bool DecodeUtf16File(std::string_view file, std::string* utf8);

// Appends the UTF-16 form of utf8 to *out. Returns false, with *out unchanged, when utf8 is not
// valid UTF-8 (a byte of another code page, a cut sequence, an overlong form, a surrogate).
bool EncodeUtf16(std::string_view utf8, bool big_endian, std::string* out);
// Stores the UTF-16 form of utf8 at dst, which has room for 2 * utf8.size() bytes, and sets
// *written to the bytes stored. Returns the bytes of utf8 taken: utf8.size(), or the place of
// the first sequence that is not valid UTF-8.
size_t EncodeUtf16Into(std::string_view utf8, bool big_endian, char* dst, size_t* written);

// A LineWriter that writes the lines it is given in encoding enc, as bytes through out (which
// it does not own, and whose own line end is not used): the mark first, also for an output
// without lines, then each line and the line end end. A line that the encoding cannot hold (not
// UTF-8, for UTF-16) is not written, and every write after it is dropped: status() and Close
// report it as kBadText, "Not valid UTF-8 for UTF-16 in line N of the new text" (from 1).
class EncodingLineWriter : public LineWriter {
 public:
  // REQUIRES: end is kLf or kCrLf (resolved by the host), enc is not kBytes.
  EncodingLineWriter(LineWriter& out, TextEncoding enc, LineEnd end);

  void WriteLine(std::string_view line) override;
  void Write(std::string_view bytes) override;
  // Writes the mark when nothing was written yet, then closes out.
  Status Close() override;
  // Ok, or the first text that could not be encoded.
  const Status& status() const { return status_; }

 private:
  void Start();
  void Put(std::string_view utf8);

  LineWriter& out_;
  TextEncoding enc_;
  std::string end_;  // the line end, encoded
  // The encoded form of a piece of text, made at the first; left uninitialised.
  static constexpr size_t kPiece = 32 * 1024;
  std::unique_ptr<char[]> scratch_;
  uint64_t line_number_ = 0;
  bool started_ = false;
  Status status_;
};

// What Host::OpenLineWriter does, in the encoding enc: kBytes gives the host's own writer.
std::unique_ptr<LineWriter> OpenTextWriter(Host& host, const std::string& path, LineEnd end,
                                           TextEncoding enc, CreateMode mode, Status* status);
// What Host::WriteFileAtomically does, with fill's lines written in the encoding enc.
Status WriteTextFileAtomically(Host& host, const std::string& path, LineEnd end, TextEncoding enc,
                               const std::function<bool(LineWriter&)>& fill);

}  // namespace platform

#endif  // KOVRA_PLATFORM_TEXT_ENCODING_H_
