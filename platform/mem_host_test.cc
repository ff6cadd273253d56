#include "platform/mem_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/limits.h"
#include "platform/host_contract_test.h"
#include "platform/line_cases.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// The contract suite's view of a MemHost: every drive's root is empty at first, T: with them.
// The current directory is C:\.
class MemFixture : public HostFixture {
 public:
  void SetUp() override {}
  Host& host() override { return host_; }
  HostTraits traits() const override {
    HostTraits traits;
    traits.real_clock = false;
    return traits;
  }
  std::string CurrentDir() const override { return MemHost::kCurrentDir; }
  void Put(const std::string& path, const std::string& bytes) override {
    host_.PutFile(path, bytes);
  }
  bool Has(const std::string& path) override { return host_.HasFile(path); }
  std::string Get(const std::string& path) override { return host_.GetFile(path); }
  // MemHost has no other view of its directories than its listing.
  std::vector<std::string> Entries(const std::string& dir) override {
    std::vector<std::string> names;
    Status status = host_.ListDir(dir, "*", &names);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return names;
  }
  void MakeReadOnly(const std::string& path) override { host_.SetReadOnly(path, true); }
  // A file of another name taking the name: a new file there, the old name gone.
  void RenameOver(const std::string& from, const std::string& to) override {
    host_.RenameFile(from, to);
  }
  // The environment is the host's own and goes with it.
  void UnsetEnv(const std::string&) override {}
  // MemHost keeps console lines, not bytes: each gets the LF of its host line end.
  void CaptureConsole(const std::function<void()>& body, std::string* out,
                      std::string* err) override {
    const size_t first = host_.console.size();
    body();
    out->clear();
    err->clear();
    for (size_t i = first; i < host_.console.size(); ++i) {
      (host_.console[i].is_err ? err : out)->append(host_.console[i].text + "\n");
    }
  }
  ConsoleTitles Titles() override { return host_.console_titles(); }

 private:
  MemHost host_;
};

std::unique_ptr<HostFixture> MakeMemFixture() { return std::make_unique<MemFixture>(); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(MemHost, HostContractTest,
                         testing::Values(HostFixtureMaker{"MemHost", &MakeMemFixture}));

namespace {

// The tests of MemHost's own rules and of its knobs for the tests of the layers above.

std::vector<std::string> ReadAll(Host& host, const std::string& path, bool* crlf) {
  Status status;
  std::unique_ptr<LineReader> reader = host.OpenLineReader(path, &status);
  EXPECT_TRUE(status.ok()) << status.ToString();
  std::vector<std::string> lines;
  if (reader == nullptr) return lines;
  std::string line;
  while (reader->ReadLine(&line)) lines.push_back(line);
  EXPECT_TRUE(reader->status().ok());
  *crlf = reader->FirstLineEndsInCrLf();
  return lines;
}

// The same through ReadLineView.
std::vector<std::string> ViewAll(Host& host, const std::string& path, bool* crlf) {
  Status status;
  std::unique_ptr<LineReader> reader = host.OpenLineReader(path, &status);
  EXPECT_TRUE(status.ok()) << status.ToString();
  std::vector<std::string> lines;
  if (reader == nullptr) return lines;
  std::string_view line;
  while (reader->ReadLineView(&line)) lines.emplace_back(line);
  EXPECT_TRUE(reader->status().ok());
  *crlf = reader->FirstLineEndsInCrLf();
  return lines;
}

std::vector<std::string> List(Host& host, const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  Status status = host.ListDir(dir, pattern, &names);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return names;
}

// The line rules hold at every buffer boundary: small buffers split lines, CR LF pairs and the
// 0x1A mark across chunks.
TEST(MemHostTest, LineRulesAtEveryBufferSize) {
  for (size_t buffer_size : {1, 2, 3, 5, 4096}) {
    MemHost host;
    host.set_read_buffer_size(buffer_size);
    for (const LineCase& c : LineCases()) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(buffer_size));
      host.PutFile("C:\\T.INI", c.bytes);
      bool crlf = false;
      EXPECT_EQ(c.lines, ReadAll(host, "C:\\T.INI", &crlf));
      EXPECT_EQ(c.first_line_crlf, crlf);
      crlf = !c.first_line_crlf;
      EXPECT_EQ(c.lines, ViewAll(host, "C:\\T.INI", &crlf));
      EXPECT_EQ(c.first_line_crlf, crlf);
    }
  }
}

