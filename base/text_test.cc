#include "base/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra {

namespace {

// ---- Bytes: blanks and case folding

TEST(TextBytesTest, OnlySpaceAndTabAreBlanks) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    EXPECT_EQ(b == ' ' || b == '\t', IsBlank(c));
  }
}

TEST(TextBytesTest, OnlyLowerAsciiLettersAreRaised) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string upper = UpperCase(all);
  ASSERT_EQ(256u, upper.size());
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const int expected = b >= 'a' && b <= 'z' ? b - 32 : b;
    EXPECT_EQ(expected, static_cast<unsigned char>(UpperAscii(static_cast<char>(b))));
    EXPECT_EQ(expected, static_cast<unsigned char>(upper[static_cast<size_t>(b)]));
  }
}

TEST(TextBytesTest, EqualsIgnoreCaseFoldsAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case kCases[] = {
      {"Windows", "WINDOWS", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"\xe4", "\xc4", false},  // 0xE4 and 0xC4 differ by 32 but are not a-z
      {"[", "{", false},        // 0x5B and 0x7B differ by 32 too
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "a", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.a + "|" + c.b);
    EXPECT_EQ(c.equal, EqualsIgnoreCase(c.a, c.b));
  }
}

// Texts of every length up to past two steps of eight bytes, with one byte changed at every
// place: the places a step reads twice or once, and its tail, tell the change as a plain
// byte-by-byte comparison of UpperCase does.
TEST(TextBytesTest, EqualsIgnoreCaseSeesAChangeAtEveryPlace) {
  const std::pair<char, char> kChanges[] = {{'k', 'K'},       {'k', 'j'},    {'@', '`'},
                                            {'\xe4', '\xc4'}, {'z', '\xfa'}, {'\0', ' '}};
  for (size_t size = 1; size <= 20; ++size) {
    std::string base;
    for (size_t i = 0; i < size; ++i) base.push_back("Key03.Ini"[i % 9]);
    for (size_t at = 0; at < size; ++at) {
      for (const auto& [from, to] : kChanges) {
        std::string a = base, b = base;
        a[at] = from;
        b[at] = to;
        SCOPED_TRACE(std::to_string(size) + " @" + std::to_string(at) + " " + to);
        EXPECT_EQ(UpperCase(a) == UpperCase(b), EqualsIgnoreCase(a, b));
        EXPECT_EQ(UpperCase(a) == UpperCase(b), EqualsIgnoreCase(b, a));
      }
    }
  }
}

// ---- Trims, Left, Right, HasEqualSign

TEST(TrimTest, RemovesSpacesAndTabsOnly) {
  struct Case {
    std::string in, left, right, both;
  };
  const Case kCases[] = {
      {"  ", "", "", ""},
      {"", "", "", ""},
      {"\tab ", "ab ", "\tab", "ab"},
      {" \t a b \t ", "a b \t ", " \t a b", "a b"},
      {"\r\nx\v\f", "\r\nx\v\f", "\r\nx\v\f", "\r\nx\v\f"},  // no other control is a blank
      {std::string(" \0 ", 3), std::string("\0 ", 2), std::string(" \0", 2), std::string(1, '\0')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.left, TrimLeft(c.in));
    EXPECT_EQ(c.right, TrimRight(c.in));
    EXPECT_EQ(c.both, Trim(c.in));
  }
}

TEST(LeftRightTest, ClampAtTheLength) {
  struct Case {
    const char* in;
    size_t n;
    const char* left;
    const char* right;
  };
  const Case kCases[] = {
      {"abc", 5, "abc", ""},  // Right of more than the length is empty, Left is all
      {"abc", 3, "abc", "abc"}, {"abc", 1, "a", "c"}, {"abc", 0, "", ""}, {"", 1, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.in) + " " + std::to_string(c.n));
    EXPECT_EQ(c.left, Left(c.in, c.n));
    EXPECT_EQ(c.right, Right(c.in, c.n));
  }
}

TEST(HasEqualSignTest, LooksForEqualSignOnly) {
  EXPECT_TRUE(HasEqualSign("a=b"));
  EXPECT_TRUE(HasEqualSign(std::string("\0=", 2)));
  EXPECT_FALSE(HasEqualSign("a;b"));
  EXPECT_FALSE(HasEqualSign(""));
}

// ---- GetWord

TEST(GetWordTest, TakesWordAndSkipsBlanksAfterIt) {
  struct Case {
    std::string text;
    size_t start;
    std::string word;
    size_t end;
  };
  const Case kCases[] = {
      {" a", 0, "", 1},  // a blank at the position gives an empty word
      {"IF  EXIST x", 0, "IF", 4},
      {"IF  EXIST x", 4, "EXIST", 10},
      {"IF  EXIST x", 10, "x", 11},
      {"a\t \tb", 0, "a", 4},
      {"a\rb c", 0, "a\rb", 4},  // CR is an ordinary byte
      {std::string("a\0b c", 5), 0, std::string("a\0b", 3), 4},
      {"abc", 3, "", 3},
      {"abc", 7, "", 7},  // past the end: nothing, and the position stays
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.start));
    size_t pos = c.start;
    EXPECT_EQ(c.word, GetWord(c.text, &pos));
    EXPECT_EQ(c.end, pos);
  }
}

// ---- FindText

