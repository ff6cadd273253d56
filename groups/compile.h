// groups/compile.h -- GRI to GRP: the text form of a program group compiled into a group file.
//
// The GRI grammar, as read here:
// - A line holds at most 254 characters; a longer one is read as pieces of 254, each a line of
//   its own. A NUL ends a piece. Empty lines and lines starting with ';' are ignored.
// - A line starting with '[' opens a section: "[Group Info]" (case-blind, the whole line) is the
//   group header, any other is an item whose name is the line without its first and last
//   character. Key lines before the first section line belong to nothing and are ignored.
// - Any other line is key=value, split at the first '='; nothing is trimmed, so 'Display = X'
//   has the key 'Display ' and matches nothing. Keys are case-blind; the last value counts.
// - Numbers: leading blanks, an optional sign, decimal digits up to the first other byte, taken
//   modulo 65536 as a signed 16-bit value; no digits give 0.
// An item section's name is its title in swap mode 0 and its command line in swap mode 1; in
// the other modes it is not used. The command line is EXEDir followed by Command.
#ifndef KOVRA_GROUPS_COMPILE_H_
#define KOVRA_GROUPS_COMPILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/backup_name.h"  // GroupBackupName
#include "base/options.h"

namespace kovra {

struct RunContext;

// The ModeHandler of switch /c with two names: reads the GRI file gri_path whole, then writes
// the group file grp_path by a safe rewrite (a new file renamed over the old one), holding the
// group file's lock (LockForUpdate) meanwhile. With Options::Backup the old group file is kept
// first under its name with the last character replaced by 'b' (MAIN.GRP -> MAIN.GRb); when an
// old group file exists and that backup cannot be made, "Copy INI to BAK returns NOT OK" is
// logged and the group file is not rewritten. Errors in the text go to the console; a GRI file
// that cannot be read leaves the group file untouched. Fatal errors end the run through
// run.stop_run with run.exit_code 1 (out of memory) or 2 (the group file cannot be written, or
// the group would not fit in 64 KB; the old file then stays as it was).
void CompileGRI(const Options& opt, RunContext& run, const std::string& grp_path,
                const std::string& gri_path);

namespace groups {

// How a compile ended, for a caller that goes on after it (the GRP edit).
enum class CompileResult : uint8_t {
  kWritten,       // the group file holds the new group
  kBackupFailed,  // the backup of /b could not be made: the group file is as it was
  kNotWritten,    // any other end without a new group file (reported as CompileGRI says)
};

// CompileGRI without taking the lock: for a caller that holds the group file's lock already.
CompileResult CompileGriFile(const Options& opt, RunContext& run, const std::string& grp_path,
                             const std::string& gri_path);

// A GRI number: see the grammar above.
//   ParseGriNumber("  -12x") == -12; ParseGriNumber("x") == 0; ParseGriNumber("65537") == 1
[[nodiscard]] int16_t ParseGriNumber(std::string_view text);

}  // namespace groups

}  // namespace kovra

#endif  // KOVRA_GROUPS_COMPILE_H_
