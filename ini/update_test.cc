#include "ini/update.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/limits.h"
#include "ini/test_harness.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "platform/posix_host.h"
#endif

namespace kovra {

namespace {

using platform::Fault;
using platform::FaultOp;

constexpr const char* kTemp = "C:\\TEMP\\K1600001.TMP";
constexpr const char* kBackup = "C:\\WIN.bak";

// A harness whose TEMP is C:\TEMP, so that the first temporary file is kTemp.
struct UpdateHarness : IniHarness {
  UpdateHarness() { host.SetEnv("TEMP", "C:\\TEMP"); }

  void Edit(const std::string& cmd_text) {
    ReadCmd(cmd_text);
    EditIniFile(opt, run, kHarnessIni);
  }
  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    EXPECT_TRUE(host.ListDir("C:\\TEMP", "*", &names).ok());
    return names;
  }
  // Counts the calls of op on path from now on, failing none of them.
  void Watch(FaultOp op, const std::string& path) {
    Fault watch = Fault::OnPath(path);
    watch.nth = 1000000;
    faulty.Fail(op, watch);
  }
};

struct RewriteCase {
  const char* name;
  std::string before;
  std::string after;
  std::vector<std::string> log;  // at the default level
};

class EditIniFileTest : public testing::TestWithParam<RewriteCase> {};

// '+[a]y=2' on each file: the new file keeps the line end of the old one's first line and ends
// with one empty line; with /b the backup is the old file byte for byte.
TEST_P(EditIniFileTest, RewritesWithBackup) {
  const RewriteCase& c = GetParam();
  UpdateHarness h;
  h.opt.Backup = 1;
  h.host.PutFile(kHarnessIni, c.before);
  h.host.PutFile(kBackup, "an older backup\n");
  h.Edit("+[a]y=2\n");
  EXPECT_EQ(c.after, h.host.GetFile(kHarnessIni));
  EXPECT_EQ(c.before, h.host.GetFile(kBackup));
  EXPECT_TRUE(h.TempFiles().empty());
  EXPECT_EQ(c.log, h.log.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Update, EditIniFileTest,
    testing::Values(RewriteCase{"Lf", "[a]\nx=1\n", "[a]\nx=1\ny=2\n\n", {}},
                    RewriteCase{"CrLf", "[a]\r\nx=1\r\n", "[a]\r\nx=1\r\ny=2\r\n\r\n", {}},
                    RewriteCase{"MixedEndsAndLoneCr",
                                "[a]\r\nx=1\r\rw=2\nz=3\n",
                                "[a]\r\nx=1\r\rw=2\r\nz=3\r\ny=2\r\n\r\n",
                                {}},
                    RewriteCase{"CtrlZAndTextAfterIt",
                                "[a]\r\nx=1\r\n\x1A"
                                "after\r\nno end",
                                "[a]\r\nx=1\r\ny=2\r\n\r\n",
                                {Labeled("Bytes after 0x1A not carried over: ", "13")}},
                    RewriteCase{"NoLastLineEnd", "[a]\nx=1", "[a]\nx=1\ny=2\n\n", {}},
                    RewriteCase{"LongLine",
                                "[a]\nx=" + std::string(3000, 'x') + "\n",
                                "[a]\nx=" + std::string(3000, 'x') + "\ny=2\n\n",
                                {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EditIniFileTest, NothingChangedTouchesNothing) {
  UpdateHarness h;
  h.opt.Backup = 1;
  h.opt.Verbose = 9;
  // Only empty lines differ from the scanned text: they stay.
  const std::string before = "[a]\r\nx=1\r\n\r\n\r\n[b]\r\n";
  h.host.PutFile(kHarnessIni, before);
  h.ReadCmd("+[a]x=1\n-[b]y\n");
  h.Watch(FaultOp::kWriteFileAtomically, "WIN.");
  h.Watch(FaultOp::kCopyFile, "WIN.");
  h.Watch(FaultOp::kOpenLineWriter, "WIN.");
  EditIniFile(h.opt, h.run, kHarnessIni);
  EXPECT_EQ(before, h.host.GetFile(kHarnessIni));
  EXPECT_FALSE(h.host.HasFile(kBackup));
  EXPECT_TRUE(h.TempFiles().empty());
  EXPECT_TRUE(h.Logged(Labeled("INI file no changes", " no backup made")));
  EXPECT_EQ(0, h.faulty.calls(FaultOp::kWriteFileAtomically));
  EXPECT_EQ(0, h.faulty.calls(FaultOp::kCopyFile));
  EXPECT_EQ(0, h.faulty.calls(FaultOp::kOpenLineWriter));
}

// An INI file named *.bak is its own backup name: /b must not delete it as the "old backup", and
// with no other name to keep it under, it is not replaced either.
// A line longer than kMaxTextLine, first or after others, leaves the file as it is: no temporary
// file, no backup, and the message names the file. One of exactly that length is edited.
TEST(EditIniFileTest, LineLongerThanTheBoundLeavesTheFile) {
  const std::string long_value(kMaxTextLine - 2, 'v');  // "k=" + it is a line at the bound
  struct Case {
    const char* name;
    std::string before;
    bool refused;
  };
  const Case cases[] = {
      {"at the bound", "[a]\nk=" + long_value + "\n", false},
      {"first line", "k=v" + long_value + "\n[a]\n", true},
      {"after others", "[a]\nx=1\nk=v" + long_value + "\ny=1\n", true},
      {"last line without end", "[a]\nk=v" + long_value, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateHarness h;
    h.opt.Backup = 1;
    h.host.PutFile(kHarnessIni, c.before);
    h.Edit("+[a]x=2\n");
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_EQ(c.refused,
              h.Logged(Labeled("Line too long in input file ",
                               std::string(kHarnessIni) + ": more than 16777216 bytes")));
    if (c.refused) {
      EXPECT_EQ(c.before, h.host.GetFile(kHarnessIni));
      EXPECT_FALSE(h.host.HasFile(kBackup));
    } else {
      EXPECT_EQ("[a]\nk=" + long_value + "\nx=2\n\n", h.host.GetFile(kHarnessIni));
    }
  }
}

TEST(EditIniFileTest, FileNamedBakIsNotDeletedAsItsOwnBackup) {
  UpdateHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\OLD.BAK", "[a]\nx=1\n");
  h.ReadCmd("+[a]y=2\n");
  EditIniFile(h.opt, h.run, "C:\\OLD.BAK");
  EXPECT_EQ("[a]\nx=1\n", h.host.GetFile("C:\\OLD.BAK"));
  EXPECT_EQ("[a]\nx=1\ny=2\n\n", h.host.GetFile(kTemp));
  const std::vector<std::string> expected = {Labeled("Copy INI to BAK returns NOT OK", ""),
                                             Labeled("New text kept in TMPfile: ", kTemp)};
  EXPECT_EQ(expected, h.log.lines);
}

TEST(EditIniFileTest, RepeatedRunDoesNotGrow) {
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]\r\nx=1\r\n");
  h.Edit("+[a]y=2\n");
  const std::string once = h.host.GetFile(kHarnessIni);
  h.Edit("+[a]y=2\n");
  EXPECT_EQ(once, h.host.GetFile(kHarnessIni));
}

TEST(EditIniFileTest, TrailingBlanksAloneRewrite) {
  UpdateHarness h;
  h.opt.Backup = 1;
  h.host.PutFile(kHarnessIni, "[a]\nx=1  \n");
  h.Edit("+[a]x=1\n");
  EXPECT_EQ("[a]\nx=1\n\n", h.host.GetFile(kHarnessIni));
  EXPECT_EQ("[a]\nx=1  \n", h.host.GetFile(kBackup));
}

TEST(EditIniFileTest, BaseFile) {
  const char* kBase = "C:\\STD\\WIN.INI";
  {
    SCOPED_TRACE("a missing INI file is made from the base file, even unchanged");
    UpdateHarness h;
    h.opt.CreateMode = 2;
    h.opt.Backup = 1;
    h.opt.Verbose = 6;
    h.run.base_file_name = kBase;
    h.host.PutFile(kBase, "[a]\r\nx=1\r\n");
    h.Edit("+[a]x=1\n");
    EXPECT_EQ("[a]\r\nx=1\r\n\r\n", h.host.GetFile(kHarnessIni));
    EXPECT_EQ("[a]\r\nx=1\r\n", h.host.GetFile(kBase));
    EXPECT_FALSE(h.host.HasFile(kBackup));
    EXPECT_TRUE(h.Logged(Labeled("INI file is created with basefile : ", kBase)));
    EXPECT_TRUE(h.Logged(Labeled("New INI file is created with new name : ", kHarnessIni)));
  }
  {
    SCOPED_TRACE("an existing INI file: the base file is not read");
    UpdateHarness h;
    h.opt.CreateMode = 2;
    h.run.base_file_name = kBase;
    h.host.PutFile(kBase, "[base]\n");
    h.host.PutFile(kHarnessIni, "[a]\n");
    h.ReadCmd("+[a]x=1\n");
    h.Watch(FaultOp::kOpenLineReader, "STD");
    EditIniFile(h.opt, h.run, kHarnessIni);
    EXPECT_EQ("[a]\nx=1\n\n", h.host.GetFile(kHarnessIni));
    EXPECT_EQ(0, h.faulty.calls(FaultOp::kOpenLineReader));
  }
  {
    SCOPED_TRACE("no base file either");
    UpdateHarness h;
    h.opt.CreateMode = 2;
    h.run.base_file_name = kBase;
    h.Edit("+[a]x=1\n");
    EXPECT_FALSE(h.host.HasFile(kHarnessIni));
    EXPECT_TRUE(h.Logged(Labeled("Can't open input file ", kBase)));
    EXPECT_TRUE(h.Logged(Labeled("ScanINI returns bad status", "")));
  }
}

TEST(EditIniFileTest, MissingFileCountsAsEmpty) {
  {
    SCOPED_TRACE("keys added: the file is made; /b has nothing to keep and says nothing");
    UpdateHarness h;
    h.opt.CreateMode = 1;
    h.opt.Backup = 1;
    h.Edit("+[a]k=v\n");
    EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kHarnessIni));
    EXPECT_FALSE(h.host.HasFile(kBackup));
    const std::vector<std::string> expected = {Labeled("Can't open input file ", kHarnessIni),
                                               Labeled("Empty file is used", "")};
    EXPECT_EQ(expected, h.log.lines);
  }
  {
    SCOPED_TRACE("nothing added: no file");
    UpdateHarness h;
    h.opt.CreateMode = 1;
    h.Edit("-[a]k\n");
    EXPECT_FALSE(h.host.HasFile(kHarnessIni));
    EXPECT_TRUE(h.TempFiles().empty());
  }
}

TEST(EditIniFileTest, MissingFileWithoutCreateMode) {
  UpdateHarness h;
  h.Edit("+[a]k=v\n");
  EXPECT_FALSE(h.host.HasFile(kHarnessIni));
  EXPECT_TRUE(h.TempFiles().empty());
  const std::vector<std::string> expected = {
      Labeled("Can't open input file ", kHarnessIni),
      Labeled("INI File not found, CreateFile not specified", " Aborting.."),
      Labeled("ScanINI returns bad status", "")};
  EXPECT_EQ(expected, h.log.lines);
}

TEST(EditIniFileTest, TemporaryDirectory) {
  struct Case {
    const char* temp;  // nullptr: not set
    const char* tmp;
    const char* path;
    const char* tmpdir = nullptr;  // TMPDIR: read on POSIX hosts only, after TEMP and TMP
  };
  const Case kCases[] = {
      {"C:\\TEMP\\", nullptr, "C:\\TEMP\\K1600001.TMP"},
      {"C:\\TEMP", nullptr, "C:\\TEMP\\K1600001.TMP"},
      {"", "C:\\TMP", "C:\\TMP\\K1600001.TMP"},
      {nullptr, "C:\\TMP", "C:\\TMP\\K1600001.TMP"},
      {nullptr, nullptr, "K1600001.TMP"},
      {nullptr, "C:\\TMP", "C:\\TMP\\K1600001.TMP", "C:\\TEMP"},
#ifndef _WIN32
      {nullptr, nullptr, "C:\\TEMP\\K1600001.TMP", "C:\\TEMP"},
      {"", "", "C:\\TEMP\\K1600001.TMP", "C:\\TEMP"},
#else
      {nullptr, nullptr, "K1600001.TMP", "C:\\TEMP"},
#endif
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    IniHarness h;
    h.host.AddDir("C:\\TMP");
    if (c.temp != nullptr) h.host.SetEnv("TEMP", c.temp);
    if (c.tmp != nullptr) h.host.SetEnv("TMP", c.tmp);
    if (c.tmpdir != nullptr) h.host.SetEnv("TMPDIR", c.tmpdir);
    h.host.PutFile(kHarnessIni, "[a]\n");
    h.ReadCmd("+[a]k=v\n");
    h.opt.Verbose = 9;
    h.log.lines.clear();
    EditIniFile(h.opt, h.run, kHarnessIni);
    EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kHarnessIni));
    EXPECT_TRUE(h.Logged(Labeled("TMP-Name&Path :", c.path)));
    EXPECT_EQ(std::string(c.path) == "K1600001.TMP",
              h.Logged(Labeled("TEMP or TMP environment not found", "")));
    // TMPDIR, taken when TEMP and TMP name nothing, is a line of progress.
    const bool by_tmpdir = c.tmpdir != nullptr && std::string(c.path) != "K1600001.TMP" &&
                           (c.tmp == nullptr || *c.tmp == '\0');
    EXPECT_EQ(by_tmpdir, h.Logged(Labeled("Temporary directory : ", "C:\\TEMP")));
    EXPECT_FALSE(h.host.HasFile(c.path));
  }
}

// A run that prints a result (a one-line operation, a dry run) gives the current directory as a
// line of progress, not as the notice of a CMD file run.
TEST(EditIniFileTest, NoTemporaryDirectoryInARunThatPrintsAResult) {
  IniHarness h;
  h.run.prints_result = true;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.ReadCmd("+[a]k=v\n");
  h.log.lines.clear();
  h.opt.Verbose = 4;
  EditIniFile(h.opt, h.run, kHarnessIni);
  EXPECT_TRUE(h.log.lines.empty());
  h.opt.Verbose = 5;
  h.ReadCmd("+[a]k=w\n");
  EditIniFile(h.opt, h.run, kHarnessIni);
  EXPECT_TRUE(h.Logged(Labeled("Temporary directory : ", ".")));
  EXPECT_FALSE(h.Logged(Labeled("TEMP or TMP environment not found", "")));
}

TEST(EditIniFileTest, TemporaryNameTakenMeanwhile) {
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.host.PutFile("C:\\TEMP\\K16TAKEN.TMP", "not ours\n");
  h.faulty.QueueTempNames({"K16TAKEN.TMP"});
  h.Edit("+[a]k=v\n");
  EXPECT_EQ("[a]\n", h.host.GetFile(kHarnessIni));
  EXPECT_EQ("not ours\n", h.host.GetFile("C:\\TEMP\\K16TAKEN.TMP"));
  EXPECT_TRUE(h.Logged(Labeled("Can't open outputfile ", "C:\\TEMP\\K16TAKEN.TMP")));
  EXPECT_TRUE(h.Logged(Labeled("ScanINI returns bad status", "")));
}

TEST(EditIniFileTest, ScanWriteErrorLeavesFile) {
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]\nx=1\n");
  h.ReadCmd("+[a]k=v\n");
  h.faulty.Fail(FaultOp::kWrite, Fault::OnPath("K16", ENOSPC).After(4));
  EditIniFile(h.opt, h.run, kHarnessIni);
  EXPECT_EQ("[a]\nx=1\n", h.host.GetFile(kHarnessIni));
  EXPECT_TRUE(h.Logged(Labeled("ScanINI returns bad status", "")));
}