// text as UTF-16 little-endian with its mark; ASCII only.
std::string Utf16Le(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// A line longer than kMaxTextLine ends the reading with kLineTooLong after the lines before it;
// one of exactly that length passes with either line end or none, whatever the buffer splits.
TEST(MemHostTest, LinesLongerThanTheBoundEndTheReading) {
  const size_t max = kovra::kMaxTextLine;
  const std::string at_max(max, 'k');
  const std::string over(max + 1, 'k');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // read before the end
    bool too_long;
  };
  const Case cases[] = {
      {"at the bound, LF", "a\n" + at_max + "\nb\n", {"a", at_max, "b"}, false},
      {"at the bound, CR LF", at_max + "\r\nb", {at_max, "b"}, false},
      {"at the bound, no line end", "a\n" + at_max, {"a", at_max}, false},
      {"one over, LF", "a\n" + over + "\nb\n", {"a"}, true},
      {"one over, no line end", over, {}, true},
      {"at the bound with a CR of its own", at_max + "\r", {}, true},
      {"UTF-16 that decodes to one over", Utf16Le(over), {}, true},
  };
  for (size_t buffer_size : {size_t{4096}, size_t{3} * max}) {
    MemHost host;
    host.set_read_buffer_size(buffer_size);
    for (const Case& c : cases) {
      for (bool views : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(buffer_size) +
                     (views ? " views" : ""));
        host.PutFile("C:\\T.INI", c.bytes);
        Status status;
        std::unique_ptr<LineReader> reader = host.OpenLineReader("C:\\T.INI", &status);
        ASSERT_NE(reader, nullptr);
        std::vector<std::string> lines;
        std::string line;
        std::string_view view;
        while (views ? reader->ReadLineView(&view) : reader->ReadLine(&line)) {
          lines.push_back(views ? std::string(view) : line);
        }
        EXPECT_EQ(c.lines, lines);
        EXPECT_EQ(c.too_long, reader->status().line_too_long()) << reader->status().ToString();
        EXPECT_EQ(!c.too_long, reader->status().ok());
        EXPECT_FALSE(reader->ReadLine(&line));  // the reading stays ended
      }
    }
  }
}

// Each line's own end and the 0x1A mark give the text back byte for byte, whatever the buffer
// size splits: what a rewrite that keeps the layout relies on. The same for the UTF-8 lines of a
// UTF-16 file, whose U+001A ends the text as 0x1A does.
TEST(MemHostTest, LineEndsAndEndMarkRebuildTheText) {
  const std::string kTexts[] = {
      "a\r\nb\nc", "a\r\r\n\n\r\nb\r\n", "x\n\x1A", "x\r\ny\x1Arest", "", "\n", "last\r"};
  for (size_t buffer_size : {1, 2, 3, 4096}) {
    for (const std::string& text : kTexts) {
      for (bool views : {false, true}) {
        for (bool utf16 : {false, true}) {
          SCOPED_TRACE(testing::PrintToString(text) + " buffer " + std::to_string(buffer_size) +
                       (utf16 ? " UTF-16" : ""));
          MemHost host;
          host.set_read_buffer_size(buffer_size);
          std::string file = text;
          if (utf16) {
            file = std::string(ByteOrderMark(TextEncoding::kUtf16Le));
            ASSERT_TRUE(EncodeUtf16(text, false, &file));
          }
          host.PutFile("C:\\T.INI", file);
          Status status;
          std::unique_ptr<LineReader> reader = host.OpenLineReader("C:\\T.INI", &status);
          ASSERT_NE(nullptr, reader);
          std::string rebuilt, line;
          std::string_view view;
          while (views ? reader->ReadLineView(&view) : reader->ReadLine(&line)) {
            rebuilt += views ? std::string(view) : line;
            if (reader->LastLineEnd()) rebuilt += std::string(LineEndBytes(*reader->LastLineEnd()));
          }
          if (reader->EndMarkMet()) rebuilt += '\x1A';
          EXPECT_EQ(text.substr(0, text.find('\x1A') == std::string::npos ? text.size()
                                                                          : text.find('\x1A') + 1),
                    rebuilt);
        }
      }
    }
  }
}

// Pending is the text after the last line read, as ReadLine would give it (decoded for a UTF-16
// file); Consume passes over whole lines of it, and LastLineEnd then tells how the last one ended.
TEST(MemHostTest, PendingTextIsConsumedByWholeLines) {
  const std::string text = "[a]\nx=\xC3\xA9\r\ny=2\nz=3\n";
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16" : "bytes");
    MemHost host;
    std::string file = text;
    if (utf16) {
      file = std::string(ByteOrderMark(TextEncoding::kUtf16Le));
      ASSERT_TRUE(EncodeUtf16(text, false, &file));
    }
    host.PutFile("C:\\T.INI", file);
    Status status;
    std::unique_ptr<LineReader> reader = host.OpenLineReader("C:\\T.INI", &status);
    ASSERT_NE(nullptr, reader);
    std::string_view line;
    ASSERT_TRUE(reader->ReadLineView(&line));
    EXPECT_EQ("[a]", line);
    EXPECT_EQ("x=\xC3\xA9\r\ny=2\nz=3\n", reader->Pending());
    reader->Consume(6);
    EXPECT_EQ(LineEnd::kCrLf, reader->LastLineEnd());
    reader->Consume(4);
    EXPECT_EQ(LineEnd::kLf, reader->LastLineEnd());
    ASSERT_TRUE(reader->ReadLineView(&line));
    EXPECT_EQ("z=3", line);
    EXPECT_FALSE(reader->ReadLineView(&line));
  }
}

