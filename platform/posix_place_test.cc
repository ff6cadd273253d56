#include "platform/posix_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A fresh directory with sub-directories of the modes a test asks for. Links and directories
// are given to another user with lchown, which needs root: tests that need it skip otherwise.
class PlaceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kovra_place_XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  void Dir(const std::string& name, mode_t mode, uid_t owner = 0) {
    ASSERT_EQ(0, mkdir(At(name).c_str(), 0700));
    ASSERT_EQ(0, chmod(At(name).c_str(), mode));
    if (geteuid() == 0) {
      ASSERT_EQ(0, lchown(At(name).c_str(), owner, owner));
    }
  }
  void Link(const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(0, symlink(target.c_str(), At(name).c_str()));
    if (geteuid() == 0) {
      ASSERT_EQ(0, lchown(At(name).c_str(), owner, owner));
    }
  }
  void File(const std::string& name, uid_t owner = 0) {
    std::ofstream(At(name)) << "x\n";
    if (geteuid() == 0) {
      ASSERT_EQ(0, lchown(At(name).c_str(), owner, owner));
    }
  }
  // Where a write of name lands, as "<directory inode>/<name>", or the error.
  Status Placed(const std::string& name, bool follow_last, std::string* landed) {
    Place place;
    Status status = PlaceForWrite(At(name), name, follow_last, &place);
    if (status.ok()) {
      struct stat st;
      EXPECT_EQ(0, fstat(place.dir(), &st));
      *landed = std::to_string(st.st_ino) + "/" + place.name();
    }
    return status;
  }
  std::string Landing(const std::string& dir, const std::string& name) const {
    struct stat st;
    EXPECT_EQ(0, stat(At(dir).c_str(), &st)) << dir;
    return std::to_string(st.st_ino) + "/" + name;
  }

  std::string dir_;
};

