// shell/json_report.h -- the report of a run as one JSON document (--json).
//
// The document is an object:
//   {"program": "kovra16", "report": 1, "dry_run": false,
//    "files": [ENTRY...], "run": {"messages": [...], "console": [...], "written": [...]},
//    "log_file": PATH or null, "status": 0}
// ("run" holds what was reported while no file was being worked on, "status" the exit status)
// and each ENTRY
//   {"action": "ini update", "path": PATH, "source": PATH or null, "parent": N or null,
//    "changed": true, "backup": PATH or null, "kept_temp": [PATH...],
//    "written": [{"path": PATH, "diff": TEXT or null}...], "removed": [PATH...],
//    "diff": TEXT or null, "messages": [MESSAGE...], "console": [TEXT...]}
// where PATH is {"named": TEXT, "found": TEXT} and MESSAGE {"level": 1, "label": TEXT,
// "text": TEXT, "error": true}. "diff" (the unified diff of the entry's own file) is there under
// --dry-run only. "report" is the form of the document: it grows when fields are added and
// changes only when a field changes its meaning.
//
// File names and texts are bytes, not always UTF-8 (DOS files are in 8-bit code pages): a TEXT
// that is valid UTF-8 is a JSON string; any other is an object {"base64": the bytes in base64,
// "text": the bytes with each invalid sequence shown as U+FFFD}, so that nothing is lost.
#ifndef KOVRA_SHELL_JSON_REPORT_H_
#define KOVRA_SHELL_JSON_REPORT_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/run_report.h"

namespace kovra {

struct ReportHeader {
  bool dry_run = false;
  std::optional<ReportedPath> log_file;  // none without /l=
  int status = 0;
};

// The document, without a line end after it.
[[nodiscard]] std::string JsonReport(const RunReport& report, const ReportHeader& header);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

}  // namespace kovra

#endif  // KOVRA_SHELL_JSON_REPORT_H_
