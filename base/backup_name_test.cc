#include "base/backup_name.h"

#include <gtest/gtest.h>

namespace kovra {

namespace {

TEST(BackupNameTest, NewNames) {
  const std::vector<std::string> none;
  const std::vector<std::string> numbered = {"app.ini",       "app.ini.~1~",   "APP.INI.~9~",
                                             "app.ini.~10~x", "app.conf.~40~", "app.ini~"};
  static const struct {
    BackupNaming naming;
    const char* suffix;
    bool group;
    const std::vector<std::string>* entries;
    const char* path;
    const char* expected;
  } cases[] = {
      // /b's DOS names: the extension gives way, so that app.ini and app.conf share app.bak.
      {BackupNaming::kDos, "~", false, &none, ".\\app.ini", ".\\app.bak"},
      {BackupNaming::kDos, "~", false, &none, ".\\app.conf", ".\\app.bak"},
      {BackupNaming::kDos, "~", false, &none, ".\\.hidden", ".\\.bak"},
      {BackupNaming::kDos, "~", false, &none, "F:\\A.B\\WIN", "F:\\A.B\\WIN.bak"},
      {BackupNaming::kDos, "~", true, &none, "C:\\MAIN.GRP", "C:\\MAIN.GRb"},
      // Simple names keep the whole name, a dot file's and one without an extension alike.
      {BackupNaming::kSimple, "~", false, &none, ".\\app.ini", ".\\app.ini~"},
      {BackupNaming::kSimple, ".orig", false, &none, ".\\.hidden", ".\\.hidden.orig"},
      {BackupNaming::kSimple, "~", false, &none, "/etc/app/hosts", "/etc/app/hosts~"},
      {BackupNaming::kSimple, "~", true, &none, "C:\\MAIN.GRP", "C:\\MAIN.GRP~"},
      // Numbered names go one past the highest of this file's, compared case-blind; another
      // file's numbers and names that only look numbered do not count.
      {BackupNaming::kNumbered, "~", false, &none, ".\\app.ini", ".\\app.ini.~1~"},
      {BackupNaming::kNumbered, "~", false, &numbered, ".\\app.ini", ".\\app.ini.~10~"},
      {BackupNaming::kNumbered, "~", false, &numbered, ".\\app.conf", ".\\app.conf.~41~"},
      {BackupNaming::kNumbered, "~", false, &numbered, ".\\.hidden", ".\\.hidden.~1~"},
      // Existing: numbered once there is a numbered backup, else simple.
      {BackupNaming::kExisting, "~", false, &numbered, ".\\app.ini", ".\\app.ini.~10~"},
      {BackupNaming::kExisting, ".old", false, &numbered, ".\\hosts", ".\\hosts.old"},
  };
  for (const auto& c : cases) {
    BackupNameRequest request;
    request.naming = c.naming;
    request.suffix = c.suffix;
    request.group_file = c.group;
    request.entries = *c.entries;
    EXPECT_EQ(c.expected, NewBackupName(request, c.path)) << c.path << " " << c.suffix;
  }
}

TEST(BackupNameTest, NewestNameIsTheOneMadeLast) {
  BackupNameRequest request;
  request.entries = {"app.ini.~2~", "app.ini.~11~", "app.ini.~3~", "app.ini~"};
  request.naming = BackupNaming::kNumbered;
  EXPECT_EQ(".\\app.ini.~11~", NewestBackupName(request, ".\\app.ini"));
  EXPECT_EQ(std::nullopt, NewestBackupName(request, ".\\other.ini"));
  request.naming = BackupNaming::kExisting;
  EXPECT_EQ(".\\app.ini.~11~", NewestBackupName(request, ".\\app.ini"));
  EXPECT_EQ(".\\other.ini~", NewestBackupName(request, ".\\other.ini"));
  request.naming = BackupNaming::kSimple;
  EXPECT_EQ(".\\app.ini~", NewestBackupName(request, ".\\app.ini"));
  request.naming = BackupNaming::kDos;
  EXPECT_EQ(".\\app.bak", NewestBackupName(request, ".\\app.ini"));
}

TEST(BackupNameTest, BackupNumbers) {
  EXPECT_EQ(12u, BackupNumber("WIN.INI", "win.ini.~12~"));
  EXPECT_EQ(999999999u, BackupNumber("a", "a.~999999999~"));
  for (const char* entry : {"WIN.INI.~0~", "WIN.INI.~01~", "WIN.INI.~x~", "WIN.INI.~~", "WIN.INI~",
                            "WIN.INI.~1", "WIN.INIX.~1~", "WIN.INI.~1234567890~"}) {
    EXPECT_EQ(std::nullopt, BackupNumber("WIN.INI", entry)) << entry;
  }
}

TEST(BackupNameTest, ControlWordsAndSuffixes) {
  bool none = true;
  EXPECT_EQ(BackupNaming::kSimple, ParseBackupControl("never", &none));
  EXPECT_FALSE(none);
  EXPECT_EQ(BackupNaming::kNumbered, ParseBackupControl("t", &none));
  EXPECT_EQ(BackupNaming::kExisting, ParseBackupControl("nil", &none));
  EXPECT_TRUE(ParseBackupControl("off", &none).has_value());
  EXPECT_TRUE(none);
  EXPECT_EQ(std::nullopt, ParseBackupControl("Numbered", &none));
  EXPECT_EQ(std::nullopt, ParseBackupControl("", &none));
  EXPECT_TRUE(IsValidBackupSuffix(".orig"));
  EXPECT_FALSE(IsValidBackupSuffix(""));
  EXPECT_FALSE(IsValidBackupSuffix("/x"));
  EXPECT_FALSE(IsValidBackupSuffix("a\\b"));
}

}  // namespace

}  // namespace kovra
