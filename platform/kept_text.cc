// platform/kept_text.cc -- a text in memory, or past its size in a scratch file without a name.
#include "platform/kept_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "base/find_byte.h"

namespace platform {
namespace {

#ifdef _WIN32
// A file in the user's temporary directory that Windows removes when it is closed (the C
// library's tmpfile would make it in the root of the current drive, which few may write).
std::FILE* NewScratchFile() {
  wchar_t dir[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  wchar_t name[MAX_PATH + 1];
  // GetTempFileNameW with the number 0 also creates an empty file to claim the name, so the open
  // below has to accept an existing file, and a failed open has to delete that file itself.
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"KVP", 0, name) == 0) return nullptr;
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  // Ownership passes from the handle to the descriptor to the stream, so a failed step closes just
  // the last owner; closing the descriptor closes the handle with it.
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) _close(fd);
  return file;
}
#else
std::FILE* NewScratchFile() { return std::tmpfile(); }
#endif

bool SeekTo(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

Status ScratchError(const char* what) {
  // A short fwrite or fread may leave errno at 0; EIO then stands in, so that the error carries a
  // nonzero code.
  const int code = errno != 0 ? errno : EIO;
  return Status::Error(code, std::string(what) + " scratch file");
}

class KeptByteReader : public ByteReader {
 public:
  explicit KeptByteReader(std::shared_ptr<const KeptText> text) : text_(std::move(text)) {}
  Status Read(char* buffer, size_t size, size_t* got) override {
    Status status = text_->ReadAt(offset_, buffer, size, got);
    offset_ += *got;
    return status;
  }

 private:
  std::shared_ptr<const KeptText> text_;
  uint64_t offset_ = 0;
};

}  // namespace

// A constructor returns no Status: a failed write stays in status_, and the next Append or ReadAt
// returns it.
KeptText::KeptText(std::string bytes) { (void)Append(bytes); }

KeptText::~KeptText() {
  if (file_ != nullptr) std::fclose(file_);
}

bool KeptText::Spill() {
  // One failed attempt is enough: later appends stay in memory without trying again.
  if (no_scratch_) return false;
  file_ = NewScratchFile();
  if (file_ == nullptr) {
    no_scratch_ = true;
    return false;
  }
  // Every read and write seeks first: the stream's own buffer would only copy twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (!memory_.empty() && std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
    status_ = ScratchError("write");
  }
  std::string().swap(memory_);
  return true;
}

Status KeptText::Append(std::string_view bytes) {
  if (!status_.ok()) return status_;
  if (!has_nul_ && kovra::FindByte(bytes.data(), '\0', bytes.size()) != nullptr) has_nul_ = true;
  // The limit itself still fits: 1048576 bytes stay in memory, and one byte more moves the whole
  // text. The result of Spill can be dropped because file_ tells below where the bytes go.
  if (file_ == nullptr && memory_.size() + bytes.size() > kKeptInMemory) (void)Spill();
  if (file_ == nullptr) {
    memory_.append(bytes);
  } else if (!SeekTo(file_, size_) ||
             std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    status_ = ScratchError("write");
    return status_;
  }
  // Counted only once the whole piece is stored. In a scratch file size_ is also where the next
  // append seeks to, since a ReadAt in between moves the stream.
  size_ += bytes.size();
  return Status::Ok();
}

Status KeptText::ReadAt(uint64_t offset, char* buffer, size_t size, size_t* got) const {
  *got = 0;
  if (!status_.ok()) return status_;
  if (offset >= size_) return Status::Ok();
  // With size_ 10, offset 6 and size 10, n is 4. The check above keeps the subtraction from
  // wrapping around.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  if (file_ == nullptr) {
    std::memcpy(buffer, memory_.data() + offset, n);
    *got = n;
    return Status::Ok();
  }
  if (!SeekTo(file_, offset)) return ScratchError("read");
  *got = std::fread(buffer, 1, n, file_);
  if (*got == 0) return ScratchError("read");
  return Status::Ok();
}

// A read that fails midway ends the loop and gives the bytes read so far, without an error; ReadAt
// is the call that reports one.
std::string KeptText::Bytes() const {
  if (file_ == nullptr) return memory_;
  std::string bytes(static_cast<size_t>(size_), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    size_t got = 0;
    if (!ReadAt(done, &bytes[done], bytes.size() - done, &got).ok() || got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

std::unique_ptr<ByteReader> KeptText::OpenReader(std::shared_ptr<const KeptText> text) {
  return std::make_unique<KeptByteReader>(std::move(text));
}

}  // namespace platform
