#include "base/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

TEST(QualifyPathTest, BareNamesGetTheCurrentDirectory) {
  struct Case {
    const char* path;
    const char* qualified;
  };
  const Case kCases[] = {{"win.ini", ".\\win.ini"},    {"", ".\\"},
                         {"C:win.ini", "C:win.ini"},   {"sub\\a.ini", "sub\\a.ini"},
                         {"/etc/a.ini", "/etc/a.ini"}, {"*.ini", ".\\*.ini"}};
  for (const Case& c : kCases) EXPECT_EQ(c.qualified, QualifyPath(c.path)) << c.path;
}

}  // namespace
