// conditions/test_run.h -- the run that the unit tests of conditions/ and the folders above share
// (tests only).
//
// TestMachine is what a RunContext needs: an in-memory machine (behind a switch that can make
// its operations fail), a log that keeps its lines and a fake NetWare client, bound into one
// RunContext. TestRun adds Options at verbose level 99, so that every message is kept, and ways
// to look at the log. The harnesses of commands/, ini/ and groups/ are built on TestMachine too.
#ifndef KOVRA_CONDITIONS_TEST_RUN_H_
#define KOVRA_CONDITIONS_TEST_RUN_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/log_sink.h"
#include "base/options.h"
#include "base/run_context.h"
#include "netware/fake_client.h"
#include "platform/faulty_host.h"
#include "platform/mem_host.h"

namespace kovra {

// A log line as LogLabeled writes it: the label padded with blanks to 30 columns, then the text.
inline std::string Labeled(std::string_view label, std::string_view text) {
  std::string line(label);
  if (line.size() < kLabelWidth) line.append(kLabelWidth - line.size(), ' ');
  line.append(text);
  return line;
}

// The run sees the machine through `faulty`, which forwards every call until a test arms a fault
// on it (platform/faulty_host.h); `host` is the machine itself, to put files on and look at them.
struct TestMachine {
  platform::MemHost host;
  platform::FaultyHost faulty{host};
  MemoryLog log;
  netware::FakeClient client;
  RunContext run{log, faulty, client};
};

struct TestRun : TestMachine {
  TestRun() { opt.Verbose = 99; }

  // The log line of a labeled message (kovra::Labeled).
  static std::string Labeled(std::string_view label, std::string_view text) {
    return kovra::Labeled(label, text);
  }
  // The second line of a position message.
  static std::string Pointer(std::string_view label, size_t pos) {
    return Labeled(label, std::string(pos, '>') + "^");
  }
  bool Logged(std::string_view label, std::string_view text) const {
    return Has(Labeled(label, text));
  }
  bool Has(const std::string& line) const {
    return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
  }
  // How many log lines start with label.
  size_t CountStarting(std::string_view label) const {
    return static_cast<size_t>(std::count_if(
        log.lines.begin(), log.lines.end(),
        [&](const std::string& l) { return l.compare(0, label.size(), label) == 0; }));
  }

  // Runs body on a fresh run at verbose level `level`, where the message must be logged, and at
  // level - 1, where it must not: the message is written at exactly that level.
  template <typename Body>
  static void ExpectLevel(int16_t level, std::string_view label, std::string_view text, Body body) {
    for (const int16_t verbose : {level, static_cast<int16_t>(level - 1)}) {
      TestRun t;
      t.opt.Verbose = verbose;
      body(t);
      EXPECT_EQ(verbose == level, t.Logged(label, text)) << "verbose " << verbose << ", log:\n"
                                                         << t.log.Text();
    }
  }

  Options opt;
};

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_TEST_RUN_H_
