// platform/buffered_io.cc -- reading and writing lines through a buffer.
#include "platform/buffered_io.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/find_byte.h"
#include "base/limits.h"

namespace platform {

size_t ReadBufferSizeFor(uint64_t file_size) {
  return file_size < kFileBufferSize ? static_cast<size_t>(file_size) + 1 : kFileBufferSize;
}

namespace {

constexpr size_t kCacheLine = 64;

// The largest chunk: its text, decoded from UTF-16 at most one and a half times its bytes, stays
// below kMaxTextLine, so a line found whole in a chunk is never too long, and only a line
// assembled across chunks needs to be measured.
constexpr size_t kMaxChunk = kovra::kMaxTextLine / 2;

char* AlignedToCacheLine(char* p) {
  const auto address = reinterpret_cast<uintptr_t>(p);
  return p + (kCacheLine - address % kCacheLine) % kCacheLine;
}

}  // namespace

BufferedLineReader::BufferedLineReader(size_t buffer_size)
    : storage_(new char[std::min(buffer_size, kMaxChunk) + 2 * kCacheLine]),
      buffer_(AlignedToCacheLine(storage_.get())),
      buffer_size_(std::min(buffer_size, kMaxChunk)),
      max_line_(kovra::kMaxTextLine),
      text_(buffer_) {}

Status BufferedLineReader::FillCounted(char* buffer, size_t size, size_t* got) {
  Status s = Fill(buffer, size, got);
  if (s.ok()) raw_read_ += *got;
  return s;
}

char* BufferedLineReader::ChunkStart() const { return buffer_ + raw_read_ % kCacheLine; }

Status BufferedLineReader::ReadFirstChunk(size_t* got, size_t* mark) {
  // The longest mark has 3 bytes; a source may deliver them one at a time. The buffer has room
  // for them beyond buffer_size_ (at least a cache line), when the file is smaller.
  const size_t room = std::max<size_t>(buffer_size_, 3);
  size_t have = 0;
  while (have < 3) {
    size_t more = 0;
    Status s = FillCounted(buffer_ + have, room - have, &more);
    if (!s.ok()) return s;
    if (more == 0) break;
    have += more;
  }
  encoding_ = platform::DetectEncoding(std::string_view(buffer_, std::min<size_t>(have, 3)), mark);
  *got = have;
  return Status::Ok();
}

bool BufferedLineReader::Refill() {
  chunk_offset_ += end_;
  pos_ = end_ = 0;
  if (decoder_.has_value()) return RefillDecoded();
  size_t got = 0;
  size_t mark = 0;
  char* const chunk = ChunkStart();
  Status s;
  if (detected_) {
    s = FillCounted(chunk, buffer_size_, &got);
  } else {
    // The first chunk is read whole and its first bytes decide the encoding.
    detected_ = true;
    s = ReadFirstChunk(&got, &mark);
    if (s.ok() && IsUtf16(encoding_)) {
      decoder_.emplace(encoding_ == TextEncoding::kUtf16Be, mark);
      raw_pos_ = mark;
      raw_end_ = got;
      return RefillDecoded();
    }
  }
  if (!s.ok()) {
    status_ = s;
    done_ = true;
    return false;
  }
  if (got == 0) {
    done_ = true;
    return false;
  }
  got -= mark;
  if (got == 0) return Refill();  // a first chunk of the mark alone
  text_ = chunk + mark;
  // A 0x1A ends the text as the end of the file would: nothing after it is read.
  const void* eof_mark = kovra::FindByte(text_, 0x1A, got);
  if (eof_mark != nullptr) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(eof_mark) - text_);
    after_end_mark_ = got - at - 1;
    end_mark_met_ = true;
    ended_by_mark_ = true;
    got = at;
    done_ = true;
  }
  end_ = got;
  return true;
}

bool BufferedLineReader::RefillDecoded() {
  if (decoded_ == nullptr) {
    // The first chunk may hold up to 3 bytes in a smaller buffer (ReadFirstChunk).
    decoded_.reset(new char[Utf16Decoder::MaxDecodedSize(std::max<size_t>(buffer_size_, 3))]);
  }
  size_t decoded = 0;
  // A chunk may decode to nothing (one byte, half a surrogate pair): read on until text comes.
  while (decoded == 0) {
    if (raw_pos_ == raw_end_) {
      size_t got = 0;
      Status s = FillCounted(buffer_, buffer_size_, &got);
      if (s.ok() && got == 0 && !decoder_->Finish()) s = decoder_->error();
      if (!s.ok()) {
        status_ = s;
        done_ = true;
        return false;
      }
      if (got == 0) {
        done_ = true;
        return false;
      }
      raw_pos_ = 0;
      raw_end_ = got;
    }
    size_t used = 0;
    const Utf16Decoder::Result result = decoder_->DecodeInto(
        std::string_view(buffer_ + raw_pos_, raw_end_ - raw_pos_), decoded_.get(), &decoded, &used);
    raw_pos_ += used;
    if (result == Utf16Decoder::Result::kBad) {
      // Text that is not UTF-16 is not passed on in part.
      status_ = decoder_->error();
      done_ = true;
      return false;
    }
    if (result == Utf16Decoder::Result::kEndMark) {
      after_end_mark_ = raw_end_ - raw_pos_;
      end_mark_met_ = true;
      ended_by_mark_ = true;
      done_ = true;
      break;
    }
  }
  text_ = decoded_.get();
  end_ = decoded;
  return end_ > 0;
}