TEST_F(PlaceTest, LinksOfOthersAreFollowedOnlyWhereTheyCannotMislead) {
  if (geteuid() != 0) GTEST_SKIP() << "giving links to another user needs root";
  Dir("shared", 0777);         // anyone may plant here
  Dir("sticky", 01777);        // anyone may plant here; the sticky bit does not make links safe
  Dir("own", 0755);            // only root writes here
  Dir("user", 0755, kNobody);  // the other user's own directory
  Dir("secret", 0700);
  File("secret/root.ini");
  File("user/their.ini", kNobody);
  struct Case {
    const char* name;
    const char* target;
    uid_t owner;
    bool followed;
    const char* lands_in;  // the directory where the write lands when followed
    const char* lands_as;
  };
  const Case kCases[] = {
      {"shared/by_root", "../secret/root.ini", 0, true, "secret", "root.ini"},
      {"shared/by_other", "../secret/root.ini", kNobody, false, "", ""},
      {"shared/dangling", "../secret/new.ini", kNobody, false, "", ""},
      {"sticky/by_other", "../secret/root.ini", kNobody, false, "", ""},
      {"own/by_other", "../secret/root.ini", kNobody, true, "secret", "root.ini"},
      {"user/to_theirs", "their.ini", kNobody, true, "user", "their.ini"},
      {"user/to_root", "../secret/root.ini", kNobody, false, "", ""},
      {"shared/dir_by_other", "../secret", kNobody, false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Link(c.target, c.name, c.owner);
    std::string landed;
    // A directory link is met on the way to a name inside it.
    const bool is_dir = std::string(c.name).find("dir_") != std::string::npos;
    Status status = Placed(is_dir ? std::string(c.name) + "/x.ini" : c.name, true, &landed);
    if (c.followed) {
      ASSERT_TRUE(status.ok()) << status.ToString();
      EXPECT_EQ(Landing(c.lands_in, c.lands_as), landed);
    } else {
      EXPECT_TRUE(status.refused_link()) << status.ToString();
    }
  }
}

TEST_F(PlaceTest, TheLastLinkIsTheNameWhenNotFollowed) {
  Dir("shared", 0777);
  Link("../nowhere", "shared/WIN.bak", geteuid() == 0 ? kNobody : geteuid());
  std::string landed;
  ASSERT_TRUE(Placed("shared/WIN.bak", false, &landed).ok());
  EXPECT_EQ(Landing("shared", "WIN.bak"), landed);
}

TEST_F(PlaceTest, MissingNamesLoopsAndDevices) {
  std::string landed;
  // A file to be made: its directory must be there.
  ASSERT_TRUE(Placed("new.ini", true, &landed).ok());
  EXPECT_EQ(ENOENT, Placed("nodir/new.ini", true, &landed).error());
  // A loop of links is no planted link: it fails as the kernel fails it.
  Link("loop2", "loop1", geteuid());
  Link("loop1", "loop2", geteuid());
  Status loop = Placed("loop1", true, &landed);
  EXPECT_EQ(ELOOP, loop.error()) << loop.ToString();
  // /dev/stdout leads through the kernel's own links of /proc, and stays writable.
  Place place;
  Status status = PlaceForWrite("/dev/stdout", "/dev/stdout", true, &place);
  ASSERT_TRUE(status.ok()) << status.ToString();
  int fd = place.Open(O_WRONLY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

// Opens name through the walk with flags; the descriptor or -errno (a refusal: its code).
int OpenThroughWalk(const std::string& path, int flags, mode_t mode = 0) {
  Place place;
  Status status = PlaceForWrite(path, path, true, &place);
  if (!status.ok()) return status.error() < 0 ? status.error() : -status.error();
  int fd = place.Open(flags, mode);
  return fd >= 0 ? fd : (errno < 0 ? errno : -errno);
}

TEST_F(PlaceTest, TheKernelsLinksOfProcLeadOnlyToThisRunsOwnStreams) {
  // Standard output and error, by every name they have, stay writable.
  for (const char* name : {"/dev/stdout", "/dev/stderr", "/dev/fd/1", "/dev/fd/2",
                           "/proc/self/fd/1", "/proc/self/fd/2"}) {
    SCOPED_TRACE(name);
    const int fd = OpenThroughWalk(name, O_WRONLY);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
  }
  // Any other descriptor of this process, and every descriptor of another, leads wherever its
  // holder chose: a file of root's that the holder could only read, say.
  File("root.ini");
  const int held = open(At("root.ini").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  const std::string own = "/proc/self/fd/" + std::to_string(held);
  const std::string other = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(held);
  const std::string other_cwd = "/proc/" + std::to_string(child) + "/cwd/root.ini";
  Link(other, "to_other_fd", geteuid());
  for (const std::string& path : {own, other, other_cwd, At("to_other_fd")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(kRefusedLink, OpenThroughWalk(path, O_WRONLY | O_TRUNC));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(held);
  struct stat st;
  ASSERT_EQ(0, stat(At("root.ini").c_str(), &st));
  EXPECT_EQ(2, st.st_size);  // not truncated
}

TEST_F(PlaceTest, WhatALinkLeadsToIsJudgedByTheFileOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "giving links to another user needs root";
  Dir("shared", 0777);
  Dir("user", 0755, kNobody);
  Dir("secret", 0700);
  File("secret/root.ini");
  File("user/their.ini", kNobody);
  Link("../user/their.ini", "shared/LOG.TXT", kNobody);
  Link("../user", "shared/T", kNobody);
  Place place;
  ASSERT_TRUE(PlaceForWrite(At("shared/LOG.TXT"), "LOG", true, &place).ok());
  // The name the walk reached now names root's file (a hard link, which the kernel allows
  // where fs.protected_hardlinks=0): the descriptor opened shows it, nothing is truncated.
  ASSERT_EQ(0, rename(At("user/their.ini").c_str(), At("user/old.ini").c_str()));
  ASSERT_EQ(0, link(At("secret/root.ini").c_str(), At("user/their.ini").c_str()));
  errno = 0;
  EXPECT_EQ(-1, place.Open(O_WRONLY | O_TRUNC));
  EXPECT_EQ(kRefusedLink, errno);
  EXPECT_EQ(kRefusedLink, OpenThroughWalk(At("shared/LOG.TXT"), O_WRONLY | O_TRUNC));
  struct stat st;
  ASSERT_EQ(0, stat(At("secret/root.ini").c_str(), &st));
  EXPECT_EQ(2, st.st_size);
  // A new file would be root's, not the link owner's: it is not made.
  Link("../user/new.ini", "shared/NEW.TXT", kNobody);
  EXPECT_EQ(kRefusedLink, OpenThroughWalk(At("shared/NEW.TXT"), O_WRONLY | O_CREAT, 0600));
  EXPECT_NE(0, access(At("user/new.ini").c_str(), F_OK));
  // A directory link is judged by the directory reached: nobody's own, then root's.
  ASSERT_EQ(0, unlink(At("user/their.ini").c_str()));
  ASSERT_EQ(0, rename(At("user/old.ini").c_str(), At("user/their.ini").c_str()));
  int fd = OpenThroughWalk(At("shared/T/their.ini"), O_WRONLY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  ASSERT_EQ(0, unlink(At("shared/T").c_str()));
  Link("../secret", "shared/T", kNobody);
  EXPECT_EQ(kRefusedLink, OpenThroughWalk(At("shared/T/root.ini"), O_WRONLY));
}

TEST_F(PlaceTest, WhatIsOpenedMustBeAFileOfItsKind) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root";
  Dir("shared", 0777);
  Dir("own", 0755);
  File("own/root.ini");
  File("own/other.ini", kNobody);
  ASSERT_EQ(0, link(At("own/root.ini").c_str(), At("shared/LOG.TXT").c_str()));
  ASSERT_EQ(0, link(At("own/other.ini").c_str(), At("own/LINKED.TXT").c_str()));
  ASSERT_EQ(0, mkfifo(At("shared/fifo").c_str(), 0666));
  ASSERT_EQ(0, mkfifo(At("own/root_fifo").c_str(), 0666));
  ASSERT_EQ(0, mkfifo(At("shared/their_fifo").c_str(), 0666));
  ASSERT_EQ(0, lchown(At("shared/their_fifo").c_str(), kNobody, kNobody));
  struct Case {
    const char* path;
    int flags;
    int outcome;  // 0: opened
  };
  const Case kCases[] = {
      // A second link in a directory of others: not written, still read.
      {"shared/LOG.TXT", O_WRONLY | O_TRUNC, kRefusedHardLink},
      {"shared/LOG.TXT", O_RDONLY, 0},
      // Where only root makes names, a second link is root's own doing.
      {"own/LINKED.TXT", O_WRONLY, 0},
      // A FIFO is never written, nor waited on; read only when it is this user's or root's.
      {"shared/fifo", O_WRONLY, kNotRegularFile},
      {"own/root_fifo", O_RDONLY, 0},
      {"shared/their_fifo", O_RDONLY, kNotRegularFile},
      {"/dev/null", O_WRONLY | O_TRUNC, 0},
      {"/", O_WRONLY, -EISDIR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const int fd = OpenThroughWalk(c.path[0] == '/' ? c.path : At(c.path), c.flags);
    if (c.outcome == 0) {
      EXPECT_GE(fd, 0);
      if (fd >= 0) {
        EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
        close(fd);
      }
    } else {
      EXPECT_EQ(c.outcome, fd);
    }
  }
  struct stat st;
  ASSERT_EQ(0, stat(At("own/root.ini").c_str(), &st));
  EXPECT_EQ(2, st.st_size);
}

TEST_F(PlaceTest, PrivateDirectories) {
  struct Case {
    mode_t mode;
    uid_t owner;
    bool is_private;
  };
  const uid_t me = geteuid();
  const uid_t other = me == 0 ? kNobody : 0;
  const Case kCases[] = {{0700, me, true},       {0755, me, true},  {0775, me, false},
                         {0777, me, false},      {01777, me, true}, {0755, other, me == 0},
                         {01777, other, me == 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner));
    struct stat st = {};
    st.st_mode = S_IFDIR | c.mode;
    st.st_uid = c.owner;
    // Root's own directories and root's are trusted alike; another user's are not.
    EXPECT_EQ(c.owner == me || c.owner == 0 ? c.is_private : false, IsPrivateDir(st));
  }
}

}  // namespace
}  // namespace platform
