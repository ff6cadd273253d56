// ini/restore.h -- a backup of a file put back in its place.
#ifndef KOVRA_INI_RESTORE_H_
#define KOVRA_INI_RESTORE_H_

#include <optional>
#include <string>

#include "base/options.h"

namespace kovra {

struct RunContext;

// Puts a backup of path back as path, byte for byte, under the lock of an update and through
// the host's safe rewrite (a new file renamed over path), so that path is never partly
// written; the backup stays. The backup is BackupToRestore's (ini/backups.h): named, when
// --restore=BACKUP gave one. Works for any file that a backup is made of: an INI or NET.CFG
// file, a group file. Logs "Backup restored: " (level 3) when done. Level-1 errors, with path
// as it was:
// - "No backup to restore: " when there is none;
// - a backup that the host will not read (Host::OpenBackup): a planted link, not a regular
//   file, another user's, a hard link in a directory that others can write;
// - unless the backup was named: "Backup of another file, not restored: " when it records
//   that it was made from another file, and "Backup name shared, not restored: " when it
//   records nothing and other files there have the same DOS backup name.
// The backup is read piece by piece, never held whole.
void RestoreBackup(const Options& opt, RunContext& run, const std::string& path,
                   const std::optional<std::string>& named = std::nullopt);

}  // namespace kovra

#endif  // KOVRA_INI_RESTORE_H_
