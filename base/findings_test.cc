#include "base/findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/options.h"
#include "base/run_modes.h"

namespace kovra {

namespace {

using C = FindingCode;

TEST(FindingsTest, KindsOfTheRunsOwnNotices) {
  struct Case {
    FindingCode code;
    bool error;
  };
  // What the run does, and a missing INI file that /n replaces by an empty one, are no errors; a
  // CMD file that cannot be opened, and an update aborted for its missing INI file, are.
  const Case kCases[] = {{C::kExecStarted, false},      {C::kExecStored, false},
                         {C::kInputFileMissing, false}, {C::kEmptyFileUsed, false},
                         {C::kCmdFileNotOpened, true},  {C::kIniFileNotFound, true},
                         {C::kMemberNeverTrue, false},  {C::kUnbalancedPercent, false},
                         {C::kCommandWithoutKey, true}, {C::kInvalidSwapMode, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(InfoOf(c.code).label);
    EXPECT_EQ(c.code, InfoOf(c.code).code);
    EXPECT_EQ(c.error, InfoOf(c.code).error);
  }
}

// Each mode names its own wrong-count finding, whose label is the line written.
TEST(FindingsTest, WrongFileCountLabelsAreTheModeMessages) {
  struct Case {
    FindingCode code;
    Options opt;
  };
  Options icm, grp, compile, decompile;
  icm.IcmMode = 1;
  grp.GrpEditMode = 1;
  compile.CompileMode = 1;
  decompile.DecompileMode = 1;
  const Case kCases[] = {{C::kWrongFileCountIcm, icm},
                         {C::kWrongFileCountGrpEdit, grp},
                         {C::kWrongFileCountCompile, compile},
                         {C::kWrongFileCountDecompile, decompile},
                         {C::kWrongFileCountIni, Options{}}};
  for (const Case& c : kCases) {
    EXPECT_EQ(c.code, SelectMode(c.opt).wrong_count);
  }
}

TEST(FindingsTest, ReportWritesTheMessageAndHandsTheFindingWhenWritten) {
  struct Case {
    int16_t verbose;
    std::vector<std::string> lines;
    size_t handed;
  };
  // kUnbalancedPercent is a level-3 message.
  const Case kCases[] = {{3, {"Unbalanced % found in:        a%b"}, 1}, {2, {}, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.verbose);
    MemoryLog log;
    FindingList list;
    ReportFinding(c.verbose, log, &list, C::kUnbalancedPercent, "a%b", "X.CMD", 4);
    EXPECT_EQ(c.lines, log.lines);
    ASSERT_EQ(c.handed, list.findings.size());
    if (c.handed == 0) continue;
    const Finding& f = list.findings[0];
    EXPECT_EQ(C::kUnbalancedPercent, f.code);
    EXPECT_EQ("X.CMD", f.file);
    EXPECT_EQ(4, f.line);
    EXPECT_EQ("a%b", f.text);
    EXPECT_EQ(&f, list.Find(C::kUnbalancedPercent));
    EXPECT_EQ(nullptr, list.Find(C::kMissingDollarParen));
  }
  // Nobody listening: the message alone.
  MemoryLog log;
  ReportFinding(3, log, nullptr, C::kWrongFileCountIni, "");
  EXPECT_EQ(std::vector<std::string>{"Wrong number of parameters for INI-file"}, log.lines);
}

TEST(FindingsTest, LocatingSinkFillsOnlyWhatTheReporterLeftOpen) {
  FindingList list;
  LocatingSink locate(list, "LOGIN.CMD");
  locate.set_line(7);
  HandFinding(9, &locate, C::kInvalidSwitch, "q");
  HandFinding(9, &locate, C::kCmdFileNotOpened, "OTHER.CMD", "OTHER.CMD", 2);
  ASSERT_EQ(2u, list.findings.size());
  EXPECT_EQ("LOGIN.CMD", list.findings[0].file);
  EXPECT_EQ(7, list.findings[0].line);
  EXPECT_EQ("OTHER.CMD", list.findings[1].file);
  EXPECT_EQ(2, list.findings[1].line);
}

}  // namespace

}  // namespace kovra
