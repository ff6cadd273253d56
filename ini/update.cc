// ini/update.cc -- the INI update: scan to a temporary file, backup, safe copy back.
#include "ini/update.h"

#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/dos_path.h"
#include "base/run_context.h"
#include "base/text.h"
#include "commands/command.h"
#include "commands/inicmd.h"
#include "ini/backups.h"
#include "ini/scanner.h"
#include "platform/text_encoding.h"

namespace kovra {

namespace {

// Where POSIX programs look for their temporary directory; Windows programs know TEMP and TMP.
#ifdef _WIN32
constexpr const char* kPosixTempVariable = nullptr;
#else
constexpr const char* kPosixTempVariable = "TMPDIR";
#endif

// The temporary file of the scan: a fresh name in TempDirectory.
std::string TempPath(const Options& opt, RunContext& run) {
  const std::string dir = TempDirectory(run.host);
  const std::string name = run.host.UniqueTempName(dir);
  run.log.LogLabeled(opt.Verbose, 9, "TMPFilename :", name);
  ReportTempDirectory(opt, run, dir);
  const std::string path = TempFilePath(dir, name);
  run.log.LogLabeled(opt.Verbose, 9, "TMP-Name&Path :", path);
  return path;
}

void RemoveWithReport(const Options& opt, RunContext& run, const std::string& path) {
  platform::Status status = run.host.RemoveFile(path);
  // A temporary file that another user removed first leaves nothing behind either.
  if (status.ok() || status.error() == ENOENT) return;
  run.log.LogLabeled(opt.Verbose, 1, "Removefile failed: ", ShownName(path));
  run.log.LogLabeled(opt.Verbose, 1, "Problem: ", status.ErrorText());
}

// The old file, byte for byte: a 0x1A and what follows it, mixed line ends and a last line
// without a line end are kept, so that the backup is the old file. Returns false when a backup
// was due and could not be made: the old file then exists nowhere else in full, and must not be
// replaced.
bool Backup(const Options& opt, RunContext& run, const std::string& ini_path) {
  // /n on a missing file: there is nothing to keep, and nothing to report.
  if (!run.host.FileExists(ini_path)) return true;
  const std::string backup = BackupNameFor(opt, run, ini_path, false);
  run.log.LogLabeled(opt.Verbose, 9, "Backupname is: ", ShownName(backup));
  // A file named *.bak is its own backup name: there is no other name to keep it under.
  platform::Status copied = platform::Status::Error(EINVAL, "backup " + backup);
  if (!EqualsIgnoreCase(backup, ini_path)) {
    // The old backup is replaced by the rename of a complete new one, so that it stays whole
    // until then; it is not deleted first.
    if (run.host.FileExists(backup)) {
      run.log.LogLabeled(opt.Verbose, 5, "Deleting Backupfile: ", ShownName(backup));
    }
    copied = run.host.CopyFile(ini_path, backup);
  }
  if (copied.ok()) {
    run.log.LogLabeled(opt.Verbose, 9, "Copy INI to BAK returns OK", "");
    return true;
  }
  if (copied.refused()) {
    run.log.LogLabeled(opt.Verbose, 1, copied.RefusalLabel(), ShownName(backup));
  }
  run.log.LogLabeled(opt.Verbose, 1, "Copy INI to BAK returns NOT OK", "");
  return false;
}

// Runs fill for WriteTextFileAtomically, turning an allocation failure in it into a failed fill,
// so that the host removes the new file it was writing. *out_of_memory tells the caller to go on
// ending the run.
bool FillOrFail(const std::function<bool(platform::LineWriter&)>& fill, platform::LineWriter& out,
                bool* out_of_memory) {
  try {
    return fill(out);
  } catch (const std::bad_alloc&) {
    *out_of_memory = true;
    return false;
  }
}

// Writes ini_path from in as in holds it: each line with its own end, a 0x1A where one ended it.
// A file with a byte-order mark gets its mark and its encoding again.
bool CopyBytes(platform::LineReader& in, platform::LineWriter& out) {
  std::string_view line;
  while (in.ReadLineView(&line)) {
    out.Write(line);
    if (const std::optional<platform::LineEnd> line_end = in.LastLineEnd()) {
      out.Write(platform::LineEndBytes(*line_end));
    }
  }
  if (!in.status().ok()) return false;
  if (in.EndMarkMet()) out.Write("\x1A");
  return true;
}

// Writes ini_path from the lines of in, each with the file's one line end. The temporary file
// reads back as UTF-8 lines, whatever its encoding: they are encoded anew.
bool CopyLines(platform::LineReader& in, platform::LineWriter& out) {
  std::string line;
  bool ends_empty = false;
  while (in.ReadLine(&line)) {
    out.WriteLine(line);
    ends_empty = line.empty();
  }
  if (!in.status().ok()) return false;  // a part of the new text must not replace all
  // A 0x1A in a line cuts the reading short of the empty last line: the file still gets one.
  if (!ends_empty) out.WriteLine("");
  return true;
}

// Replaces the INI file with the temporary file, which holds the new text as it stands. Returns
// the error when the INI file could not be replaced; it is then as it was. *moved tells that the
// temporary file itself became the INI file: when its lines read back as written (reads_back)
// and the host can rename it over the INI file, the one write of the scan does. Otherwise its
// lines are copied into a new file beside the INI file, from the file that the scan wrote (the
// host checks that the name still names it).
// Under --keep-layout (keep_bytes) the copy gives every line the end it has in the temporary
// file, a last line without one stays so, and a closing 0x1A is kept.
platform::Status CopyBack(RunContext& run, const std::string& temp_path,
                          const std::string& ini_path, platform::LineEnd end,
                          platform::TextEncoding encoding, bool reads_back, bool keep_bytes,
                          bool* moved) {
  *moved = reads_back && run.host.ReplaceFileWith(temp_path, ini_path).ok();
  if (*moved) return platform::Status::Ok();
  platform::Status status;
  std::unique_ptr<platform::LineReader> in = run.host.OpenOwnLineReader(temp_path, &status);
  // A temporary file that its name no longer leads to is another's file.
  if (in == nullptr && status.refused())
    return platform::Status::Error(platform::kSwappedFile, status.context());
  if (in == nullptr) return status;
  bool out_of_memory = false;
  status = platform::WriteTextFileAtomically(
      run.host, ini_path, end, encoding, [&](platform::LineWriter& out) {
        return FillOrFail(
            [&](platform::LineWriter& o) {
              return keep_bytes ? CopyBytes(*in, o) : CopyLines(*in, o);
            },
            out, &out_of_memory);
      });
  // The new file beside the INI file is gone: the run ends as memory ran out.
  if (out_of_memory) throw std::bad_alloc();
  return status;
}

// Removes the temporary file when an allocation failure unwinds the update past it: the run
// ends then (RunKovra), and what the scan wrote is of no use. A file that the copy back moved
// is gone already.
class TempFileOnUnwind {
 public:
  TempFileOnUnwind(platform::Host& host, const std::string& path)
      : host_(host), path_(path), unwinding_before_(std::uncaught_exceptions()) {}
  TempFileOnUnwind(const TempFileOnUnwind&) = delete;
  TempFileOnUnwind& operator=(const TempFileOnUnwind&) = delete;
  ~TempFileOnUnwind() {
    if (std::uncaught_exceptions() == unwinding_before_) return;
    try {
      if (host_.FileExists(path_)) (void)host_.RemoveFile(path_);
    } catch (const std::exception&) {
      // Nothing more can be done while the run ends.
    }
  }

