#include "commands/wildcards.h"

#include <vector>

#include "base/dos_path.h"
#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "platform/host.h"

namespace kovra {

namespace {

size_t FindWildcard(const std::string& path) { return path.find_first_of("*?"); }

// The directory the wildcard at w lists: the path up to and including the last separator before
// w. Without one, the drive when the path starts with 'X:' ('C:*.INI' lists C:), else nothing
// (the current directory).
std::string PartBeforeWildcard(const std::string& path, size_t w) {
  for (size_t i = w; i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return path.substr(0, i);
  }
  if (w >= 2 && path[1] == ':') return path.substr(0, 2);
  return std::string();
}

// The first separator at or after from, or the end of the path.
size_t ComponentEnd(const std::string& path, size_t from) {
  for (size_t i = from; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) return i;
  }
  return path.size();
}

// Runs the handler for every entry that the first wildcard at or after from matches, expanding
// the wildcards of the later components in turn. A matched name is never expanded again: on a
// host whose names may hold '*' or '?', an entry 'A*.INI' matched by 'C:\*.INI' is run as it
// is, where reading its name as a pattern would match itself without end.
void ExpandFrom(const Options& opt, RunContext& run, const std::string& first, size_t from,
                const std::string& second, const ModeHandler& handler) {
  const size_t w = first.find_first_of("*?", from);
  std::string before = PartBeforeWildcard(first, w);
  size_t end = ComponentEnd(first, w);
  std::string after = first.substr(end);
  run.log.LogLabeled(opt.Verbose, 9, "Part before wildcard :", ShownName(before));
  run.log.LogLabeled(opt.Verbose, 9, "Part incl.  wildcard :", ShownName(first.substr(0, w + 1)));
  run.log.LogLabeled(opt.Verbose, 9, "Part after  wildcard :", ShownName(after));

  // The pattern is the whole path component that holds the wildcard, so '.\WIN*.INI' matches
  // WIN.INI and WIN3.INI but never WIN.COM.
  std::string pattern = first.substr(before.size(), end - before.size());
  std::vector<std::string> names;
  if (!run.host.ListDir(before, pattern, &names).ok()) return;
  for (const std::string& name : names) {
    std::string path = before + name + after;
    if (FindWildcard(after) != std::string::npos) {
      ExpandFrom(opt, run, path, before.size() + name.size(), second, handler);
    } else {
      handler(opt, run, path, second);
    }
    if (run.stop_run) return;
  }
}

}  // namespace

void ExpandWildcards(const Options& opt, RunContext& run, const std::string& first,
                     const std::string& second, const ModeHandler& handler) {
  if (run.stop_run || !handler) return;
  size_t second_wild = FindWildcard(second);
  if (second_wild != std::string::npos && second_wild > 0) {
    run.log.LogLabeled(opt.Verbose, 1, "Wildcards only supported in filename 1 !!!!", "");
    handler(opt, run, first, second);
    return;
  }
  size_t w = FindWildcard(first);
  if (w == std::string::npos || w == 0) {
    handler(opt, run, first, second);
    return;
  }
  ExpandFrom(opt, run, first, w, second, handler);
}

void ReportWrongFileCount(const Options& opt, RunContext& run, const ModeChoice& choice) {
  run.usage_error = true;
  // The label is the whole message, longer than the label column: nothing is padded.
  ReportFinding(opt.Verbose, run.log, run.findings, choice.wrong_count, "");
}

void RunSelectedMode(const Options& opt, RunContext& run, int file_count,
                     const ModeHandlers& handlers) {
  const ModeChoice choice = SelectMode(opt);
  if (file_count != choice.file_count) {
    ReportWrongFileCount(opt, run, choice);
    run.log.LogText(opt.Verbose, 1, "Type KOVRA -? for detailed help");
    run.close_window_at_end = false;
    return;
  }
  const ModeHandler& handler = handlers.*choice.handler;
  if (choice.mode == RunMode::kIcm) {
    if (handler) handler(opt, run, opt.FileName[0], std::string());
    return;
  }
  ExpandWildcards(opt, run, opt.FileName[0], opt.FileName[1], handler);
}

}  // namespace kovra
