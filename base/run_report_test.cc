#include "base/run_report.h"

#include <gtest/gtest.h>

namespace kovra {

namespace {

// P("WIN.INI") gives {"WIN.INI", "/srv/WIN.INI"}: the halves differ, so a check can tell which one
// was used.
ReportedPath P(const std::string& name) { return {name, "/srv/" + name}; }

// The host events of an INI update with /b, in the order they happen.
void UpdateWithBackup(RunReport& report, bool rename_fails) {
  report.Begin("ini update", P("WIN.INI"), P("A.CMD"));
  // Noted bare, while the write below carries a directory, so the two can only be matched by the
  // last part of the path.
  report.NoteTempName("K16ABCDE.TMP");
  report.NoteWritten(P("TEMP/K16ABCDE.TMP"));
  report.NoteBackup(P("WIN.BAK"));
  if (!rename_fails) report.NoteMoved(P("TEMP/K16ABCDE.TMP"), P("WIN.INI"));
  report.End("/srv/WIN.INI");
}

TEST(RunReportTest, AnUpdateNamesItsBackupAndWhatItWrote) {
  RunReport report;
  UpdateWithBackup(report, false);
  ASSERT_EQ(1u, report.files().size());
  const FileEntry& entry = report.files()[0];
  EXPECT_TRUE(entry.Changed());
  ASSERT_TRUE(entry.backup.has_value());
  EXPECT_EQ("/srv/WIN.BAK", entry.backup->found);
  ASSERT_EQ(2u, entry.written.size());  // the backup and the file; the temporary file moved
  // The temporary file was written before the backup, yet WIN.INI comes second: the moved file
  // does not take over the old place in the list.
  EXPECT_EQ("/srv/WIN.BAK", entry.written[0].path.found);
  EXPECT_EQ("/srv/WIN.INI", entry.written[1].path.found);
  EXPECT_TRUE(entry.kept_temp.empty());
}

TEST(RunReportTest, ATemporaryFileLeftAtTheEndIsKept) {
  RunReport report;
  UpdateWithBackup(report, true);
  const FileEntry& entry = report.files()[0];
  // The backup was written, but Changed() asks about WIN.INI alone.
  EXPECT_FALSE(entry.Changed());
  ASSERT_EQ(1u, entry.kept_temp.size());
  EXPECT_EQ("/srv/TEMP/K16ABCDE.TMP", entry.kept_temp[0].found);
}

TEST(RunReportTest, RemovedFilesAreThoseThatWereThereBefore) {
  RunReport report;
  report.Begin("group edit", P("MAIN.GRP"), P("G.CMD"));
  // No NoteTempName here: a write and a removal in the same entry cancel out for any name.
  report.NoteWritten(P("K16AAAAA.TMP"));
  report.NoteRemoved(P("K16AAAAA.TMP"));  // a scratch file made and removed again
  report.NoteRemoved(P("OLD.TXT"));
  report.End("");
  const FileEntry& entry = report.files()[0];
  EXPECT_TRUE(entry.written.empty());
  ASSERT_EQ(1u, entry.removed.size());
  EXPECT_EQ("OLD.TXT", entry.removed[0].named);
  EXPECT_EQ("/srv/MAIN.GRP", entry.path.found);  // an empty found_now keeps the first
}

TEST(RunReportTest, MessagesGoToTheInnermostOpenEntry) {
  RunReport report;
  report.OnMessage(1, "Invalid Verbosemode ", "x", true);
  report.Begin("icm batch", P("LOGIN.ICM"), std::nullopt);
  // Level 3 equals kHighestReportedLevel, so it is still reported.
  report.OnMessage(3, "CMD-Scan  : ", "No commands found to excecute", false);
  report.Begin("ini update", P("WIN.INI"), P("A.CMD"));
  report.OnMessage(1, "Copy TMP to INI returns NOT OK", "", true);
  report.OnMessage(9, "Backupname is: ", "WIN.BAK", false);  // a trace: not reported
  report.NoteConsole("Invalid Option <t> found");
  report.End("");
  report.OnMessage(2, "", "Can't open condition file", true);
  report.End("");

  ASSERT_EQ(1u, report.run().messages.size());
  EXPECT_EQ("Invalid Verbosemode ", report.run().messages[0].label);
  ASSERT_EQ(2u, report.files().size());
  // References are taken after the last Begin, as a further entry could reallocate the vector.
  const FileEntry& batch = report.files()[0];
  const FileEntry& update = report.files()[1];
  EXPECT_FALSE(batch.parent.has_value());
  EXPECT_EQ(0u, update.parent.value());
  ASSERT_EQ(2u, batch.messages.size());
  EXPECT_EQ(2, batch.messages[1].level);
  ASSERT_EQ(1u, update.messages.size());
  EXPECT_TRUE(update.messages[0].error);
  ASSERT_EQ(1u, update.console.size());
  EXPECT_EQ("Invalid Option <t> found", update.console[0].text);
}

TEST(RunReportTest, ADiffGoesToTheEntryThatWroteTheFile) {
  RunReport report;
  UpdateWithBackup(report, false);
  report.Begin("ini update", P("SYSTEM.INI"), P("A.CMD"));
  report.End("");
  // Another spelling of the same file: the host's name decides.
  report.AttachDiff({"win.ini", "/srv/WIN.INI"}, "--- WIN.INI\n");
  report.AttachDiff(P("OUT.TXT"), "+++ OUT.TXT\n");
  EXPECT_EQ("--- WIN.INI\n", report.files()[0].written[1].diff.value());
  ASSERT_EQ(1u, report.run().written.size());
  EXPECT_EQ("+++ OUT.TXT\n", report.run().written[0].diff.value());
  // A later diff of the same file takes the place of the first.
  report.AttachDiff(P("OUT.TXT"), "+++ OUT.TXT 2\n");
  ASSERT_EQ(1u, report.run().written.size());
  EXPECT_EQ("+++ OUT.TXT 2\n", report.run().written[0].diff.value());
}

}  // namespace

}  // namespace kovra
