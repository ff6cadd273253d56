// platform/host_contract_test.h -- the tests of what platform/host.h promises, run against
// every Host.
//
// A host's test file includes this header once, gives a HostFixture for its host and
// instantiates the suite with a function that makes one:
//   std::unique_ptr<HostFixture> MakePosixFixture() { return std::make_unique<PosixFixture>(); }
//   INSTANTIATE_TEST_SUITE_P(PosixHost, HostContractTest,
//                            testing::Values(HostFixtureMaker{"PosixHost", &MakePosixFixture}));
// Each test gets a fresh fixture: a new host whose drive T: is an empty scratch directory.
// The fixture looks at the files from outside the host, as another program would, wherever the
// machine has an outside (MemHost has none). Where hosts differ on purpose, the fixture's
// HostTraits say how and the tests expect that, rather than each host's file telling the same
// story again.
#ifndef KOVRA_PLATFORM_HOST_CONTRACT_TEST_H_
#define KOVRA_PLATFORM_HOST_CONTRACT_TEST_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/buffered_io.h"
#include "platform/host.h"
#include "platform/line_cases.h"

namespace platform {

// How a host differs from the others on purpose.
struct HostTraits {
  // What LineEnd::kHost stands for: the line end of new text files and of console lines.
  LineEnd line_end = LineEnd::kLf;
  // ReplaceFileWith moves the file. When false, the host keeps Host's default, which declines
  // every call (the caller then copies).
  bool replaces_by_rename = true;
  // LocalTime reads the machine's clock; when false it gives a time that stands still.
  bool real_clock = true;
  // kExclusive makes its name as written, beside a file whose name differs in case only (the
  // host's file system tells case apart). When false, such a file takes the name.
  bool exclusive_create_as_written = false;
};

// One host on a fresh scratch drive T:, and the means to look at its files from outside.
// Paths given to the fixture are DOS paths on T: ("T:\SUB\WIN.INI") or in CurrentDir(), with
// '\' between names; a name is made with the case it is given.
class HostFixture {
 public:
  virtual ~HostFixture() = default;

  // Makes the scratch drive and the host; called once, before anything else. Fails with
  // ASSERT_*.
  virtual void SetUp() = 0;
  virtual Host& host() = 0;
  virtual HostTraits traits() const = 0;
  // The DOS path of the current directory, ending in '\': where relative paths start. T:\ on
  // the hosts of real machines.
  virtual std::string CurrentDir() const = 0;

  // Makes or overwrites (in place) the file at path with bytes, and the directories it needs.
  virtual void Put(const std::string& path, const std::string& bytes) = 0;
  virtual bool Has(const std::string& path) = 0;
  // The bytes of the file at path; "" when there is none (Has tells the two apart).
  virtual std::string Get(const std::string& path) = 0;
  // The names in directory dir, sorted by bytes.
  virtual std::vector<std::string> Entries(const std::string& dir) = 0;
  // Makes the file read-only, the way the users of that machine mark a file so.
  virtual void MakeReadOnly(const std::string& path) = 0;
  // Moves the file from onto the name to, as another program's rename does.
  virtual void RenameOver(const std::string& from, const std::string& to) = 0;
  // Removes a variable from the environment that host() reads, where it outlives the host.
  virtual void UnsetEnv(const std::string& name) = 0;
  // Runs body and stores the bytes that the host wrote to standard output and standard error
  // meanwhile.
  virtual void CaptureConsole(const std::function<void()>& body, std::string* out,
                              std::string* err) = 0;
  // The titles last given to host().SetConsoleTitles.
  virtual ConsoleTitles Titles() = 0;
};

// The parameter of the suite: the host's name and how to make its fixture.
struct HostFixtureMaker {
  const char* host;
  std::unique_ptr<HostFixture> (*make)();
};
// Names the host in test names and failures.
inline void PrintTo(const HostFixtureMaker& maker, std::ostream* os) { *os << maker.host; }

// The part of a DOS path on T: after "T:\" (or "T:"), for fixtures that keep T: in a directory
// of the machine. Fails the test for a path elsewhere.
inline std::string NameOnScratch(const std::string& path) {
  if (path.size() < 2 || (path[0] != 'T' && path[0] != 't') || path[1] != ':') {
    ADD_FAILURE() << "not a path on the scratch drive T: '" << path << "'";
    return path;
  }
  size_t start = path.size() > 2 && (path[2] == '\\' || path[2] == '/') ? 3 : 2;
  return path.substr(start);
}

// The lines of a text file, read by host; through ReadLineView when view is set. A file that
// cannot be opened or read whole fails the test. *crlf, when given, gets the first line's end.
inline std::vector<std::string> ReadLinesOf(Host& host, const std::string& path,
                                            bool* crlf = nullptr, bool view = false) {
  Status status;
  std::unique_ptr<LineReader> reader = host.OpenLineReader(path, &status);
  EXPECT_NE(nullptr, reader) << status.ToString();
  std::vector<std::string> lines;
  if (reader == nullptr) return lines;
  if (view) {
    std::string_view line;
    while (reader->ReadLineView(&line)) lines.emplace_back(line);
  } else {
    std::string line;
    while (reader->ReadLine(&line)) lines.push_back(line);
  }
  EXPECT_TRUE(reader->status().ok()) << reader->status().ToString();
  if (crlf != nullptr) *crlf = reader->FirstLineEndsInCrLf();
  return lines;
}

class HostContractTest : public testing::TestWithParam<HostFixtureMaker> {
 protected:
  void SetUp() override {
    fixture_ = GetParam().make();
    ASSERT_NO_FATAL_FAILURE(fixture_->SetUp());
    traits_ = fixture_->traits();
  }
  void TearDown() override { fixture_.reset(); }

