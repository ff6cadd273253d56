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
      // Not FF FE at the start, which is the UTF-16 mark.
      {"HighBytes", "\x80\xff\xfe\n\xff\xfe", {"\x80\xff\xfe", "\xff\xfe"}, false},
      // A byte-order mark is no part of the first line; after a UTF-16 mark the lines are UTF-8.
      {"Utf8Mark", "\xEF\xBB\xBF[a]\r\nk=\xC3\xA9\r\n", {"[a]", "k=\xC3\xA9"}, true},
      {"Utf8MarkOnly", "\xEF\xBB\xBF", {}, false},
      {"Utf8MarkTwice",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       {"\xEF\xBB\xBF"
        "a"},
       false},
      {"Utf16Le",
       std::string("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0\xE9\0\xDF\0", 20),
       {"[a]", "k=\xC3\xA9\xC3\x9F"},
       true},
      {"Utf16Be",
       std::string("\xFE\xFF\0a\0\n\x65\xE5\x67\x2C\0\n", 12),
       {"a", "\xE6\x97\xA5\xE6\x9C\xAC"},
       false},
      {"Utf16LeMarkOnly", "\xFF\xFE", {}, false},
      {"Utf16SurrogatePair",
       std::string("\xFF\xFE\x3D\xD8\x00\xDE\n\0", 8),
       {"\xF0\x9F\x98\x80"},
       false},
      {"Utf16LoneCrIsAByte",
       std::string("\xFF\xFE"
                   "a\0\r\0b\0\n\0",
                   10),
       {"a\rb"},
       false},
      // U+001A ends the text as the byte does; after it nothing is decoded, bad text neither.
      {"Utf16CtrlZEndsText",
       std::string("\xFF\xFE"
                   "a\0\n\0b\0\x1A\0\x00\xDC"
                   "x",
                   13),
       {"a", "b"},
       false},
      // A byte 0x1A within a code unit is no end mark: U+1A41 is a letter.
      {"Utf16ByteCtrlZInUnit", std::string("\xFF\xFE\x41\x1A\n\0", 6), {"\xE1\xA9\x81"}, false},
      {"Utf16Nul", std::string("\xFF\xFE\0\0\n\0", 6), {std::string(1, '\0')}, false},
  };
}

}  // namespace platform

#endif  // KOVRA_PLATFORM_LINE_CASES_H_
