// ini/restore.cc -- --restore: a backup back in its place.
#include "ini/restore.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "base/backup_name.h"
#include "base/dos_path.h"
#include "base/run_context.h"
#include "base/text.h"
#include "ini/backups.h"
#include "ini/update.h"
#include "platform/host.h"

namespace kovra {

namespace {

// The level-1 message of a backup that the host would not open.
void LogUnreadBackup(const Options& opt, RunContext& run, const platform::Status& status,
                     const std::string& backup) {
  const std::string shown = ShownName(backup);
  switch (status.error()) {
    case platform::kRefusedLink:
    case platform::kNotRegularFile:
      run.log.LogLabeled(opt.Verbose, 1, status.RefusalLabel(), shown);
      break;
    case platform::kUntrustedOwner:
      run.log.LogLabeled(opt.Verbose, 1, "Backup of another owner, not restored: ", shown);
      break;
    case platform::kRefusedHardLink:
      run.log.LogLabeled(opt.Verbose, 1, "Backup has other links, not restored: ", shown);
      break;
    default:
      run.log.LogLabeled(opt.Verbose, 1, "Can't read backup file ", shown);
      break;
  }
}

// Whether the backup is path's own, by what it records or else by its name; a level-1 message
// names both files when it is not.
bool IsBackupOf(const Options& opt, RunContext& run, const std::string& path,
                const std::string& backup, const platform::BackupSource& source) {
  if (!source.made_from.empty()) {
    if (source.made_from == source.file_name) return true;
    run.log.LogLabeled(opt.Verbose, 1, "Backup of another file, not restored: ",
                       ShownName(backup) + " was made from " +
                           ShownName(DirectoryPart(path) + source.made_from) + ", not from " +
                           ShownName(path));
    return false;
  }
  // Without a record only /b's names can be shared: the names of --backup hold the whole name.
  if (!EqualsIgnoreCase(backup, BackupName(path)) &&
      !EqualsIgnoreCase(backup, GroupBackupName(path))) {
    return true;
  }
  const std::vector<std::string> others = FilesSharingBackup(run, path, backup);
  if (others.empty()) return true;
  std::string text = ShownName(backup) + " is the backup name of " + ShownName(path);
  for (const std::string& other : others) text += " and of " + ShownName(other);
  run.log.LogLabeled(opt.Verbose, 1, "Backup name shared, not restored: ", text);
  return false;
}

}  // namespace

void RestoreBackup(const Options& opt, RunContext& run, const std::string& path,
                   const std::optional<std::string>& named) {
  const std::string backup = BackupToRestore(opt, run, path, named);
  // A file named *.bak is its own backup name: it has no backup of its own.
  if (EqualsIgnoreCase(backup, path)) {
    run.log.LogLabeled(opt.Verbose, 1, "No backup to restore: ", ShownName(backup));
    return;
  }
  std::unique_ptr<platform::FileLock> lock;
  if (!LockForUpdate(opt, run, path, &lock)) return;
  // Whether there is a backup is the open's to say: a look at the name first would follow a
  // planted link, which the kernel itself may refuse to follow, and tell of nothing.
  platform::BackupSource source;
  const platform::Status opened = run.host.OpenBackup(backup, path, &source);
  if (opened.error() == ENOENT || opened.error() == EISDIR) {
    run.log.LogLabeled(opt.Verbose, 1, "No backup to restore: ", ShownName(backup));
    return;
  }
  if (!opened.ok() || source.reader == nullptr) {
    LogUnreadBackup(opt, run, opened, backup);
    return;
  }
  if (!named.has_value() && !IsBackupOf(opt, run, path, backup, source)) {
    run.log.LogLabeled(opt.Verbose, 3, "Name the backup to put back with --restore=BACKUP", "");
    return;
  }
  // The bytes go out as they are: line ends, a 0x1A and a last line without a line end alike.
  platform::Status read;
  const platform::Status written = run.host.WriteFileAtomically(
      path, platform::kHostLineEnd, [&source, &read](platform::LineWriter& w) {
        std::string buffer(65536, '\0');
        for (;;) {
          size_t got = 0;
          read = source.reader->Read(&buffer[0], buffer.size(), &got);
          if (!read.ok()) return false;
          if (got == 0) return true;
          w.Write(std::string_view(buffer.data(), got));
        }
      });
  if (!read.ok()) {
    run.log.LogLabeled(opt.Verbose, 1, "Can't read backup file ", ShownName(backup));
    return;
  }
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
