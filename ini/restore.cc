// ini/restore.cc -- --restore: the backup of /b back in its place.
#include "ini/restore.h"

#include <memory>

#include "base/dos_path.h"
#include "base/run_context.h"
#include "base/text.h"
#include "ini/update.h"
#include "platform/host.h"

namespace kovra {

void RestoreBackup(const Options& opt, RunContext& run, const std::string& path) {
  const std::string backup = BackupName(path);
  // A file named *.bak is its own backup name: it has no backup of its own.
  if (EqualsIgnoreCase(backup, path) || !run.host.FileExists(backup)) {
    run.log.LogLabeled(opt.Verbose, 1, "No backup to restore: ", ShownName(backup));
    return;
  }
  std::unique_ptr<platform::FileLock> lock;
  if (!LockForUpdate(opt, run, path, &lock)) return;
  std::string bytes;
  const platform::Status read = run.host.ReadFile(backup, &bytes);
  if (!read.ok()) {
    run.log.LogLabeled(opt.Verbose, 1, "Can't read backup file ", ShownName(backup));
    return;
  }
  // The bytes go out as they are: line ends, a 0x1A and a last line without a line end alike.
  const platform::Status written =
      run.host.WriteFileAtomically(path, platform::kHostLineEnd, [&bytes](platform::LineWriter& w) {
        w.Write(bytes);
        return true;
      });
  if (!written.ok()) {
    if (written.refused()) {
      run.log.LogLabeled(opt.Verbose, 1, written.RefusalLabel(), ShownName(path));
    }
    run.log.LogLabeled(opt.Verbose, 1, "Copy BAK to INI returns NOT OK", "");
    return;
  }
  run.log.LogLabeled(opt.Verbose, 3, "Backup restored: ", ShownName(backup));
}

}  // namespace kovra