TEST(EditIniFileTest, CopyBackFailureKeepsNewText) {
  struct Case {
    const char* name;
    bool read_only;  // else the rewrite fails part way
  };
  for (const Case c : {Case{"read-only", true}, Case{"failed rewrite", false}}) {
    SCOPED_TRACE(c.name);
    UpdateHarness h;
    h.host.PutFile(kHarnessIni, "[a]\r\nx=1\r\n");
    h.ReadCmd("+[a]y=2\n");
    if (c.read_only) {
      h.host.SetReadOnly(kHarnessIni, true);
    } else {
      h.faulty.Fail(FaultOp::kReplaceFileWith, Fault::OnPath("WIN.INI", EIO));
      h.faulty.Fail(FaultOp::kWriteFileAtomically, Fault::OnPath("WIN.INI", EIO));
    }
    EditIniFile(h.opt, h.run, kHarnessIni);
    EXPECT_EQ("[a]\r\nx=1\r\n", h.host.GetFile(kHarnessIni));
    // What is kept is what the INI file would have become, its empty last line included.
    EXPECT_EQ("[a]\r\nx=1\r\ny=2\r\n\r\n", h.host.GetFile(kTemp));
    const std::vector<std::string> expected = {Labeled("Copy TMP to INI returns NOT OK", ""),
                                               Labeled("New text kept in TMPfile: ", kTemp)};
    EXPECT_EQ(expected, h.log.lines);
  }
}

