// platform/line_cases.h -- for tests: the line rules of text files as a table of file contents
// and the lines a LineReader gives for them. Both hosts' tests run it.
#ifndef KOVRA_PLATFORM_LINE_CASES_H_
#define KOVRA_PLATFORM_LINE_CASES_H_

#include <string>
#include <vector>

namespace platform {

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  bool first_line_crlf;
};

inline std::vector<LineCase> LineCases() {
  return {
      {"Empty", "", {}, false},
      {"Lf", "a\nbb\n", {"a", "bb"}, false},
      {"CrLf", "a\r\nbb\r\n", {"a", "bb"}, true},
      {"MixedFirstLf", "a\nb\r\nc\n", {"a", "b", "c"}, false},
      {"MixedFirstCrLf", "a\r\nb\nc\r\n", {"a", "b", "c"}, true},
      {"LoneCrIsAByte", "a\rb\nc\r", {"a\rb", "c\r"}, false},
      {"CrCrLf", "a\r\r\n", {"a\r"}, true},
      {"EmptyLines", "\n\r\n\n", {"", "", ""}, false},
      {"NoFinalLineEnd", "a\nlast", {"a", "last"}, false},
      {"OnlyLineNoEnd", "x", {"x"}, false},
      {"CtrlZEndsText",
       "a\r\nb\x1A"
       "after\r\nmore\r\n",
       {"a", "b"},
       true},
      {"CtrlZAtLineStart",
       "a\n\x1A"
       "b\n",
       {"a"},
       false},
      {"CtrlZFirst",
       "\x1A"
       "a\n",
       {},
       false},
      {"NulIsAByte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}, false},
      {"HighBytes", "\xff\xfe\n\x80", {"\xff\xfe", "\x80"}, false},
  };
}

}  // namespace platform

#endif  // KOVRA_PLATFORM_LINE_CASES_H_