// Every drive's root is the current directory of that drive, and every drive is there, each a
// tree of its own.
TEST(MemHostTest, EveryDriveIsThereAndRootedAtItsRoot) {
  MemHost host;
  host.PutFile("C:\\Win\\win.ini", "x\n");
  for (const char* name : {"\\WIN\\WIN.INI", "C:WIN\\WIN.INI", "/win/win.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(host.FileExists(name));
    EXPECT_EQ("x\n", host.GetFile(name));
  }
  EXPECT_TRUE(host.DirExists("D:\\"));
  EXPECT_TRUE(host.DirExists("D:"));
  EXPECT_FALSE(host.Exists("D:\\WIN\\WIN.INI"));
  // PutFile writes in place and keeps the first name for listings.
  host.PutFile("C:\\WIN\\WIN.INI", "y\n");
  EXPECT_EQ((std::vector<std::string>{"win.ini"}), List(host, "c:\\WIN", "*"));
}

TEST(MemHostTest, AddDirMakesListedDirectories) {
  MemHost host;
  host.PutFile("C:\\win.ini", "");
  host.AddDir("C:\\Empty\\Deeper");
  EXPECT_EQ((std::vector<std::string>{"Empty", "win.ini"}), List(host, "", "*"));
  EXPECT_EQ((std::vector<std::string>{"Deeper"}), List(host, "C:\\EMPTY", "*"));
  EXPECT_TRUE(List(host, "C:\\EMPTY\\DEEPER", "*").empty());
  EXPECT_TRUE(host.DirExists("c:\\empty\\deeper"));
  std::vector<std::string> names;
  EXPECT_EQ(ENOTDIR, host.ListDir("C:\\WIN.INI", "*", &names).error());
}

TEST(MemHostTest, HostLineEndIsLfOnEveryBuildUnlessSet) {
  MemHost host;
  auto write = [&host](LineEnd end) {
    Status status;
    std::unique_ptr<LineWriter> w =
        host.OpenLineWriter("C:\\OUT.TXT", end, CreateMode::kTruncate, &status);
    w->WriteLine("a");
    EXPECT_TRUE(w->Close().ok());
    EXPECT_TRUE(host.WriteFileAtomically("C:\\NEW.INI", end,
                                         [](LineWriter& writer) {
                                           writer.WriteLine("b");
                                           return true;
                                         })
                    .ok());
    return host.GetFile("C:\\OUT.TXT") + host.GetFile("C:\\NEW.INI");
  };
  EXPECT_EQ(LineEnd::kLf, host.HostLineEnd());
  EXPECT_EQ("a\nb\n", write(kHostLineEnd));
  host.set_host_line_end(LineEnd::kCrLf);
  EXPECT_EQ("a\r\nb\r\n", write(kHostLineEnd));
  EXPECT_EQ("a\nb\n", write(LineEnd::kLf));  // a line end asked for by name stays
}

// The read-only mark stops writes only: a read-only file is removed as any other.
TEST(MemHostTest, ReadOnlyFilesCanBeRemoved) {
  MemHost host;
  host.PutFile("C:\\WIN.INI", "old\n");
  host.SetReadOnly("C:\\WIN.INI", true);
  EXPECT_TRUE(host.RemoveFile("C:\\WIN.INI").ok());
  EXPECT_FALSE(host.HasFile("C:\\WIN.INI"));
}

TEST(MemHostTest, TempNamesSkipNamesInUse) {
  MemHost host;
  host.PutFile("C:\\K1600001.TMP", "");
  host.PutFile("C:\\TEMP\\K1600002.TMP", "");
  EXPECT_EQ("K1600003.TMP", host.UniqueTempName("C:\\TEMP"));
  EXPECT_EQ("K1600004.TMP", host.UniqueTempName("C:\\TEMP\\"));
}

TEST(MemHostTest, ProgramsClockAndConsoleAreRecorded) {
  MemHost host;
  host.FailStart("missing.exe", 2);
  EXPECT_EQ(33, host.StartDetached("NOTEPAD.EXE a  b"));
  EXPECT_EQ(2, host.StartDetached("  MISSING.EXE x"));
  EXPECT_EQ(2, host.StartDetached(" "));
  EXPECT_EQ((std::vector<std::string>{"NOTEPAD.EXE a  b"}), host.started);

  EXPECT_EQ("Tue Feb 27 14:05:09 1996", host.LocalTime());
  host.set_local_time("Wed Mar  6 01:02:03 1996");
  EXPECT_EQ("Wed Mar  6 01:02:03 1996", host.LocalTime());

  host.ConsoleOut("banner");
  host.ConsoleErr("help");
  host.ConsoleOut("more");
  EXPECT_EQ((std::vector<std::string>{"banner", "more"}), host.out_lines);
  EXPECT_EQ((std::vector<std::string>{"help"}), host.err_lines);
  ASSERT_EQ(3u, host.console.size());
  EXPECT_TRUE(host.console[1].is_err);
  EXPECT_EQ("help", host.console[1].text);
}

}  // namespace
}  // namespace platform