uint64_t BufferedLineReader::BytesAfterEndMark() {
  if (!end_mark_met_) return 0;
  // Counted once: the chunks after the mark are read into the buffer, whose text is spent.
  for (;;) {
    size_t got = 0;
    if (!FillCounted(buffer_, buffer_size_, &got).ok() || got == 0) break;
    after_end_mark_ += got;
  }
  end_mark_met_ = false;
  pos_ = end_ = 0;
  return after_end_mark_;
}

void BufferedLineReader::Consume(size_t n) {
  if (n == 0) return;
  pos_ += n;
  // The last line consumed is the last line read: LastLineEnd tells its end.
  const bool crlf = n >= 2 && text_[pos_ - 2] == '\r';
  last_line_end_ = crlf ? LineEnd::kCrLf : LineEnd::kLf;
}

void BufferedLineReader::EndLine(std::string* line, bool ended_by_lf) {
  bool crlf = ended_by_lf && !line->empty() && line->back() == '\r';
  if (crlf) line->pop_back();
  last_line_end_ = !ended_by_lf ? std::nullopt
                   : crlf       ? std::optional<LineEnd>(LineEnd::kCrLf)
                                : std::optional<LineEnd>(LineEnd::kLf);
  if (!first_line_seen_) {
    first_line_seen_ = true;
    first_line_crlf_ = crlf;
  }
}

bool BufferedLineReader::ReadLine(std::string* line) {
  // The common case: the whole line is in the buffer.
  if (pos_ < end_) {
    const char* start = text_ + pos_;
    const void* lf = kovra::FindByte(start, '\n', end_ - pos_);
    if (lf != nullptr) {
      const size_t len = static_cast<size_t>(static_cast<const char*>(lf) - start);
      line->clear();
      line->append(start, len);
      pos_ += len + 1;
      EndLine(line, true);
      return true;
    }
  }
  line->clear();
  bool have_bytes = false;
  for (;;) {
    if (pos_ == end_) {
      if (done_ || !Refill()) break;
      continue;
    }
    const char* start = text_ + pos_;
    size_t avail = end_ - pos_;
    const void* lf = kovra::FindByte(start, '\n', avail);
    if (lf != nullptr) {
      size_t len = static_cast<size_t>(static_cast<const char*>(lf) - start);
      line->append(start, len);
      pos_ += len + 1;
      EndLine(line, true);
      if (line->size() > max_line_) return StopAtLongLine(line);
      return true;
    }
    // One byte more than the limit may be the CR of a CR LF that the next chunk ends.
    if (line->size() + avail > max_line_ + 1) return StopAtLongLine(line);
    line->append(start, avail);
    pos_ = end_;
    have_bytes = true;
  }
  // A read error loses the partial line: the caller must not take it for the last one.
  if (!status_.ok()) return false;
  if (!have_bytes) return false;
  EndLine(line, false);
  if (line->size() > max_line_) return StopAtLongLine(line);
  return true;
}

void BufferedLineReader::LimitLineLength(size_t max_line) {
  max_line_ = std::min(max_line, kovra::kMaxTextLine);
}

bool BufferedLineReader::StopAtLongLine(std::string* line) {
  // What was assembled is given back: a caller that reads on from here holds none of it.
  std::string().swap(*line);
  status_ = Status::Error(kLineTooLong, "read");
  done_ = true;
  pos_ = end_ = 0;
  return false;
}

bool BufferedLineReader::ReadLineView(std::string_view* line) {
  if (pos_ < end_) {
    const char* start = text_ + pos_;
    const void* lf = kovra::FindByte(start, '\n', end_ - pos_);
    if (lf != nullptr) {
      size_t len = static_cast<size_t>(static_cast<const char*>(lf) - start);
      pos_ += len + 1;
      // The CR of a CR LF is not part of the line.
      const bool crlf = len > 0 && start[len - 1] == '\r';
      if (crlf) --len;
      last_line_end_ = crlf ? LineEnd::kCrLf : LineEnd::kLf;
      if (!first_line_seen_) {
        first_line_seen_ = true;
        first_line_crlf_ = crlf;
      }
      *line = std::string_view(start, len);
      return true;
    }
  }
  if (!ReadLine(&assembled_)) return false;
  *line = assembled_;
  return true;
}

BufferedLineWriter::BufferedLineWriter(LineEnd end, size_t buffer_size)
    : end_(LineEndBytes(end)), buffer_(new char[buffer_size]), buffer_size_(buffer_size) {}

void BufferedLineWriter::WriteLine(std::string_view line) {
  // The common case: the line and its end fit in the buffer.
  if (used_ + line.size() + end_.size() <= buffer_size_ && !closed_ && status_.ok()) {
    if (!line.empty()) std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    for (char c : end_) buffer_[used_++] = c;  // one or two bytes
    return;
  }
  Write(line);
  Write(end_);
}

void BufferedLineWriter::Write(std::string_view bytes) {
  if (closed_ || !status_.ok()) return;
  if (used_ + bytes.size() > buffer_size_) FlushBuffer();
  if (bytes.size() >= buffer_size_) {
    // A long piece goes out directly rather than through the buffer.
    if (status_.ok()) status_ = Sink(bytes);
    return;
  }
  if (bytes.empty()) return;
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void BufferedLineWriter::FlushBuffer() {
  if (used_ == 0) return;
  if (status_.ok()) status_ = Sink(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

Status BufferedLineWriter::Close() {
  if (closed_) return status_;
  FlushBuffer();
  closed_ = true;
  Status finished = Finish();
  if (status_.ok()) status_ = finished;
  return status_;
}

}  // namespace platform