 private:
  platform::Host& host_;
  const std::string& path_;
  const int unwinding_before_;
};

// The INI file stays as it was; the new text is not lost.
void KeepNewText(const Options& opt, RunContext& run, const std::string& temp_path) {
  // Named to the user, it is no longer a scratch file: it must outlive a power cut.
  (void)run.host.FlushToDisk(temp_path);
  run.log.LogLabeled(opt.Verbose, 1,
                     "New text kept in TMPfile: ", ShownName(KeptFileName(run.host, temp_path)));
}

}  // namespace

std::string TempDirectory(platform::Host& host) {
  for (const char* name : {"TEMP", "TMP", kPosixTempVariable}) {
    if (name == nullptr) continue;
    const std::optional<std::string> value = host.GetEnv(name);
    if (value.has_value() && !value->empty()) return *value;
  }
  return std::string();
}

std::string KeptFileName(platform::Host& host, const std::string& path) {
  // A bare name is in the current directory, where it opens as written; on Windows a DOS path
  // is the host's own.
  if (DirectoryPart(path).empty() || !host.SlashMayBeginPath()) return path;
  return host.FoundPath(path);
}

void ReportTempDirectory(const Options& opt, RunContext& run, const std::string& dir) {
  if (dir.empty()) {
    // A run that prints a result keeps its messages to what a user must know: the current
    // directory is a line of progress there. A CMD file run keeps its notice.
    if (run.prints_result) {
      run.log.LogLabeled(opt.Verbose, 5, "Temporary directory : ", ".");
    } else {
      run.log.LogLabeled(opt.Verbose, 3, "TEMP or TMP environment not found", "");
    }
    return;
  }
  // TMPDIR is where POSIX programs put their temporary files: no notice, a line of progress.
  for (const char* name : {"TEMP", "TMP"}) {
    const std::optional<std::string> value = run.host.GetEnv(name);
    if (value.has_value() && !value->empty()) return;
  }
  run.log.LogLabeled(opt.Verbose, 5, "Temporary directory : ", ShownName(dir));
}

bool LockForUpdate(const Options& opt, RunContext& run, const std::string& path,
                   std::unique_ptr<platform::FileLock>* lock) {
  const platform::Status status = run.host.LockForUpdate(path, run.lock_timeout_ms, lock);
  if (status.refused()) {
    run.log.LogLabeled(opt.Verbose, 1, status.RefusalLabel(), ShownName(path));
    return false;
  }
  if (status.lock_timed_out()) {
    run.log.LogLabeled(opt.Verbose, 1, "File is locked, not updated: ", ShownName(path));
    return false;
  }
  // Any other failure is met again by the update's own steps, with their own messages.
  return true;
}

void EditIniFile(const Options& opt, RunContext& run, const std::string& ini_path) {
  std::unique_ptr<platform::FileLock> lock;
  if (!LockForUpdate(opt, run, ini_path, &lock)) return;
  const std::string temp_path = TempPath(opt, run);
  const TempFileOnUnwind remove_on_unwind(run.host, temp_path);

  std::string input = ini_path;
  bool from_base = false;
  if (opt.CreateMode == 2 && !run.host.FileExists(ini_path)) {
    run.log.LogLabeled(opt.Verbose, 6,
                       "INI file is created with basefile : ", ShownName(run.base_file_name));
    input = run.base_file_name;
    from_base = true;
  }

  bool changed = false;
  platform::LineEnd end = platform::kHostLineEnd;
  ScanExtras scan;
  scan.end_with_empty_line = true;
  const ScanStatus scanned = ScanINI(opt, run, input, temp_path, &changed, &end, &scan);
  if (scanned != ScanStatus::kOk) {
    run.log.LogLabeled(opt.Verbose, 1, "ScanINI returns bad status", "");
    // Text refused for its encoding or for a line too long leaves nothing behind: the partial
    // output is of no use.
    const bool bad_text = scanned == ScanStatus::kInputBadText ||
                          scanned == ScanStatus::kOutputBadText ||
                          scanned == ScanStatus::kInputLineTooLong;
    if (bad_text && run.host.FileExists(temp_path)) RemoveWithReport(opt, run, temp_path);
    return;
  }

  if (!from_base && (run.cmd.no_command_stored || !changed)) {
    run.log.LogLabeled(opt.Verbose, 9, "INI file no changes", " no backup made");
    RemoveWithReport(opt, run, temp_path);
    return;
  }
  if (scan.bytes_after_end_mark > 0) {
    run.log.LogLabeled(opt.Verbose, 3, "Bytes after 0x1A not carried over: ",
                       std::to_string(scan.bytes_after_end_mark));
  }

  if (opt.Backup == 1 && !from_base && !Backup(opt, run, ini_path)) {
    KeepNewText(opt, run, temp_path);
    return;
  }

  if (from_base) {
    run.log.LogLabeled(opt.Verbose, 6,
                       "New INI file is created with new name : ", ShownName(ini_path));
  }
  bool moved = false;
  const platform::Status copied = CopyBack(run, temp_path, ini_path, end, scan.encoding,
                                           scan.reads_back, opt.KeepLayout == 1, &moved);
  if (!copied.ok()) {
    if (copied.refused()) {
      run.log.LogLabeled(opt.Verbose, 1, copied.RefusalLabel(), ShownName(ini_path));
    }
    run.log.LogLabeled(opt.Verbose, 1, "Copy TMP to INI returns NOT OK", "");
    if (copied.swapped_file()) {
      // Someone renamed a file of theirs over the temporary file: what the name holds now is
      // not this run's text, and nothing of it went into the INI file.
      run.log.LogLabeled(opt.Verbose, 1,
                         "TMPfile replaced by another file: ", ShownName(temp_path));
      return;
    }
    KeepNewText(opt, run, temp_path);
    return;
  }
  run.log.LogLabeled(opt.Verbose, 9, "Copy TMP to INI returns OK", "");
  run.log.LogLabeled(opt.Verbose, 5, "Deleting TMPfile: ", ShownName(temp_path));
  // A temporary file that became the INI file is gone already.
  if (!moved) RemoveWithReport(opt, run, temp_path);
}

void UpdateIni(const Options& opt, RunContext& run, const std::string& ini_path,
               const std::string& cmd_path) {
  run.log.LogLabeled(opt.Verbose, 5, "INI-Scan  : ", ShownName(ini_path));
  run.log.LogLabeled(opt.Verbose, 5, "CMD-Scan  : ", ShownName(cmd_path));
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

}  // namespace kovra
