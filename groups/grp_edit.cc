#include "groups/grp_edit.h"

#include <memory>
#include <optional>
#include <string>

#include "base/dos_path.h"
#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "groups/compile.h"
#include "groups/decompile.h"
#include "ini/update.h"

namespace kovra {

namespace groups {
namespace {

// Whether the edit may go on to compile after the conversion ended with result. A damaged group
// file is kept as it was, unless --repair asks for it to be rewritten from what could be read;
// a file that is no group file has nothing to rewrite it from.
bool MayCompile(const Options& opt, RunContext& run, DecompileResult result,
                const std::string& grp_path) {
  switch (result) {
    case DecompileResult::kOk:
      return true;
    case DecompileResult::kDamaged:
      if (opt.Repair != 0) return true;
      [[fallthrough]];
    case DecompileResult::kNotAGroupFile:
      ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kGrpNotRewritten,
                    ShownName(grp_path), ShownName(grp_path));
      return false;
    case DecompileResult::kGrpNotOpened:
      // A missing group becomes a new group; an existing file that cannot be read is kept.
      return !run.host.Exists(grp_path);
    case DecompileResult::kGriNotCreated:
    case DecompileResult::kGriWriteFailed:
      return false;
  }
  return false;
}

}  // namespace

}  // namespace groups

void EditGRP(const Options& opt, RunContext& run, const std::string& grp_path,
             const std::string& cmd_path) {
  using namespace groups;
  // One lock for the whole edit: from the reading of the old group to the rename of the new.
  std::unique_ptr<platform::FileLock> lock;
  if (!LockForUpdate(opt, run, grp_path, &lock)) return;
  const std::string dir = TempDirectory(run.host);
  ReportTempDirectory(opt, run, dir);
  const std::string temp_path = TempFilePath(dir, run.host.UniqueTempName(dir));

  const DecompileResult result = DecompileGrpFile(opt, run.host, run.log, grp_path, temp_path,
                                                  platform::CreateMode::kExclusive, run.findings);
  if (result == DecompileResult::kGriNotCreated) return;  // nothing of ours to delete
  if (MayCompile(opt, run, result, grp_path)) {
    // The temporary text needs no backup: one would only be left behind in the TEMP directory.
    Options ini_opt = opt;
    ini_opt.Backup = 0;
    UpdateIni(ini_opt, run, temp_path, cmd_path);
    if (run.stop_run) return;
    const CompileResult compiled = CompileGriFile(opt, run, grp_path, temp_path);
    if (run.stop_run) return;
    if (compiled == CompileResult::kBackupFailed) {
      // The group file stays as it was: the edited text is all that holds the new group, and it
      // must outlive a power cut.
      (void)run.host.FlushToDisk(temp_path);
      run.log.LogLabeled(opt.Verbose, 1, "New text kept in TMPfile: ",
                         ShownName(KeptFileName(run.host, temp_path)));
      return;
    }
    if (compiled == CompileResult::kWritten && result == DecompileResult::kDamaged) {
      ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kGrpRewritten,
                    ShownName(grp_path), ShownName(grp_path));
    }
  }
  (void)run.host.RemoveFile(temp_path);  // a failed delete is not reported
}

}  // namespace kovra
