#include "preview/preview_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "base/run_context.h"
#include "groups/grp_format.h"
#include "netware/fake_client.h"
#include "platform/faulty_host.h"
#include "platform/kept_text.h"
#include "platform/mem_host.h"

namespace kovra {

namespace preview {
namespace {

// A disk, a preview over it, and the report of what the preview kept.
class ReportTest : public testing::Test {
 protected:
  void Put(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(preview
                    .WriteFileAtomically(path, platform::LineEnd::kLf,
                                         [&bytes](platform::LineWriter& writer) {
                                           writer.Write(bytes);
                                           return true;
                                         })
                    .ok());
  }
  // The report's exit code; its lines are in out.
  int Report() {
    MemoryLog log;
    netware::FakeClient client;
    RunContext run(log, preview, client);
    const int code = ReportPreview(Options(), run, preview);
    for (const std::string& line : disk.out_lines) out += line + "\n";
    for (const std::string& line : disk.err_lines) err += line + "\n";
    return code;
  }

  platform::MemHost disk;
  platform::FaultyHost faulty{disk};
  platform::PreviewHost preview{faulty};
  std::string out, err;
};

TEST_F(ReportTest, NothingChangedIsZeroAndSilent) {
  disk.PutFile("C:\\WIN.INI", "[a]\nk=1\n");
  Put("C:\\WIN.INI", "[a]\nk=1\n");  // rewritten with its own text
  Put("C:\\K1600001.TMP", "scratch\n");
  ASSERT_TRUE(preview.RemoveFile("C:\\K1600001.TMP").ok());
  EXPECT_EQ(0, Report());
  EXPECT_EQ("", out);
}

TEST_F(ReportTest, ChangedNewAndRemovedFilesAreDiffs) {
  disk.PutFile("C:\\WIN.INI", "[a]\nk=1\n");
  disk.PutFile("C:\\OLD.BAK", "x\n");
  Put("C:\\WIN.INI", "[a]\nk=2\n");
  ASSERT_TRUE(preview.CopyFile("C:\\WIN.INI", "C:\\WIN.BAK").ok());
  ASSERT_TRUE(preview.RemoveFile("C:\\OLD.BAK").ok());
  EXPECT_EQ(1, Report());
  EXPECT_EQ(
      "--- C:/WIN.INI\n+++ C:/WIN.INI\n@@ -1,2 +1,2 @@\n [a]\n-k=1\n+k=2\n"
      "--- /dev/null\n+++ C:/WIN.BAK\n@@ -0,0 +1,2 @@\n+[a]\n+k=2\n"
      "--- C:/OLD.BAK\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n",
      out);
}

// A text larger than the preview holds in memory is kept in a scratch file and compared as it
// streams: the one change in the middle of it is one hunk.
TEST_F(ReportTest, LargeFilesAreComparedAsTheyStream) {
  std::string old_text, new_text;
  for (int i = 0; old_text.size() < 3 * platform::kKeptInMemory; ++i) {
    const std::string line = "Key" + std::to_string(i) + "=value of a line of some length\n";
    old_text += line;
    new_text += i == 40000 ? "Key40000=new\n" : line;
  }
  disk.PutFile("C:\\BIG.INI", old_text);
  Put("C:\\BIG.INI", new_text);
  EXPECT_EQ(1, Report());
  EXPECT_EQ(
      "--- C:/BIG.INI\n+++ C:/BIG.INI\n@@ -39998,7 +39998,7 @@\n"
      " Key39997=value of a line of some length\n Key39998=value of a line of some length\n"
      " Key39999=value of a line of some length\n-Key40000=value of a line of some length\n"
      "+Key40000=new\n Key40001=value of a line of some length\n"
      " Key40002=value of a line of some length\n Key40003=value of a line of some length\n",
      out);
}

TEST_F(ReportTest, OutputFilesAreShownWhole) {
  disk.PutFile("C:\\SAME.TXT", "HELLO\n");
  platform::Status status;
  for (const char* name : {"C:\\SAME.TXT", "C:\\NEW.TXT"}) {
    auto w = preview.OpenLineWriter(name, platform::LineEnd::kLf, platform::CreateMode::kTruncate,
                                    &status);
    ASSERT_NE(nullptr, w);
    w->WriteLine("HELLO");
  }
  EXPECT_EQ(1, Report());  // only NEW.TXT is a change
  EXPECT_EQ(
      "--- C:/SAME.TXT\n+++ C:/SAME.TXT\n@@ -1 +1 @@\n HELLO\n"
      "--- /dev/null\n+++ C:/NEW.TXT\n@@ -0,0 +1 @@\n+HELLO\n",
      out);
}

TEST_F(ReportTest, GroupFilesAreShownAsTheirGriText) {
  groups::GroupLayout group;
  group.name = "Main";
  group.items.push_back({});
  group.items[0].title = "Clock";
  group.items[0].command_line = "CLOCK.EXE";
  std::string before, after;
  ASSERT_TRUE(groups::LayOutGroup(group, &before));
  group.items[0].command_line = "C:\\WIN\\CLOCK.EXE";
  ASSERT_TRUE(groups::LayOutGroup(group, &after));
  disk.PutFile("C:\\MAIN.GRP", before);
  Put("C:\\MAIN.GRP", after);
  EXPECT_EQ(1, Report());
  EXPECT_NE(std::string::npos, out.find("--- C:/MAIN.GRP\n+++ C:/MAIN.GRP\n@@ -"));
  EXPECT_NE(std::string::npos, out.find("\n+EXEDir=C:\\WIN\\\n"));
  EXPECT_NE(std::string::npos, out.find("\n Command=CLOCK.EXE\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("PMCC"));
}

TEST_F(ReportTest, BinaryAndUnreadableFiles) {
  disk.PutFile("C:\\DATA.BIN", std::string("a\0b", 3));
  Put("C:\\DATA.BIN", std::string("a\0c", 3));
  disk.PutFile("C:\\LOCKED.INI", "[a]\n");
  Put("C:\\LOCKED.INI", "[b]\n");
  faulty.Fail(platform::FaultOp::kReadFile, platform::Fault::OnPath("LOCKED", EACCES));
  EXPECT_EQ(2, Report());
  EXPECT_EQ("Binary files C:/DATA.BIN and C:/DATA.BIN differ\n", out);
  EXPECT_EQ("Can't read <C:\\LOCKED.INI> to compare: Permission denied\n", err);
}

// A UTF-16 file is shown as its text, also when it is new; one whose bytes are not UTF-16 (a
// damaged old file) is shown as bytes.
TEST_F(ReportTest, Utf16FilesAreShownAsText) {
  disk.PutFile("C:\\APP.INI", std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0\xE9\0\n\0", 18));
  Put("C:\\APP.INI", std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0\xDF\0\n\0", 18));
  Put("C:\\NEW.INI", std::string("\xFE\xFF\0x\0\n", 6));
  disk.PutFile("C:\\ODD.INI", std::string("\xFF\xFEx\0y", 5));
  Put("C:\\ODD.INI", std::string("\xFF\xFEx\0", 4));
  EXPECT_EQ(1, Report());
  EXPECT_EQ(
      "--- C:/APP.INI\n+++ C:/APP.INI\n@@ -1,2 +1,2 @@\n [a]\n-k=\xC3\xA9\n+k=\xC3\x9F\n"
      "--- /dev/null\n+++ C:/NEW.INI\n@@ -0,0 +1 @@\n+x\n"
      "Binary files C:/ODD.INI and C:/ODD.INI differ\n",
      out);
}

TEST(ShownNameTest, BackslashesShowAsSlashes) {
  EXPECT_EQ("./WIN.INI", ShownName(".\\WIN.INI"));
  EXPECT_EQ("/etc/app/win.ini", ShownName("/etc/app/win.ini"));
  // Control bytes are escaped after the '\' became '/', so the escapes keep their backslash.
  EXPECT_EQ("./A\\nB.INI", ShownName(".\\A\nB.INI"));
  EXPECT_EQ("C:/X/\\x1B\\r", ShownName("C:\\X\\\x1B\r"));
}

// A name with a line feed (reached through a wildcard) must not split a header or the other
// lines that name it.
TEST_F(ReportTest, ControlBytesOfNamesAreEscaped) {
  disk.PutFile("C:\\A\nB.INI", "[a]\nx=1\n");
  Put("C:\\A\nB.INI", "[a]\nx=2\n");
  disk.PutFile("C:\\D\tA.BIN", std::string("a\0b", 3));
  Put("C:\\D\tA.BIN", std::string("a\0c", 3));
  disk.PutFile("C:\\L\nK.INI", "[a]\n");
  Put("C:\\L\nK.INI", "[b]\n");
  faulty.Fail(platform::FaultOp::kReadFile, platform::Fault::OnPath("L\nK", EACCES));
  EXPECT_EQ(2, Report());
  EXPECT_EQ(
      "--- C:/A\\nB.INI\n+++ C:/A\\nB.INI\n@@ -1,2 +1,2 @@\n [a]\n-x=1\n+x=2\n"
      "Binary files C:/D\\tA.BIN and C:/D\\tA.BIN differ\n",
      out);
  EXPECT_EQ("Can't read <C:\\L\\nK.INI> to compare: Permission denied\n", err);
}

}  // namespace
}  // namespace preview

}  // namespace kovra
