// commands/locate_findings.h -- the readers tell their findings where they were made.
//
// The functions a reader calls for a line (the substitution passes, the IF parser, ParseCommand,
// the switches) do not know the file or the line number. While a LocateFindings lives, the
// findings handed to run.findings get the reader's file and current line where their reporter
// left them empty. Nothing changes while nobody listens (run.findings is null).
#ifndef KOVRA_COMMANDS_LOCATE_FINDINGS_H_
#define KOVRA_COMMANDS_LOCATE_FINDINGS_H_

#include <optional>
#include <string>
#include <utility>

#include "base/findings.h"
#include "base/run_context.h"

namespace kovra {

class LocateFindings {
 public:
  LocateFindings(RunContext& run, std::string file) : run_(run), next_(run.findings) {
    if (next_ == nullptr) return;
    sink_.emplace(*next_, std::move(file));
    run_.findings = &*sink_;
  }
  ~LocateFindings() { run_.findings = next_; }
  LocateFindings(const LocateFindings&) = delete;
  LocateFindings& operator=(const LocateFindings&) = delete;

  // The line (counted from 1) that the findings from now on come from.
  void set_line(int line) {
    if (sink_) sink_->set_line(line);
  }

 private:
  RunContext& run_;
  FindingSink* next_;
  std::optional<LocatingSink> sink_;
};

}  // namespace kovra

#endif  // KOVRA_COMMANDS_LOCATE_FINDINGS_H_
