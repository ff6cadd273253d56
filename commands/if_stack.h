// commands/if_stack.h -- the IF-Stack of the CMD and ICM readers and of their check (--lint).
//
// Each entry is one open IF block, the bottom entry the file itself:
//   1       lines take effect;
//   0       the false branch of an IF whose surroundings take effect (an ELSE turns it to 1);
//   -1, -2  inside a block that does not take effect at all, one step per nesting level
//           (nothing turns such a block on, and nothing in it is evaluated).
// The bottom entry starts at 1. The readers differ only where a file is malformed, which their
// IfPolicy says: an ELSE or an ENDIF outside any block, and blocks still open at the end.
#ifndef KOVRA_COMMANDS_IF_STACK_H_
#define KOVRA_COMMANDS_IF_STACK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log_sink.h"
#include "base/options.h"

namespace kovra {

// What a reader does with the IF lines of a malformed file. The messages are logged at level 3.
struct IfPolicy {
  // An ELSE outside any block: false, it is ignored with else_outside_message; true, it turns the
  // bottom entry as it would turn a block's (no message), so that an ELSE at the top of an ICM
  // file leaves the rest of the file without effect until another ELSE.
  bool else_outside_turns_bottom;
  const char* else_outside_message;  // null: none
  // An ENDIF outside any block is ignored (the bottom entry stays as it is) with this message.
  const char* endif_outside_message;
  // At the end of the file, when a block is still open.
  const char* unclosed_message;
};

// The CMD reader's and the ICM reader's policies.
extern const IfPolicy kCmdIfPolicy;
extern const IfPolicy kIcmIfPolicy;

class IfStack {
 public:
  explicit IfStack(const IfPolicy& policy) : policy_(policy) {}

  // The top entry: 1 when the current line takes effect.
  [[nodiscard]] int16_t top() const { return entries_.back().state; }
  // The number of blocks open (0 at the top level of the file).
  [[nodiscard]] size_t open_blocks() const { return entries_.size() - 1; }

  // A block IF at line (counted from 1). Where the surroundings take effect (top() == 1) the block
  // gets 1 or 0 by result; elsewhere it nests one level deeper without effect and result is not
  // used (the caller does not evaluate it).
  void OpenIf(bool result, int line);

  enum class ElseOutcome : uint8_t {
    kOutsideBlock,  // no block open: what the policy says was done
    kFirst,         // the first ELSE of the block
    kAgain,         // a second (third ...) ELSE of the block: it turns the branch back
  };
  // An ELSE at line: turns a top of 1 to 0 and 0 to 1, and leaves a block without effect as it
  // is. Outside any block it follows the policy and logs its message.
  ElseOutcome Else(const Options& opt, LogSink& log, int line);

  // An ENDIF: closes the innermost block and returns true; outside any block logs the policy's
  // message and returns false.
  bool Endif(const Options& opt, LogSink& log);

  // At the end of the file: logs the policy's message when a block is still open, and returns
  // the lines of the IF of every open block, the outermost first.
  std::vector<int> End(const Options& opt, LogSink& log) const;

  // The line of the innermost block's IF and of its first ELSE (0 before one); 0 and 0 outside
  // any block.
  [[nodiscard]] int if_line() const { return entries_.back().if_line; }
  [[nodiscard]] int else_line() const { return entries_.back().else_line; }

 private:
  struct Entry {
    int16_t state;
    int if_line;
    int else_line;
  };

  const IfPolicy& policy_;
  std::vector<Entry> entries_{{1, 0, 0}};
};

}  // namespace kovra

#endif  // KOVRA_COMMANDS_IF_STACK_H_
