#include "conditions/lookup_file.h"

#include "base/text.h"

namespace kovra {

LookupFile::LookupFile(platform::Host& host, const std::string& path) {
  platform::Status status;
  reader_ = host.OpenLineReader(path, &status);
  // A longer line ends the look-up: no more of it is held.
  if (reader_ != nullptr) reader_->LimitLineLength(kMaxLookupLine);
}

bool LookupFile::ReadLine(std::string* line) {
  if (ended_ || reader_ == nullptr) return false;
  std::string raw;
  // The length is taken before trimming, so surrounding blanks count towards the limit.
  if (!reader_->ReadLine(&raw) || raw.size() > kMaxLookupLine) {
    ended_ = true;
    return false;
  }
  *line = Trim(raw);
  return true;
}

}  // namespace kovra
