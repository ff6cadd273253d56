#include "platform/crash_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crash_host.h"
#include "platform/mem_host.h"

namespace platform {
namespace {

// Every disk of a crash point.
std::vector<DiskImage> Disks(const CrashJournal& journal, size_t point, CrashModel model,
                             CrashBounds bounds = CrashBounds()) {
  std::vector<DiskImage> out;
  ForEachCrashState(journal, point, model, bounds,
                    [&out](const DiskImage& image) { out.push_back(image); });
  return out;
}

// The faulty disks of every crash point of both models.
int FaultyDisks(const CrashJournal& journal, std::set<std::string> growing = {}) {
  const CrashChecker checker(journal, std::move(growing));
  int faulty = 0;
  for (size_t point = 0; point <= journal.steps().size(); ++point) {
    for (CrashModel model : {CrashModel::kStrictPosix, CrashModel::kExt4Ordered}) {
      ForEachCrashState(journal, point, model, CrashBounds(), [&](const DiskImage& image) {
        if (!checker.Check(point, image).empty()) ++faulty;
      });
    }
  }
  return faulty;
}

const std::string kOld = "[old]\n";
const std::string kNew(1100, 'n');  // three blocks: cut at 0, 512, 1024 or whole

TEST(CrashStatesTest, UnflushedWriteIsThereInEveryBlockPrefixUnderBothModels) {
  CrashJournal journal;
  journal.AddInitialFile("C:\\A.INI", kOld);
  const int file = journal.FileOf("C:\\A.INI");
  journal.Truncate(file);
  journal.Write(file, kNew);
  std::set<size_t> strict, ordered;
  for (const DiskImage& disk : Disks(journal, 2, CrashModel::kStrictPosix)) {
    strict.insert(disk.at("C:\\A.INI").size());
  }
  for (const DiskImage& disk : Disks(journal, 2, CrashModel::kExt4Ordered)) {
    ordered.insert(disk.at("C:\\A.INI").size());
  }
  // Strict: the emptying may be lost too, leaving new bytes over the old ones' length.
  EXPECT_EQ((std::set<size_t>{0, 512, 1024, 1100, kOld.size()}), strict);
  EXPECT_EQ((std::set<size_t>{0, 512, 1024, 1100, kOld.size()}), ordered);
  // The rewrite in place breaks the check; once flushed and closed nothing is left to lose.
  EXPECT_GT(FaultyDisks(journal), 0);
}

// The replacement of a file as the hosts make it: a new file, flushed, renamed over, its
// directory flushed. backup: the old text is first copied to A.BAK the same way.
CrashJournal Replacement(bool flush_new_file, bool backup_in_other_dir = false) {
  CrashJournal journal;
  journal.AddInitialFile("C:\\A.INI", kOld);
  if (backup_in_other_dir) {
    const int copy = journal.Create("C:\\B\\K16W0001.TMP");
    journal.Write(copy, kOld);
    journal.FlushFile(copy);
    journal.Close(copy);
    journal.Rename("C:\\B\\K16W0001.TMP", "C:\\B\\A.BAK");
    // no flush of C:\B: the backup's name may be lost
  }
  const int file = journal.Create("C:\\K16W0002.TMP");
  journal.Write(file, kNew);
  if (flush_new_file) journal.FlushFile(file);
  journal.Close(file);
  journal.Rename("C:\\K16W0002.TMP", "C:\\A.INI");
  journal.FlushDir("C:\\");
  return journal;
}

TEST(CrashStatesTest, ReplacementIsOldOrNewOnlyWhenTheNewFileIsFlushedFirst) {
  EXPECT_EQ(0, FaultyDisks(Replacement(true)));
  EXPECT_GT(FaultyDisks(Replacement(false)), 0);
  // Before the directory's flush the strict model may keep either name's value.
  std::set<std::string> texts;
  for (const DiskImage& disk : Disks(Replacement(true), 5, CrashModel::kStrictPosix)) {
    texts.insert(disk.at("C:\\A.INI"));
  }
  EXPECT_EQ((std::set<std::string>{kOld, kNew}), texts);
}

TEST(CrashStatesTest, BackupNameLostBeforeItsDirectoryIsFlushedOnlyUnderStrictModel) {
  const CrashJournal journal = Replacement(true, true);
  const CrashChecker checker(journal, {});
  ASSERT_EQ(1u, checker.backups().size());
  EXPECT_EQ("C:\\B\\A.BAK", checker.backups()[0].second);
  // Strict: the rename of A.INI's new file may be kept while the backup's rename is lost.
  // Ordered: the backup's rename came first, so whatever keeps the second keeps it.
  int strict = 0, ordered = 0;
  for (size_t point = 0; point <= journal.steps().size(); ++point) {
    for (const DiskImage& disk : Disks(journal, point, CrashModel::kStrictPosix)) {
      strict += !checker.Check(point, disk).empty();
    }
    for (const DiskImage& disk : Disks(journal, point, CrashModel::kExt4Ordered)) {
      ordered += !checker.Check(point, disk).empty();
    }
  }
  EXPECT_GT(strict, 0);
  EXPECT_EQ(0, ordered);
}

TEST(CrashStatesTest, KeptTemporaryFileMustBeWholeOnceTheRunIsDoneWithIt) {
  CrashJournal journal;
  const int file = journal.Create("C:\\TEMP\\K1600001.TMP");
  journal.Write(file, kNew);
  journal.Close(file);
  EXPECT_GT(FaultyDisks(journal), 0);
  journal.FlushFile(file);
  journal.FlushDir("C:\\TEMP");
  // Still faulty at the points before the flushes, which a later step cannot mend...
  const CrashChecker checker(journal, {});
  // ...but whole after them.
  for (const DiskImage& disk : Disks(journal, journal.steps().size(), CrashModel::kStrictPosix)) {
    EXPECT_TRUE(checker.Check(journal.steps().size(), disk).empty());
  }
}

TEST(CrashStatesTest, IndependentFilesAreRunThroughApartAndLargeGroupsSampled) {
  CrashJournal journal;
  journal.AddInitialFile("C:\\A.INI", kOld);
  for (int i = 0; i < 3; ++i) {
    const int file = journal.Create("C:\\OUT" + std::to_string(i) + ".TXT");
    journal.Write(file, std::string(1024, 'x'));
  }
  // Each output: its name lost or kept, times 0, 512 or 1024 bytes: 6 choices, 6^3 together,
  // run through apart.
  CrashPointCount count =
      ForEachCrashState(journal, journal.steps().size(), CrashModel::kStrictPosix, CrashBounds(),
                        [](const DiskImage&) {});
  EXPECT_EQ(216u, count.space);
  EXPECT_FALSE(count.sampled);
  EXPECT_LE(count.visited, 2u + 3u * 6u);

  // One file written twelve times: one group of 5^12 choices, sampled.
  CrashJournal big;
  const int file = big.Create("C:\\OUT.TXT");
  for (int i = 0; i < 12; ++i) big.Write(file, std::string(2048, 'x'));
  CrashBounds bounds;
  bounds.max_states = 20;
  bounds.every_prefix = false;
  std::vector<DiskImage> disks;
  count = ForEachCrashState(big, big.steps().size(), CrashModel::kStrictPosix, bounds,
                            [&disks](const DiskImage& image) { disks.push_back(image); });
  EXPECT_TRUE(count.sampled);
  EXPECT_LE(count.visited, 22u);
  ASSERT_GE(disks.size(), 2u);
  EXPECT_TRUE(disks[0].empty());  // nothing was flushed
  EXPECT_EQ(std::string(12 * 2048, 'x'), disks[1].at("C:\\OUT.TXT"));
}

// What CrashHost writes down for each call is PosixHost's sequence of system calls.
TEST(CrashHostTest, RecordsTheStepsOfEachReplacement) {
  MemHost mem;
  CrashHost host(mem);
  host.PutFile("C:\\A.INI", kOld);
  mem.AddDir("C:\\TEMP");
  Status status;
  {
    std::unique_ptr<LineWriter> temp = host.OpenLineWriter("C:\\TEMP\\K1600001.TMP", LineEnd::kLf,
                                                           CreateMode::kExclusive, &status);
    ASSERT_NE(nullptr, temp);
    temp->WriteLine("[new]");
    ASSERT_TRUE(temp->Close().ok());
  }
  ASSERT_TRUE(host.CopyFile("A.INI", "A.BAK").ok());
  ASSERT_TRUE(host.ReplaceFileWith("C:\\TEMP\\K1600001.TMP", "A.INI").ok());
  ASSERT_TRUE(host.WriteFileAtomically("B.INI", LineEnd::kLf,
                                       [](LineWriter& w) {
                                         w.WriteLine("b");
                                         return true;
                                       })
                  .ok());
  std::vector<std::string> steps;
  for (const DiskStep& step : host.journal().steps()) steps.push_back(DescribeStep(step));
  EXPECT_EQ((std::vector<std::string>{
                "create C:\\TEMP\\K1600001.TMP #1", "write #1 6@0", "close #1",
                "create C:\\K16W0001.TMP #2", "write #2 6@0", "fsync #2", "close #2",
                "rename C:\\K16W0001.TMP C:\\A.BAK", "fsync-dir C:\\", "fsync #1",
                "rename C:\\TEMP\\K1600001.TMP C:\\A.INI", "fsync-dir C:\\",
                "create C:\\K16W0002.TMP #3", "write #3 2@0", "fsync #3", "close #3",
                "rename C:\\K16W0002.TMP C:\\B.INI", "fsync-dir C:\\"}),
            steps);
  EXPECT_TRUE(host.Mismatches().empty());
}

TEST(CrashHostTest, AnotherVolumeRefusesTheRename) {
  MemHost mem;
  CrashHost host(mem);
  host.SetOtherVolume('D');
  mem.AddDir("D:\\TEMP");
  host.PutFile("D:\\TEMP\\K1600001.TMP", "x\n");
  host.PutFile("C:\\A.INI", kOld);
  EXPECT_EQ(EXDEV, host.ReplaceFileWith("D:\\TEMP\\K1600001.TMP", "A.INI").error());
  EXPECT_EQ(kOld, mem.GetFile("A.INI"));
  EXPECT_TRUE(host.journal().steps().empty());
}

}  // namespace
}  // namespace platform
