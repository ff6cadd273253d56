// preview/preview_report.h -- what a dry run shows: the changes it kept from the disk.
//
// For each file the run wrote, copied to or removed, in the order it first did so, the report
// compares the run's last text with the file on disk and prints a unified diff (three lines of
// context) to standard output; a file the run would make is shown against /dev/null, a file it
// would remove against /dev/null on the other side, so that `patch -p0` in the directory of the
// run makes the disk what the real run would make it. A group file is shown as the diff of its
// GRI text (decompiled as /d writes it in swap mode 0), which patch cannot apply. An output file
// (an O line's, the GRI text of /d) is shown whole, every line of the text it would get, also
// when that text is already there. Names are the run's paths with '\' shown as '/'.
#ifndef KOVRA_PREVIEW_PREVIEW_REPORT_H_
#define KOVRA_PREVIEW_PREVIEW_REPORT_H_

#include <optional>
#include <string>

#include "base/options.h"
#include "platform/preview_host.h"

namespace kovra {

struct RunContext;

namespace preview {

// Prints the report through the console of preview.base(). Returns 0 when no file would
// change, 1 when some file would, 2 when a file on disk cannot be read for the comparison
// (its line names it on standard error).
int ReportPreview(const Options& opt, RunContext& run, const platform::PreviewHost& preview);

// The GRI text of the group file bytes, as /d writes it for a group named name in swap mode 0
// with the time given in its head, or nothing when the bytes are no group file.
std::optional<std::string> DecompiledText(const std::string& name, const std::string& bytes,
                                          const std::string& time);

// The name a diff header shows for a path of the run: '\' as '/'.
//   ShownName(".\\WIN.INI") == "./WIN.INI"
[[nodiscard]] std::string ShownName(const std::string& path);

}  // namespace preview

}  // namespace kovra

#endif  // KOVRA_PREVIEW_PREVIEW_REPORT_H_