TEST(FindTextTest, FindsFirstOccurrenceFromStart) {
  struct Case {
    std::string haystack, needle;
    size_t start;
    std::ptrdiff_t found;
  };
  const Case kCases[] = {
      {"abcabd", "abd", 0, 3},
      {"abcabd", "", 0, -1},  // an empty needle is never found
      {"", "", 0, -1},
      {"aaab", "aab", 0, 1},  // a failed partial match restarts one byte later
      {"abcabc", "abc", 1, 3},
      {"abcabc", "abc", 3, 3},
      {"abc", "abc", 1, -1},
      {"abc", "c", 3, -1},
      {"abc", "c", 99, -1},
      {"ab", "abc", 0, -1},
      {"Windows", "WIN", 0, -1},  // byte for byte, with case
      {std::string("a\0b\0c", 5), std::string("\0c", 2), 0, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.haystack + "|" + c.needle + " @" + std::to_string(c.start));
    EXPECT_EQ(c.found, FindText(c.haystack, c.needle, c.start));
  }
}

TEST(FindTextTest, IndexBeyond16Bits) {
  const std::string line = std::string(70000, 'x') + "key";
  EXPECT_EQ(70000, FindText(line, "key", 0));
  EXPECT_EQ(70000, FindText(line, "key", 69999));
}

// ---- ShownName

// A text for a terminal: the tab stays, every other control byte is escaped as in a name.
TEST(ShownTextTest, EscapesControlBytesButTheTab) {
  EXPECT_EQ("key=a\tb", ShownText("key=a\tb"));
  EXPECT_EQ("x=\\x1B]0;pwned\\a\\r", ShownText("x=\x1B]0;pwned\a\r"));
  for (int b = 0; b < 256; ++b) {
    if (b == '\t') continue;
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(ShownName(byte), ShownText(byte)) << b;
  }
}

TEST(ShownNameTest, EscapesControlBytesOnly) {
  struct Case {
    int byte;
    const char* shown;
  };
  const Case kEscapes[] = {
      {0x00, "\\x00"}, {0x01, "\\x01"}, {0x06, "\\x06"}, {0x07, "\\a"},   {0x08, "\\b"},
      {0x09, "\\t"},   {0x0A, "\\n"},   {0x0B, "\\v"},   {0x0C, "\\f"},   {0x0D, "\\r"},
      {0x0E, "\\x0E"}, {0x1A, "\\x1A"}, {0x1B, "\\x1B"}, {0x1F, "\\x1F"}, {0x7F, "\\x7F"},
  };
  for (const Case& c : kEscapes) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(c.shown, ShownName(std::string(1, static_cast<char>(c.byte))));
  }
  // Every byte: the printable ones and 0x80-0xFF stay; a control byte becomes a backslash and
  // printable ASCII only, different for each byte, so no two names look alike through it.
  std::set<std::string> escapes;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string shown = ShownName(byte);
    if (b >= 0x20 && b != 0x7F) {
      EXPECT_EQ(byte, shown);
      continue;
    }
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ('\\', shown[0]);
    for (const char c : shown) EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << static_cast<int>(c);
    EXPECT_TRUE(escapes.insert(shown).second) << shown;
  }
  EXPECT_EQ(33u, escapes.size());
}

TEST(ShownNameTest, WholeNames) {
  struct Case {
    std::string name;
    const char* shown;
  };
  const Case kCases[] = {
      {"F:\\WIN\\WIN.INI", "F:\\WIN\\WIN.INI"},  // DOS paths stay as they are
      {"", ""},
      {"C:\\A\nCopy TMP to INI returns NOT OK", "C:\\A\\nCopy TMP to INI returns NOT OK"},
      {"a\r\nb", "a\\r\\nb"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x1B[2J.INI", "\\x1B[2J.INI"},
      {"sp ace\xE4\xFF.ini", "sp ace\xE4\xFF.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, ShownName(c.name));
  }
}

TEST(CaseFoldTest, OnlyAsciiLettersFold) {
  for (int i = 0; i < 256; ++i) {
    char c = static_cast<char>(i);
    char expected = (i >= 'a' && i <= 'z') ? static_cast<char>(i - 32) : c;
    EXPECT_EQ(expected, UpperAscii(c)) << i;
  }
  EXPECT_TRUE(EqualsIgnoreCase("Win.Ini", "WIN.INI"));
  EXPECT_FALSE(EqualsIgnoreCase("WIN.INI", "WIN.IN"));
  EXPECT_FALSE(EqualsIgnoreCase("@", "`"));  // 0x40 and 0x60 differ by 32 but are no letters
}

// Texts that differ in the case of their letters alone hash alike, at every length and place
// (eight bytes a step and the rest); every other byte, '@' and '`', '{' and '[' and the bytes
// above 0x7F among them, is taken as it is.
TEST(CaseFoldTest, HashIgnoringCaseFoldsAsciiLettersOnly) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t size = 0; size <= 20; ++size) {
    for (size_t at = 0; at + size <= all.size(); at += 7) {
      const std::string text = all.substr(at, size);
      EXPECT_EQ(HashIgnoringCase(UpperCase(text)), HashIgnoringCase(text)) << at << "+" << size;
    }
  }
  const char* const apart[][2] = {
      {"@", "`"}, {"[", "{"}, {"\xC1", "\xE1"}, {"A", "A "}, {"SECTION0001", "SECTION0002"},
      {"", " "}};
  for (const auto& pair : apart) {
    EXPECT_NE(HashIgnoringCase(pair[0]), HashIgnoringCase(pair[1])) << pair[0] << pair[1];
  }
}

}  // namespace

}  // namespace kovra