// Without a whole backup the old text would exist nowhere in full after the rewrite: the INI file
// stays, the old backup with it, and the new text is kept.
TEST(EditIniFileTest, BackupFailureKeepsTheFileAndTheNewText) {
  UpdateHarness h;
  h.opt.Backup = 1;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.host.PutFile(kBackup, "older\n");
  h.ReadCmd("+[a]k=v\n");
  h.faulty.Fail(FaultOp::kCopyFile, Fault::Every(ENOSPC));
  EditIniFile(h.opt, h.run, kHarnessIni);
  EXPECT_EQ("[a]\n", h.host.GetFile(kHarnessIni));
  EXPECT_EQ("older\n", h.host.GetFile(kBackup));
  EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kTemp));
  const std::vector<std::string> expected = {Labeled("Copy INI to BAK returns NOT OK", ""),
                                             Labeled("New text kept in TMPfile: ", kTemp)};
  EXPECT_EQ(expected, h.log.lines);
}

// The backup or the INI file is not what it seems (not a regular file, a hard link): the
// message names the path refused, and the INI file keeps its text, the new text kept.
TEST(EditIniFileTest, RefusedBackupOrTargetIsNamed) {
  struct Case {
    const char* name;
    bool backup;
    std::vector<FaultOp> ops;  // the real host refuses the rename and the rewrite alike
    int error;
    std::vector<std::string> expected;
  };
  const Case kCases[] = {
      {"backup",
       true,
       {FaultOp::kCopyFile},
       platform::kNotRegularFile,
       {Labeled("Not a regular file: ", kBackup), Labeled("Copy INI to BAK returns NOT OK", ""),
        Labeled("New text kept in TMPfile: ", kTemp)}},
      {"INI file",
       false,
       {FaultOp::kReplaceFileWith, FaultOp::kWriteFileAtomically},
       platform::kRefusedHardLink,
       {Labeled("Hard link not written: ", kHarnessIni),
        Labeled("Copy TMP to INI returns NOT OK", ""),
        Labeled("New text kept in TMPfile: ", kTemp)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UpdateHarness h;
    h.opt.Backup = c.backup ? 1 : 0;
    h.host.PutFile(kHarnessIni, "[a]\n");
    h.ReadCmd("+[a]k=v\n");
    for (const FaultOp op : c.ops) h.faulty.Fail(op, Fault::Every(c.error));
    EditIniFile(h.opt, h.run, kHarnessIni);
    EXPECT_EQ("[a]\n", h.host.GetFile(kHarnessIni));
    EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kTemp));
    EXPECT_EQ(c.expected, h.log.lines);
  }
}

