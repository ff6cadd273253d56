#include "base/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.h"
#include "base/options.h"

namespace {

// A label padded to the 30 columns of a labelled message, then the text.
std::string Labeled(const std::string& label, size_t blanks, const std::string& text) {
  return label + std::string(blanks, ' ') + text;
}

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

// ---- GetWord and GetSToken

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

TEST(GetSTokenTest, SplitsAtBlankOrParenthesisOrQuotes) {
  struct Case {
    std::string text;
    size_t start;
    std::string token;
    size_t end;
  };
  const Case kCases[] = {
      {"\"a b\" x", 0, "a b", 6},
      {"x)", 0, "x)", 2},
      {"\"x", 0, "x", 2},  // no closing quote: the rest of the text
      {"b) AND x", 0, "b)", 3},
      {"b)) x", 0, "b)", 2},  // only one ')' joins the word
      {"(a b)", 1, "a", 3},
      {")", 0, ")", 1},
      {"\"a (b) c\"  d", 0, "a (b) c", 11},
      {"\"\" x", 0, "", 3},
      {"a\tb", 0, "a", 2},
      {" a", 0, "", 1},  // a blank at the position gives an empty token
      {"ab", 2, "", 2},
      {std::string("a\0b c", 5), 0, std::string("a\0b", 3), 4},
      {std::string("\"a\0\" c", 6), 0, std::string("a\0", 2), 5},
  };
  Options opt;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.start));
    MemoryLog log;
    size_t pos = c.start;
    EXPECT_EQ(c.token, GetSToken(opt, log, &pos, c.text));
    EXPECT_EQ(c.end, pos);
  }
}

TEST(GetSTokenTest, TracesTokenAtLevel99) {
  Options opt;
  opt.Verbose = 99;
  MemoryLog log;
  size_t pos = 0;
  (void)GetSToken(opt, log, &pos, "\"a b\" x");
  EXPECT_EQ(std::vector<std::string>{Labeled("GetSToken returns : ", 10, "a b")}, log.lines);

  opt.Verbose = 98;
  MemoryLog quiet;
  pos = 0;
  (void)GetSToken(opt, quiet, &pos, "x");
  EXPECT_TRUE(quiet.lines.empty());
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

// ---- GetNum and SNum

TEST(NumberedKeyTest, GetNumAndSNumSplitAtTrailingDigits) {
  struct Case {
    const char* text;
    int16_t num;
    const char* digits;  // what the GetNum trace shows
    const char* stem;
  };
  const Case kCases[] = {
      {"File12", 12, "12", "FILE"},
      {"file12", 12, "12", "FILE"},
      {"12a", 0, "", "12A"},
      {"", 0, "", ""},
      {"12", 12, "12", ""},
      {"Device007", 7, "007", "DEVICE"},
      {"Key-5", 5, "5", "KEY-"},  // a sign ends the run
      {"Device 12", 12, "12", "DEVICE"},
      {"a1b2", 2, "2", "A1B"},
      {"x \t3", 3, "3", "X"},
      {"\xe4x1", 1, "1", "\xe4X"},
      {"n32767", 32767, "32767", "N"},
      {"n32768", 32767, "32768", "N"},  // beyond 16 bits: the largest number, not a wrap
      {"n65536", 32767, "65536", "N"},
      {"n99999999999999999999", 32767, "99999999999999999999", "N"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Options opt;
    opt.Verbose = 9;
    MemoryLog log;
    EXPECT_EQ(c.num, GetNum(opt, log, c.text));
    EXPECT_EQ(c.stem, SNum(opt, log, c.text));
    EXPECT_EQ((std::vector<std::string>{Labeled("GetNum returns : ", 13, c.digits),
                                        Labeled("SNum returns :", 16, c.stem)}),
              log.lines);
  }
}

TEST(NumberedKeyTest, NoTraceBelowLevel9) {
  Options opt;
  opt.Verbose = 8;
  MemoryLog log;
  EXPECT_EQ(12, GetNum(opt, log, "File12"));
  EXPECT_EQ("FILE", SNum(opt, log, "File12"));
  EXPECT_TRUE(log.lines.empty());
}

// ---- SplitKeyValue and SplitCommandText

struct SplitCase {
  int16_t cfg_mode;
  char delimiter;
  std::string line, key, value;
};

TEST(SplitKeyValueTest, SplitsByModeAndDelimiter) {
  const SplitCase kCases[] = {
      {0, '=', "Key = Val=ue", "Key", "Val=ue"},
      {0, '=', "Key", "Key", ""},
      {0, '=', " \tKey \t", "Key", ""},
      {0, '=', "=v", "", "v"},
      {0, '=', "k=", "k", ""},
      {0, '=', "PORT 300", "PORT 300", ""},  // only NET.CFG mode 1 splits at a blank
      {0, ';', "a=b;c", "a=b", "c"},
      {2, '=', "PORT 300", "PORT 300", ""},
      {3, '=', "PORT 300", "PORT 300", ""},
      {1, '=', "PORT 300", "PORT", "300"},
      {1, '=', "ONEWORD", "ONEWORD", ""},
      {1, '=', "  PORT", "", "PORT"},  // the blank at index 1 is the last space
      {1, '=', " PORT", "PORT", ""},   // a space at index 0 does not count
      {1, '=', "LINK DRIVER NE2000", "LINK DRIVER", "NE2000"},
      {1, '=', "FRAME Ethernet_802.2", "FRAME", "Ethernet_802.2"},
      {1, '=', "PORT 300 \t ", "PORT", "300"},  // trailing blanks are not the last space
      {1, '=', "PORT\t300", "PORT\t300", ""},   // a tab does not split
      {1, '=', "PORT \t300", "PORT", "300"},
      {1, '=', "  PORT = 300", "PORT", "300"},  // the delimiter comes first
      {1, '=', "", "", ""},
      // A NUL delimiter (/e=) is a byte like any other: found only where the line holds one.
      {0, '\0', std::string("k\0v", 3), "k", "v"},
      {0, '\0', "k=v", "k=v", ""},
  };
  for (const SplitCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.cfg_mode) + " " + c.line);
    Options opt;
    opt.CfgMode = c.cfg_mode;
    opt.Delimiter = static_cast<unsigned char>(c.delimiter);
    MemoryLog log;
    std::string key = "old", value = "old";
    SplitKeyValue(opt, log, c.line, &key, &value);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(c.value, value);
  }
}

