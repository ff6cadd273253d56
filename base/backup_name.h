// base/backup_name.h -- the names of backups: /b's DOS name, and the simple and numbered names
// of --backup.
//
// /b keeps one backup under the DOS name of the file ('WIN.INI' -> 'WIN.bak', a group file
// 'MAIN.GRP' -> 'MAIN.GRb'): files that differ only in their extension share it. --backup names
// the backup after the whole file name, so that no two files share one:
//   simple    'app.ini' -> 'app.ini~' (the suffix of --suffix=, '~' by default)
//   numbered  'app.ini' -> 'app.ini.~1~', 'app.ini.~2~', ... one more than the highest there
//   existing  numbered when the file has numbered backups already, else simple
#ifndef KOVRA_BASE_BACKUP_NAME_H_
#define KOVRA_BASE_BACKUP_NAME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// How a backup is named.
enum class BackupNaming : uint8_t {
  kDos,       // /b: the extension replaced by "bak" (a group file's last character by 'b')
  kSimple,    // the file name and the suffix
  kNumbered,  // the file name and ".~N~"
  kExisting,  // numbered where numbered backups are there, else simple
};

// The naming a --backup=CONTROL word asks for: "simple" or "never", "numbered" or "t",
// "existing" or "nil". *none is set for "none" and "off" (no backup at all). Nothing for any
// other word.
[[nodiscard]] std::optional<BackupNaming> ParseBackupControl(std::string_view word, bool* none);

// Whether suffix can end a file name in the file's own directory: not empty, no '/' or '\'.
[[nodiscard]] bool IsValidBackupSuffix(std::string_view suffix);

// The group file's backup name: the path with its last character replaced by 'b'.
//   GroupBackupName("MAIN.GRP") == "MAIN.GRb"
[[nodiscard]] std::string GroupBackupName(std::string_view path);

// The number of entry as a numbered backup of the file named file_name, both without a
// directory and compared case-blind as the host matches names: ("WIN.INI", "win.ini.~12~")
// gives 12. Nothing for any other entry ("WIN.INI.~0~", "WIN.INI.~x~", "WIN.INI~").
[[nodiscard]] std::optional<uint32_t> BackupNumber(std::string_view file_name,
                                                   std::string_view entry);

// What a run knows of the backups in the file's directory: the names of its entries (a
// directory listing), from which numbered names take their number.
struct BackupNameRequest {
  BackupNaming naming = BackupNaming::kDos;
  std::string suffix = "~";
  bool group_file = false;           // kDos: the group file's name (MAIN.GRb), not WIN.bak
  std::vector<std::string> entries;  // names in the file's directory (numbered and existing)
};

// The name of the backup to make of path: in path's directory, one more than the highest
// numbered backup of entries for kNumbered (and kExisting when there is one), so that no backup
// made before is replaced.
[[nodiscard]] std::string NewBackupName(const BackupNameRequest& request, std::string_view path);

// The name of the backup of path that a restore takes under the same naming: the highest
// number of entries for kNumbered (nothing when there is none), the simple name for kSimple,
// for kExisting the highest number or else the simple name, the DOS name for kDos. Whether a
// file is there is the caller's question.
[[nodiscard]] std::optional<std::string> NewestBackupName(const BackupNameRequest& request,
                                                          std::string_view path);

}  // namespace kovra

#endif  // KOVRA_BASE_BACKUP_NAME_H_