// A lock that another run holds past the wait, or a file reached through a planted link: the
// update does nothing at all and says why.
TEST(EditIniFileTest, LockRefusalsLeaveEverything) {
  struct Case {
    const char* name;
    int error;
    const char* label;
  };
  const Case kCases[] = {{"locked", platform::kLockTimedOut, "File is locked, not updated: "},
                         {"planted link", platform::kRefusedLink, "Symbolic link not followed: "}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UpdateHarness h;
    h.opt.Backup = 1;
    h.host.PutFile(kHarnessIni, "[a]\n");
    h.faulty.Fail(FaultOp::kLockForUpdate, Fault::OnPath("WIN.INI", c.error));
    h.Edit("+[a]k=v\n");
    EXPECT_EQ("[a]\n", h.host.GetFile(kHarnessIni));
    EXPECT_FALSE(h.host.HasFile(kBackup));
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_EQ(std::vector<std::string>{Labeled(c.label, kHarnessIni)}, h.log.lines);
  }
  // Any other failure of the lock is met again by the steps of the update, with their messages.
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.faulty.Fail(FaultOp::kLockForUpdate, Fault::Every(ENOLCK));
  h.Edit("+[a]k=v\n");
  EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kHarnessIni));
}

// Someone renamed a file of theirs over the temporary file after the scan: nothing of it goes
// into the INI file, and it is not named as the kept new text.
TEST(EditIniFileTest, SwappedTemporaryFileIsNotInstalled) {
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.faulty.Fail(FaultOp::kReplaceFileWith, Fault::Every(platform::kSwappedFile));
  h.faulty.Fail(FaultOp::kOpenLineReader, Fault::OnPath(kTemp, platform::kSwappedFile));
  h.Edit("+[a]k=v\n");
  EXPECT_EQ("[a]\n", h.host.GetFile(kHarnessIni));
  const std::vector<std::string> expected = {Labeled("Copy TMP to INI returns NOT OK", ""),
                                             Labeled("TMPfile replaced by another file: ", kTemp)};
  EXPECT_EQ(expected, h.log.lines);
}