  Host& host() { return fixture_->host(); }
  HostFixture& fixture() { return *fixture_; }
  const HostTraits& traits() const { return traits_; }
  std::string_view NewLineEnd() const { return LineEndBytes(traits_.line_end); }
  void Put(const std::string& path, const std::string& bytes) { fixture_->Put(path, bytes); }
  std::string Get(const std::string& path) { return fixture_->Get(path); }
  bool Has(const std::string& path) { return fixture_->Has(path); }
  std::vector<std::string> Entries(const std::string& dir) { return fixture_->Entries(dir); }

  std::vector<std::string> ReadLines(const std::string& path, bool* crlf = nullptr,
                                     bool view = false) {
    return ReadLinesOf(host(), path, crlf, view);
  }
  // Writes path through OpenLineWriter and closes it; false (with a failure) when it cannot.
  bool WriteLines(const std::string& path, LineEnd end, const std::vector<std::string>& lines) {
    Status status;
    std::unique_ptr<LineWriter> w =
        host().OpenLineWriter(path, end, CreateMode::kTruncate, &status);
    EXPECT_NE(nullptr, w) << status.ToString();
    if (w == nullptr) return false;
    for (const std::string& line : lines) w->WriteLine(line);
    status = w->Close();
    EXPECT_TRUE(status.ok()) << status.ToString();
    return status.ok();
  }
  static bool WriteNew(LineWriter& w) {
    w.WriteLine("new");
    return true;
  }

 private:
  std::unique_ptr<HostFixture> fixture_;
  HostTraits traits_;
};

// ---- Text files

TEST_P(HostContractTest, LineRules) {
  for (const LineCase& c : LineCases()) {
    for (bool view : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (view ? " ReadLineView" : " ReadLine"));
      Put("T:\\LINES.TXT", c.bytes);
      bool crlf = !c.first_line_crlf;
      EXPECT_EQ(c.lines, ReadLines("T:\\lines.txt", &crlf, view));
      EXPECT_EQ(c.first_line_crlf, crlf);
    }
  }
}

TEST_P(HostContractTest, LongLinesCrossTheBuffer) {
  // The CR of the first line is the last byte of a real file's first buffer, its LF the first
  // of the next.
  const std::string first(kFileBufferSize - 1, 'a');
  const std::string huge(5 * 1024 * 1024, 'b');
  Put("T:\\long.ini", first + "\r\n" + huge + "\r\nend");
  for (bool view : {false, true}) {
    SCOPED_TRACE(view ? "ReadLineView" : "ReadLine");
    bool crlf = false;
    std::vector<std::string> lines = ReadLines("T:\\LONG.INI", &crlf, view);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(first, lines[0]);
    EXPECT_EQ(huge, lines[1]);
    EXPECT_EQ("end", lines[2]);
    EXPECT_TRUE(crlf);
  }
}

// Every line end asked for gives its bytes, kHost the host's own, in a writer and in a rewrite.
TEST_P(HostContractTest, WritersEndLinesAsAsked) {
  EXPECT_EQ(traits().line_end, host().HostLineEnd());
  const std::string big(kFileBufferSize + 5, 'c');  // larger than a real file's buffer
  struct Case {
    LineEnd end;
    std::string_view bytes;
  };
  const Case kCases[] = {
      {LineEnd::kHost, NewLineEnd()}, {LineEnd::kLf, "\n"}, {LineEnd::kCrLf, "\r\n"}};
  for (const Case& c : kCases) {
    const std::string le(c.bytes);
    SCOPED_TRACE(le == "\n" ? "LF" : "CR LF");
    const std::string expected = "a" + le + le + "b\x1A" + big + le;
    Status status;
    std::unique_ptr<LineWriter> w =
        host().OpenLineWriter("T:\\out.txt", c.end, CreateMode::kTruncate, &status);
    ASSERT_NE(nullptr, w) << status.ToString();
    w->WriteLine("a");
    w->WriteLine("");
    w->Write("b\x1A");  // bytes as they are
    w->WriteLine(big);
    EXPECT_TRUE(w->Close().ok());
    EXPECT_TRUE(w->Close().ok());  // idempotent
    EXPECT_EQ(expected, Get("T:\\out.txt"));

    status = host().WriteFileAtomically("T:\\new.ini", c.end, [&big](LineWriter& writer) {
      writer.WriteLine("a");
      writer.WriteLine("");
      writer.Write("b\x1A");
      writer.WriteLine(big);
      return true;
    });
    ASSERT_TRUE(status.ok()) << status.ToString();
    EXPECT_EQ(expected, Get("T:\\new.ini"));
  }
}

