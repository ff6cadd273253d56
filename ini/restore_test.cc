#include "ini/restore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/test_harness.h"
#include "ini/update.h"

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

// A backup that cannot be opened or read through to its end is named, and the file keeps its
// text: half a backup put back would be a file that never was.
TEST(RestoreBackupTest, ABackupThatFailsToOpenOrReadLeavesTheFile) {
  struct Case {
    platform::FaultOp op;
    size_t after;
  };
  const std::string backup_bytes(70000, 'x');  // more than one read of the copy
  for (const Case& c :
       {Case{platform::FaultOp::kOpenBackup, 0}, Case{platform::FaultOp::kReadBackup, 0},
        Case{platform::FaultOp::kReadBackup, 65536}}) {
    SCOPED_TRACE(c.after);
    IniHarness h;
    h.host.PutFile(kBackup, backup_bytes);
    h.host.PutFile(kHarnessIni, "new\n");
    h.faulty.Fail(c.op, platform::Fault::Every(EIO).After(c.after));
    RestoreBackup(h.opt, h.run, kHarnessIni);
    EXPECT_EQ(1, h.faulty.calls(c.op));
    EXPECT_EQ("new\n", h.host.GetFile(kHarnessIni));
    EXPECT_EQ(backup_bytes, h.host.GetFile(kBackup));
    EXPECT_TRUE(h.log.errors_reported());
    EXPECT_TRUE(h.Logged(Labeled("Can't read backup file ", kBackup)));
    EXPECT_FALSE(h.Logged(Labeled("Backup restored: ", kBackup)));
    EXPECT_FALSE(h.Logged(Labeled("No backup to restore: ", kBackup)));
  }
}

// Two files that share /b's name: the second backup replaces the first, and the first file's
// restore must not put back the second file's text.
TEST(RestoreBackupTest, ABackupOfAnotherFileIsRefused) {
  for (bool records : {true, false}) {
    IniHarness h;
    h.host.set_keeps_records(records);
    h.opt.Backup = 1;
    h.host.PutFile("C:\\APP.INI", "[a]\nb=0\n");
    h.host.PutFile("C:\\APP.CONF", "[a]\nb=conf\n");
    h.ReadCmd("+[a]b=1\n");
    EditIniFile(h.opt, h.run, "C:\\APP.INI");
    h.ReadCmd("+[a]b=2\n");
    EditIniFile(h.opt, h.run, "C:\\APP.CONF");
    ASSERT_EQ("[a]\nb=conf\n", h.host.GetFile("C:\\APP.bak"));
    RestoreBackup(h.opt, h.run, "C:\\APP.INI");
    EXPECT_EQ("[a]\nb=1\n\n", h.host.GetFile("C:\\APP.INI")) << records;
    EXPECT_TRUE(h.log.errors_reported());
    EXPECT_TRUE(h.Logged(records ? Labeled("Backup of another file, not restored: ",
                                           "C:\\APP.bak was made from C:\\APP.CONF, not from "
                                           "C:\\APP.INI")
                                 : Labeled("Backup name shared, not restored: ",
                                           "C:\\APP.bak is the backup name of C:\\APP.INI and "
                                           "of C:\\APP.CONF")))
        << records;
    // The file it was made from gets it back; so does the other when the backup is named.
    RestoreBackup(h.opt, h.run, "C:\\APP.INI", std::string("C:\\APP.bak"));
    EXPECT_EQ("[a]\nb=conf\n", h.host.GetFile("C:\\APP.INI")) << records;
  }
}

TEST(RestoreBackupTest, ItsOwnBackupIsPutBackBesideAFileOfTheSameStem) {
  IniHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\APP.INI", "[a]\nb=0\n");
  h.host.PutFile("C:\\APP.CONF", "other\n");
  h.ReadCmd("+[a]b=1\n");
  EditIniFile(h.opt, h.run, "C:\\APP.INI");
  EXPECT_EQ("APP.INI", h.host.MadeFrom("C:\\APP.bak"));
  RestoreBackup(h.opt, h.run, "C:\\APP.INI");
  EXPECT_EQ("[a]\nb=0\n", h.host.GetFile("C:\\APP.INI"));
  EXPECT_FALSE(h.log.errors_reported());
}

TEST(RestoreBackupTest, NumberedBackupsAreMadeAnewAndTheNewestIsPutBack) {
  IniHarness h;
  h.opt.Backup = 1;
  h.opt.BackupNames = BackupNaming::kNumbered;
  h.host.PutFile(kHarnessIni, "[a]\nk=0\n");
  for (const char* cmd : {"+[a]k=1\n", "+[a]k=2\n"}) {
    h.ReadCmd(cmd);
    EditIniFile(h.opt, h.run, kHarnessIni);
  }
  EXPECT_EQ("[a]\nk=0\n", h.host.GetFile("C:\\WIN.INI.~1~"));
  EXPECT_EQ("[a]\nk=1\n\n", h.host.GetFile("C:\\WIN.INI.~2~"));
  EXPECT_FALSE(h.host.HasFile(kBackup));
  RestoreBackup(h.opt, h.run, kHarnessIni);
  EXPECT_EQ("[a]\nk=1\n\n", h.host.GetFile(kHarnessIni));
  EXPECT_TRUE(h.Logged(Labeled("Backup restored: ", "C:\\WIN.INI.~2~")));
}

// The group compile keeps MAIN.GRb: --restore finds it where no MAIN.bak is there, and refuses
// the one of another group file of the same name but its last character.
TEST(RestoreBackupTest, AGroupBackupIsFoundByItsOwnName) {
  IniHarness h;
  h.host.PutFile("C:\\MAIN.GRP", "new");
  h.host.PutFile("C:\\MAIN.GRb", "old");
  h.host.SetMadeFrom("C:\\MAIN.GRb", "MAIN.GRP");
  RestoreBackup(h.opt, h.run, "C:\\MAIN.GRP");
  EXPECT_EQ("old", h.host.GetFile("C:\\MAIN.GRP"));
  h.host.PutFile("C:\\MAIN.GRQ", "q");
  RestoreBackup(h.opt, h.run, "C:\\MAIN.GRQ");
  EXPECT_EQ("q", h.host.GetFile("C:\\MAIN.GRQ"));
  EXPECT_TRUE(h.log.errors_reported());
}

// An INI file that is not what it seems (a hard link here): the file stays, and the message
// names the path.
TEST(RestoreBackupTest, ARefusedFileIsNamedAndLeft) {
  IniHarness h;
  h.host.PutFile(kBackup, "old\n");
  h.host.PutFile(kHarnessIni, "new\n");
  h.faulty.Fail(platform::FaultOp::kWriteFileAtomically,
                platform::Fault::Every(platform::kRefusedHardLink));
  RestoreBackup(h.opt, h.run, kHarnessIni);
  EXPECT_EQ("new\n", h.host.GetFile(kHarnessIni));
  EXPECT_EQ((std::vector<std::string>{Labeled("Hard link not written: ", kHarnessIni),
                                      Labeled("Copy BAK to INI returns NOT OK", "")}),
            h.log.lines);
}

}  // namespace

}  // namespace kovra
