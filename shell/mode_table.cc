/*
 * Builds the table through which a run reaches its operations: a function for each run mode, plus
 * the lint and the dry-run report, all set by member name.
 */
#include "shell/mode_table.h"

#include "commands/icmfile.h"
#include "groups/compile.h"
#include "groups/decompile.h"
#include "groups/grp_edit.h"
#include "ini/update.h"
#include "preview/lint.h"
#include "preview/preview_report.h"

namespace kovra {

ModeHandlers KovraModeHandlers() {
  ModeHandlers handlers;
  handlers.read_icm_file = ReadIcmFile;
  handlers.edit_grp = EditGRP;
  handlers.compile_gri = CompileGRI;
  handlers.decompile_grp = DecompileGRP;
  handlers.update_ini = UpdateIni;
  handlers.lint = preview::LintFiles;
  handlers.report_preview = preview::ReportPreview;
  return handlers;
}

}  // namespace kovra
