/*
 * Checks FaultyHost over an in-memory MemHost. Each test arms faults on the wrapper, makes calls
 * through it, and then looks into the MemHost to see what got through, so both the reported error
 * and the untouched state are covered. Files are mostly planted straight in the MemHost, which
 * keeps the setup out of the fault counts. The cases cover counting by Nth and After, path
 * matching, line ends, and queued temporary names.
 */
#include "platform/faulty_host.h"

#include <gtest/gtest.h>

#include "platform/mem_host.h"

namespace platform {
namespace {

// host_ keeps a reference to mem_, so mem_ is declared first: it is built before host_ and
// destroyed after it.
class FaultyHostTest : public testing::Test {
 protected:
  FaultyHostTest() : host_(mem_) {}

  // Writes text to path through host_; returns what Close says.
  Status WriteText(const std::string& path, const std::string& text) {
    Status status;
    std::unique_ptr<LineWriter> w =
        host_.OpenLineWriter(path, LineEnd::kLf, CreateMode::kTruncate, &status);
    // A failed open has no writer to close, so its status stands in for that of Close.
    if (w == nullptr) return status;
    w->Write(text);
    return w->Close();
  }

  MemHost mem_;
  FaultyHost host_;
};

TEST_F(FaultyHostTest, ForwardsWhenNothingFails) {
  mem_.PutFile("C:\\A.INI", "x\n");
  EXPECT_TRUE(WriteText("C:\\B.INI", "y").ok());
  EXPECT_EQ("y", mem_.GetFile("C:\\B.INI"));
  EXPECT_TRUE(host_.CopyFile("C:\\A.INI", "C:\\C.INI").ok());
  EXPECT_TRUE(host_.FileExists("C:\\C.INI"));
  host_.SetEnv("X", "1");
  EXPECT_EQ("1", mem_.GetEnv("X").value_or(""));
  EXPECT_EQ(33, host_.StartDetached("P.EXE"));
  host_.ConsoleOut("o");
  EXPECT_EQ((std::vector<std::string>{"o"}), mem_.out_lines);
}

TEST_F(FaultyHostTest, NthWriterFailsAfterSomeBytes) {
  // Three files make three writers, and only the second is wrapped. "third" is longer than 3 bytes
  // and still arrives whole, because After applies to the writer that nth picks.
  host_.Fail(FaultOp::kWrite, Fault::Nth(2, ENOSPC).After(3));
  EXPECT_TRUE(WriteText("C:\\1.TXT", "first").ok());
  Status status = WriteText("C:\\2.TXT", "second");
  EXPECT_EQ(ENOSPC, status.error());
  EXPECT_EQ("sec", mem_.GetFile("C:\\2.TXT"));  // what a full disk took
  EXPECT_TRUE(WriteText("C:\\3.TXT", "third").ok());
  EXPECT_EQ(3, host_.calls(FaultOp::kWrite));
}

TEST_F(FaultyHostTest, HostLineEndIsTheBaseHostsAlsoInFaultyWriters) {
  mem_.set_host_line_end(LineEnd::kCrLf);
  EXPECT_EQ(LineEnd::kCrLf, host_.HostLineEnd());
  // "a\r\n" is 3 bytes, far below 100, so Close succeeds while the line end still comes from the
  // wrapper and not from the base writer.
  host_.Fail(FaultOp::kWrite, Fault::Nth(1, ENOSPC).After(100));  // wraps, fails no byte here
  Status status;
  std::unique_ptr<LineWriter> w =
      host_.OpenLineWriter("C:\\A.TXT", kHostLineEnd, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w);
  w->WriteLine("a");
  EXPECT_TRUE(w->Close().ok());
  EXPECT_EQ("a\r\n", mem_.GetFile("C:\\A.TXT"));
}

TEST_F(FaultyHostTest, PathFilterIsCaseBlindWithEitherSeparator) {
  mem_.PutFile("C:\\WIN\\WIN.INI", "old\n");
  // Lower case and '/' here against upper case and '\' in the call: both fold to the same text.
  host_.Fail(FaultOp::kWriteFileAtomically, Fault::OnPath("win/win.ini", EACCES));
  bool filled = false;
  Status status = host_.WriteFileAtomically("C:\\WIN\\WIN.INI", LineEnd::kLf, [&](LineWriter& w) {
    filled = true;
    w.WriteLine("new");
    return true;
  });
  EXPECT_EQ(EACCES, status.error());
  // The callback ran although the call failed; its line went into a discarded string and left the
  // old file alone.
  EXPECT_TRUE(filled);
  EXPECT_EQ("old\n", mem_.GetFile("C:\\WIN\\WIN.INI"));
  EXPECT_TRUE(
      host_.WriteFileAtomically("C:\\OTHER.INI", LineEnd::kLf, [](LineWriter&) { return true; })
          .ok());
  EXPECT_TRUE(mem_.HasFile("C:\\OTHER.INI"));
}

TEST_F(FaultyHostTest, OperationsFailWithTheirError) {
  mem_.PutFile("C:\\A.INI", "1\n2\n3\n");
  host_.Fail(FaultOp::kRemoveFile, Fault::Every(EACCES));
  // The text occurs only in the copy's target, so this hits through the second path given to Hit.
  host_.Fail(FaultOp::kCopyFile, Fault::OnPath("A.BAK"));
  host_.Fail(FaultOp::kOpenLineReader, Fault::Nth(1, ENOENT));
  // The open refused by the fault above never reaches the kRead check, so the second open is the
  // first reader counted here.
  host_.Fail(FaultOp::kRead, Fault::Every().After(2));
  host_.Fail(FaultOp::kStartDetached, Fault::OnPath("missing", 2));

  EXPECT_EQ(EACCES, host_.RemoveFile("C:\\A.INI").error());
  EXPECT_TRUE(mem_.HasFile("C:\\A.INI"));
  EXPECT_EQ(EIO, host_.CopyFile("C:\\A.INI", "C:\\A.BAK").error());
  EXPECT_FALSE(mem_.HasFile("C:\\A.BAK"));

  Status status;
  EXPECT_EQ(nullptr, host_.OpenLineReader("C:\\A.INI", &status));
  EXPECT_EQ(ENOENT, status.error());
  std::unique_ptr<LineReader> reader = host_.OpenLineReader("C:\\A.INI", &status);
  ASSERT_NE(nullptr, reader);
  std::string line;
  EXPECT_TRUE(reader->ReadLine(&line));
  EXPECT_TRUE(reader->ReadLine(&line));
  EXPECT_EQ("2", line);
  // The file has a third line, so false here comes from the fault and not from the end of the
  // text.
  EXPECT_FALSE(reader->ReadLine(&line));
  EXPECT_EQ(EIO, reader->status().error());

  EXPECT_EQ(2, host_.StartDetached("MISSING.EXE /x"));
  EXPECT_EQ(33, host_.StartDetached("OTHER.EXE"));
  // Only the program that passed is listed: the failed start never reached the base host.
  EXPECT_EQ((std::vector<std::string>{"OTHER.EXE"}), mem_.started);
}

// A reader that fails is read through ReadLineView as through ReadLine.
TEST_F(FaultyHostTest, ReadLineViewFailsAsReadLine) {
  // FaultyLineReader does not override ReadLineView; the default in LineReader calls the virtual
  // ReadLine, so the same count of lines applies.
  mem_.PutFile("C:\\A.INI", "1\n2\n3\n");
  host_.Fail(FaultOp::kRead, Fault::Every(EIO).After(2));
  Status status;
  std::unique_ptr<LineReader> reader = host_.OpenLineReader("C:\\A.INI", &status);
  ASSERT_NE(nullptr, reader);
  std::string_view line;
  EXPECT_TRUE(reader->ReadLineView(&line));
  EXPECT_EQ("1", line);
  EXPECT_TRUE(reader->ReadLineView(&line));
  EXPECT_EQ("2", line);
  EXPECT_FALSE(reader->ReadLineView(&line));
  EXPECT_EQ(EIO, reader->status().error());
}

TEST_F(FaultyHostTest, ReplaceFileWithFailsOnEitherPathOrForwards) {
  mem_.PutFile("C:\\TEMP\\K1600001.TMP", "new\n");
  mem_.PutFile("C:\\WIN.INI", "old\n");
  // The first pass matches the target, the second the source. Each Fail replaces the fault of the
  // pass before.
  for (const char* path : {"WIN.INI", "K1600001"}) {
    SCOPED_TRACE(path);
    host_.Fail(FaultOp::kReplaceFileWith, Fault::OnPath(path, EXDEV));
    EXPECT_EQ(EXDEV, host_.ReplaceFileWith("C:\\TEMP\\K1600001.TMP", "C:\\WIN.INI").error());
    EXPECT_EQ("new\n", mem_.GetFile("C:\\TEMP\\K1600001.TMP"));
    EXPECT_EQ("old\n", mem_.GetFile("C:\\WIN.INI"));
  }
  // This fault is armed but matches neither path, so the replacement goes through and the source
  // is gone afterwards.
  host_.Fail(FaultOp::kReplaceFileWith, Fault::OnPath("OTHER.INI"));
  EXPECT_TRUE(host_.ReplaceFileWith("C:\\TEMP\\K1600001.TMP", "C:\\WIN.INI").ok());
  EXPECT_EQ("new\n", mem_.GetFile("C:\\WIN.INI"));
  EXPECT_FALSE(mem_.HasFile("C:\\TEMP\\K1600001.TMP"));
}

TEST_F(FaultyHostTest, QueuedTempNamesForceCollisions) {
  mem_.PutFile("C:\\TEMP\\K16TAKEN.TMP", "busy");
  host_.QueueTempNames({"K16TAKEN.TMP"});
  std::string name = host_.UniqueTempName("C:\\TEMP");
  EXPECT_EQ("K16TAKEN.TMP", name);
  Status status;
  // The queued name is already taken, so an exclusive create must refuse it; this is the collision
  // that callers of UniqueTempName have to handle.
  EXPECT_EQ(nullptr, host_.OpenLineWriter("C:\\TEMP\\" + name, LineEnd::kLf, CreateMode::kExclusive,
                                          &status));
  EXPECT_EQ(EEXIST, status.error());
  EXPECT_EQ("K1600001.TMP", host_.UniqueTempName("C:\\TEMP"));  // then the base host's names
}

}  // namespace
}  // namespace platform