// TEMP on another file system: the temporary file is copied, not renamed. When its name then
// leads to a link or to no regular file, the host refuses the open: that too is a file of
// someone else's, and neither it nor the refusal's name of the INI file goes into the log.
TEST(EditIniFileTest, SwappedTemporaryFileIsNotCopiedAcrossFileSystems) {
  for (const int refusal :
       {platform::kRefusedLink, platform::kRefusedHardLink, platform::kNotRegularFile}) {
    SCOPED_TRACE(refusal);
    UpdateHarness h;
    h.host.PutFile(kHarnessIni, "[a]\n");
    h.faulty.Fail(FaultOp::kReplaceFileWith, Fault::Every(EXDEV));
    h.faulty.Fail(FaultOp::kOpenLineReader, Fault::OnPath(kTemp, refusal));
    h.Edit("+[a]k=v\n");
    EXPECT_EQ(1, h.faulty.calls(FaultOp::kReplaceFileWith));
    EXPECT_EQ("[a]\n", h.host.GetFile(kHarnessIni));
    const std::vector<std::string> expected = {
        Labeled("Copy TMP to INI returns NOT OK", ""),
        Labeled("TMPfile replaced by another file: ", kTemp)};
    EXPECT_EQ(expected, h.log.lines);
    EXPECT_TRUE(h.log.errors_reported());
  }
}

