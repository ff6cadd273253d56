// platform/host.cc -- what every Host can do with its own other calls.
#include "platform/host.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/dos_path.h"

namespace platform {

Status StringByteReader::Read(char* buffer, size_t size, size_t* got) {
  // offset_ never passes the size, so the subtraction cannot wrap. Ten bytes read by fours give 4,
  // 4, 2 and then 0, the end.
  const size_t n = std::min(size, bytes_.size() - offset_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + offset_, n);
  offset_ += n;
  *got = n;
  return Status::Ok();
}

std::unique_ptr<ByteReader> Host::OpenByteReader(const std::string& path, Status* status) {
  std::string bytes;
  *status = ReadFile(path, &bytes);
  if (!status->ok()) return nullptr;
  return std::make_unique<StringByteReader>(std::move(bytes));
}

Status Host::OpenBackup(const std::string& backup, const std::string& file, BackupSource* source) {
  Status status;
  source->reader = OpenByteReader(backup, &status);
  source->made_from.clear();
  source->file_name = kovra::FileNamePart(FoundPath(file));
  return status;
}

void Host::ConsoleOutLines(std::string_view lines) {
  while (!lines.empty()) {
    const size_t lf = lines.find('\n');
    // A last line without '\n' runs to the end of the text. "a\n\nb" gives "a", "" and "b".
    const size_t end = lf == std::string_view::npos ? lines.size() : lf;
    ConsoleOut(lines.substr(0, end));
    // Skips the '\n' too; the min keeps the step within the text when there is none.
    lines.remove_prefix(std::min(lines.size(), end + 1));
  }
}

}  // namespace platform
