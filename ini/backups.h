// ini/backups.h -- which backup a run makes of a file, and which one --restore puts back.
#ifndef KOVRA_INI_BACKUPS_H_
#define KOVRA_INI_BACKUPS_H_

#include <optional>
#include <string>
#include <vector>

#include "base/options.h"

namespace kovra {

struct RunContext;

// The name of the backup to make of path before it is rewritten: /b's DOS name (a group file's
// when group_file is set), or the simple or numbered name that --backup asks for, numbered one
// past the highest of path's numbered backups in its directory.
[[nodiscard]] std::string BackupNameFor(const Options& opt, RunContext& run,
                                        const std::string& path, bool group_file);

// The backup that --restore puts back as path: named, when --restore=BACKUP named one; under
// --backup's naming the newest of path's backups (the highest number; for existing, the simple
// name where path has no numbered one); else /b's DOS name, or the group file's where only that
// one is there. The name returned need not exist.
[[nodiscard]] std::string BackupToRestore(const Options& opt, RunContext& run,
                                          const std::string& path,
                                          const std::optional<std::string>& named);

// The other files in path's directory whose DOS backup name (or group backup name) is backup:
// the files that may have made a backup of that name that records nothing. Names with path's
// directory, in the directory's order.
[[nodiscard]] std::vector<std::string> FilesSharingBackup(RunContext& run, const std::string& path,
                                                          const std::string& backup);

}  // namespace kovra

#endif  // KOVRA_INI_BACKUPS_H_