TEST(EditIniFileTest, FailedDeletesAreReported) {
  UpdateHarness h;
  h.opt.Backup = 1;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.host.PutFile(kBackup, "old\n");
  h.ReadCmd("+[a]k=v\n");
  h.faulty.Fail(FaultOp::kRemoveFile, Fault::Every(EACCES));
  // The temporary file is copied, not moved, so that it is still there to delete.
  h.faulty.Fail(FaultOp::kReplaceFileWith, Fault::Every(EXDEV));
  EditIniFile(h.opt, h.run, kHarnessIni);
  const std::string problem = platform::Status::Error(EACCES, "").ErrorText();
  // The backup replaces the old one without a delete, and the INI file is rewritten.
  EXPECT_EQ("[a]\n", h.host.GetFile(kBackup));
  EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kHarnessIni));
  const std::vector<std::string> expected = {Labeled("Removefile failed: ", kTemp),
                                             Labeled("Problem: ", problem)};
  EXPECT_EQ(expected, h.log.lines);
}

// Someone removed the temporary file after the copy back read it (a shared TEMP): nothing is
// left behind, and the update did what it was to do.
TEST(EditIniFileTest, TemporaryFileGoneBeforeItsDeleteIsNoFailure) {
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.ReadCmd("+[a]k=v\n");
  h.faulty.Fail(FaultOp::kRemoveFile, Fault::Every(ENOENT));
  h.faulty.Fail(FaultOp::kReplaceFileWith, Fault::Every(EXDEV));
  EditIniFile(h.opt, h.run, kHarnessIni);
  EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kHarnessIni));
  EXPECT_EQ(std::vector<std::string>{}, h.log.lines);
  EXPECT_FALSE(h.log.errors_reported());
}

struct CopyBackCase {
  const char* name;
  std::string before;    // the INI file
  std::string cmd;       // the CMD file; %V% stands for the environment variable V
  std::string variable;  // V
  bool moved;            // the temporary file itself becomes the INI file
};

void PrintTo(const CopyBackCase& c, std::ostream* os) { *os << c.name; }

class CopyBackTest : public testing::TestWithParam<CopyBackCase> {};

