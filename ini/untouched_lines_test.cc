#include "ini/untouched_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace kovra {
namespace {

using platform::LineEnd;

TEST(UntouchedLinesTest, StopsAtTheFirstLineThatNeedsALook) {
  struct Case {
    const char* bytes;
    LineEnd end;
    size_t length;
  };
  const Case cases[] = {
      {"a=1\nb=2\n", LineEnd::kLf, 8},
      {"a=1\nb=2", LineEnd::kLf, 4},            // the last line's LF is not there yet
      {"a=1\n[s]\nb=2\n", LineEnd::kLf, 4},     // a section head
      {"a=1\n;[s]\nb=2\n", LineEnd::kLf, 4},    // a commented head
      {";c\n;\n; [s]\nb\n", LineEnd::kLf, 13},  // comments pass
      {"a=1\n\nb=2\n", LineEnd::kLf, 4},        // an empty line is dropped
      {"a=1\n\r\nb=2\n", LineEnd::kLf, 4},      // so is an empty CR LF line
      {"a=1\nb=2 \nc\n", LineEnd::kLf, 4},      // a trailing blank is removed
      {"a=1\r\nb=2\t\r\nc\r\n", LineEnd::kCrLf, 5},
      {"a=1\nb=2\r\n", LineEnd::kLf, 4},      // CR LF into a LF file
      {"a=1\r\nb=2\n", LineEnd::kCrLf, 5},    // LF into a CR LF file
      {"a=1\r\r\nb\r\n", LineEnd::kCrLf, 9},  // a CR that is part of the line
      {"[s]\na=1\n", LineEnd::kLf, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.length, UntouchedLinesLength(c.bytes, c.end));
  }
}

}  // namespace
}  // namespace kovra
