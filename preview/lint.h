// preview/lint.h -- the check of CMD and ICM files (--lint), as a compiler warns.
//
// Each file is read line by line as its reader reads it, and every line is checked, whichever
// branch of an IF it stands in, for what the reader would reject or ignore there:
//   CMD  an unknown command character, a lower-case s, a command without the key or value its
//        kind needs, a line over 1022 characters (the reader stops there), a '$(' without its
//        ')' or a '%' without its partner, an assignment the reader rejects, ELSE or ENDIF
//        without IF and IF without ENDIF, an IF expression that cannot be read, an O line
//        without a name, a W line before any O line, an E or EA line whose program is not found
//        on this machine (a bare name on its PATH, an absolute path; a relative path or a drive
//        depends on the run's directory and drives and is not judged);
//   ICM  the same line limit, substitution and IF checks, and a run line with an invalid switch
//        or the wrong number of file names for the run it selects.
// Nothing runs and no INI file is read: the decisions are those of the readers' own functions
// (ParseCommand, EvalIfStatement, RunIcmCommandLine, the substitution passes), made on an empty
// machine of their own, whose findings (base/findings.h) it reads. What depends on the values of
// %NAME% or $(NAME) is not known before the run, so a line holding such a reference is checked
// only for the reference itself and for its IF, ELSE and ENDIF.
#ifndef KOVRA_PREVIEW_LINT_H_
#define KOVRA_PREVIEW_LINT_H_

#include <string>
#include <vector>

#include "base/options.h"
#include "platform/host.h"

namespace kovra {

struct RunContext;

namespace preview {

// One thing the check found. error: the reader rejects or ignores what the line says;
// warning: it takes the line, maybe not as meant.
struct Finding {
  int line = 0;  // counted from 1; 0 for the file as a whole
  bool error = true;
  std::string text;
};

enum class FileKind : uint8_t { kCmd, kIcm };

// The kind of a file: ICM with /c (opt.IcmMode), else by the extension ".ICM" or ".CMD" (any
// case), else by its lines: CMD when one looks like an edit command ('+[windows]...'), ICM when
// one looks like a run line (a switch, or two words that no CMD line kind begins with), else CMD.
[[nodiscard]] FileKind KindOf(const Options& opt, const std::string& name,
                              const std::vector<std::string>& lines);

// The findings of a CMD or an ICM file whose lines are given (without line ends, as read).
// host answers only where programs are found (ProgramFound).
std::vector<Finding> LintCmd(const Options& opt, platform::Host& host,
                             const std::vector<std::string>& lines);
// slash_may_begin_path: the words of an ICM line that begin with '/' and hold a second '/'
// before any '=' are file names, as the run's host reads them (POSIX).
std::vector<Finding> LintIcm(const Options& opt, const std::vector<std::string>& lines,
                             bool slash_may_begin_path = false);

// The --lint handler: reads each file through run.host, prints each finding on standard output
// as 'FILE:LINE: error: text' (or warning), the file named as given. Returns 1 when a finding
// is an error (a file that cannot be read is one), else 0.
int LintFiles(const Options& opt, RunContext& run, const std::vector<std::string>& files);

}  // namespace preview

}  // namespace kovra

#endif  // KOVRA_PREVIEW_LINT_H_
