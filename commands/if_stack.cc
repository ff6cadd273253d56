/*
 * Keeps a stack of open IF blocks whose top state says whether the current line takes effect.
 * OpenIf pushes an entry, Else rewrites the top one in place, Endif pops it and End lists what is
 * still open. Endif refuses to pop the bottom entry, so back() is valid in every call.
 */
#include "commands/if_stack.h"

namespace kovra {

const IfPolicy kCmdIfPolicy = {false, "ELSE found with no corresponding IF",
                               "More ENDIF than IF statements",
                               "More IF than ENDIF statements found"};
// The ICM reader has no test for an ELSE outside any block.
const IfPolicy kIcmIfPolicy = {true, nullptr, "Too much ENDIF's found",
                               "Not enough ENDIF statements found"};

void IfStack::OpenIf(bool result, int line) {
  // Under a top of 0 the new state is -1 and under -1 it is -2, whatever result says. At INT16_MIN
  // it stays put instead of wrapping round to a positive state.
  const int16_t t = top();
  int16_t state;
  if (t == 1) {
    state = result ? 1 : 0;
  } else {
    // A block IF only nests one level deeper, so that its ENDIF finds the right entry.
    state = t > INT16_MIN ? static_cast<int16_t>(t - 1) : t;
  }
  entries_.push_back({state, line, 0});
}

IfStack::ElseOutcome IfStack::Else(const Options& opt, LogSink& log, int line) {
  Entry& e = entries_.back();
  const bool outside = entries_.size() == 1;
  if (outside && !policy_.else_outside_turns_bottom) {
    if (policy_.else_outside_message != nullptr) {
      log.LogLabeled(opt.Verbose, 3, policy_.else_outside_message, "");
    }
    return ElseOutcome::kOutsideBlock;
  }
  if (e.state == 0) {
    e.state = 1;
  } else if (e.state == 1) {
    e.state = 0;
  }
  if (outside) return ElseOutcome::kOutsideBlock;
  // The state is already turned here, so a second ELSE still flips the branch, while else_line
  // keeps the line of the first.
  if (e.else_line != 0) return ElseOutcome::kAgain;
  e.else_line = line;
  return ElseOutcome::kFirst;
}

bool IfStack::Endif(const Options& opt, LogSink& log) {
  if (entries_.size() == 1) {
    log.LogLabeled(opt.Verbose, 3, policy_.endif_outside_message, "");
    return false;
  }
  entries_.pop_back();
  return true;
}

std::vector<int> IfStack::End(const Options& opt, LogSink& log) const {
  std::vector<int> lines;
  for (size_t i = 1; i < entries_.size(); ++i) lines.push_back(entries_[i].if_line);
  if (!lines.empty()) log.LogLabeled(opt.Verbose, 3, policy_.unclosed_message, "");
  return lines;
}

}  // namespace kovra
