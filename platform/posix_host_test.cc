#include "platform/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host_contract_test.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh directory, mapped as drive T: and made the current directory until Remove.
class PosixScratch {
 public:
  void Make() {
    std::string pattern = (fs::temp_directory_path() / "kovra_platform_XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
    // Others may pass through: the tests that drop root run as an unprivileged user.
    chmod(dir_.c_str(), 0755);
    ASSERT_EQ(0, setenv("KOVRA_DRIVE_T", dir_.c_str(), 1));
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void Remove() {
    if (dir_.empty()) return;
    fs::current_path(old_cwd_);
    for (const std::string& path : immutable_) {
      std::string command = "chattr -i -a '" + path + "' 2>/dev/null";
      (void)!system(command.c_str());
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    unsetenv("KOVRA_DRIVE_T");
    dir_.clear();
  }

  // name is relative to the directory, with '/'.
  std::string HostFile(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    std::string path = HostFile(name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(0, chmod(path.c_str(), mode));
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(HostFile(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names in the directory (or a subdirectory), sorted.
  std::vector<std::string> Entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sub.empty() ? dir_ : HostFile(sub))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // True when chattr could set the flag (it needs root and a file system that has it).
  bool Chattr(const std::string& flag, const std::string& path) {
    std::string command = "chattr " + flag + " '" + path + "' 2>/dev/null";
    if (system(command.c_str()) != 0) return false;
    immutable_.push_back(path);
    return true;
  }

  std::string dir_;

 private:
  fs::path old_cwd_;
  std::vector<std::string> immutable_;
};

// The contract suite's view of a PosixHost: the scratch directory is T: and the current
// directory.
class PosixFixture : public HostFixture {
 public:
  ~PosixFixture() override { scratch_.Remove(); }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(scratch_.Make()); }
  Host& host() override { return host_; }
  HostTraits traits() const override {
    HostTraits traits;
    traits.exclusive_create_as_written = true;
    return traits;
  }
  std::string CurrentDir() const override { return "T:\\"; }
  void Put(const std::string& path, const std::string& bytes) override {
    scratch_.Put(HostName(path), bytes);
  }
  bool Has(const std::string& path) override {
    struct stat st;
    return lstat(scratch_.HostFile(HostName(path)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  std::string Get(const std::string& path) override { return scratch_.Get(HostName(path)); }
  std::vector<std::string> Entries(const std::string& dir) override {
    return scratch_.Entries(HostName(dir));
  }
  // No write bit at all: the host refuses such a file also when it runs as root.
  void MakeReadOnly(const std::string& path) override {
    EXPECT_EQ(0, chmod(scratch_.HostFile(HostName(path)).c_str(), 0444));
  }
  void RenameOver(const std::string& from, const std::string& to) override {
    EXPECT_EQ(0, rename(scratch_.HostFile(HostName(from)).c_str(),
                        scratch_.HostFile(HostName(to)).c_str()));
  }
  void UnsetEnv(const std::string& name) override { unsetenv(name.c_str()); }
  void CaptureConsole(const std::function<void()>& body, std::string* out,
                      std::string* err) override {
    FILE* files[2] = {tmpfile(), tmpfile()};
    ASSERT_TRUE(files[0] != nullptr && files[1] != nullptr);
    fflush(stdout);
    fflush(stderr);
    int saved[2] = {dup(1), dup(2)};
    dup2(fileno(files[0]), 1);
    dup2(fileno(files[1]), 2);
    body();
    dup2(saved[0], 1);
    dup2(saved[1], 2);
    std::string* texts[2] = {out, err};
    for (int i = 0; i < 2; ++i) {
      close(saved[i]);
      rewind(files[i]);
      texts[i]->clear();
      char buffer[256];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, files[i])) > 0) texts[i]->append(buffer, n);
      fclose(files[i]);
    }
  }
  ConsoleTitles Titles() override { return host_.console_titles(); }

 private:
  // The name in the scratch directory of a DOS path on T:.
  static std::string HostName(const std::string& path) {
    std::string name = NameOnScratch(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  }

  PosixScratch scratch_;
  PosixHost host_;
};

std::unique_ptr<HostFixture> MakePosixFixture() { return std::make_unique<PosixFixture>(); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(PosixHost, HostContractTest,
                         testing::Values(HostFixtureMaker{"PosixHost", &MakePosixFixture}));

namespace {

// The tests of what is this host's own: modes, owners, links, chattr, locks and starts.
class PosixHostTest : public testing::Test, protected PosixScratch {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Make()); }
  void TearDown() override { Remove(); }

  std::vector<std::string> ReadLines(const std::string& dos_path) {
    return ReadLinesOf(host_, dos_path);
  }
  static ino_t Inode(const std::string& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_ino;
  }
  static bool WriteNew(LineWriter& w) {
    w.WriteLine("new");
    return true;
  }
  // Makes T:\TMP open to all (0777, without the sticky bit) and a temporary file of one line in
  // it, as the runs make theirs.
  void WriteSharedTemp(const std::string& name, const std::string& line) {
    ASSERT_EQ(0, mkdir(HostFile("tmp").c_str(), 0777));
    ASSERT_EQ(0, chmod(HostFile("tmp").c_str(), 0777));
    Status status;
    std::unique_ptr<LineWriter> w =
        host_.OpenLineWriter("T:\\TMP\\" + name, LineEnd::kLf, CreateMode::kExclusive, &status);
    ASSERT_NE(nullptr, w) << status.ToString();
    w->WriteLine(line);
    ASSERT_TRUE(w->Close().ok());
  }

  PosixHost host_;
};

// A full disk is reported by Close, and again by every later Close; a drive without a directory
// names nothing.
TEST_F(PosixHostTest, WriterReportsAFullDiskAndUnmappedDrives) {
  Status status;
  std::unique_ptr<LineWriter> w =
      host_.OpenLineWriter("/dev/full", LineEnd::kLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  w->WriteLine("lost");
  Status closed = w->Close();
  EXPECT_EQ(ENOSPC, closed.error()) << closed.ToString();
  EXPECT_EQ(ENOSPC, w->Close().error());  // remembered

  EXPECT_EQ(nullptr, host_.OpenLineWriter("Q:\\x.txt", LineEnd::kLf, CreateMode::kTruncate,
                                          &status));  // no KOVRA_DRIVE_Q
  EXPECT_EQ(ENOENT, status.error());
  EXPECT_FALSE(host_.Exists("Q:\\"));
}

TEST_F(PosixHostTest, ExclusiveCreateRefusesADanglingLink) {
  ASSERT_EQ(0, symlink("missing-target", HostFile("dangling").c_str()));
  Status status;
  EXPECT_EQ(nullptr,
            host_.OpenLineWriter("T:\\dangling", LineEnd::kLf, CreateMode::kExclusive, &status));
  EXPECT_EQ(EEXIST, status.error());
  EXPECT_FALSE(fs::exists(HostFile("missing-target")));
}

// A temporary file that another user removed is not stood in for by their file of a name that
// differs from it in case only, though the case-blind match finds that one now. While the file
// made here is there, the other is a file of its own and is read as it is.
TEST_F(PosixHostTest, TemporaryFileIsNotStoodInForByANameOfAnotherCase) {
  ASSERT_NO_FATAL_FAILURE(WriteSharedTemp("K16ABCDE.TMP", "mine"));
  Put("tmp/k16abcde.tmp", "[windows]\nrun=evil.exe\n");
  EXPECT_EQ((std::vector<std::string>{"mine"}), ReadLines("T:\\TMP\\K16ABCDE.TMP"));
  EXPECT_EQ(2u, ReadLines("T:\\TMP\\k16abcde.tmp").size());
  Status status;
  ASSERT_EQ(0, unlink(HostFile("tmp/K16ABCDE.TMP").c_str()));
  EXPECT_EQ(nullptr, host_.OpenOwnLineReader("T:\\TMP\\K16ABCDE.TMP", &status));
  EXPECT_TRUE(status.swapped_file()) << status.ToString();
  Put("WIN.INI", "old\n");
  EXPECT_TRUE(host_.ReplaceFileWith("T:\\TMP\\K16ABCDE.TMP", "T:\\WIN.INI").swapped_file());
  EXPECT_EQ((std::vector<std::string>{"old"}), ReadLines("T:\\WIN.INI"));
}

// Names that differ only in case can both exist here: the name as written wins, else the first
// in byte order ('A' < 'a'). Host paths are taken as they are.
TEST_F(PosixHostTest, CaseBlindResolutionPrefersTheNameAsWritten) {
  Put("two/a.ini", "lower\n");
  Put("two/A.INI", "upper\n");
  EXPECT_EQ((std::vector<std::string>{"lower"}), ReadLines("T:\\two\\a.ini"));
  EXPECT_EQ((std::vector<std::string>{"upper"}), ReadLines("T:\\two\\a.Ini"));
  EXPECT_EQ((std::vector<std::string>{"lower"}), ReadLines(dir_ + "/TWO/a.ini"));
  EXPECT_EQ(HostFile("two/A.INI"), host_.ResolvedPath("T:\\TWO\\A.iNI").value_or(""));
}

// A name that is not there keeps its spelling; the directories on its way are matched as any
// others, whether they stand as written (the last name alone is looked for) or not.
TEST_F(PosixHostTest, CaseBlindResolutionOfNamesThatAreNotThere) {
  Put("two/A.INI", "upper\n");
  const struct {
    const char* dos;
    const char* host;
  } cases[] = {
      {"T:\\two\\K16ABCDE.TMP", "two/K16ABCDE.TMP"},  // a new temporary file
      {"T:\\TWO\\K16ABCDE.TMP", "two/K16ABCDE.TMP"},
      {"T:\\two\\a.ini", "two/A.INI"},
      {"T:\\Two\\new\\a.ini", "two/new/a.ini"},  // from the first missing name on, as written
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostFile(c.host), host_.ResolvedPath(c.dos).value_or("")) << c.dos;
  }
}

TEST_F(PosixHostTest, AtomicRewriteKeepsModeAndReplacesInode) {
  Put("win.ini", "old\r\n", 0640);
  ino_t before = Inode(HostFile("win.ini"));
  Status status = host_.WriteFileAtomically("T:\\WIN.INI", LineEnd::kCrLf, WriteNew);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\r\n", Get("win.ini"));
  EXPECT_NE(before, Inode(HostFile("win.ini")));
  struct stat st;
  ASSERT_EQ(0, stat(HostFile("win.ini").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ((std::vector<std::string>{"win.ini"}), Entries());  // no new file left over
}

TEST_F(PosixHostTest, AtomicRewriteThroughSymlinkReplacesTarget) {
  Put("real/win.ini", "old\n", 0600);
  ASSERT_EQ(0, mkdir(HostFile("links").c_str(), 0755));
  ASSERT_EQ(0, symlink("../real/win.ini", HostFile("links/win.ini").c_str()));
  ASSERT_TRUE(host_.WriteFileAtomically("T:\\LINKS\\WIN.INI", LineEnd::kLf, WriteNew).ok());
  struct stat st;
  ASSERT_EQ(0, lstat(HostFile("links/win.ini").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("new\n", Get("real/win.ini"));
  EXPECT_EQ((std::vector<std::string>{"win.ini"}), Entries("real"));
  ASSERT_EQ(0, stat(HostFile("real/win.ini").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(PosixHostTest, AtomicRewriteRefusesImmutableAndAppendOnly) {
  Put("i.ini", "old\n");
  Put("a.ini", "old\n");
  if (!Chattr("+i", HostFile("i.ini")) || !Chattr("+a", HostFile("a.ini"))) {
    GTEST_SKIP() << "chattr does not work here";
  }
  for (const char* name : {"T:\\I.INI", "T:\\A.INI"}) {
    SCOPED_TRACE(name);
    Status status = host_.WriteFileAtomically(name, LineEnd::kLf, WriteNew);
    EXPECT_FALSE(status.ok());
  }
  EXPECT_EQ("old\n", Get("i.ini"));
  EXPECT_EQ("old\n", Get("a.ini"));
  EXPECT_EQ((std::vector<std::string>{"a.ini", "i.ini"}), Entries());
}

TEST_F(PosixHostTest, AtomicRewriteCreatesNewFileWithUmask) {
  mode_t old_umask = umask(027);
  Status status = host_.WriteFileAtomically("T:\\New.ini", LineEnd::kLf, WriteNew);
  umask(old_umask);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\n", Get("New.ini"));
  struct stat st;
  ASSERT_EQ(0, stat(HostFile("New.ini").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// Runs body in a child process as an unprivileged user; returns what it exits with.
int RunAsNobody(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(PosixHostTest, AtomicRewriteKeepsOwnerAndFallsBackToInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  // As root: a user's file stays that user's.
  Put("user.ini", "old\n", 0664);
  ASSERT_EQ(0, chown(HostFile("user.ini").c_str(), 65534, 65534));
  ASSERT_TRUE(host_.WriteFileAtomically("T:\\USER.INI", LineEnd::kLf, WriteNew).ok());
  struct stat st;
  ASSERT_EQ(0, stat(HostFile("user.ini").c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(65534u, st.st_gid);
  EXPECT_EQ(0664u, st.st_mode & 07777);

  // As that user, in a directory that takes no new file: the file is rewritten where it is.
  ino_t before = Inode(HostFile("user.ini"));
  int result = RunAsNobody([] {
    PosixHost host;
    Status s = host.WriteFileAtomically("T:\\USER.INI", LineEnd::kCrLf, [](LineWriter& w) {
      w.WriteLine("in place");
      return true;
    });
    if (!s.ok()) return 1;
    s = host.WriteFileAtomically("T:\\USER.INI", LineEnd::kCrLf, [](LineWriter& w) {
      w.WriteLine("abandoned");
      return false;
    });
    return s.error() == ECANCELED ? 0 : 2;
  });
  EXPECT_EQ(0, result);
  EXPECT_EQ("in place\r\n", Get("user.ini"));
  EXPECT_EQ(before, Inode(HostFile("user.ini")));
  EXPECT_EQ((std::vector<std::string>{"user.ini"}), Entries());
}

// The mode and the owner of a file.
struct FileMode {
  mode_t mode;
  uid_t uid;
  gid_t gid;
};
FileMode ModeOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
  return FileMode{st.st_mode & 07777, st.st_uid, st.st_gid};
}

TEST_F(PosixHostTest, ReplaceFileWithMovesTheFile) {
  const bool root = geteuid() == 0;
  Put("tmp/K16AAAAA.TMP", "a\r\nb\r\n", 0600);
  Put("win.ini", "old\r\n", 0640);
  // As root: a user's file stays that user's.
  if (root) {
    ASSERT_EQ(0, chown(HostFile("win.ini").c_str(), 65534, 65534));
  }
  const ino_t moved = Inode(HostFile("tmp/K16AAAAA.TMP"));
  Status status = host_.ReplaceFileWith("T:\\TMP\\K16AAAAA.TMP", "T:\\WIN.INI");
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("a\r\nb\r\n", Get("win.ini"));
  EXPECT_EQ(moved, Inode(HostFile("win.ini")));  // renamed, not copied
  const FileMode mode = ModeOf(HostFile("win.ini"));
  EXPECT_EQ(0640u, mode.mode);
  if (root) {
    EXPECT_EQ(65534u, mode.uid);
  }
  EXPECT_TRUE(Entries("tmp").empty());

  // A new file gets a new file's mode, whatever the private mode of the temporary file.
  Put("tmp/K16BBBBB.TMP", "x\n", 0600);
  const mode_t mask = umask(027);
  const bool replaced = host_.ReplaceFileWith("T:\\TMP\\K16BBBBB.TMP", "T:\\New.ini").ok();
  umask(mask);
  ASSERT_TRUE(replaced);
  EXPECT_EQ("x\n", Get("New.ini"));
  EXPECT_EQ(0640u, ModeOf(HostFile("New.ini")).mode);

  // Through a symbolic link the link's target is replaced.
  Put("real/sys.ini", "old\n", 0600);
  ASSERT_EQ(0, symlink("real/sys.ini", HostFile("sys.ini").c_str()));
  Put("tmp/K16CCCCC.TMP", "new\n", 0644);
  ASSERT_TRUE(host_.ReplaceFileWith("T:\\TMP\\K16CCCCC.TMP", "T:\\SYS.INI").ok());
  struct stat st;
  ASSERT_EQ(0, lstat(HostFile("sys.ini").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("new\n", Get("real/sys.ini"));
  EXPECT_EQ(0600u, ModeOf(HostFile("real/sys.ini")).mode);
}

// What cannot be replaced by a rename is left as it was, the new text with it, for the caller
// to copy or to keep: a target that may not be written, that is no file, or that is on another
// file system than the new text.
TEST_F(PosixHostTest, ReplaceFileWithLeavesBothFilesWhereItCannot) {
  struct Case {
    const char* name;
    std::string target;  // DOS path in T:
    int error;           // 0: any error
  };
  Put("ro.ini", "old\n", 0444);
  Put("i.ini", "old\n");
  ASSERT_EQ(0, mkdir(HostFile("dir.ini").c_str(), 0755));
  ASSERT_EQ(0, symlink("/dev/null", HostFile("null.ini").c_str()));
  std::vector<Case> cases = {{"read-only", "T:\\RO.INI", EACCES},
                             {"directory", "T:\\DIR.INI", 0},
                             {"device", "T:\\NULL.INI", 0},
                             {"no directory", "T:\\NODIR\\X.INI", 0}};
  if (Chattr("+i", HostFile("i.ini"))) cases.push_back({"immutable", "T:\\I.INI", EPERM});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("tmp/K16AAAAA.TMP", "new\n", 0600);
    Status status = host_.ReplaceFileWith("T:\\TMP\\K16AAAAA.TMP", c.target);
    EXPECT_FALSE(status.ok());
    if (c.error != 0) {
      EXPECT_EQ(c.error, status.error()) << status.ToString();
    }
    EXPECT_EQ("new\n", Get("tmp/K16AAAAA.TMP"));
    EXPECT_EQ(0600u, ModeOf(HostFile("tmp/K16AAAAA.TMP")).mode);
  }
  EXPECT_EQ("old\n", Get("ro.ini"));
  EXPECT_EQ("old\n", Get("i.ini"));

  // Another file system: the text must be copied there.
  char other[] = "/dev/shm/kovra_platform_XXXXXX";
  if (mkdtemp(other) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const std::string from = std::string(other) + "/K16DDDDD.TMP";
  std::ofstream(from, std::ios::binary) << "new\n";
  Put("win.ini", "old\n");
  struct stat a, b;
  const bool same_device =
      stat(other, &a) == 0 && stat(dir_.c_str(), &b) == 0 && a.st_dev == b.st_dev;
  Status status = host_.ReplaceFileWith(from, "T:\\WIN.INI");
  std::ifstream in(from, std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  unlink(from.c_str());
  rmdir(other);
  if (same_device) GTEST_SKIP() << "/dev/shm is on the file system of the test directory";
  EXPECT_EQ(EXDEV, status.error()) << status.ToString();
  EXPECT_EQ("new\n", kept.str());
  EXPECT_EQ("old\n", Get("win.ini"));
}

// A copy reads a regular file only: a device behind a trusted link (a run's own link to
// /dev/zero as a group file under /b) would be copied until the disk is full.
TEST_F(PosixHostTest, CopyOfADeviceIsRefusedBeforeAnythingIsMade) {
  ASSERT_EQ(0, symlink("/dev/zero", HostFile("zero.grp").c_str()));
  const Status status = host_.CopyFile("T:\\ZERO.GRP", "T:\\ZERO.GRB");
  EXPECT_EQ(kNotRegularFile, status.error()) << status.ToString();
  EXPECT_EQ((std::vector<std::string>{"zero.grp"}), Entries(""));
}

// An append-only directory takes new names but lets none be renamed or removed: nothing is made
// there that could neither become the target nor go again. A rewrite is made in place, as where
// no new file can be made; a copy or a link fails before it makes anything. Needs root: chattr.
TEST_F(PosixHostTest, AppendOnlyDirectoryGetsNoFileThatWouldStay) {
  Put("box/win.ini", "old\n", 0640);
  Put("box/win.bak", "last week\n");
  if (!Chattr("+a", HostFile("box"))) GTEST_SKIP() << "chattr does not work here";
  EXPECT_FALSE(host_.CopyFile("T:\\BOX\\WIN.INI", "T:\\BOX\\WIN.BAK").ok());
  EXPECT_FALSE(host_.CopyFile("T:\\BOX\\WIN.INI", "T:\\BOX\\NEW.BAK").ok());
  EXPECT_FALSE(host_.LinkOrCopyFile("T:\\BOX\\WIN.INI", "T:\\BOX\\LINK.BAK").ok());
  EXPECT_EQ((std::vector<std::string>{"win.bak", "win.ini"}), Entries("box"));
  EXPECT_EQ("last week\n", Get("box/win.bak"));
  Status status = host_.WriteFileAtomically("T:\\BOX\\WIN.INI", LineEnd::kLf, WriteNew);
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\n", Get("box/win.ini"));
  EXPECT_EQ(0640u, ModeOf(HostFile("box/win.ini")).mode);
  EXPECT_FALSE(host_.WriteFileAtomically("T:\\BOX\\NEW.INI", LineEnd::kLf, WriteNew).ok());
  EXPECT_EQ((std::vector<std::string>{"win.bak", "win.ini"}), Entries("box"));
}

// What a fresh host writes to its console in body while standard output and error are the
// terminal given (a pseudo-terminal without output processing), or a pipe when tty is false.
std::string ConsoleBytes(bool tty, const std::function<void(PosixHost&)>& body) {
  int write_end = -1, read_end = -1;
  if (tty) {
    read_end = posix_openpt(O_RDWR | O_NOCTTY);
    if (read_end < 0 || grantpt(read_end) != 0 || unlockpt(read_end) != 0) return "<no pty>";
    write_end = open(ptsname(read_end), O_RDWR | O_NOCTTY);
    struct termios raw;
    if (write_end < 0 || tcgetattr(write_end, &raw) != 0) return "<no pty>";
    cfmakeraw(&raw);
    tcsetattr(write_end, TCSANOW, &raw);
  } else {
    int fds[2];
    if (pipe(fds) != 0) return "<no pipe>";
    read_end = fds[0];
    write_end = fds[1];
  }
  fflush(stdout);
  fflush(stderr);
  const int saved[2] = {dup(1), dup(2)};
  dup2(write_end, 1);
  dup2(write_end, 2);
  {
    PosixHost host;
    body(host);
  }
  dup2(saved[0], 1);
  dup2(saved[1], 2);
  close(saved[0]);
  close(saved[1]);
  close(write_end);
  fcntl(read_end, F_SETFL, O_NONBLOCK);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(read_end, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  close(read_end);
  return got;
}

// A terminal is given no control byte of a text but the tab: a line of a file cannot retitle
// the window or move the cursor. A pipe gets the bytes as they are, for the programs that read
// it.
TEST(PosixHostConsoleTest, TerminalGetsControlBytesEscaped) {
  const std::string line = "Value  : \x1B]0;pwned\a\tx\r";
  auto print = [&](PosixHost& host) {
    host.ConsoleOut(line);
    host.ConsoleErr(line);
    host.ResultOut(line);
    host.ConsoleOutLines(line + "\n" + line + "\n");
  };
  const std::string shown = "Value  : \\x1B]0;pwned\\a\tx\\r\n";
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += shown;
  EXPECT_EQ(expected, ConsoleBytes(true, print));
  std::string raw;
  for (int i = 0; i < 5; ++i) raw += line + "\n";
  EXPECT_EQ(raw, ConsoleBytes(false, print));
}

// A rename that fails after the new text was made ready (a directory that takes no new name)
// gives the new text back as it was: its bytes and its mode.
TEST_F(PosixHostTest, ReplaceFileWithUndoesAFailedRename) {
  Put("locked/win.ini", "old\n", 0640);
  Put("tmp/K16AAAAA.TMP", "new\n", 0600);
  if (!Chattr("+i", HostFile("locked"))) GTEST_SKIP() << "chattr does not work here";
  Status status = host_.ReplaceFileWith("T:\\TMP\\K16AAAAA.TMP", "T:\\LOCKED\\WIN.INI");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ("new\n", Get("tmp/K16AAAAA.TMP"));
  EXPECT_EQ(0600u, ModeOf(HostFile("tmp/K16AAAAA.TMP")).mode);
  EXPECT_EQ("old\n", Get("locked/win.ini"));
}

// The backup is a new file renamed onto its name: a link planted there is replaced, not written
// through, and the copy has the old file's mode and owner, never more.
TEST_F(PosixHostTest, CopyReplacesALinkAtTheNameAndKeepsTheMode) {
  Put("secret.ini", "[a]\nk=v\n", 0600);
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(HostFile("secret.ini").c_str(), 65534, 65534));
  }
  ASSERT_EQ(0, symlink("victim/created.txt", HostFile("SECRET.bak").c_str()));
  ASSERT_EQ(0, mkdir(HostFile("victim").c_str(), 0700));
  ASSERT_TRUE(host_.CopyFile("T:\\SECRET.INI", "T:\\SECRET.bak").ok());
  struct stat st;
  ASSERT_EQ(0, lstat(HostFile("SECRET.bak").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  if (geteuid() == 0) {
    EXPECT_EQ(65534u, st.st_uid);
  }
  EXPECT_EQ("[a]\nk=v\n", Get("SECRET.bak"));
  EXPECT_TRUE(Entries("victim").empty());
  EXPECT_EQ((std::vector<std::string>{"SECRET.bak", "secret.ini", "victim"}), Entries());
}

// A temporary file is its owner's alone, even in a directory that everyone may write.
TEST_F(PosixHostTest, TemporaryFilesArePrivate) {
  ASSERT_NO_FATAL_FAILURE(WriteSharedTemp("K16AAAAA.TMP", "new text"));
  EXPECT_EQ(0600u, ModeOf(HostFile("tmp/K16AAAAA.TMP")).mode);
}

// A directory that others can change is no place to rename the new text out of: between the
// checks and the rename they could put a file of theirs there.
TEST_F(PosixHostTest, ReplaceFileWithRenamesOnlyOutOfAPrivateDirectory) {
  ASSERT_EQ(0, mkdir(HostFile("shared").c_str(), 0777));
  ASSERT_EQ(0, chmod(HostFile("shared").c_str(), 0777));
  Put("shared/K16AAAAA.TMP", "new\n", 0600);
  Put("win.ini", "old\n");
  Status status = host_.ReplaceFileWith("T:\\SHARED\\K16AAAAA.TMP", "T:\\WIN.INI");
  EXPECT_EQ(EPERM, status.error()) << status.ToString();
  EXPECT_EQ("old\n", Get("win.ini"));
  EXPECT_EQ("new\n", Get("shared/K16AAAAA.TMP"));
  ASSERT_EQ(0, chmod(HostFile("shared").c_str(), 01777));  // the sticky bit keeps it ours
  EXPECT_TRUE(host_.ReplaceFileWith("T:\\SHARED\\K16AAAAA.TMP", "T:\\WIN.INI").ok());
  EXPECT_EQ("new\n", Get("win.ini"));
}

// Outputs of other users' links: a name that does not exist is made exclusively, a link planted
// by another user is not written through, and /dev/null stays usable.
TEST_F(PosixHostTest, OutputsFollowNoPlantedLink) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
  ASSERT_EQ(0, mkdir(HostFile("shared").c_str(), 0777));
  ASSERT_EQ(0, chmod(HostFile("shared").c_str(), 0777));
  Put("root.txt", "root's\n", 0600);
  ASSERT_EQ(0, symlink("../root.txt", HostFile("shared/OUT.TXT").c_str()));
  ASSERT_EQ(0, lchown(HostFile("shared/OUT.TXT").c_str(), 65534, 65534));
  Status status;
  EXPECT_EQ(nullptr, host_.OpenLineWriter("T:\\SHARED\\OUT.TXT", LineEnd::kLf,
                                          CreateMode::kTruncate, &status));
  EXPECT_TRUE(status.refused_link()) << status.ToString();
  EXPECT_TRUE(host_
                  .WriteFileAtomically("T:\\SHARED\\OUT.TXT", LineEnd::kLf,
                                       [](LineWriter& w) {
                                         w.WriteLine("x");
                                         return true;
                                       })
                  .refused_link());
  EXPECT_EQ("root's\n", Get("root.txt"));
  std::unique_ptr<LineWriter> null =
      host_.OpenLineWriter("/dev/null", LineEnd::kLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, null) << status.ToString();
  EXPECT_TRUE(null->Close().ok());
}

// Two updates of one file never overlap: the second waits, up to its time, and a file renamed
// over the locked one while it waited is locked anew.
TEST_F(PosixHostTest, LockForUpdateExcludesASecondRun) {
  Put("win.ini", "[a]\n");
  PosixHost other;
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(host_.LockForUpdate("T:\\WIN.INI", 0, &first).ok());
  Status status = other.LockForUpdate("T:\\win.ini", 50, &second);
  EXPECT_TRUE(status.lock_timed_out()) << status.ToString();
  EXPECT_EQ(nullptr, second);
  // Reading the file meanwhile (the scan does) keeps the lock.
  EXPECT_EQ((std::vector<std::string>{"[a]"}), ReadLines("T:\\WIN.INI"));
  EXPECT_TRUE(other.LockForUpdate("T:\\WIN.INI", 20, &second).lock_timed_out());

  // The holder replaces the file and lets go: the waiter gets the lock of the new file.
  std::thread replace([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Put("new.ini", "[b]\n");
    rename(HostFile("new.ini").c_str(), HostFile("win.ini").c_str());
    first.reset();
  });
  status = other.LockForUpdate("T:\\WIN.INI", 5000, &second);
  replace.join();
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_TRUE(host_.LockForUpdate("T:\\WIN.INI", 20, &first).lock_timed_out());
  second.reset();
  EXPECT_TRUE(host_.LockForUpdate("T:\\WIN.INI", 20, &first).ok());

  // No file yet: the directory stands in, for the run that would make it.
  first.reset();
  ASSERT_TRUE(host_.LockForUpdate("T:\\NEW.INI", 0, &first).ok());
  EXPECT_TRUE(other.LockForUpdate("T:\\NEW.INI", 20, &second).lock_timed_out());
}

// Under its lock an update reads, copies and replaces the file it locked: a name that leads to
// another file meanwhile is refused as a swapped file, and the run's own replacement is its.
TEST_F(PosixHostTest, TheLockedFileIsTheOneReadAndReplaced) {
  Put("win.ini", "[a]\n");
  Put("other.ini", "[other]\n");
  std::unique_ptr<FileLock> lock;
  ASSERT_TRUE(host_.LockForUpdate("T:\\WIN.INI", 0, &lock).ok());
  ASSERT_TRUE(host_.WriteFileAtomically("T:\\WIN.INI", LineEnd::kLf, WriteNew).ok());
  EXPECT_EQ((std::vector<std::string>{"new"}), ReadLines("T:\\WIN.INI"));
  ASSERT_EQ(0, rename(HostFile("other.ini").c_str(), HostFile("win.ini").c_str()));
  Status status;
  EXPECT_EQ(nullptr, host_.OpenLineReader("T:\\WIN.INI", &status));
  EXPECT_TRUE(status.swapped_file()) << status.ToString();
  EXPECT_TRUE(host_.WriteFileAtomically("T:\\WIN.INI", LineEnd::kLf, WriteNew).swapped_file());
  EXPECT_TRUE(host_.CopyFile("T:\\WIN.INI", "T:\\WIN.BAK").swapped_file());
  EXPECT_EQ("[other]\n", Get("win.ini"));
  lock.reset();
  EXPECT_EQ((std::vector<std::string>{"[other]"}), ReadLines("T:\\WIN.INI"));
}

// A FIFO is never waited on: another user's is refused for reading, any is refused as a file
// read whole and for writing, and one of this user's is read (a shell's process substitution).
TEST_F(PosixHostTest, FifosAreRefusedOrReadWithoutWaiting) {
  ASSERT_EQ(0, mkfifo(HostFile("own.cmd").c_str(), 0600));
  Status status;
  std::string bytes;
  EXPECT_TRUE(host_.ReadFile("T:\\OWN.CMD", &bytes).error() == kNotRegularFile);
  EXPECT_EQ(nullptr,
            host_.OpenLineWriter("T:\\OWN.CMD", LineEnd::kLf, CreateMode::kTruncate, &status));
  EXPECT_EQ(kNotRegularFile, status.error()) << status.ToString();
  EXPECT_EQ(kNotRegularFile,
            host_.WriteFileAtomically("T:\\OWN.CMD", LineEnd::kLf, WriteNew).error());
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(kNotRegularFile, host_.LockForUpdate("T:\\OWN.CMD", 0, &lock).error());
  std::thread writer([&] { std::ofstream(HostFile("own.cmd")) << "+[s]k=1\n"; });
  std::unique_ptr<LineReader> in = host_.OpenLineReader("T:\\OWN.CMD", &status);
  ASSERT_NE(nullptr, in) << status.ToString();
  std::string line;
  EXPECT_TRUE(in->ReadLine(&line));
  writer.join();
  EXPECT_EQ("+[s]k=1", line);
  if (geteuid() != 0) return;  // giving the FIFO to another user needs root
  ASSERT_EQ(0, chown(HostFile("own.cmd").c_str(), 65534, 65534));
  EXPECT_EQ(nullptr, host_.OpenLineReader("T:\\OWN.CMD", &status));
  EXPECT_EQ(kNotRegularFile, status.error()) << status.ToString();
}

// A name is removed from the directory the walk reached, never through a planted directory
// link from another's directory.
TEST_F(PosixHostTest, RemoveFollowsNoPlantedDirectoryLink) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
  ASSERT_EQ(0, mkdir(HostFile("shared").c_str(), 0777));
  ASSERT_EQ(0, chmod(HostFile("shared").c_str(), 0777));
  ASSERT_EQ(0, mkdir(HostFile("secret").c_str(), 0700));
  Put("secret/k16abcde.tmp", "root's\n");
  ASSERT_EQ(0, symlink("../secret", HostFile("shared/t").c_str()));
  ASSERT_EQ(0, lchown(HostFile("shared/t").c_str(), 65534, 65534));
  EXPECT_TRUE(host_.RemoveFile("T:\\SHARED\\T\\K16ABCDE.TMP").refused_link());
  EXPECT_EQ("root's\n", Get("secret/k16abcde.tmp"));
}

// The host's environment is the process's own, and the drives follow it as it is now.
TEST_F(PosixHostTest, EnvironmentIsTheProcessEnvironment) {
  host_.SetEnv("KOVRA_TEST_VAR", "a b=c");
  EXPECT_STREQ("a b=c", getenv("KOVRA_TEST_VAR"));
  unsetenv("KOVRA_TEST_VAR");
  EXPECT_FALSE(host_.GetEnv("KOVRA_TEST_VAR").has_value());
  host_.SetEnv("KOVRA_DRIVE_U", dir_);
  EXPECT_TRUE(host_.DirExists("U:\\"));
  unsetenv("KOVRA_DRIVE_U");
  EXPECT_FALSE(host_.DirExists("U:\\"));
}

// Waits until a started program has made its marker file (programs run on their own).
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(PosixHostTest, StartDetachedRunsWithoutShellOrZombie) {
  // The script records its arguments and its standard streams, then shows itself done.
  Put("bin/marker.sh",
      "#!/bin/sh\n"
      "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2)\n"
      "echo \"$#:$1|$2 $a $b $c\" > \"" +
          HostFile("marker.tmp") +
          "\"\n"
          "mv \"" +
          HostFile("marker.tmp") + "\" \"" + HostFile("marker") + "\"\n",
      0755);
  EXPECT_EQ(33, host_.StartDetached("T:\\BIN\\MARKER.SH  a*b  $HOME"));
  ASSERT_TRUE(WaitForFile(HostFile("marker")));
  EXPECT_EQ("2:a*b|$HOME /dev/null /dev/null /dev/null\n", Get("marker"));
  errno = 0;
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));  // no child left, not even a zombie
  EXPECT_EQ(ECHILD, errno);
}

TEST_F(PosixHostTest, StartDetachedFindsProgramsOnPathCaseBlind) {
  const std::string kScript = "#!/bin/sh\n: > \"$1\"\n";  // PATH has no tools
  Put("path1/notepad", kScript, 0755);
  Put("path2/Setup.bat", kScript, 0755);
  Put("path2/plain", kScript, 0644);  // not executable
  Put("path2/garbage", "no interpreter line\n", 0755);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (HostFile("path1") + ":" + HostFile("path2")).c_str(), 1);
  int notepad = host_.StartDetached("NOTEPAD.EXE " + HostFile("m1"));
  int setup = host_.StartDetached("SETUP " + HostFile("m2"));
  int missing = host_.StartDetached("NOSUCH.EXE x");
  int plain = host_.StartDetached("plain");
  int garbage = host_.StartDetached("GARBAGE.COM");
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(33, notepad);
  EXPECT_EQ(33, setup);
  EXPECT_EQ(2, missing);
  EXPECT_EQ(EACCES, plain);
  EXPECT_EQ(ENOEXEC, garbage);
  EXPECT_TRUE(WaitForFile(HostFile("m1")));
  EXPECT_TRUE(WaitForFile(HostFile("m2")));
  EXPECT_EQ(2, host_.StartDetached("T:\\NODIR\\X.EXE"));
  EXPECT_EQ(2, host_.StartDetached("Q:\\X.EXE"));
  EXPECT_EQ(2, host_.StartDetached("   "));
  EXPECT_EQ(EACCES, host_.StartDetached("T:\\PATH2\\PLAIN"));
  errno = 0;
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

}  // namespace
}  // namespace platform
