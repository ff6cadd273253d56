#include "base/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.h"
#include "base/options.h"

namespace kovra {

namespace {

// A label padded to the 30 columns of a labelled message, then the text.
std::string Labeled(const std::string& label, size_t blanks, const std::string& text) {
  // The caller counts the blanks so that label and padding make 30: "GetSToken returns : " has 20
  // characters and takes 10, "ActKey : " has 9 and takes 21. Changing a label means changing its
  // count.
  return label + std::string(blanks, ' ') + text;
}

// ---- GetSToken

TEST(GetSTokenTest, SplitsAtBlankOrParenthesisOrQuotes) {
  struct Case {
    // A std::string rather than a char pointer, because two rows hold a NUL byte that must count
    // as text.
    std::string text;
    size_t start;
    std::string token;
    size_t end;
  };
  // In the first row the quotes sit at 0 and 4, the token is bytes 1 to 3, and skipping the
  // closing quote and the blank at 5 leaves the position at 6. In 'b)) x' the position stops at 2,
  // so the second ')' is left for the next call.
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
    // The end position matters as much as the token, since a caller passes it back in to read the
    // next one.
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
  // The first call moved pos to 6, past the end of "x"; without the reset this call would read an
  // empty token.
  pos = 0;
  (void)GetSToken(opt, quiet, &pos, "x");
  EXPECT_TRUE(quiet.lines.empty());
}

// ---- GetNum and SNum

TEST(NumberedKeyTest, GetNumAndSNumSplitAtTrailingDigits) {
  struct Case {
    const char* text;
    int16_t num;
    const char* digits;  // what the GetNum trace shows
    const char* stem;
  };
  // The rows above 32767 tell a clamp from a wrap: cut to 16 bits, 32768 would become -32768 and
  // 65536 would become 0. The 20-digit row also shows that GetNum returns early: the fifth digit
  // makes 99999, already over the limit, so its 32-bit sum never overflows. For "x \t3" the stem
  // is first "X \t", and TrimRight then takes both blanks.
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
    // Lines are compared in order, so GetNum has to run before SNum above. The digits are traced
    // as written, "007" and not 7, and an empty run still gives a line.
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
  // Texts that carry their own length, so the row with a NUL inside the line reaches the splitter
  // whole.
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
      // The first delimiter, wherever it stands in a long line.
      {0, '=', std::string(23, 'k') + "=v=w", std::string(23, 'k'), "v=w"},
      {0, '=', std::string(24, 'k') + "=v=w", std::string(24, 'k'), "v=w"},
      {0, '=', std::string(25, 'k') + "=v", std::string(25, 'k'), "v"},
      {0, '=', std::string(300, 'k') + " = v", std::string(300, 'k'), "v"},
      {0, '=', std::string(300, 'k') + " ", std::string(300, 'k'), ""},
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

// The key ends at the first delimiter wherever it stands, among bytes that differ from it by
// one (a borrow between bytes) or in the high bit, for delimiters of every kind.
TEST(SplitKeyValueTest, KeyEndsAtTheFirstDelimiterAnywhere) {
  for (const char delimiter : {'=', ';', '\0', '\x01', '\x80', '\xff'}) {
    const std::string around = {static_cast<char>(delimiter ^ 1), static_cast<char>(delimiter - 1),
                                static_cast<char>(delimiter ^ '\x80'), 'k'};
    for (size_t at = 0; at < 40; ++at) {
      std::string line;
      for (size_t i = 0; i < 45; ++i) line.push_back(around[i % around.size()]);
      line[at] = delimiter;
      line[at + 3] = delimiter;
      SCOPED_TRACE(std::to_string(static_cast<unsigned char>(delimiter)) + " @" +
                   std::to_string(at));
      Options opt;
      opt.Delimiter = static_cast<unsigned char>(delimiter);
      std::string_view key, value;
      SplitKeyValueViews(opt, line, &key, &value);
      EXPECT_EQ(std::string_view(line).substr(0, at), key);
      EXPECT_EQ(std::string_view(line).substr(at + 1), value);
    }
  }
}

TEST(SplitKeyValueTest, TracesKeyAndValueAtLevel19) {
  Options opt;
  opt.Verbose = 19;
  MemoryLog log;
  std::string key, value;
  SplitKeyValue(opt, log, "Key = Val", &key, &value);
  // The key is traced before the value, and both after trimming: the blanks around '=' are gone.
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
  // Only the first ']' ends the section: in "[a]]b=c" it is at index 2, so the remaining "]b=c"
  // splits into "]b" and "c". Without a ']' the '=' is not looked at, and "windows load=x" stays
  // whole as the section.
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
    // text is both input and output, so the row is copied first; SplitCommandText cuts its
    // trailing blanks in place.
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
  // An empty line is a head in mode 1 because CharAt past the end gives NUL, which is not a blank,
  // and no delimiter is found. Changing the delimiter to ':' turns "FIRST NETWORK DRIVE = F" into
  // a head, since '=' is then ordinary text. The last row gives its length of 5 explicitly; built
  // from the bare literal, the string would end before the NUL and count as a head.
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

}  // namespace

}  // namespace kovra
