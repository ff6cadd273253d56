/*
 * Each test puts files into a fresh harness host, calls RestoreBackup, then checks the bytes left
 * there and what was logged: a restore, a missing backup and a failed write.
 */
#include "ini/restore.h"

#include <gtest/gtest.h>

#include "ini/test_harness.h"

namespace kovra {

namespace {

// Must equal BackupName(kHarnessIni), or the restore finds nothing.
constexpr char kBackup[] = "C:\\WIN.bak";

TEST(RestoreBackupTest, PutsTheBackupBackByteForByte) {
  IniHarness h;
  // Mixed line ends and a final 0x1A without a line end: copying line by line could alter them.
  const std::string old_bytes = "[a]\r\nk=1\nlast\x1A";
  h.host.PutFile(kBackup, old_bytes);
  h.host.PutFile(kHarnessIni, "[a]\nk=2\n\n");
  RestoreBackup(h.opt, h.run, kHarnessIni);
  EXPECT_EQ(old_bytes, h.host.GetFile(kHarnessIni));
  EXPECT_EQ(old_bytes, h.host.GetFile(kBackup));  // the backup stays
  EXPECT_FALSE(h.log.errors_reported());
  EXPECT_TRUE(h.Logged(Labeled("Backup restored: ", kBackup)));
}

TEST(RestoreBackupTest, WithoutABackupNothingChanges) {
  IniHarness h;
  h.host.PutFile(kHarnessIni, "[a]\n");
  RestoreBackup(h.opt, h.run, kHarnessIni);
  EXPECT_EQ("[a]\n", h.host.GetFile(kHarnessIni));
  EXPECT_TRUE(h.log.errors_reported());
  EXPECT_TRUE(h.Logged(Labeled("No backup to restore: ", kBackup)));
  // A .bak file is its own backup name.
  IniHarness b;
  // The file exists, so only the name comparison can cause the error.
  b.host.PutFile(kBackup, "x\n");
  RestoreBackup(b.opt, b.run, kBackup);
  EXPECT_TRUE(b.log.errors_reported());
}

TEST(RestoreBackupTest, AFailedRewriteLeavesTheFile) {
  IniHarness h;
  h.host.PutFile(kBackup, "old\n");
  h.host.PutFile(kHarnessIni, "new\n");
  // The backup still reads well; only the rewrite fails.
  h.faulty.Fail(platform::FaultOp::kWriteFileAtomically, platform::Fault::Every(EROFS));
  RestoreBackup(h.opt, h.run, kHarnessIni);
  EXPECT_EQ("new\n", h.host.GetFile(kHarnessIni));
  EXPECT_TRUE(h.Logged(Labeled("Copy BAK to INI returns NOT OK", "")));
}

}  // namespace

}  // namespace kovra
