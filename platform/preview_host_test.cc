#include "platform/preview_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/faulty_host.h"
#include "platform/mem_host.h"

namespace platform {
namespace {

class PreviewHostTest : public testing::Test {
 protected:
  PreviewHostTest() {
    disk.PutFile("C:\\WIN.INI", "[a]\nk=1\n");
    // Needed by the tests that write under C:\TEMP: a create fails with ENOENT where the base has
    // no such directory.
    disk.AddDir("C:\\TEMP");
  }

  // The text a reader of the preview sees, lines joined with "\n".
  std::string ReadBack(const std::string& path) {
    Status status;
    std::unique_ptr<LineReader> in = preview.OpenLineReader(path, &status);
    // A failed open comes back as its error text in angle brackets, so one string comparison
    // covers both outcomes.
    if (in == nullptr) return "<" + status.ErrorText() + ">";
    // ReadLine gives the line without its end, so CRLF and LF texts look alike here; tests that
    // care about the bytes use ReadFile or Captured().
    std::string text, line;
    while (in->ReadLine(&line)) text += line + "\n";
    return text;
  }
  Status Write(const std::string& path, const std::string& line,
               CreateMode mode = CreateMode::kTruncate) {
    Status status;
    std::unique_ptr<LineWriter> out = preview.OpenLineWriter(path, LineEnd::kLf, mode, &status);
    if (out == nullptr) return status;
    out->WriteLine(line);
    // The caller gets either the open's error or the outcome of Close.
    return out->Close();
  }

