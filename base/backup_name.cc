// base/backup_name.cc -- DOS, simple and numbered backup names.
#include "base/backup_name.h"

#include "base/dos_path.h"
#include "base/text.h"

namespace kovra {

namespace {

// The highest number of a numbered backup of path among entries; 0 when there is none.
uint32_t HighestNumber(const std::vector<std::string>& entries, std::string_view path) {
  const std::string name = FileNamePart(path);
  uint32_t highest = 0;
  for (const std::string& entry : entries) {
    const std::optional<uint32_t> number = BackupNumber(name, entry);
    if (number && *number > highest) highest = *number;
  }
  return highest;
}

std::string NumberedName(std::string_view path, uint32_t number) {
  return std::string(path) + ".~" + std::to_string(number) + "~";
}

}  // namespace

std::optional<BackupNaming> ParseBackupControl(std::string_view word, bool* none) {
  *none = false;
  if (word == "none" || word == "off") {
    *none = true;
    return BackupNaming::kDos;
  }
  if (word == "simple" || word == "never") return BackupNaming::kSimple;
  if (word == "numbered" || word == "t") return BackupNaming::kNumbered;
  if (word == "existing" || word == "nil") return BackupNaming::kExisting;
  return std::nullopt;
}

bool IsValidBackupSuffix(std::string_view suffix) {
  if (suffix.empty()) return false;
  for (char c : suffix) {
    if (IsPathSeparator(c)) return false;
  }
  return true;
}

std::string GroupBackupName(std::string_view path) {
  std::string name(path);
  if (!name.empty()) name.back() = 'b';
  return name;
}

std::optional<uint32_t> BackupNumber(std::string_view file_name, std::string_view entry) {
  // file_name ".~" digits "~", the digits without a leading zero.
  if (entry.size() < file_name.size() + 4) return std::nullopt;
  if (!EqualsIgnoreCase(entry.substr(0, file_name.size()), file_name)) return std::nullopt;
  std::string_view rest = entry.substr(file_name.size());
  if (rest.substr(0, 2) != ".~" || rest.back() != '~') return std::nullopt;
  const std::string_view digits = rest.substr(2, rest.size() - 3);
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return std::nullopt;
  uint32_t number = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number;
}

std::string NewBackupName(const BackupNameRequest& request, std::string_view path) {
  switch (request.naming) {
    case BackupNaming::kDos:
      return request.group_file ? GroupBackupName(path) : BackupName(path);
    case BackupNaming::kSimple:
      return std::string(path) + request.suffix;
    case BackupNaming::kNumbered:
      return NumberedName(path, HighestNumber(request.entries, path) + 1);
    case BackupNaming::kExisting: {
      const uint32_t highest = HighestNumber(request.entries, path);
      return highest > 0 ? NumberedName(path, highest + 1) : std::string(path) + request.suffix;
    }
  }
  return BackupName(path);
}

std::optional<std::string> NewestBackupName(const BackupNameRequest& request,
                                            std::string_view path) {
  if (request.naming == BackupNaming::kDos || request.naming == BackupNaming::kSimple) {
    return NewBackupName(request, path);
  }
  const uint32_t highest = HighestNumber(request.entries, path);
  if (highest > 0) return NumberedName(path, highest);
  if (request.naming == BackupNaming::kExisting) return std::string(path) + request.suffix;
  return std::nullopt;
}

}  // namespace kovra