// The temporary file becomes the INI file where it holds the new text byte for byte; else its
// lines are copied. Either way the INI file, the files left and the messages are those of the
// copy, which a second run, whose host cannot move the file, makes.
TEST_P(CopyBackTest, MovesOnlyWhatReadsBackAlike) {
  const CopyBackCase& c = GetParam();
  UpdateHarness moving, copying;
  copying.faulty.Fail(FaultOp::kReplaceFileWith, Fault::Every(EXDEV));
  for (UpdateHarness* h : {&moving, &copying}) {
    h->opt.Verbose = 9;
    h->opt.Backup = 1;
    h->host.SetEnv("V", c.variable);
    h->host.PutFile(kHarnessIni, c.before);
    h->Watch(FaultOp::kWriteFileAtomically, "WIN.INI");
    h->Edit(c.cmd);
  }
  EXPECT_EQ(copying.host.GetFile(kHarnessIni), moving.host.GetFile(kHarnessIni));
  EXPECT_EQ(c.before, moving.host.GetFile(kBackup));
  EXPECT_TRUE(moving.TempFiles().empty());
  EXPECT_TRUE(copying.TempFiles().empty());
  EXPECT_EQ(copying.log.lines, moving.log.lines);
  EXPECT_TRUE(moving.Logged(Labeled("Copy TMP to INI returns OK", "")));
  EXPECT_TRUE(moving.Logged(Labeled("Deleting TMPfile: ", kTemp)));
  EXPECT_EQ(c.moved ? 0 : 1, moving.faulty.calls(FaultOp::kWriteFileAtomically));
  EXPECT_EQ(1, copying.faulty.calls(FaultOp::kWriteFileAtomically));
}

