/*
 * Checks the path functions, and SplitAtBlanks from the text helpers, against fixed inputs and the
 * exact strings expected. Most tests hold a local table of cases and walk it in a loop, naming the
 * input of a failing row through SCOPED_TRACE or a streamed message. The EXPECT macros do not stop
 * a test, so one bad row does not hide the rows after it. The tests share no state and need no
 * order. A new rule or edge case is best added as a row of the matching table.
 */
#include "base/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace kovra {

namespace {

// ---- BackupName

TEST(BackupNameTest, ReplacesExtensionOfFileNameOnly) {
  struct Case {
    const char* path;
    const char* backup;
  };
  // The rows vary where the last dot lies relative to the file name. In 'a.b/c\d.e' the name
  // starts at 6, so the dot at 7 is replaced and the one at 1 stays. In '..\WIN' the last dot is
  // at 1, before the name at 3, so the extension is appended.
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

TEST(QualifyPathTest, BareNamesGetTheCurrentDirectory) {
  struct Case {
    const char* path;
    const char* qualified;
  };
  // 'C:win.ini' has no separator, yet its drive alone keeps it unchanged. A wildcard is text like
  // any other here.
  const Case kCases[] = {{"win.ini", ".\\win.ini"},    {"", ".\\"},
                         {"C:win.ini", "C:win.ini"},   {"sub\\a.ini", "sub\\a.ini"},
                         {"/etc/a.ini", "/etc/a.ini"}, {"*.ini", ".\\*.ini"}};
  for (const Case& c : kCases) EXPECT_EQ(c.qualified, QualifyPath(c.path)) << c.path;
}

TEST(CommandLineTest, WordsAndProgramStems) {
  EXPECT_EQ((std::vector<std::string>{"a", "b*", "$HOME"}), SplitAtBlanks("  a\tb*  $HOME "));
  EXPECT_TRUE(SplitAtBlanks(" \t ").empty());
  // A quote neither groups words nor disappears, and a CR is no blank: it comes back as a word.
  EXPECT_EQ((std::vector<std::string>{"x\"y", "\r"}), SplitAtBlanks("x\"y \r"));
  struct Case {
    const char* name;
    const char* stem;
  };
  // 'x.Com' has five bytes, the shortest length that can lose an extension; '.EXE' has four and
  // stays. 'a.exe.exe' loses only the last one.
  const Case kCases[] = {{"notepad.exe", "notepad"}, {"SETUP.BAT", "SETUP"}, {"x.Com", "x"},
                         {"SETUP.INI", "SETUP.INI"}, {".EXE", ".EXE"},       {"a.exe.exe", "a.exe"},
                         {"plain", "plain"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stem, ProgramStem(c.name));
  }
}

TEST(WildcardMatchTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // For '*a*a*a*b' the three a's match at once, then the last star moves on one byte at a time
  // until the name ends with b unmatched. Retrying the earlier stars as well would make such a row
  // very slow. 'W?N.INI' fails on 'WN.INI' because '?' takes the N and the pattern's own N then
  // meets the dot.
  const Case kCases[] = {
      {"*.ini", "WIN.INI", true},
      {"*.ini", "win.com", false},
      {"*.ini", ".ini", true},
      {"*.ini", "a.ini.bak", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"WIN.?NI", "win.ini", true},
      {"W?N.INI", "WN.INI", false},
      {"*.*", "WIN", false},  // no DOS extension rule: the dot must be there
      {"*.*", "WIN.INI", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*b", "abab", true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"**x", "abx", true},
      {"K16?????.TMP", "k16ab12c.tmp", true},
      {"\xe4*", "\xc4x", false},  // bytes above 0x7F are not folded
      {"\xe4*", "\xe4x", true},
      {"[a]", "[A]", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    // The pattern goes first; both arguments are text, so swapping them would still compile.
    EXPECT_EQ(c.match, WildcardMatch(c.pattern, c.name));
  }
}

TEST(NormalizeDosPathTest, Table) {
  struct Case {
    const char* path;
    const char* normalized;
  };
  // Case is kept even in the drive, so 'c:win.ini' keeps its small c while rows without a drive
  // get the 'C' passed below.
  const Case kCases[] = {
      {"WIN.INI", "C:\\WIN.INI"},
      {".\\WIN.INI", "C:\\WIN.INI"},
      {"\\WIN.INI", "C:\\WIN.INI"},
      {"c:win.ini", "c:\\win.ini"},
      {"C:/Win/x.ini", "C:\\Win\\x.ini"},
      {"d:a/../B", "d:\\B"},
      {"..\\..\\x", "C:\\x"},  // never above the root
      {"F:\\a\\..\\..\\x", "F:\\x"},
      {"F:..\\x", "F:\\x"},
      {"F:\\..\\..", "F:\\"},
      {"C:\\A\\\\B\\", "C:\\A\\B"},
      {"", "C:\\"},
      {".\\", "C:\\"},
      {"F:", "F:\\"},
      {"/etc/app/win.ini", "C:\\etc\\app\\win.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.normalized, NormalizeDosPath(c.path, 'C'));
  }
  EXPECT_EQ("C:\\A", NormalizedParent("C:\\A\\B"));
  EXPECT_EQ("C:\\", NormalizedParent("C:\\A"));
  // The root is its own parent, so code that climbs with NormalizedParent must stop when the
  // result no longer changes, not when it is empty.
  EXPECT_EQ("C:\\", NormalizedParent("C:\\"));
  EXPECT_EQ("B", NormalizedName("C:\\A\\B"));
  EXPECT_EQ("", NormalizedName("C:\\"));
}

TEST(SplitPathTest, DropsEmptyComponents) {
  // SplitPath knows no drives: 'C:' is a component like the others, which is why NormalizeDosPath
  // removes it first.
  EXPECT_EQ((std::vector<std::string>{"C:", "A", "b"}), SplitPath("C:\\A\\\\b/"));
  // The leading separator leaves no trace, so '/etc/x' and 'etc/x' split alike.
  EXPECT_EQ((std::vector<std::string>{"etc", "x"}), SplitPath("/etc/x"));
  EXPECT_TRUE(SplitPath("").empty());
}

TEST(TempFilePathTest, JoinsWithOneBackslash) {
  EXPECT_EQ("C:\\TEMP\\K1600001.TMP", TempFilePath("C:\\TEMP\\", "K1600001.TMP"));
  EXPECT_EQ("C:\\TEMP\\K1600001.TMP", TempFilePath("C:\\TEMP", "K1600001.TMP"));
  // A final '/' is kept as it is and no backslash follows it.
  EXPECT_EQ("/tmp/K1600001.TMP", TempFilePath("/tmp/", "K1600001.TMP"));
  EXPECT_EQ("K1600001.TMP", TempFilePath("", "K1600001.TMP"));
}

TEST(SplitDosPathTest, SplitsProgramPathsTheDosWay) {
  struct Case {
    const char* path;
    DosPathParts parts;
  };
  // The inner braces fill DosPathParts by position: drive, dir, name, ext. All four are strings,
  // so reordering the fields would still compile but put these values in the wrong places.
  const Case kCases[] = {
      {"C:\\WINDOWS\\NOTEPAD.EXE", {"C:", "\\WINDOWS\\", "NOTEPAD", ".EXE"}},
      {"NOTEPAD.EXE", {"", "", "NOTEPAD", ".EXE"}},
      {"c:notepad", {"c:", "", "notepad", ""}},
      {"\\\\SRV\\VOL/APPS/a.b.c", {"", "\\\\SRV\\VOL/APPS/", "a.b", ".c"}},
      {"C:\\DIR.X\\PROG", {"C:", "\\DIR.X\\", "PROG", ""}},  // a dot in the directory is no ext
      {"C:\\", {"C:", "\\", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    // The struct defines no ==, so its fields are compared singly, which also shows which piece is
    // wrong.
    const DosPathParts p = SplitDosPath(c.path);
    EXPECT_EQ(c.parts.drive, p.drive);
    EXPECT_EQ(c.parts.dir, p.dir);
    EXPECT_EQ(c.parts.name, p.name);
    EXPECT_EQ(c.parts.ext, p.ext);
  }
}

}  // namespace

TEST(DirectoryPartTest, DriveAndDirectoryThenName) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  };
  // In each row directory and name joined give the path again, with mixed separators kept as
  // written.
  const Case kCases[] = {{"F:\\WIN\\WIN.INI", "F:\\WIN\\", "WIN.INI"},
                         {"c:a.ini", "c:", "a.ini"},
                         {"/etc/app/win.ini", "/etc/app/", "win.ini"},
                         {"sub/a\\b.ini", "sub/a\\", "b.ini"},
                         {"WIN.INI", "", "WIN.INI"},
                         {"1:x", "", "1:x"},  // no drive: the letter must be one
                         {"", "", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.directory, DirectoryPart(c.path));
    EXPECT_EQ(c.name, FileNamePart(c.path));
  }
}

}  // namespace kovra
