// ini/restore.h -- the /b backup of a file put back in its place.
#ifndef KOVRA_INI_RESTORE_H_
#define KOVRA_INI_RESTORE_H_

#include <string>

#include "base/options.h"

namespace kovra {

struct RunContext;

// Puts BackupName(path) back as path, byte for byte, under the lock of an update and through
// the host's safe rewrite (a new file renamed over path), so that path is never partly
// written; the backup stays. Works for any file that /b backs up: an INI or NET.CFG file, a
// group file. Logs "Backup restored: " (level 3) when done; "No backup to restore: " (level 1,
// an error) when there is none, and the rewrite's failure otherwise. The backup is read whole.
void RestoreBackup(const Options& opt, RunContext& run, const std::string& path);

}  // namespace kovra

#endif  // KOVRA_INI_RESTORE_H_
