#include "ini/untouched_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "ini/test_harness.h"
#include "platform/buffered_io.h"

namespace kovra {
namespace {

using platform::LineEnd;

TEST(UntouchedLinesTest, StopsAtTheFirstLineThatNeedsALook) {
  struct Case {
    const char* bytes;
    LineEnd end;
    size_t length;
    bool lone_lf;  // a LF to be written as CR LF
  };
  const Case cases[] = {
      {"a=1\nb=2\n", LineEnd::kLf, 8, false},
      {"a=1\nb=2", LineEnd::kLf, 4, false},            // the last line's LF is not there yet
      {"a=1\n[s]\nb=2\n", LineEnd::kLf, 4, false},     // a section head
      {"a=1\n;[s]\nb=2\n", LineEnd::kLf, 4, false},    // a commented head
      {";c\n;\n; [s]\nb\n", LineEnd::kLf, 13, false},  // comments pass
      {"a=1\n\nb=2\n", LineEnd::kLf, 4, false},        // an empty line is dropped
      {"a=1\n\r\nb=2\n", LineEnd::kLf, 4, false},      // so is an empty CR LF line
      {"a=1\r\n\nb=2\r\n", LineEnd::kCrLf, 5, false},  // and an empty LF line
      {"a=1\nb=2 \nc\n", LineEnd::kLf, 4, false},      // a trailing blank is removed
      {"a=1\r\nb=2\t\r\nc\r\n", LineEnd::kCrLf, 5, false},
      {"a=1\nb=2\r\n", LineEnd::kLf, 4, false},      // CR LF into a LF file
      {"a=1\r\nb=2\n", LineEnd::kCrLf, 9, true},     // LF into a CR LF file: made CR LF
      {"a=1\r\r\nb\r\n", LineEnd::kCrLf, 9, false},  // a CR that is part of the line
      {"[s]\na=1\n", LineEnd::kLf, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    bool lone_lf = !c.lone_lf;
    EXPECT_EQ(c.length, UntouchedLinesLength(c.bytes, c.end, &lone_lf));
    EXPECT_EQ(c.lone_lf, lone_lf);
  }
}

// In a section with key commands, a run takes the key lines that no command names (numbered
// commands name a key by its stem) and the comments, and stops before a key line that one names.
TEST(UntouchedLinesTest, KeyCommandsStopTheRunAtTheKeysTheyName) {
  IniHarness h;
  h.ReadCmd("+[s]b=2\n-[s]C\n![s]n=x\n");
  const CommandIndex index(h.run.cmd);
  const CommandIndex::Section* s = index.Find("[S]");
  ASSERT_NE(nullptr, s);
  struct Case {
    const char* bytes;
    size_t length;
  };
  const Case cases[] = {
      {"a=1\n;b=1\nd=1\n", 13}, {"a=1\nb=1\nd=1\n", 4}, {"a=1\nB = 1\n", 4},
      {"a=1\nc\n", 4},          {"a=1\nn12=1\n", 4},    {"a=1\nnb=1\nn=1\n", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    bool lone_lf = false;
    EXPECT_EQ(c.length, UntouchedLinesLength(c.bytes, LineEnd::kLf, &lone_lf, &h.opt, s));
  }
}

// The run as the scanner would take it line by line (the rules of the cases above), against
// texts of many lines, so that the LFs are found across the steps of 64 bytes and in the tail.
TEST(UntouchedLinesTest, AgreesWithALineByLineLookAtLongTexts) {
  const auto line_by_line = [](std::string_view bytes, LineEnd end, bool* lone_lf) {
    *lone_lf = false;
    size_t taken = 0;
    for (size_t lf; (lf = bytes.find('\n', taken)) != std::string_view::npos; taken = lf + 1) {
      std::string_view line = bytes.substr(taken, lf - taken);
      const bool ends_crlf = !line.empty() && line.back() == '\r';
      if (ends_crlf && end == LineEnd::kLf) break;
      if (ends_crlf) line.remove_suffix(1);
      if (line.empty() || line[0] == '[' || line.substr(0, 2) == ";[") break;
      if (line.back() == ' ' || line.back() == '\t') break;
      if (!ends_crlf && end == LineEnd::kCrLf) *lone_lf = true;
    }
    return taken;
  };
  uint32_t seed = 2026;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t lines = next() % 12;
    for (size_t i = 0; i < lines; ++i) {
      // Mostly plain lines of every length, some of them one of the kinds that stop a run.
      const unsigned kind = next() % 40;
      text += kind == 0 ? "[s]" : kind == 1 ? ";[s]" : kind == 2 ? "a " : "";
      text += std::string(kind == 3 ? 0 : next() % 90, 'k');  // 3: an empty line
      text += kind == 4 ? "\t" : "";
      text += next() % 7 == 0 ? "\r\n" : "\n";
    }
    if (next() % 2 == 0) text += "tail";  // a last line without its LF
    for (LineEnd end : {LineEnd::kLf, LineEnd::kCrLf}) {
      bool expected_lone = false, lone = false;
      const size_t expected = line_by_line(text, end, &expected_lone);
      ASSERT_EQ(expected, UntouchedLinesLength(text, end, &lone)) << testing::PrintToString(text);
      ASSERT_EQ(expected_lone, lone) << testing::PrintToString(text);
    }
  }
}

// A run goes out as it is, or with each lone LF made a CR LF and each CR LF kept, wherever the
// steps of sixteen bytes cut it (a CR at the end of one step, its LF at the start of the next).
TEST(UntouchedLinesTest, WritesTheRunWithTheOutputsLineEnds) {
  const std::string line = "a=1\nb=2\r\n;c\r\r\nd\n";
  for (size_t pad = 0; pad < 17; ++pad) {
    const std::string run =
        std::string(pad, 'x') + "\n" + line + line + "key=" + std::string(pad, 'v') + "\r\n";
    std::string crlf = std::string(pad, 'x') + "\r\n" + "a=1\r\nb=2\r\n;c\r\r\nd\r\n";
    crlf += crlf.substr(pad + 2) + "key=" + std::string(pad, 'v') + "\r\n";
    for (bool to_crlf : {false, true}) {
      SCOPED_TRACE("pad " + std::to_string(pad) + (to_crlf ? " to CR LF" : " as it is"));
      std::string written;
      {
        platform::StringLineWriter out(LineEnd::kLf, &written);
        UntouchedLinesWriter runs(out);
        runs.Write(run, to_crlf);
        runs.Write(run, to_crlf);
      }
      EXPECT_EQ(to_crlf ? crlf + crlf : run + run, written);
    }
  }
}

}  // namespace
}  // namespace kovra
