// commands/icmfile.h -- ICM files: batches of runs of the program, one command line per line.
//
// Each line of an ICM file holds switches and file names as a command line would, and runs
// with a copy of the caller's Options changed by its switches. Lines may be remarks ('#' or
// ';' first, after substitution and leading blanks), IF / ELSE / ENDIF lines, one-line
// conditions ('IFEXISTENV TEMP WIN.INI LOGIN.CMD'), or assignments ('$(N) := 5'), which are
// carried out and run nothing. A line '/c OTHER.ICM' reads another ICM file, with an IF state
// of its own; its lines copy the Options of that line in turn.
//
// The ICM IF state keeps the meaning of the CMD reader's IF-Stack (1 lines take effect, 0 the
// false branch of an IF in effective surroundings, negative inside a block without effect), but
// not all of its guards: an ELSE at the top level turns the bottom entry to 0, so that the rest
// of the file takes no effect until another ELSE, and an ENDIF cannot undo it.
//
// The modes are reached through run.modes (the reader sits below them); a mode without a
// handler does nothing. Wildcards of the first name are expanded for the INI update and the GRP
// edit only.
#ifndef KOVRA_COMMANDS_ICMFILE_H_
#define KOVRA_COMMANDS_ICMFILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/options.h"
#include "commands/if_stack.h"

namespace kovra {

struct RunContext;

// The ICM files open at one time, the file of the command line included. A file nested deeper
// (an ICM file that runs itself, directly or through others) is not opened: its line reports
// "ICMFile open returns BAD for :" as for a file that cannot be opened, and the enclosing files
// go on with their next lines.
inline constexpr int kMaxIcmNesting = 16;

// One pass over an ICM file: its IF state (commands/if_stack.h, by kIcmIfPolicy), how deep it is
// nested (1 for the file of the command line) and the number of the line being read.
struct IcmReading {
  IfStack if_state{kIcmIfPolicy};
  int depth = 1;
  int line_number = 0;
  int16_t top() const { return if_state.top(); }
};

// The ModeHandler of the ICM mode: reads and runs the ICM file icm_name (the second path is
// not used). Lines are read up to 1022 characters; a longer line, or a read error, ends the file
// as its end does. Stops after the line whose run set run.stop_run. Failures are reported
// through run.log; nothing is returned. The file is read to that end before its first line runs,
// so a run that empties or rewrites the ICM file changes nothing of what is read.
void ReadIcmFile(const Options& opt, RunContext& run, const std::string& icm_name,
                 const std::string& unused);

// Handles one line of the reading after substitution (not empty, no leading blanks): a remark,
// an IF, ELSE or ENDIF line, or a run line, which runs only when the top of the IF state is 1.
void IcmLine(const Options& opt, RunContext& run, IcmReading& reading, const std::string& line);

// Reads the switches and file names of a run line into a copy of opt and starts the run that
// they select. Help, IcmMode, CompileMode, DecompileMode and SwapMode start at 0, every other
// field at opt's value; the names are kept as written (at most two; a third makes the count
// wrong). /n=<file> sets run.base_file_name for the rest of the run. The first rule that applies
// decides: help (reported, nothing runs), ICM file (one name; read at depth + 1), GRP edit, GRI
// compile (/c with two names), INI update (no /d), GRP decompile. A wrong number of names logs
// the mode's "Wrong number of parameters for" line and runs nothing. depth is the nesting level
// of the file the line comes from.
void RunIcmCommandLine(const Options& opt, RunContext& run, const std::string& line, int depth);

}  // namespace kovra

#endif  // KOVRA_COMMANDS_ICMFILE_H_
