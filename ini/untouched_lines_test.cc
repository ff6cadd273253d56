#include "ini/untouched_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "base/command_lists.h"
#include "ini/command_index.h"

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

// A rule of the whole file cuts the run before the first line where it finds its text (r in any
// case, R in its own); rules of one section do not.
TEST(UntouchedLinesTest, RulesOfTheWholeFileCutTheRun) {
  CommandLists lists;
  lists.replaces.push_back(ReplaceRule{"[]", "FS9", "X", 0});
  lists.replaces.push_back(ReplaceRule{"[]", "Case", "Y", 1});
  lists.replaces.push_back(ReplaceRule{"[S]", "a", "b", 0});
  const CommandIndex index(lists);
  struct Case {
    const char* run;
    size_t length;
  };
  const Case cases[] = {
      {"a=1\nb=2\n", 8},
      {"a=1\nb=fs9\nc=3\n", 4},  // r without regard to case
      {"fs9=1\nb=2\n", 0},
      {"a=1\nb=2\nc=FS\n", 13},  // the text would need more than the line holds
      {"a=case\nb=Case\n", 7},   // R in its own case
      {"a=1\nFS\n9\n", 9},       // never across a line end
      {"a=1\nb=2 Case FS9\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    EXPECT_EQ(c.length, LinesBeforeWholeFileRules(c.run, index));
  }
}

}  // namespace
}  // namespace kovra
