// ini/backups.cc -- backup names looked up in the file's directory.
#include "ini/backups.h"

#include "base/backup_name.h"
#include "base/dos_path.h"
#include "base/run_context.h"
#include "base/text.h"
#include "platform/host.h"

namespace kovra {

namespace {

// The names in path's directory that pattern matches; none where it cannot be read.
std::vector<std::string> EntriesBeside(RunContext& run, const std::string& path,
                                       const std::string& pattern) {
  std::vector<std::string> names;
  (void)run.host.ListDir(DirectoryPart(path), pattern, &names);
  return names;
}

BackupNameRequest RequestFor(const Options& opt, RunContext& run, const std::string& path,
                             bool group_file) {
  BackupNameRequest request;
  request.naming = opt.BackupNames;
  request.suffix = opt.BackupSuffix;
  request.group_file = group_file;
  if (opt.BackupNames == BackupNaming::kNumbered || opt.BackupNames == BackupNaming::kExisting) {
    request.entries = EntriesBeside(run, path, std::string(FileNamePart(path)) + ".~*~");
  }
  return request;
}

}  // namespace

std::string BackupNameFor(const Options& opt, RunContext& run, const std::string& path,
                          bool group_file) {
  return NewBackupName(RequestFor(opt, run, path, group_file), path);
}

std::string BackupToRestore(const Options& opt, RunContext& run, const std::string& path,
                            const std::optional<std::string>& named) {
  if (named.has_value()) return QualifyPath(*named);
  if (opt.BackupNames != BackupNaming::kDos) {
    const BackupNameRequest request = RequestFor(opt, run, path, false);
    return NewestBackupName(request, path).value_or(NewBackupName(request, path));
  }
  const std::string dos = BackupName(path);
  const std::string group = GroupBackupName(path);
  if (!run.host.FileExists(dos) && !EqualsIgnoreCase(group, path) && run.host.FileExists(group)) {
    return group;
  }
  return dos;
}

std::vector<std::string> FilesSharingBackup(RunContext& run, const std::string& path,
                                            const std::string& backup) {
  const std::string backup_name = FileNamePart(backup);
  const std::string file_name = FileNamePart(path);
  const bool group = EqualsIgnoreCase(GroupBackupName(path), backup);
  // A superset of the names that can share it, filtered exactly below.
  std::string pattern(backup_name.substr(0, backup_name.size() - (group ? 1 : 4)));
  pattern += group ? "?" : "*";
  std::vector<std::string> sharing;
  for (const std::string& name : EntriesBeside(run, path, pattern)) {
    if (EqualsIgnoreCase(name, file_name) || EqualsIgnoreCase(name, backup_name)) continue;
    const std::string its_backup = group ? GroupBackupName(name) : BackupName(name);
    if (!EqualsIgnoreCase(its_backup, backup_name)) continue;
    const std::string other = DirectoryPart(path) + name;
    if (run.host.FileExists(other)) sharing.push_back(other);
  }
  return sharing;
}

}  // namespace kovra
