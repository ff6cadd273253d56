// groups/grp_edit.h -- a program group edited with a CMD file in one run (switch /g).
#ifndef KOVRA_GROUPS_GRP_EDIT_H_
#define KOVRA_GROUPS_GRP_EDIT_H_

#include <string>

#include "base/options.h"

namespace kovra {

struct RunContext;

// The ModeHandler of switch /g: decompiles grp_path into a temporary GRI file, applies the CMD
// file cmd_path to it as to an INI file (UpdateIni), compiles it back over grp_path and deletes
// the temporary file. The sections the CMD file addresses are named by Options::SwapMode.
//
// The temporary file is made exclusively, in the directory of TEMP (or TMP when TEMP is unset or
// empty), or in the current directory when neither is set ("TEMP or TMP environment not found",
// level 3). A group file that does not exist yet is made from the CMD file alone. The edit stops
// before anything is compiled, leaving grp_path untouched, when grp_path exists but is not a
// group file or cannot be read, or when the temporary file cannot be made or written whole.
// Options::Backup keeps the old group file (CompileGRI); the temporary text gets no backup.
// When that backup cannot be made the group file is not replaced and the temporary file, which
// holds the edited group, is kept and named ("New text kept in TMPfile: "). When a step ends the
// run (run.stop_run) the temporary file stays behind. The group file's lock (LockForUpdate) is
// held from the decompile to the end of the compile.
void EditGRP(const Options& opt, RunContext& run, const std::string& grp_path,
             const std::string& cmd_path);

}  // namespace kovra

#endif  // KOVRA_GROUPS_GRP_EDIT_H_
