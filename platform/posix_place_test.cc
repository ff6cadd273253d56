#include "platform/posix_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