INSTANTIATE_TEST_SUITE_P(
    Update, CopyBackTest,
    testing::Values(
        CopyBackCase{"Lf", "[a]\nx=1\n", "+[a]y=2\n", "", true},
        CopyBackCase{"CrLfWithLoneCrInLine", "[a]\r\nx=1\r\rw=2\r\n", "+[a]y=2\n", "", true},
        CopyBackCase{"CrLfLineEndingInCr", "[a]\r\nx=1\r\r\n", "+[a]y=2\n", "", true},
        CopyBackCase{"NewSectionsAndDeletes", "[a]\nx=1\n[b]\nz=3\n",
                     "-[b]\n+[c]k=v\n-[a]x\nr[]1=one\n", "", true},
        CopyBackCase{"LongLine", "[a]\nx=" + std::string(5000, 'x') + "\n", "+[a]y=2\n", "", true},
        // A lone LF file whose line ends in a CR: read back, the CR and the LF are one line end.
        CopyBackCase{"LfLineEndingInCr", "[a]\nx=1\r\r\n", "+[a]y=2\n", "", false},
        CopyBackCase{"LfLineEndingInCrAfterReplace", "[a]\nx=1\rz\n", "r[]z=\n", "", false},
        CopyBackCase{"CommandValueWithLineEnd", "[a]\r\nx=1\r\n", "+[a]y=%V%\n", "1\n2", false},
        CopyBackCase{"CommandValueWithEndOfText", "[a]\nx=1\n", "+[a]y=%V%\n",
                     std::string("1\x1A", 2) + "2", false},
        CopyBackCase{"ReplacementWithLineEnd", "[a]\r\nx=1\r\n", "r[]x=%V%\n", "a\nb", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(UpdateIniTest, NoCommandsLeavesFileAndStillStartsPrograms) {
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]  \n");
  h.host.PutFile(kHarnessCmd, "; only a program\nEA NOTEPAD.EXE x\n");
  h.opt.Verbose = 3;
  UpdateIni(h.opt, h.run, kHarnessIni, kHarnessCmd);
  EXPECT_EQ("[a]  \n", h.host.GetFile(kHarnessIni));
  EXPECT_TRUE(h.Logged(Labeled("CMD-Scan  : ", "No commands found to excecute")));
  const std::vector<std::string> started = {"NOTEPAD.EXE X"};
  EXPECT_EQ(started, h.host.started);
}

TEST(UpdateIniTest, EditsThenFreesThenStarts) {
  UpdateHarness h;
  h.host.PutFile(kHarnessIni, "[a]\n");
  h.host.PutFile(kHarnessCmd, "+[a]k=v\nr[]x=y\nEA RUN.EXE\n");
  h.opt.Verbose = 9;
  UpdateIni(h.opt, h.run, kHarnessIni, kHarnessCmd);
  EXPECT_EQ("[a]\nk=v\n\n", h.host.GetFile(kHarnessIni));
  EXPECT_TRUE(h.run.cmd.commands.empty());
  EXPECT_TRUE(h.run.cmd.replaces.empty());
  EXPECT_EQ(std::vector<std::string>{"RUN.EXE"}, h.host.started);
  EXPECT_EQ(Labeled("INI-Scan  : ", kHarnessIni), h.log.lines[0]);
  EXPECT_EQ(Labeled("CMD-Scan  : ", kHarnessCmd), h.log.lines[1]);
  EXPECT_TRUE(h.Logged(Labeled("-----BEGIN OF DUMP OF COMMANDS-----", "----------")));
  EXPECT_TRUE(h.Logged(Labeled("-----BEGIN OF DUMP OF REPLACES-----", "----------")));
}

#ifndef _WIN32
// On a real file system: a run that changes nothing does not touch the file, date and all.
TEST(UpdateIniPosixTest, NothingChangedKeepsTheDate) {
  char dir_template[] = "/tmp/kovra-ini-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir_template));
  const std::string dir = dir_template;
  const std::string ini = dir + "/WIN.INI";
  const std::string cmd = dir + "/LOGIN.CMD";
  std::ofstream(ini, std::ios::binary) << "[a]\r\nx=1\r\n";
  std::ofstream(cmd, std::ios::binary) << "+[a]x=1\n";
  struct utimbuf old_times = {946684800, 946684800};  // 2000-01-01
  ASSERT_EQ(0, utime(ini.c_str(), &old_times));

  platform::PosixHost host;
  host.SetEnv("TEMP", dir);
  MemoryLog log;
  netware::FakeClient client;
  client.state.usable = false;
  RunContext run(log, host, client);
  Options opt;
  opt.Backup = 1;
  UpdateIni(opt, run, ini, cmd);

  struct stat st;
  ASSERT_EQ(0, stat(ini.c_str(), &st));
  EXPECT_EQ(946684800, st.st_mtime);
  std::vector<std::string> names;
  ASSERT_TRUE(host.ListDir(dir, "*", &names).ok());
  EXPECT_EQ((std::vector<std::string>{"LOGIN.CMD", "WIN.INI"}), names);
  EXPECT_TRUE(log.lines.empty());

  for (const std::string& name : names) (void)host.RemoveFile(dir + "/" + name);
  rmdir(dir.c_str());
}

// On a real file system: the new file is the same whether the temporary file is on the INI
// file's file system (it is renamed into place) or on another one (it is copied), keeps the
// mode of the old file, and no temporary file is left.
TEST(UpdateIniPosixTest, RewriteThroughEitherFileSystem) {
  char dir_template[] = "/tmp/kovra-ini-XXXXXX";
  char other_template[] = "/dev/shm/kovra-ini-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir_template));
  const std::string dir = dir_template;
  const std::string same = dir + "/temp";
  ASSERT_EQ(0, mkdir(same.c_str(), 0700));
  std::vector<std::string> temps = {same};
  if (mkdtemp(other_template) != nullptr) temps.push_back(other_template);
  const std::string ini = dir + "/WIN.INI";
  const std::string cmd = dir + "/LOGIN.CMD";
  std::ofstream(cmd, std::ios::binary) << "+[a]y=2\n";
  for (const std::string& temp : temps) {
    SCOPED_TRACE(temp);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << "[a]\r\nx=1\r\n";
    ASSERT_EQ(0, chmod(ini.c_str(), 0640));
    platform::PosixHost host;
    host.SetEnv("TEMP", temp);
    MemoryLog log;
    netware::FakeClient client;
    client.state.usable = false;
    RunContext run(log, host, client);
    Options opt;
    opt.Verbose = 3;
    UpdateIni(opt, run, ini, cmd);
    std::string bytes;
    ASSERT_TRUE(host.ReadFile(ini, &bytes).ok());
    EXPECT_EQ("[a]\r\nx=1\r\ny=2\r\n\r\n", bytes);
    struct stat st;
    ASSERT_EQ(0, stat(ini.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    std::vector<std::string> names;
    ASSERT_TRUE(host.ListDir(temp, "*", &names).ok());
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(log.lines.empty());
  }
  for (const std::string& temp : temps) rmdir(temp.c_str());
  unlink(ini.c_str());
  unlink(cmd.c_str());
  rmdir(dir.c_str());
}
#endif  // _WIN32

}  // namespace

}  // namespace kovra