  // Must stay declared before preview, which holds a reference to it: members are built in this
  // order and destroyed in reverse.
  MemHost disk;
  PreviewHost preview{disk};
};

TEST_F(PreviewHostTest, ChangesStayOffTheDiskAndAreReadBack) {
  ASSERT_TRUE(preview
                  .WriteFileAtomically("win.ini", LineEnd::kCrLf,
                                       [](LineWriter& out) {
                                         out.WriteLine("[a]");
                                         out.WriteLine("k=2");
                                         return true;
                                       })
                  .ok());
  // The source is spelled differently from the file just written; without a shared key the copy
  // would take k=1 from the disk.
  ASSERT_TRUE(preview.CopyFile(".\\WIN.INI", "C:\\WIN.BAK").ok());
  ASSERT_TRUE(Write("C:\\TEMP\\K1600001.TMP", "scratch", CreateMode::kExclusive).ok());
  ASSERT_TRUE(preview.RemoveFile("C:\\TEMP\\K1600001.TMP").ok());

  EXPECT_EQ("[a]\nk=1\n", disk.GetFile("C:\\WIN.INI"));
  EXPECT_FALSE(disk.HasFile("C:\\WIN.BAK"));
  EXPECT_FALSE(disk.HasFile("C:\\TEMP\\K1600001.TMP"));

  EXPECT_EQ("[a]\nk=2\n", ReadBack("WIN.INI"));
  std::string bytes;
  ASSERT_TRUE(preview.ReadFile("C:\\WIN.BAK", &bytes).ok());
  EXPECT_EQ("[a]\r\nk=2\r\n", bytes);  // the copy took the new text, byte for byte
  EXPECT_FALSE(preview.FileExists("C:\\TEMP\\K1600001.TMP"));

  const std::vector<CapturedFile> files = preview.Captured();
  // Three files were touched: win.ini, the backup and the scratch file. The other spellings of
  // win.ini add no entry.
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ("win.ini", files[0].name);  // the first spelling the run used
  EXPECT_EQ(std::optional<std::string>("[a]\r\nk=2\r\n"), files[0].Text());
  EXPECT_EQ("C:\\WIN.BAK", files[1].name);
  // The scratch file never reached the disk, yet its removal is still reported, as an entry
  // without text.
  EXPECT_EQ(std::nullopt, files[2].Text());
  EXPECT_FALSE(files[0].output);
}

// The temporary file of an update becomes the INI file, as a rename on the disk makes it; a file
// the run never wrote is left to the caller's copy.
TEST_F(PreviewHostTest, ReplaceMovesAKeptText) {
  // WIN.INI exists on the disk, but the run holds no text for it that could be moved.
  EXPECT_EQ(ENOTSUP, preview.ReplaceFileWith("C:\\WIN.INI", "C:\\COPY.INI").error());
  ASSERT_TRUE(Write("C:\\TEMP\\K1600001.TMP", "[a]", CreateMode::kExclusive).ok());
  ASSERT_TRUE(preview.ReplaceFileWith("C:\\TEMP\\K1600001.TMP", "C:\\WIN.INI").ok());
  EXPECT_EQ("[a]\n", ReadBack("C:\\WIN.INI"));
  EXPECT_FALSE(preview.FileExists("C:\\TEMP\\K1600001.TMP"));
  EXPECT_EQ("[a]\nk=1\n", disk.GetFile("C:\\WIN.INI"));
  const std::vector<CapturedFile> files = preview.Captured();
  // The refused move left no entry. The temporary file comes first because it was written before
  // WIN.INI was replaced.
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ(std::nullopt, files[0].Text());
  EXPECT_EQ(std::optional<std::string>("[a]\n"), files[1].Text());

  // After the move the source is an entry marked removed, so a second move finds no text and is
  // refused like an untouched file.
  EXPECT_EQ(ENOTSUP, preview.ReplaceFileWith("C:\\TEMP\\K1600001.TMP", "C:\\WIN.INI").error());
  EXPECT_FALSE(preview.FileExists("C:\\COPY.INI"));
}

TEST_F(PreviewHostTest, CreatesFailAsOnTheDisk) {
  EXPECT_EQ(EEXIST, Write("C:\\WIN.INI", "x", CreateMode::kExclusive).error());
  ASSERT_TRUE(Write("C:\\NEW.TXT", "x", CreateMode::kExclusive).ok());
  // NEW.TXT exists only in the preview's memory, and that is enough to make an exclusive create
  // fail.
  EXPECT_EQ(EEXIST, Write("C:\\NEW.TXT", "y", CreateMode::kExclusive).error());
  EXPECT_EQ(ENOENT, Write("C:\\NODIR\\OUT.TXT", "x").error());
  EXPECT_EQ(ENOENT, preview.RemoveFile("C:\\NONE.TXT").error());
  EXPECT_FALSE(
      preview.WriteFileAtomically("C:\\WIN.INI", LineEnd::kLf, [](LineWriter&) { return false; })
          .ok());
  EXPECT_EQ("[a]\nk=1\n", ReadBack("C:\\WIN.INI"));  // an abandoned rewrite keeps the old text
  EXPECT_EQ("<No such file or directory>", ReadBack("C:\\NODIR\\OUT.TXT"));
}

TEST_F(PreviewHostTest, OutputFilesAreMarked) {
  ASSERT_TRUE(Write("C:\\OUT.TXT", "HELLO").ok());
  // Same key as the first write, so the text is replaced and the count stays at one.
  ASSERT_TRUE(Write("C:\\OUT.TXT", "AGAIN").ok());  // emptied and written anew
  const std::vector<CapturedFile> files = preview.Captured();
  ASSERT_EQ(1u, files.size());
  EXPECT_TRUE(files[0].output);
  EXPECT_EQ(std::optional<std::string>("AGAIN\n"), files[0].Text());
}

TEST_F(PreviewHostTest, ListingsShowTheRunsFiles) {
  // Names as the run writes them: relative ones are in the current directory.
  disk.PutFile("C:\\B.INI", "");
  ASSERT_TRUE(Write("C.INI", "x").ok());
  ASSERT_TRUE(preview.RemoveFile("b.ini").ok());
  // Overwrites a file the disk already has, which must be listed once and not under both
  // spellings.
  ASSERT_TRUE(Write(".\\win.ini", "y").ok());  // the disk's spelling stays
  // Matches the pattern but lies in another directory, so the listing must leave it out.
  ASSERT_TRUE(Write("C:\\TEMP\\OTHER.INI", "z").ok());
  std::vector<std::string> names;
  ASSERT_TRUE(preview.ListDir(".\\", "*.INI", &names).ok());
  EXPECT_EQ((std::vector<std::string>{"C.INI", "WIN.INI"}), names);
}

TEST_F(PreviewHostTest, TempNamesPassOverTheRunsFiles) {
  FaultyHost faulty(disk);
  PreviewHost over_faulty(faulty);
  // The first call takes one K16AAAAA.TMP. Once the run has opened that name, the second call must
  // skip the repeat and go on to K16BBBBB.TMP.
  faulty.QueueTempNames({"K16AAAAA.TMP", "K16AAAAA.TMP", "K16BBBBB.TMP"});
  EXPECT_EQ("K16AAAAA.TMP", over_faulty.UniqueTempName("C:\\TEMP"));
  Status status;
  // The writer is dropped without a call to Close: the open alone makes the name taken.
  ASSERT_NE(nullptr, over_faulty.OpenLineWriter("C:\\TEMP\\K16AAAAA.TMP", LineEnd::kLf,
                                                CreateMode::kExclusive, &status));
  EXPECT_EQ("K16BBBBB.TMP", over_faulty.UniqueTempName("C:\\TEMP"));
}

// A host that can tell which programs exist: NOTEPAD only.
class KnowsPrograms : public MemHost {
 public:
  std::optional<bool> ProgramFound(const std::string& line) override {
    // A prefix test: rfind from position 0 can match only at the start, so "NOTEPAD.EXE A B" is
    // found and "MISSING.EXE" is not.
    return line.rfind("NOTEPAD", 0) == 0;
  }
};

TEST(PreviewHostStartTest, StartsNothingAndTellsTheObserver) {
  KnowsPrograms disk;
  PreviewHost preview(disk);
  std::vector<std::string> told;
  preview.set_start_observer([&told](const std::string& line) { told.push_back(line); });
  EXPECT_EQ(33, preview.StartDetached("NOTEPAD.EXE A B"));
  EXPECT_EQ(2, preview.StartDetached("MISSING.EXE"));
  EXPECT_EQ(2, preview.StartDetached("  "));
  EXPECT_TRUE(disk.started.empty());
  // The observer and the record get every request, including those answered with 2.
  EXPECT_EQ((std::vector<std::string>{"NOTEPAD.EXE A B", "MISSING.EXE", "  "}), told);
  EXPECT_EQ(told, preview.not_started());
  // A host that cannot tell: taken as found.
  MemHost plain;
  PreviewHost over_plain(plain);
  EXPECT_EQ(33, over_plain.StartDetached("ANYTHING.EXE"));
}

// A disk on which the names under C:\PUB are planted links to be refused, as a real host's walk
// refuses them; the link at C:\PUB\WIN.bak only where a write would follow it.
class PlantedLinks : public MemHost {
 public:
  Status CheckWrite(const std::string& path, bool follow_last) override {
    checked.push_back(path);
    const bool planted = path.rfind("C:\\PUB\\", 0) == 0;
    const bool at_backup = path == "C:\\PUB\\WIN.bak";
    if (planted && (follow_last || !at_backup)) return Status::Error(kRefusedLink, "write " + path);
    return Status::Ok();
  }
  std::vector<std::string> checked;
};

TEST(PreviewHostCheckTest, EveryWriteIsRefusedWhereTheRealWriteWouldBe) {
  PlantedLinks disk;
  disk.PutFile("C:\\PUB\\WIN.INI", "[secret]\npassword=x\n");
  disk.PutFile("C:\\WIN.INI", "[a]\n");
  PreviewHost preview(disk);
  auto fill = [](LineWriter& out) {
    out.WriteLine("new");
    return true;
  };
  Status status;
  std::unique_ptr<FileLock> lock;
  EXPECT_TRUE(preview.LockForUpdate("C:\\PUB\\WIN.INI", 1000, &lock).refused_link());
  EXPECT_EQ(nullptr, lock);
  for (CreateMode mode : {CreateMode::kTruncate, CreateMode::kExclusive}) {
    EXPECT_EQ(nullptr, preview.OpenLineWriter("C:\\PUB\\OUT.TXT", LineEnd::kLf, mode, &status));
    EXPECT_TRUE(status.refused_link()) << status.ToString();
  }
  EXPECT_TRUE(preview.WriteFileAtomically("C:\\PUB\\WIN.INI", LineEnd::kLf, fill).refused_link());
  ASSERT_TRUE(preview.WriteFileAtomically("C:\\TEMP.TXT", LineEnd::kLf, fill).ok());
  EXPECT_TRUE(preview.ReplaceFileWith("C:\\TEMP.TXT", "C:\\PUB\\WIN.INI").refused_link());
  // A copy reads its source only through trusted links, and replaces its target.
  EXPECT_TRUE(preview.CopyFile("C:\\PUB\\WIN.INI", "C:\\COPY.INI").refused_link());
  EXPECT_TRUE(preview.CopyFile("C:\\WIN.INI", "C:\\PUB\\OTHER.bak").refused_link());
  EXPECT_TRUE(preview.LinkOrCopyFile("C:\\WIN.INI", "C:\\PUB\\OTHER.bak").refused_link());
  EXPECT_TRUE(preview.CopyFile("C:\\WIN.INI", "C:\\PUB\\WIN.bak").ok());
  std::vector<std::string> captured;
  for (const CapturedFile& file : preview.Captured()) captured.push_back(file.name);
  EXPECT_EQ((std::vector<std::string>{"C:\\TEMP.TXT", "C:\\PUB\\WIN.bak"}), captured);
  // A lock where nothing is refused holds nothing, and asks the walk all the same.
  disk.checked.clear();
  EXPECT_TRUE(preview.LockForUpdate("C:\\WIN.INI", 1000, &lock).ok());
  EXPECT_NE(nullptr, lock);
  EXPECT_EQ((std::vector<std::string>{"C:\\WIN.INI"}), disk.checked);
}

TEST(PreviewHostKeyTest, SpellingsOfOneFileShareAKey) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The last three pairs must differ: ".." is not resolved, directories count, and a relative name
  // is not joined to the current directory.
  const Case kCases[] = {{".\\win.ini", "WIN.INI", true},   {"F:a", "f:/A", true},
                         {"F:\\X\\.\\Y", "F:/x/y", true},   {"/etc/w.ini", "\\ETC\\W.INI", true},
                         {"..\\WIN.INI", "WIN.INI", false}, {"A\\WIN.INI", "WIN.INI", false},
                         {"C:\\WIN.INI", "WIN.INI", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(c.same, PreviewHost::FileKey(c.a) == PreviewHost::FileKey(c.b));
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Both ways of writing must resolve kHostLineEnd through the base host: with CRLF set there, "A"
// is kept as "A\r\n".
TEST(PreviewHostLineEndTest, NewTextsTakeTheBaseHostsLineEnd) {
  MemHost disk;
  disk.set_host_line_end(LineEnd::kCrLf);
  PreviewHost preview(disk);
  EXPECT_EQ(LineEnd::kCrLf, preview.HostLineEnd());
  Status status;
  std::unique_ptr<LineWriter> out =
      preview.OpenLineWriter("C:\\OUT.TXT", kHostLineEnd, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, out);
  out->WriteLine("A");
  ASSERT_TRUE(out->Close().ok());
  // This disk starts without WIN.INI, so the rewrite creates the file.
  ASSERT_TRUE(preview
                  .WriteFileAtomically("C:\\WIN.INI", kHostLineEnd,
                                       [](LineWriter& w) {
                                         w.WriteLine("B");
                                         return true;
                                       })
                  .ok());
  const std::vector<CapturedFile> files = preview.Captured();
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ(std::optional<std::string>("A\r\n"), files[0].Text());
  EXPECT_EQ(std::optional<std::string>("B\r\n"), files[1].Text());
}

}  // namespace
}  // namespace platform