TEST(SplitKeyValueTest, TracesKeyAndValueAtLevel19) {
  Options opt;
  opt.Verbose = 19;
  MemoryLog log;
  std::string key, value;
  SplitKeyValue(opt, log, "Key = Val", &key, &value);
  EXPECT_EQ(
      (std::vector<std::string>{Labeled("ActKey : ", 21, "Key"), Labeled("ActVal : ", 21, "Val")}),
      log.lines);

  opt.Verbose = 18;
  MemoryLog quiet;
  SplitKeyValue(opt, quiet, "Key = Val", &key, &value);
  EXPECT_TRUE(quiet.lines.empty());
}

TEST(SplitCommandTextTest, SectionUpToFirstBracketThenKeyValue) {
  struct Case {
    int16_t cfg_mode;
    std::string text, trimmed, section, key, value;
  };
  const Case kCases[] = {
      {0, "[386Enh]device=vtda.386  \t", "[386Enh]device=vtda.386", "[386Enh]", "device",
       "vtda.386"},
      {0, "[windows] load = a.exe ", "[windows] load = a.exe", "[windows]", "load", "a.exe"},
      {0, "[windows]", "[windows]", "[windows]", "", ""},
      {0, "[a]]b=c", "[a]]b=c", "[a]", "]b", "c"},
      {0, "windows load=x ", "windows load=x", "windows load=x", "", ""},  // no ']'
      {0, "", "", "", "", ""},
      {1, "[Link Driver NE2000]PORT 300", "[Link Driver NE2000]PORT 300", "[Link Driver NE2000]",
       "PORT", "300"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Options opt;
    opt.CfgMode = c.cfg_mode;
    MemoryLog log;
    std::string text = c.text, section = "old", key = "old", value = "old";
    SplitCommandText(opt, log, &text, &section, &key, &value);
    EXPECT_EQ(c.trimmed, text);
    EXPECT_EQ(c.section, section);
    EXPECT_EQ(c.key, key);
    EXPECT_EQ(c.value, value);
  }
}

// ---- IsSectionHead

TEST(IsSectionHeadTest, ByNetCfgMode) {
  struct Case {
    int16_t cfg_mode;
    char delimiter;
    std::string line;
    bool head;
  };
  const Case kCases[] = {
      {0, '=', "[windows]", true},
      {0, '=', "[a=b]", true},
      {0, '=', " [windows]", false},
      {0, '=', "windows", false},
      {0, '=', "", false},
      {2, '=', "[windows]", false},
      {2, '=', "Link Driver NE2000", false},
      {1, '=', "Link Driver NE2000", true},
      {1, '=', "", true},  // an empty line heads a section in NET.CFG modes
      {1, '=', " PORT 300", false},
      {1, '=', "\tPORT 300", false},
      {1, '=', "NetWare DOS Requester", true},
      {1, '=', "FIRST NETWORK DRIVE = F", false},
      {1, ':', "FIRST NETWORK DRIVE = F", true},
      {1, ':', "a:b", false},
      {3, '=', "Protocol IPX", true},
      {9, '=', "a=b", false},
      {9, '=', " a", false},
      {1, '\0', "Link Driver", true},
      {1, '\0', std::string("Link\0", 5), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.cfg_mode) + " " + c.line);
    Options opt;
    opt.CfgMode = c.cfg_mode;
    opt.Delimiter = static_cast<unsigned char>(c.delimiter);
    EXPECT_EQ(c.head, IsSectionHead(opt, c.line));
  }
}

// ---- ShownName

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

// ---- BackupName

TEST(BackupNameTest, ReplacesExtensionOfFileNameOnly) {
  struct Case {
    const char* path;
    const char* backup;
  };
  const Case kCases[] = {
      {"F:\\WIN\\WIN.INI", "F:\\WIN\\WIN.bak"},
      {"SYSTEM.INI", "SYSTEM.bak"},
      {"NET", "NET.bak"},  // no extension: one is added
      {"F:\\A.B\\WIN", "F:\\A.B\\WIN.bak"},
      {"F:\\A.B\\WIN.INI", "F:\\A.B\\WIN.bak"},
      {"./conf.d/net", "./conf.d/net.bak"},
      {"/etc/app/win.ini", "/etc/app/win.bak"},
      {"a.b/c\\d.e", "a.b/c\\d.bak"},
      {"F:WIN.INI", "F:WIN.bak"},
      {"F:", "F:.bak"},
      {"ARCHIVE.TAR.GZ", "ARCHIVE.TAR.bak"},  // the last dot starts the extension
      {"WIN.", "WIN.bak"},
      {"..\\WIN", "..\\WIN.bak"},
      {"", ".bak"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.backup, BackupName(c.path));
  }
}

}  // namespace
