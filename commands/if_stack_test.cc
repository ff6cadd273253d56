#include "commands/if_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/test_harness.h"

namespace kovra {

namespace {

using Lines = std::vector<std::string>;

// Runs steps on a fresh stack, one character a line: 'T' / 'F' a block IF whose test gives true
// / false, 'E' an ELSE, 'N' an ENDIF. Returns the top after each step, as a space-separated text.
std::string RunSteps(const IfPolicy& policy, const std::string& steps, MemoryLog* log) {
  Options opt;
  opt.Verbose = 3;
  IfStack stack(policy);
  std::string tops;
  int line = 0;
  for (const char step : steps) {
    ++line;
    if (step == 'T' || step == 'F') stack.OpenIf(step == 'T', line);
    if (step == 'E') stack.Else(opt, *log, line);
    if (step == 'N') stack.Endif(opt, *log);
    tops += (tops.empty() ? "" : " ") + std::to_string(stack.top());
  }
  stack.End(opt, *log);
  return tops;
}

TEST(IfStackTest, StatesAndMessagesByPolicy) {
  struct Case {
    const char* name;
    const IfPolicy* policy;
    const char* steps;
    const char* tops;
    Lines messages;
  };
  const Case kCases[] = {
      {"TrueBranchThenElse", &kCmdIfPolicy, "TEN", "1 0 1", {}},
      {"FalseBranchThenElse", &kIcmIfPolicy, "FEN", "0 1 1", {}},
      // Inside a block without effect every IF nests deeper, and no ELSE turns it on.
      {"NestedInFalseBranch", &kCmdIfPolicy, "FTTEENNN", "0 -1 -2 -2 -2 -1 0 1", {}},
      {"SecondElseTurnsBack", &kCmdIfPolicy, "TEEN", "1 0 1 1", {}},
      {"CmdElseOutside",
       &kCmdIfPolicy,
       "E",
       "1",
       {Labeled("ELSE found with no corresponding IF", "")}},
      {"IcmElseOutside",
       &kIcmIfPolicy,
       "ETE",
       "0 -1 -1",
       {Labeled("Not enough ENDIF statements found", "")}},
      {"IcmElseOutsideTwice", &kIcmIfPolicy, "EE", "0 1", {}},
      {"CmdEndifOutside", &kCmdIfPolicy, "N", "1", {Labeled("More ENDIF than IF statements", "")}},
      // The bottom entry stays as a stray ELSE left it.
      {"IcmEndifOutside", &kIcmIfPolicy, "EN", "0 0", {Labeled("Too much ENDIF's found", "")}},
      {"CmdUnclosed",
       &kCmdIfPolicy,
       "TF",
       "1 0",
       {Labeled("More IF than ENDIF statements found", "")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryLog log;
    EXPECT_EQ(c.tops, RunSteps(*c.policy, c.steps, &log));
    EXPECT_EQ(c.messages, log.lines);
  }
}

TEST(IfStackTest, KnowsTheLinesOfItsBlocks) {
  Options opt;
  MemoryLog log;
  IfStack stack(kCmdIfPolicy);
  EXPECT_EQ(IfStack::ElseOutcome::kOutsideBlock, stack.Else(opt, log, 1));
  stack.OpenIf(true, 2);
  stack.OpenIf(false, 3);
  EXPECT_EQ(IfStack::ElseOutcome::kFirst, stack.Else(opt, log, 4));
  EXPECT_EQ(IfStack::ElseOutcome::kAgain, stack.Else(opt, log, 5));
  EXPECT_EQ(3, stack.if_line());
  EXPECT_EQ(4, stack.else_line());
  EXPECT_EQ(2u, stack.open_blocks());
  EXPECT_EQ((std::vector<int>{2, 3}), stack.End(opt, log));
  EXPECT_TRUE(stack.Endif(opt, log));
  EXPECT_TRUE(stack.Endif(opt, log));
  EXPECT_FALSE(stack.Endif(opt, log));
  EXPECT_EQ(std::vector<int>{}, stack.End(opt, log));
}

}  // namespace

}  // namespace kovra
