// ini/update.cc -- the INI update: scan to a temporary file, backup, safe copy back.
#include "ini/update.h"

#include <memory>
#include <optional>

#include "commands/command.h"
#include "commands/inicmd.h"
#include "ini/scanner.h"
#include "shell/run_context.h"
#include "shell/text.h"

namespace {

bool EndsInSeparator(const std::string& dir) {
  return !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
}

// The temporary file of the scan: a fresh name in the directory of TEMP, or TMP, or (neither
// set) the current directory.
std::string TempPath(const Options& opt, RunContext& run) {
  std::optional<std::string> dir = run.host.GetEnv("TEMP");
  if (!dir || dir->empty()) dir = run.host.GetEnv("TMP");
  const bool have_dir = dir && !dir->empty();
  const std::string name = run.host.UniqueTempName(have_dir ? *dir : std::string());
  run.log.LogLabeled(opt.Verbose, 9, "TMPFilename :", name);
  std::string path;
  if (have_dir) {
    path = EndsInSeparator(*dir) ? *dir + name : *dir + "\\" + name;
  } else {
    run.log.LogLabeled(opt.Verbose, 3, "TEMP or TMP environment not found", "");
    path = name;
  }
  run.log.LogLabeled(opt.Verbose, 9, "TMP-Name&Path :", path);
  return path;
}

void RemoveWithReport(const Options& opt, RunContext& run, const std::string& path) {
  platform::Status status = run.host.RemoveFile(path);
  if (status.ok()) return;
  run.log.LogLabeled(opt.Verbose, 1, "Removefile failed: ", path);
  run.log.LogLabeled(opt.Verbose, 1, "Problem: ", status.ErrorText());
}

// The old file, byte for byte: a 0x1A and what follows it, mixed line ends and a last line
// without a line end are kept, so that the backup is the old file.
void Backup(const Options& opt, RunContext& run, const std::string& ini_path) {
  // /n on a missing file: there is nothing to keep, and nothing to report.
  if (!run.host.FileExists(ini_path)) return;
  const std::string backup = BackupName(ini_path);
  run.log.LogLabeled(opt.Verbose, 9, "Backupname is: ", backup);
  // A file named *.bak is its own backup name: deleting the "old backup" would delete the file
  // itself before its new text is safely in place. There is no backup to make then.
  if (EqualsIgnoreCase(backup, ini_path)) {
    run.log.LogLabeled(opt.Verbose, 1, "Copy INI to BAK returns NOT OK", "");
    return;
  }
  if (run.host.FileExists(backup)) {
    run.log.LogLabeled(opt.Verbose, 5, "Deleting Backupfile: ", backup);
    RemoveWithReport(opt, run, backup);
  }
  if (run.host.CopyFile(ini_path, backup).ok()) {
    run.log.LogLabeled(opt.Verbose, 9, "Copy INI to BAK returns OK", "");
  } else {
    run.log.LogLabeled(opt.Verbose, 1, "Copy INI to BAK returns NOT OK", "");
  }
}

// Replaces the INI file with the temporary file and one empty line after it. Returns false when
// the INI file could not be replaced; it is then as it was. *moved tells that the temporary file
// itself became the INI file: when it holds the new text byte for byte (reads_back) and the host
// can rename it over the INI file, the one write of the scan does. Otherwise its lines are
// copied into a new file beside the INI file.
bool CopyBack(RunContext& run, const std::string& temp_path, const std::string& ini_path,
              platform::LineEnd end, bool reads_back, bool* moved) {
  *moved = reads_back && run.host.ReplaceFileWith(temp_path, ini_path, end).ok();
  if (*moved) return true;
  platform::Status status;
  std::unique_ptr<platform::LineReader> in = run.host.OpenLineReader(temp_path, &status);
  if (in == nullptr) return false;
  platform::Status written =
      run.host.WriteFileAtomically(ini_path, end, [&in](platform::LineWriter& out) {
        std::string line;
        while (in->ReadLine(&line)) out.WriteLine(line);
        if (!in->status().ok()) return false;  // a part of the new text must not replace all
        out.WriteLine("");
        return true;
      });
  return written.ok();
}

}  // namespace

void EditIniFile(const Options& opt, RunContext& run, const std::string& ini_path) {
  const std::string temp_path = TempPath(opt, run);

  std::string input = ini_path;
  bool from_base = false;
  if (opt.CreateMode == 2 && !run.host.FileExists(ini_path)) {
    run.log.LogLabeled(opt.Verbose, 6, "INI file is created with basefile : ", run.base_file_name);
    input = run.base_file_name;
    from_base = true;
  }

  bool changed = false;
  bool reads_back = false;
  platform::LineEnd end = platform::kHostLineEnd;
  if (!ScanINI(opt, run, input, temp_path, &changed, &end, &reads_back)) {
    run.log.LogLabeled(opt.Verbose, 1, "ScanINI returns bad status", "");
    return;
  }

  if (!from_base && (run.cmd.no_command_stored || !changed)) {
    run.log.LogLabeled(opt.Verbose, 9, "INI file no changes", " no backup made");
    RemoveWithReport(opt, run, temp_path);
    return;
  }

  if (opt.Backup == 1 && !from_base) Backup(opt, run, ini_path);

  if (from_base) {
    run.log.LogLabeled(opt.Verbose, 6, "New INI file is created with new name : ", ini_path);
  }
  bool moved = false;
  if (!CopyBack(run, temp_path, ini_path, end, reads_back, &moved)) {
    run.log.LogLabeled(opt.Verbose, 1, "Copy TMP to INI returns NOT OK", "");
    // The INI file is as it was; the new text is not lost.
    run.log.LogLabeled(opt.Verbose, 1, "New text kept in TMPfile: ", temp_path);
    return;
  }
  run.log.LogLabeled(opt.Verbose, 9, "Copy TMP to INI returns OK", "");
  run.log.LogLabeled(opt.Verbose, 5, "Deleting TMPfile: ", temp_path);
  // A temporary file that became the INI file is gone already.
  if (!moved) RemoveWithReport(opt, run, temp_path);
}

void UpdateIni(const Options& opt, RunContext& run, const std::string& ini_path,
               const std::string& cmd_path) {
  run.log.LogLabeled(opt.Verbose, 5, "INI-Scan  : ", ini_path);
  run.log.LogLabeled(opt.Verbose, 5, "CMD-Scan  : ", cmd_path);
  ReadCmdFile(opt, run, cmd_path, ini_path);
  if (!run.cmd.commands.empty() || !run.cmd.replaces.empty()) {
    if (opt.Verbose >= 9) {
      DumpCommands(opt, run);
      DumpReplaces(opt, run);
    }
    EditIniFile(opt, run, ini_path);
    FreeCommands(run);
    FreeReplaces(run);
  } else {
    run.log.LogLabeled(opt.Verbose, 3, "CMD-Scan  : ", "No commands found to excecute");
  }
  RunStoredExecs(opt, run);
}
