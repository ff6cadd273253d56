#include "platform/mem_host.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/line_cases.h"

namespace platform {
namespace {

std::vector<std::string> ReadAll(Host& host, const std::string& path, bool* crlf = nullptr) {
  Status status;
  std::unique_ptr<LineReader> reader = host.OpenLineReader(path, &status);
  EXPECT_TRUE(status.ok()) << status.ToString();
  std::vector<std::string> lines;
  if (reader == nullptr) return lines;
  std::string line;
  while (reader->ReadLine(&line)) lines.push_back(line);
  EXPECT_TRUE(reader->status().ok());
  if (crlf != nullptr) *crlf = reader->FirstLineEndsInCrLf();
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

TEST(MemHostTest, NamesAreCaseBlindAndRelativeToRoot) {
  MemHost host;
  host.PutFile("C:\\Win\\win.ini", "x\n");
  for (const char* name : {"C:\\WIN\\WIN.INI", "c:/win/WIN.ini", ".\\Win\\win.ini", "win\\win.ini",
                           "\\WIN\\WIN.INI", "C:WIN\\WIN.INI"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(host.FileExists(name));
    EXPECT_TRUE(host.Exists(name));
    EXPECT_FALSE(host.DirExists(name));
    EXPECT_EQ("x\n", host.GetFile(name));
  }
  EXPECT_TRUE(host.DirExists("c:\\win"));
  EXPECT_TRUE(host.DirExists("C:\\"));
  EXPECT_TRUE(host.DirExists("D:\\"));
  EXPECT_FALSE(host.FileExists("C:\\WIN"));
  EXPECT_FALSE(host.Exists("D:\\WIN\\WIN.INI"));
  EXPECT_FALSE(host.Exists(""));  // as on the host; ListDir alone reads "" as ".\"
  EXPECT_FALSE(host.DirExists(""));
  EXPECT_TRUE(host.DirExists(".\\"));
  // A rewrite keeps the first name for listings.
  host.PutFile("C:\\WIN\\WIN.INI", "y\n");
  EXPECT_EQ((std::vector<std::string>{"win.ini"}), List(host, "c:\\WIN", "*"));
}

TEST(MemHostTest, ListDirPatternsInByteOrder) {
  MemHost host;
  host.PutFile("C:\\win.ini", "");
  host.PutFile("C:\\SYSTEM.INI", "");
  host.PutFile("C:\\win.com", "");
  host.PutFile("C:\\A\\deep.ini", "");
  host.AddDir("C:\\Empty");
  EXPECT_EQ((std::vector<std::string>{"SYSTEM.INI", "win.ini"}), List(host, ".\\", "*.ini"));
  EXPECT_EQ((std::vector<std::string>{"A", "Empty", "SYSTEM.INI", "win.com", "win.ini"}),
            List(host, "", "*"));
  EXPECT_EQ((std::vector<std::string>{"win.com", "win.ini"}), List(host, "C:", "WIN.???"));
  EXPECT_EQ((std::vector<std::string>{"deep.ini"}), List(host, "C:\\a\\", "*"));
  EXPECT_TRUE(List(host, "C:\\EMPTY", "*").empty());
  std::vector<std::string> names;
  EXPECT_EQ(ENOENT, host.ListDir("C:\\NONE", "*", &names).error());
  EXPECT_EQ(ENOTDIR, host.ListDir("C:\\WIN.INI", "*", &names).error());
}

TEST(MemHostTest, WritersTruncateOrCreateExclusively) {
  MemHost host;
  Status status;
  std::unique_ptr<LineWriter> w =
      host.OpenLineWriter("C:\\OUT.TXT", LineEnd::kCrLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w);
  w->WriteLine("a");
  w->Write("b");
  w->WriteLine("");
  EXPECT_TRUE(w->Close().ok());
  EXPECT_TRUE(w->Close().ok());  // idempotent
  EXPECT_EQ("a\r\nb\r\n", host.GetFile("c:\\out.txt"));

  w = host.OpenLineWriter("C:\\out.txt", LineEnd::kLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ("", host.GetFile("C:\\OUT.TXT"));  // emptied at open
  w->WriteLine("n");
  w.reset();  // the destructor closes
  EXPECT_EQ("n\n", host.GetFile("C:\\OUT.TXT"));

  EXPECT_EQ(nullptr,
            host.OpenLineWriter("C:\\Out.Txt", LineEnd::kLf, CreateMode::kExclusive, &status));
  EXPECT_EQ(EEXIST, status.error());
  EXPECT_EQ("n\n", host.GetFile("C:\\OUT.TXT"));
  EXPECT_EQ(nullptr,
            host.OpenLineWriter("C:\\NODIR\\X.TXT", LineEnd::kLf, CreateMode::kTruncate, &status));
  EXPECT_EQ(ENOENT, status.error());
  EXPECT_EQ(nullptr, host.OpenLineReader("C:\\NONE.TXT", &status));
  EXPECT_EQ(ENOENT, status.error());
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

TEST(MemHostTest, AtomicRewriteReplacesOrAbandons) {
  MemHost host;
  host.PutFile("C:\\WIN.INI", "old\r\n");
  ASSERT_TRUE(host.LinkOrCopyFile("C:\\WIN.INI", "C:\\WIN.BAK").ok());
  Status status = host.WriteFileAtomically("c:\\win.ini", LineEnd::kCrLf, [](LineWriter& w) {
    w.WriteLine("new");
    return true;
  });
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\r\n", host.GetFile("C:\\WIN.INI"));
  EXPECT_EQ("old\r\n", host.GetFile("C:\\WIN.BAK"));  // the link keeps the old text

  status = host.WriteFileAtomically("C:\\WIN.INI", LineEnd::kLf, [](LineWriter& w) {
    w.WriteLine("half");
    return false;
  });
  EXPECT_FALSE(status.ok());
  EXPECT_EQ("new\r\n", host.GetFile("C:\\WIN.INI"));

  host.SetReadOnly("C:\\WIN.INI", true);
  status = host.WriteFileAtomically("C:\\WIN.INI", LineEnd::kLf, [](LineWriter&) { return true; });
  EXPECT_EQ(EACCES, status.error());
  EXPECT_EQ("new\r\n", host.GetFile("C:\\WIN.INI"));
  std::string bytes;
  EXPECT_TRUE(host.ReadFile("C:\\WIN.INI", &bytes).ok());
  EXPECT_TRUE(host.RemoveFile("C:\\WIN.INI").ok());  // deleting a read-only file works

  EXPECT_TRUE(host.WriteFileAtomically("C:\\NEW.INI", LineEnd::kLf,
                                       [](LineWriter& w) {
                                         w.WriteLine("made");
                                         return true;
                                       })
                  .ok());
  EXPECT_EQ("made\n", host.GetFile("C:\\NEW.INI"));
}

TEST(MemHostTest, ReplaceFileWithMovesTheBytes) {
  MemHost host;
  host.PutFile("C:\\TEMP\\K1600001.TMP", "new\r\n\r\n");
  host.PutFile("C:\\Win.ini", "old\r\n");
  ASSERT_TRUE(host.LinkOrCopyFile("C:\\WIN.INI", "C:\\WIN.LNK").ok());
  Status status = host.ReplaceFileWith("C:\\TEMP\\K1600001.TMP", "c:\\win.ini");
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\r\n\r\n", host.GetFile("C:\\WIN.INI"));  // the bytes as they are
  EXPECT_EQ("old\r\n", host.GetFile("C:\\WIN.LNK"));      // the link keeps the old text
  EXPECT_FALSE(host.HasFile("C:\\TEMP\\K1600001.TMP"));
  std::vector<std::string> names;
  ASSERT_TRUE(host.ListDir("C:\\", "W*", &names).ok());
  EXPECT_EQ((std::vector<std::string>{"WIN.LNK", "Win.ini"}), names);  // the name as first given

  host.PutFile("C:\\TEMP\\K1600002.TMP", "x\r\n");
  ASSERT_TRUE(host.ReplaceFileWith("C:\\TEMP\\K1600002.TMP", "C:\\NEW.INI").ok());
  EXPECT_EQ("x\r\n", host.GetFile("C:\\NEW.INI"));

  // Refused: both files stay as they are.
  host.PutFile("C:\\TEMP\\K1600003.TMP", "z\n");
  host.SetReadOnly("C:\\WIN.INI", true);
  EXPECT_EQ(EACCES, host.ReplaceFileWith("C:\\TEMP\\K1600003.TMP", "C:\\WIN.INI").error());
  EXPECT_EQ(ENOENT, host.ReplaceFileWith("C:\\TEMP\\K1600003.TMP", "C:\\NODIR\\X.INI").error());
  EXPECT_EQ(EINVAL,
            host.ReplaceFileWith("C:\\TEMP\\K1600003.TMP", "c:\\temp\\k1600003.tmp").error());
  EXPECT_EQ(ENOENT, host.ReplaceFileWith("C:\\TEMP\\NONE.TMP", "C:\\NEW.INI").error());
  EXPECT_EQ("z\n", host.GetFile("C:\\TEMP\\K1600003.TMP"));
  EXPECT_EQ("new\r\n\r\n", host.GetFile("C:\\WIN.INI"));
  EXPECT_EQ("x\r\n", host.GetFile("C:\\NEW.INI"));
}

TEST(MemHostTest, CopyLinkAndRemove) {
  MemHost host;
  host.PutFile("C:\\A.GRP", std::string("\x00\x1A\r", 3));
  ASSERT_TRUE(host.CopyFile("C:\\A.GRP", "C:\\B.GRP").ok());
  EXPECT_EQ(std::string("\x00\x1A\r", 3), host.GetFile("C:\\B.GRP"));
  host.PutFile("C:\\A.GRP", "changed");
  EXPECT_EQ(std::string("\x00\x1A\r", 3), host.GetFile("C:\\B.GRP"));  // a copy, not a link

  ASSERT_TRUE(host.LinkOrCopyFile("C:\\A.GRP", "C:\\L.GRP").ok());
  host.PutFile("C:\\A.GRP", "both");  // written in place: both names see it
  EXPECT_EQ("both", host.GetFile("C:\\L.GRP"));
  EXPECT_TRUE(host.LinkOrCopyFile("C:\\A.GRP", "c:\\a.grp").ok());
  EXPECT_EQ("both", host.GetFile("C:\\A.GRP"));

  EXPECT_EQ(ENOENT, host.CopyFile("C:\\NONE", "C:\\X").error());
  EXPECT_FALSE(host.HasFile("C:\\X"));
  EXPECT_TRUE(host.RemoveFile("c:\\b.grp").ok());
  EXPECT_FALSE(host.HasFile("C:\\B.GRP"));
  EXPECT_EQ(ENOENT, host.RemoveFile("C:\\B.GRP").error());
}

TEST(MemHostTest, TempNamesSkipNamesInUse) {
  MemHost host;
  host.PutFile("C:\\K1600001.TMP", "");
  host.PutFile("C:\\TEMP\\K1600002.TMP", "");
  EXPECT_EQ("K1600003.TMP", host.UniqueTempName("C:\\TEMP"));
  EXPECT_EQ("K1600004.TMP", host.UniqueTempName("C:\\TEMP\\"));
}

TEST(MemHostTest, EnvironmentProgramsClockConsole) {
  MemHost host;
  EXPECT_FALSE(host.GetEnv("TEMP").has_value());
  host.SetEnv("TEMP", "C:\\TEMP");
  host.SetEnv("EMPTY", "");
  EXPECT_EQ("C:\\TEMP", host.GetEnv("TEMP").value_or("?"));
  EXPECT_EQ("", host.GetEnv("EMPTY").value_or("?"));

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

  ConsoleTitles titles;
  titles.console_title = "kovra";
  host.SetConsoleTitles(titles);
  EXPECT_EQ("kovra", host.console_titles().console_title);
}

}  // namespace
}  // namespace platform
