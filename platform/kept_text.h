// platform/kept_text.h -- the bytes a preview keeps for a file, in memory or in a scratch file.
//
// A dry run keeps the text of every file it would write. A small text stays in memory; once a
// text grows past kKeptInMemory bytes it moves to a scratch file that has no name (the system
// removes it when it is closed, also when the process dies; on Windows it is in the user's
// temporary directory while it is open), so that a preview of a large file holds no more of it
// in memory than a real run does. Where no scratch file can be made, the text stays in memory.
//
//   auto text = std::make_shared<KeptText>();
//   text->Append("[windows]\n");
//   std::unique_ptr<ByteReader> in = KeptText::OpenReader(text);
#ifndef KOVRA_PLATFORM_KEPT_TEXT_H_
#define KOVRA_PLATFORM_KEPT_TEXT_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/status.h"

namespace platform {

// The most bytes of one text held in memory.
inline constexpr size_t kKeptInMemory = 1024 * 1024;

class KeptText {
 public:
  KeptText() = default;
  explicit KeptText(std::string bytes);
  ~KeptText();
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;

  // Appends bytes; an error of the scratch file is returned (and kept for later calls).
  Status Append(std::string_view bytes);
  uint64_t size() const { return size_; }
  // Whether a NUL byte was appended: no text a line diff can show.
  bool has_nul() const { return has_nul_; }
  // Whether the bytes went to a scratch file.
  bool spilled() const { return file_ != nullptr; }
  // Stores up to size bytes from offset at buffer; *got is 0 at the end.
  Status ReadAt(uint64_t offset, char* buffer, size_t size, size_t* got) const;
  // All of the bytes (for small texts: a group file, a test).
  std::string Bytes() const;
  // Reads text from its start; the reader shares the text.
  static std::unique_ptr<ByteReader> OpenReader(std::shared_ptr<const KeptText> text);

 private:
  // Moves the bytes held in memory to a new scratch file; false when none can be made.
  bool Spill();

  std::string memory_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  bool has_nul_ = false;
  bool no_scratch_ = false;  // a scratch file could not be made: memory only
  Status status_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_KEPT_TEXT_H_
