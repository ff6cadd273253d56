// ini/update.h -- the INI run mode: one INI or NET.CFG file edited by one CMD file.
#ifndef KOVRA_INI_UPDATE_H_
#define KOVRA_INI_UPDATE_H_

#include <memory>
#include <string>

#include "base/options.h"
#include "platform/host.h"

namespace kovra {

struct RunContext;

// Takes the exclusive lock of one update of path (an INI or group file), waiting for another
// run's up to run.lock_timeout_ms. Returns false, with a level-1 message naming the file, when
// the update must not go on: the lock was not had in time ("File is locked, not updated: ") or
// the file is reached through a symbolic link that another user planted ("Symbolic link not
// followed: "). The lock is held as long as *lock lives.
bool LockForUpdate(const Options& opt, RunContext& run, const std::string& path,
                   std::unique_ptr<platform::FileLock>* lock);

// Reads the CMD file, applies its commands to the INI file through a temporary file, rewrites
// the INI file only when something changed (with a backup under /b), and starts the programs the
// CMD file stored for the end. The ModeHandler of the INI run mode; also used by the GRP edit.
void UpdateIni(const Options& opt, RunContext& run, const std::string& ini_path,
               const std::string& cmd_path);

// The directory of temporary files: TEMP, or TMP when TEMP is unset or empty, then on POSIX
// hosts TMPDIR; "" (the current directory) when none names one.
[[nodiscard]] std::string TempDirectory(platform::Host& host);

// The name of a file that a run leaves behind for the user (a kept temporary file), as the user
// can open it: where '/' may begin a path, the host's own name of it (TMPDIR=/tmp gives
// '/tmp/K16YTK9I.TMP', not '/tmp\K16YTK9I.TMP'); elsewhere, and for a bare name, path.
[[nodiscard]] std::string KeptFileName(platform::Host& host, const std::string& path);

// Says which directory TempDirectory gave: none (the current directory) is the level-3 notice
// "TEMP or TMP environment not found", or in a run that prints a result (run.prints_result)
// the level-5 line "Temporary directory : ."; TMPDIR's, taken when TEMP and
// TMP are unset, a level-5 line "Temporary directory : " naming it; TEMP's or TMP's nothing.
void ReportTempDirectory(const Options& opt, RunContext& run, const std::string& dir);

// Edits the INI file with the commands already in run.cmd, holding its lock (LockForUpdate)
// from the scan to the rename. The scan writes a temporary file in the directory of TEMP (or
// TMP; else the current directory), created exclusively and private. Only when the scan changed
// something, or the file is being made from the base file of /n=, is the INI file replaced, by
// the host's safe rewrite, so that it is never left partly written; otherwise it is not touched
// at all and keeps its date. The new file ends its lines as its input did and ends with one
// empty line. With /b the old file is first copied byte for byte to BackupName of the path (not
// when there is no old file); when that copy cannot be made, the INI file is not replaced. When
// the INI file is not replaced after a change, the temporary file, which holds the whole new
// text byte for byte, is kept and its path logged. Every failure is reported through run.log.
void EditIniFile(const Options& opt, RunContext& run, const std::string& ini_path);

}  // namespace kovra

#endif  // KOVRA_INI_UPDATE_H_