// kTruncate writes an existing file under any spelling of its name: emptied when opened, and
// the name stays as it was. A writer dropped without Close is closed.
TEST_P(HostContractTest, TruncateEmptiesTheExistingFile) {
  Put("T:\\out.txt", std::string(100, 'z'));
  Status status;
  std::unique_ptr<LineWriter> w =
      host().OpenLineWriter("T:\\OUT.TXT", LineEnd::kLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  EXPECT_EQ("", Get("T:\\out.txt"));
  w->WriteLine("n");
  w.reset();
  EXPECT_EQ("n\n", Get("T:\\out.txt"));
  EXPECT_EQ((std::vector<std::string>{"out.txt"}), Entries("T:\\"));
}

TEST_P(HostContractTest, ExclusiveCreateNeverOpensAnExistingName) {
  Put("T:\\k16abcde.tmp", "keep");
  Status status;
  const bool as_written = traits().exclusive_create_as_written;
  for (const char* name : {"T:\\K16ABCDE.TMP", "T:\\k16abcde.tmp"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<LineWriter> w =
        host().OpenLineWriter(name, LineEnd::kLf, CreateMode::kExclusive, &status);
    if (as_written && name[3] == 'K') {
      ASSERT_NE(nullptr, w) << status.ToString();
      w->WriteLine("beside");
      EXPECT_TRUE(w->Close().ok());
      continue;
    }
    EXPECT_EQ(nullptr, w);
    EXPECT_EQ(EEXIST, status.error()) << status.ToString();
  }
  EXPECT_EQ("keep", Get("T:\\k16abcde.tmp"));
  std::unique_ptr<LineWriter> w =
      host().OpenLineWriter("T:\\K16NEW00.TMP", LineEnd::kLf, CreateMode::kExclusive, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  w->WriteLine("mine");
  EXPECT_TRUE(w->Close().ok());
  EXPECT_EQ("mine\n", Get("T:\\K16NEW00.TMP"));
  std::vector<std::string> expected = {"K16NEW00.TMP", "k16abcde.tmp"};
  if (as_written) {
    expected.insert(expected.begin(), "K16ABCDE.TMP");
    // The file made is the one its name reads back, not the other.
    EXPECT_EQ((std::vector<std::string>{"beside"}), ReadLines("T:\\K16ABCDE.TMP"));
  }
  EXPECT_EQ(expected, Entries("T:\\"));
}

// A file made with kExclusive is opened again by its name only while the name still names it:
// another file renamed over it is refused; once removed, the name is an ordinary one again.
TEST_P(HostContractTest, TemporaryFileIsReopenedOnlyWhileItIsTheFileMadeHere) {
  Put("T:\\TMP\\theirs", "[windows]\nrun=evil.exe\n");
  Put("T:\\TMP\\later", "later\n");
  Status status;
  std::unique_ptr<LineWriter> w =
      host().OpenLineWriter("T:\\TMP\\K16TEMP0.TMP", LineEnd::kLf, CreateMode::kExclusive, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  w->WriteLine("mine");
  ASSERT_TRUE(w->Close().ok());
  EXPECT_EQ((std::vector<std::string>{"mine"}), ReadLines("t:\\tmp\\k16temp0.tmp"));

  fixture().RenameOver("T:\\TMP\\theirs", "T:\\TMP\\K16TEMP0.TMP");
  for (const char* name : {"T:\\TMP\\K16TEMP0.TMP", "t:/tmp/k16temp0.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nullptr, host().OpenOwnLineReader(name, &status));
    EXPECT_TRUE(status.swapped_file()) << status.ToString();
  }
  // Only where the run expects its own text: an ordinary read takes the name as it is.
  EXPECT_EQ((std::vector<std::string>{"[windows]", "run=evil.exe"}),
            ReadLines("T:\\TMP\\K16TEMP0.TMP"));
  Put("T:\\WIN.INI", "old\n");
  status = host().ReplaceFileWith("T:\\TMP\\K16TEMP0.TMP", "T:\\WIN.INI");
  EXPECT_FALSE(status.ok());
  if (traits().replaces_by_rename) {
    EXPECT_TRUE(status.swapped_file()) << status.ToString();
  }
  EXPECT_EQ("old\n", Get("T:\\WIN.INI"));
  // Files that this host did not make are read as they are.
  EXPECT_EQ((std::vector<std::string>{"old"}), ReadLines("T:\\WIN.INI"));

  // Removed, it is forgotten: a later file of that name is read.
  ASSERT_TRUE(host().RemoveFile("T:\\TMP\\K16TEMP0.TMP").ok());
  fixture().RenameOver("T:\\TMP\\later", "T:\\TMP\\K16TEMP0.TMP");
  std::unique_ptr<LineReader> later = host().OpenOwnLineReader("T:\\TMP\\K16TEMP0.TMP", &status);
  EXPECT_NE(nullptr, later) << status.ToString();

  // The host's own rewrite of its temporary file (the edit of a temporary group text) is a file
  // of its own too.
  w = host().OpenLineWriter("T:\\TMP\\K16TEMP1.TMP", LineEnd::kLf, CreateMode::kExclusive, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  ASSERT_TRUE(w->Close().ok());
  status = host().WriteFileAtomically("T:\\TMP\\K16TEMP1.TMP", LineEnd::kLf, WriteNew);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ((std::vector<std::string>{"new"}), ReadLines("T:\\TMP\\K16TEMP1.TMP"));
}

// A file made here and installed is known by what it is, whatever spelling of its path the
// run uses: each install under another spelling moves what is known, and no read by an earlier
// spelling takes the installed file for a swapped one.
TEST_P(HostContractTest, InstalledFileIsKnownUnderEverySpelling) {
  const std::string here = fixture().CurrentDir();
  Put(here + "INI\\OTHER.INI", "old\n");
  Put("T:\\TMP\\other", "");
  const std::string spellings[] = {here + "INI\\OTHER.INI", ".\\INI\\OTHER.INI", "ini/other.ini"};
  int round = 0;
  for (const std::string& target : spellings) {
    SCOPED_TRACE(target);
    const std::string temp = "T:\\TMP\\K16INST" + std::to_string(round++) + ".TMP";
    Status status;
    std::unique_ptr<LineWriter> w =
        host().OpenLineWriter(temp, LineEnd::kLf, CreateMode::kExclusive, &status);
    ASSERT_NE(nullptr, w) << status.ToString();
    w->WriteLine(target);
    ASSERT_TRUE(w->Close().ok());
    std::unique_ptr<LineReader> own = host().OpenOwnLineReader(temp, &status);
    ASSERT_NE(nullptr, own) << status.ToString();
    own.reset();
    status = host().ReplaceFileWith(temp, target);
    if (!status.ok()) {
      // A host that copies instead (from a shared TEMP) writes the text itself.
      status = host().WriteFileAtomically(target, LineEnd::kLf, [&](LineWriter& out) {
        out.WriteLine(target);
        return true;
      });
      ASSERT_TRUE(status.ok()) << status.ToString();
      ASSERT_TRUE(host().RemoveFile(temp).ok());
    }
    for (const std::string& name : spellings) {
      EXPECT_EQ((std::vector<std::string>{target}), ReadLines(name)) << name;
      std::unique_ptr<LineReader> again = host().OpenOwnLineReader(name, &status);
      EXPECT_NE(nullptr, again) << name << ": " << status.ToString();
    }
  }
}

TEST_P(HostContractTest, OpenFailures) {
  Put("T:\\SUB\\x.ini", "");
  struct Case {
    const char* path;
    int write_error;  // of OpenLineWriter and WriteFileAtomically
    int read_error;   // of OpenLineReader and ReadFile
  };
  const Case kCases[] = {{"T:\\NODIR\\x.txt", ENOENT, ENOENT},
                         {"T:\\NONE.TXT", 0, ENOENT},
                         {"T:\\SUB", EISDIR, EISDIR},
                         {"T:\\", EISDIR, EISDIR}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    Status status;
    std::string bytes;
    EXPECT_EQ(nullptr, host().OpenLineReader(c.path, &status));
    EXPECT_EQ(c.read_error, status.error()) << status.ToString();
    EXPECT_EQ(c.read_error, host().ReadFile(c.path, &bytes).error());
    if (c.write_error == 0) continue;
    EXPECT_EQ(nullptr, host().OpenLineWriter(c.path, LineEnd::kLf, CreateMode::kTruncate, &status));
    EXPECT_EQ(c.write_error, status.error()) << status.ToString();
    status = host().WriteFileAtomically(c.path, LineEnd::kLf, WriteNew);
    EXPECT_EQ(c.write_error, status.error()) << status.ToString();
  }
  EXPECT_EQ((std::vector<std::string>{"SUB"}), Entries("T:\\"));
  EXPECT_EQ((std::vector<std::string>{"x.ini"}), Entries("T:\\SUB"));
}

// ---- Whole files

TEST_P(HostContractTest, ReadFileIsByteForByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\n\x1A\r";
  Put("T:\\A.GRP", all);
  std::string bytes;
  Status status = host().ReadFile("t:/a.grp", &bytes);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(all, bytes);
}

TEST_P(HostContractTest, AtomicRewriteReplacesTheFile) {
  Put("T:\\win.ini", "old\r\n");
  ASSERT_TRUE(host().LinkOrCopyFile("T:\\WIN.INI", "T:\\WIN.LNK").ok());
  Status status = host().WriteFileAtomically("T:\\WIN.INI", LineEnd::kCrLf, WriteNew);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\r\n", Get("T:\\win.ini"));
  EXPECT_EQ("old\r\n", Get("T:\\WIN.LNK"));  // a new file took the name; the old one is whole
  EXPECT_EQ((std::vector<std::string>{"WIN.LNK", "win.ini"}), Entries("T:\\"));  // no leftover

  status = host().WriteFileAtomically("T:\\New.ini", LineEnd::kLf, WriteNew);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\n", Get("T:\\New.ini"));
  EXPECT_EQ((std::vector<std::string>{"New.ini", "WIN.LNK", "win.ini"}), Entries("T:\\"));
}

TEST_P(HostContractTest, AtomicRewriteRefusesReadOnlyAndAbandonedFill) {
  Put("T:\\ro.ini", "old\n");
  fixture().MakeReadOnly("T:\\ro.ini");
  Status status = host().WriteFileAtomically("T:\\RO.INI", LineEnd::kLf, WriteNew);
  EXPECT_EQ(EACCES, status.error()) << status.ToString();
  EXPECT_EQ("old\n", Get("T:\\ro.ini"));
  std::string bytes;
  EXPECT_TRUE(host().ReadFile("T:\\RO.INI", &bytes).ok());
  EXPECT_EQ("old\n", bytes);

  Put("T:\\win.ini", "old\n");
  status = host().WriteFileAtomically("T:\\WIN.INI", LineEnd::kLf, [](LineWriter& w) {
    w.WriteLine(std::string(kFileBufferSize * 2, 'x'));  // some of it reached the new file
    return false;
  });
  EXPECT_EQ(ECANCELED, status.error()) << status.ToString();
  EXPECT_EQ("old\n", Get("T:\\win.ini"));
  status =
      host().WriteFileAtomically("T:\\NEW.INI", LineEnd::kLf, [](LineWriter&) { return false; });
  EXPECT_EQ(ECANCELED, status.error()) << status.ToString();
  EXPECT_EQ((std::vector<std::string>{"ro.ini", "win.ini"}), Entries("T:\\"));
}

// ReplaceFileWith moves the new text onto the name, or, where the host cannot, declines and
// leaves both files as they were.
TEST_P(HostContractTest, ReplaceFileWithMovesTheFile) {
  Put("T:\\TMP\\K16AAAAA.TMP", "a\r\nb\r\n\x1A");
  Put("T:\\Win.ini", "old\r\n");
  ASSERT_TRUE(host().LinkOrCopyFile("T:\\WIN.INI", "T:\\WIN.LNK").ok());
  Status status = host().ReplaceFileWith("T:\\TMP\\K16AAAAA.TMP", "T:\\win.ini");
  if (!traits().replaces_by_rename) {
    EXPECT_FALSE(status.ok());
    EXPECT_EQ("a\r\nb\r\n\x1A", Get("T:\\TMP\\K16AAAAA.TMP"));
    EXPECT_EQ("old\r\n", Get("T:\\Win.ini"));
    return;
  }
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("a\r\nb\r\n\x1A", Get("T:\\Win.ini"));  // the bytes as they are
  EXPECT_EQ("old\r\n", Get("T:\\WIN.LNK"));         // the old file is whole
  EXPECT_FALSE(Has("T:\\TMP\\K16AAAAA.TMP"));
  EXPECT_EQ((std::vector<std::string>{"TMP", "WIN.LNK", "Win.ini"}), Entries("T:\\"));

  Put("T:\\TMP\\K16BBBBB.TMP", "x\n");
  status = host().ReplaceFileWith("T:\\TMP\\K16BBBBB.TMP", "T:\\New.ini");
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("x\n", Get("T:\\New.ini"));
}

// What ReplaceFileWith refuses, it leaves as it was, the new text with it.
TEST_P(HostContractTest, ReplaceFileWithLeavesBothFilesWhenRefused) {
  Put("T:\\ro.ini", "old\n");
  fixture().MakeReadOnly("T:\\ro.ini");
  struct Case {
    const char* target;
    int error;  // 0: any error
  };
  const Case kCases[] = {{"T:\\RO.INI", EACCES},
                         {"T:\\NODIR\\X.INI", 0},
                         {"t:\\tmp\\k16aaaaa.tmp", 0}};  // onto itself
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    Put("T:\\TMP\\K16AAAAA.TMP", "new\n");
    Status status = host().ReplaceFileWith("T:\\TMP\\K16AAAAA.TMP", c.target);
    EXPECT_FALSE(status.ok());
    if (c.error != 0 && traits().replaces_by_rename) {
      EXPECT_EQ(c.error, status.error()) << status.ToString();
    }
    EXPECT_EQ("new\n", Get("T:\\TMP\\K16AAAAA.TMP"));
  }
  EXPECT_EQ("old\n", Get("T:\\ro.ini"));
  Status status = host().ReplaceFileWith("T:\\TMP\\NONE.TMP", "T:\\NEW.INI");
  EXPECT_FALSE(status.ok());
  if (traits().replaces_by_rename) {
    EXPECT_EQ(ENOENT, status.error()) << status.ToString();
  }
  EXPECT_EQ((std::vector<std::string>{"TMP", "ro.ini"}), Entries("T:\\"));
}

TEST_P(HostContractTest, CopyFileMakesAnIndependentCopy) {
  const std::string kBytes("a\r\nb\x1A\0tail\rno end", 17);
  Put("T:\\win.ini", kBytes);
  Put("T:\\WIN.BAK", std::string(100, 'z'));  // an old backup, longer than the text
  Status status = host().CopyFile("T:\\WIN.INI", "T:\\win.bak");
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(kBytes, Get("T:\\WIN.BAK"));
  Put("T:\\win.ini", "changed");  // in place: a copy does not see it
  EXPECT_EQ(kBytes, Get("T:\\WIN.BAK"));

  ASSERT_TRUE(host().CopyFile("T:\\WIN.INI", "T:\\win.ini").ok());  // onto itself: kept
  EXPECT_EQ("changed", Get("T:\\win.ini"));
  EXPECT_EQ(ENOENT, host().CopyFile("T:\\NONE", "T:\\X").error());
  EXPECT_EQ(ENOENT, host().CopyFile("T:\\WIN.INI", "T:\\NODIR\\X").error());
  EXPECT_EQ((std::vector<std::string>{"WIN.BAK", "win.ini"}), Entries("T:\\"));
}

// The backup is a new file renamed onto its name: another name of the old backup keeps it.
TEST_P(HostContractTest, CopyFileReplacesTheBackupRatherThanWritingIt) {
  Put("T:\\win.ini", "text");
  Put("T:\\old.bak", "old backup");
  ASSERT_TRUE(host().LinkOrCopyFile("T:\\OLD.BAK", "T:\\WIN.BAK").ok());
  Status status = host().CopyFile("T:\\WIN.INI", "T:\\WIN.BAK");
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("text", Get("T:\\WIN.BAK"));
  EXPECT_EQ("old backup", Get("T:\\old.bak"));
}

// The scratch drives of these hosts take hard links, so LinkOrCopyFile links there.
TEST_P(HostContractTest, LinkOrCopyFileMakesASecondName) {
  Put("T:\\g.grp", "group");
  Put("T:\\g.grb", "old backup");
  Status status = host().LinkOrCopyFile("T:\\G.GRP", "T:\\G.GRB");
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("group", Get("T:\\g.grb"));
  ASSERT_TRUE(host().LinkOrCopyFile("T:\\G.GRP", "T:\\g.grb").ok());  // already one file
  ASSERT_TRUE(host().LinkOrCopyFile("T:\\G.GRP", "t:\\g.grp").ok());  // onto itself
  Put("T:\\g.grp", "both");  // written in place: both names see it
  EXPECT_EQ("both", Get("T:\\g.grb"));
  EXPECT_EQ(ENOENT, host().LinkOrCopyFile("T:\\NONE", "T:\\X").error());
  EXPECT_EQ((std::vector<std::string>{"g.grb", "g.grp"}), Entries("T:\\"));
}

TEST_P(HostContractTest, RemoveFile) {
  Put("T:\\g.grb", "x");
  EXPECT_TRUE(host().RemoveFile("T:\\G.GRB").ok());
  EXPECT_FALSE(Has("T:\\g.grb"));
  Status status = host().RemoveFile("T:\\G.GRB");
  EXPECT_EQ(ENOENT, status.error());
  EXPECT_EQ("No such file or directory", status.ErrorText());
  EXPECT_TRUE(Entries("T:\\").empty());
}

// ---- Locks

// The run that holds the lock does its whole read-modify-write under it, and a lock of a name
// without a file lets that file be made.
TEST_P(HostContractTest, TheLockHolderReadsAndRewrites) {
  Put("T:\\win.ini", "old\r\n");
  std::unique_ptr<FileLock> lock;
  Status status = host().LockForUpdate("T:\\WIN.INI", 0, &lock);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_NE(nullptr, lock);
  EXPECT_EQ((std::vector<std::string>{"old"}), ReadLines("T:\\WIN.INI"));
  ASSERT_TRUE(host().CopyFile("T:\\WIN.INI", "T:\\WIN.BAK").ok());
  status = host().WriteFileAtomically("T:\\WIN.INI", LineEnd::kCrLf, WriteNew);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ((std::vector<std::string>{"new"}), ReadLines("T:\\WIN.INI"));
  lock.reset();
  status = host().LockForUpdate("T:\\WIN.INI", 0, &lock);
  EXPECT_TRUE(status.ok()) << status.ToString();
  lock.reset();

  status = host().LockForUpdate("T:\\NEW.INI", 0, &lock);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_NE(nullptr, lock);
  status = host().WriteFileAtomically("T:\\NEW.INI", LineEnd::kCrLf, WriteNew);
  EXPECT_TRUE(status.ok()) << status.ToString();
  lock.reset();
  EXPECT_EQ((std::vector<std::string>{"NEW.INI", "WIN.BAK", "win.ini"}), Entries("T:\\"));
}

// ---- Names

TEST_P(HostContractTest, NamesAreCaseBlindAndNewNamesAsWritten) {
  Put("T:\\Win\\Win.Ini", "[w]\r\n");
  for (const char* path : {"T:\\WIN\\WIN.INI", "t:win/win.ini", "T:/win\\WIN.ini"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ((std::vector<std::string>{"[w]"}), ReadLines(path));
    std::string bytes;
    EXPECT_TRUE(host().ReadFile(path, &bytes).ok());
    EXPECT_EQ("[w]\r\n", bytes);
    EXPECT_TRUE(host().Exists(path));
    EXPECT_TRUE(host().FileExists(path));
    EXPECT_FALSE(host().DirExists(path));
  }
  EXPECT_TRUE(host().DirExists("T:\\WIN"));
  EXPECT_TRUE(host().DirExists("t:\\win\\"));
  EXPECT_TRUE(host().DirExists("T:\\"));
  EXPECT_TRUE(host().Exists("T:\\win"));
  EXPECT_FALSE(host().FileExists("T:\\WIN"));
  EXPECT_FALSE(host().Exists("T:\\WIN\\NONE.INI"));
  EXPECT_FALSE(host().FileExists("T:\\WIN\\NONE.INI"));
  EXPECT_FALSE(host().DirExists("T:\\WIN\\NONE"));
  EXPECT_FALSE(host().Exists(""));
  EXPECT_FALSE(host().FileExists(""));
  EXPECT_FALSE(host().DirExists(""));

  // A name without a case-blind match is made as written, by every way of making a file.
  ASSERT_TRUE(WriteLines("T:\\WIN\\New.INI", LineEnd::kLf, {}));
  ASSERT_TRUE(host().WriteFileAtomically("T:\\win\\Atomic.Ini", LineEnd::kLf, WriteNew).ok());
  ASSERT_TRUE(host().CopyFile("T:\\WIN\\WIN.INI", "T:\\WIN\\Copy.Bak").ok());
  ASSERT_TRUE(host().LinkOrCopyFile("T:\\WIN\\WIN.INI", "T:\\WIN\\Link.Grb").ok());
  EXPECT_EQ((std::vector<std::string>{"Atomic.Ini", "Copy.Bak", "Link.Grb", "New.INI", "Win.Ini"}),
            Entries("T:\\Win"));
}

TEST_P(HostContractTest, RelativePathsStartInTheCurrentDirectory) {
  const std::string here = fixture().CurrentDir();
  Put(here + "Win\\Win.Ini", "[w]\r\n");
  Put(here + "SYSTEM.INI", "");
  for (const char* path : {"WIN\\WIN.INI", ".\\win/WIN.ini"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ((std::vector<std::string>{"[w]"}), ReadLines(path));
    EXPECT_TRUE(host().FileExists(path));
  }
  EXPECT_TRUE(host().DirExists(".\\"));
  EXPECT_TRUE(host().DirExists("win"));
  ASSERT_TRUE(WriteLines("New.Txt", LineEnd::kLf, {"made"}));
  EXPECT_EQ("made\n", Get(here + "New.Txt"));
  std::vector<std::string> names;
  ASSERT_TRUE(host().ListDir(".\\", "*.ini", &names).ok());
  EXPECT_EQ((std::vector<std::string>{"SYSTEM.INI"}), names);
  ASSERT_TRUE(host().ListDir("", "*", &names).ok());
  EXPECT_EQ((std::vector<std::string>{"New.Txt", "SYSTEM.INI", "Win"}), names);
}

TEST_P(HostContractTest, ListDirPatterns) {
  Put("T:\\win.ini", "");
  Put("T:\\SYSTEM.INI", "");
  Put("T:\\win.com", "");
  Put("T:\\sub\\x.ini", "");
  struct Case {
    const char* dir;
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {"T:\\", "*.ini", {"SYSTEM.INI", "win.ini"}},
      {"T:", "*", {"SYSTEM.INI", "sub", "win.com", "win.ini"}},  // in byte order
      {"t:\\", "WIN.?O?", {"win.com"}},
      {"T:\\", "w*.*", {"win.com", "win.ini"}},
      {"T:\\", "*.TXT", {}},
      {"T:/SUB", "*", {"x.ini"}},
      {"T:\\sub\\", "X.INI", {"x.ini"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.dir) + " " + c.pattern);
    std::vector<std::string> names = {"stale"};
    Status status = host().ListDir(c.dir, c.pattern, &names);
    ASSERT_TRUE(status.ok()) << status.ToString();
    EXPECT_EQ(c.names, names);
  }
  std::vector<std::string> names = {"stale"};
  Status status = host().ListDir("T:\\NONE", "*", &names);
  EXPECT_EQ(ENOENT, status.error()) << status.ToString();
  EXPECT_TRUE(names.empty());
}

TEST_P(HostContractTest, TempNamesHaveTheFormAndAreFree) {
  for (int i = 0; i < 20; ++i) {
    const std::string name = host().UniqueTempName("T:\\");
    SCOPED_TRACE(name);
    ASSERT_EQ(12u, name.size());
    EXPECT_EQ("K16", name.substr(0, 3));
    EXPECT_EQ(".TMP", name.substr(8));
    for (char c : name.substr(3, 5)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
    EXPECT_FALSE(host().Exists(name));
    EXPECT_FALSE(host().Exists("T:\\" + name));
    // The caller makes it exclusively, so the next name must be another.
    Put("T:\\" + name, "");
  }
  EXPECT_EQ(20u, Entries("T:\\").size());
}

// ---- Environment, programs, clock, console

TEST_P(HostContractTest, EnvironmentKeepsValues) {
  const std::string kName = "KOVRA_CONTRACT_VAR";
  EXPECT_FALSE(host().GetEnv(kName).has_value());
  host().SetEnv(kName, "a b=c");
  EXPECT_EQ("a b=c", host().GetEnv(kName).value_or("?"));
  host().SetEnv(kName, "");
  EXPECT_EQ("", host().GetEnv(kName).value_or("?"));  // empty, not unset
  const std::string long_value(5000, 'v');
  host().SetEnv(kName, long_value);
  EXPECT_EQ(long_value, host().GetEnv(kName).value_or("?"));
  fixture().UnsetEnv(kName);
}

TEST_P(HostContractTest, ALineWithoutAWordStartsNothing) {
  for (const char* line : {"", "   ", " \t "}) {
    SCOPED_TRACE(std::string("'") + line + "'");
    EXPECT_EQ(2, host().StartDetached(line));
    EXPECT_NE(std::optional<bool>(true), host().ProgramFound(line));
  }
}

// True when text has the form 'Tue Feb 27 14:05:09 1996': the day of the month padded with a
// blank, the hours, minutes and seconds with a zero.
inline bool HasAsctimeForm(const std::string& text) {
  static const char* const kDays = "SunMonTueWedThuFriSat";
  static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  auto digit = [&text](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  auto in = [&text](const char* names, size_t count, size_t at) {
    for (size_t i = 0; i < count; ++i) {
      if (text.compare(at, 3, names + 3 * i, 3) == 0) return true;
    }
    return false;
  };
  return text.size() == 24 && in(kDays, 7, 0) && text[3] == ' ' && in(kMonths, 12, 4) &&
         text[7] == ' ' && (text[8] == ' ' || (text[8] >= '1' && text[8] <= '3')) && digit(9) &&
         text[10] == ' ' && digit(11) && digit(12) && text[13] == ':' && digit(14) && digit(15) &&
         text[16] == ':' && digit(17) && digit(18) && text[19] == ' ' && digit(20) && digit(21) &&
         digit(22) && digit(23);
}

TEST_P(HostContractTest, LocalTimeHasTheAsctimeForm) {
  const std::string text = host().LocalTime();
  EXPECT_TRUE(HasAsctimeForm(text)) << "'" << text << "'";
  if (!traits().real_clock) return;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const time_t now = time(nullptr);
    const std::string local = host().LocalTime();
    char expected[64] = {};
    strftime(expected, sizeof expected, "%a %b %d %H:%M:%S %Y", localtime(&now));
    if (expected[8] == '0') expected[8] = ' ';
    if (time(nullptr) != now) continue;  // the second changed in between
    EXPECT_EQ(std::string(expected), local);
    return;
  }
  FAIL() << "the clock kept moving";
}

TEST_P(HostContractTest, ConsoleWritesLinesToTheStreams) {
  std::string out, err;
  fixture().CaptureConsole(
      [this] {
        host().ConsoleOut("banner");
        host().ConsoleErr("help \xE9");
        host().ConsoleOut("");
      },
      &out, &err);
  const std::string le(NewLineEnd());
  EXPECT_EQ("banner" + le + le, out);
  EXPECT_EQ("help \xE9" + le, err);  // bytes as they are

  ConsoleTitles titles;
  titles.about_title = "About";
  titles.console_title = "Console KOVRA 16";
  host().SetConsoleTitles(titles);
  EXPECT_EQ("About", fixture().Titles().about_title);
  EXPECT_EQ("Console KOVRA 16", fixture().Titles().console_title);
}

}  // namespace platform

#endif  // KOVRA_PLATFORM_HOST_CONTRACT_TEST_H_
