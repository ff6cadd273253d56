// platform/buffered_io.h -- the line rules of text files, over any source and sink of bytes.
//
// Both hosts read and write text through these classes, so MemHost applies exactly the rules of
// PosixHost: only the source of the bytes (a file descriptor, a string) differs.
#ifndef KOVRA_PLATFORM_BUFFERED_IO_H_
#define KOVRA_PLATFORM_BUFFERED_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/status.h"
#include "platform/text_encoding.h"

namespace platform {

// The buffer size of readers and writers on real files: large enough that a 100 MB file takes
// a few hundred reads.
inline constexpr size_t kFileBufferSize = 256 * 1024;

// The buffer for reading a file of file_size bytes: the whole file and one byte more (so that
// the second read already meets the end) when that is less than kFileBufferSize, else
// kFileBufferSize. A small file then costs no large allocation.
//   ReadBufferSizeFor(10065) == 10066; ReadBufferSizeFor(1 << 30) == kFileBufferSize
[[nodiscard]] size_t ReadBufferSizeFor(uint64_t file_size);

// A LineReader over chunks of bytes that a subclass delivers. The buffer holds one chunk; a line
// longer than the buffer is assembled across chunks, up to kovra::kMaxTextLine bytes: at a longer
// line the reading ends with kLineTooLong. The first bytes decide the encoding: a
// byte-order mark is dropped, and after a UTF-16 mark each chunk is decoded into UTF-8 before
// lines are looked for in it.
class BufferedLineReader : public LineReader {
 public:
  // REQUIRES: buffer_size > 0.
  explicit BufferedLineReader(size_t buffer_size);

  bool ReadLine(std::string* line) override;
  // Views the buffer where the line lies in it whole; only a line across chunks is copied.
  bool ReadLineView(std::string_view* line) override;
  bool FirstLineEndsInCrLf() const override { return first_line_crlf_; }
  TextEncoding encoding() const override { return encoding_; }
  uint64_t BytesAfterEndMark() override;
  std::optional<LineEnd> LastLineEnd() const override { return last_line_end_; }
  bool EndMarkMet() const override { return ended_by_mark_; }
  Status status() const override { return status_; }
  void LimitLineLength(size_t max_line) override;
  // The text of the chunk: for a UTF-16 file, what it decoded to.
  std::string_view Pending() const override { return std::string_view(text_ + pos_, end_ - pos_); }
  void Consume(size_t n) override;
  uint64_t PendingOffset() const override { return chunk_offset_ + pos_; }

 protected:
  // Stores up to size bytes at buffer and sets *got to their number; 0 bytes mean the end of
  // the file. Returns the error when the bytes cannot be read.
  virtual Status Fill(char* buffer, size_t size, size_t* got) = 0;

 private:
  // Reads the next chunk of text. Returns false at the end or on an error.
  bool Refill();
  // Reads the first chunk into buffer_, at least the longest mark's bytes where the file has
  // them, and takes the encoding from them: *got bytes were read, the first *mark of them the
  // byte-order mark.
  Status ReadFirstChunk(size_t* got, size_t* mark);
  // Fill, counting the bytes in raw_read_.
  Status FillCounted(char* buffer, size_t size, size_t* got);
  // Where in the buffer a chunk of bytes read from the source begins: at the same place in a
  // cache line as its first byte's place in the file. A copy out of the page cache into a
  // buffer at another place costs several times more on some processors.
  char* ChunkStart() const;
  // The next chunk of a UTF-16 file, decoded into decoded_.
  bool RefillDecoded();
  // Drops the CR of a CR LF and notes the line end of the first line.
  void EndLine(std::string* line, bool ended_by_lf);
  // Ends the reading at a line longer than kovra::kMaxTextLine and frees what *line held of it.
  // Returns false, as ReadLine does then.
  bool StopAtLongLine(std::string* line);

  // Left uninitialised: only the bytes that Fill stores are read.
  std::unique_ptr<char[]> storage_;  // buffer_, aligned, and room to move a chunk's start
  char* buffer_;                     // the bytes of one chunk, as read, from ChunkStart() on
  size_t buffer_size_;
  size_t max_line_;        // kovra::kMaxTextLine, or less (LimitLineLength)
  uint64_t raw_read_ = 0;  // the bytes that Fill stored
  const char* text_;       // the text of the chunk: buffer_ itself, or decoded_
  // The UTF-8 text of a UTF-16 chunk; made at the first, left uninitialised.
  std::unique_ptr<char[]> decoded_;
  std::string assembled_;  // a line of ReadLineView that crossed chunks
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t chunk_offset_ = 0;  // the bytes of text of the chunks before this one
  bool done_ = false;          // the source is exhausted, failed, or a 0x1A was met
  bool end_mark_met_ = false;
  bool ended_by_mark_ = false;  // end_mark_met_, kept after BytesAfterEndMark
  std::optional<LineEnd> last_line_end_;
  uint64_t after_end_mark_ = 0;  // bytes after the 0x1A in the chunk that held it
  bool first_line_seen_ = false;
  bool first_line_crlf_ = false;
  bool detected_ = false;
  TextEncoding encoding_ = TextEncoding::kBytes;
  std::optional<Utf16Decoder> decoder_;
  size_t raw_pos_ = 0;  // of a UTF-16 file: the bytes of buffer_ not yet decoded
  size_t raw_end_ = 0;
  Status status_;
};

// A LineWriter that collects bytes and hands them to a subclass in large pieces. The first
// error stops all later writes and is what Close returns.
class BufferedLineWriter : public LineWriter {
 public:
  BufferedLineWriter(LineEnd end, size_t buffer_size);

  void WriteLine(std::string_view line) override;
  void Write(std::string_view bytes) override;
  Status Close() override;

 protected:
  // Writes all of bytes or returns the error.
  virtual Status Sink(std::string_view bytes) = 0;
  // Ends the output (flush to disk, close the descriptor). Called once, by Close, also after
  // an error. A subclass that owns a resource calls Close() in its own destructor (the base
  // cannot: Finish is pure there).
  virtual Status Finish() = 0;

 private:
  // Hands the buffered bytes to Sink; remembers an error.
  void FlushBuffer();

  std::string_view end_;  // the bytes of the line end
  // Left uninitialised; the first used_ bytes are waiting.
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_;
  size_t used_ = 0;
  bool closed_ = false;
  Status status_;
};

// A BufferedLineWriter that appends to a string the caller owns, which must outlive it.
class StringLineWriter : public BufferedLineWriter {
 public:
  StringLineWriter(LineEnd end, std::string* out) : BufferedLineWriter(end, 4096), out_(out) {}
  ~StringLineWriter() override { (void)Close(); }

 protected:
  Status Sink(std::string_view bytes) override {
    out_->append(bytes);
    return Status::Ok();
  }
  Status Finish() override { return Status::Ok(); }

 private:
  std::string* out_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_BUFFERED_IO_H_
