#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {
namespace {

std::optional<std::string> TestDrives(char drive) {
  const std::map<char, std::string> kDrives = {
      {'F', "/srv/f"}, {'G', "/srv/g/"}, {'R', "/"}, {'D', "."}, {'E', ""}};
  auto it = kDrives.find(drive);
  if (it == kDrives.end()) return std::nullopt;
  return it->second;
}

TEST(HostPathTest, MapsDrivesAndSeparators) {
  struct Case {
    const char* dos;
    const char* host;  // nullptr: names no file
  };
  const Case kCases[] = {
      {"F:\\WIN\\WIN.INI", "/srv/f/WIN/WIN.INI"},
      {"f:\\win.ini", "/srv/f/win.ini"},  // the drive letter is upper-cased for the lookup
      {"F:WIN.INI", "/srv/f/WIN.INI"},    // no root after the drive: the same directory
      {"F:", "/srv/f"},
      {"F:\\", "/srv/f/"},
      {"G:\\A", "/srv/g/A"},  // no doubled '/' when the directory ends in one
      {"G:A", "/srv/g/A"},
      {"R:\\etc\\x", "/etc/x"},
      {"D:\\W.INI", "./W.INI"},
      {"F:/mixed\\seps/x", "/srv/f/mixed/seps/x"},
      {"a\\b\\c.ini", "a/b/c.ini"},
      {".\\WIN.INI", "./WIN.INI"},
      {"/etc/app/win.ini", "/etc/app/win.ini"},
      {"\\\\x", "//x"},
      {"", ""},
      {"1:\\x", "1:/x"},  // not a drive: a digit
      {"Z:\\WIN.INI", nullptr},
      {"Z:", nullptr},
      {"E:\\x", nullptr},  // mapped to an empty text: not a directory
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dos);
    std::optional<std::string> host = HostPath(c.dos, TestDrives);
    if (c.host == nullptr) {
      EXPECT_FALSE(host.has_value());
    } else {
      ASSERT_TRUE(host.has_value());
      EXPECT_EQ(c.host, *host);
    }
  }
}

TEST(HostPathTest, DotsNeverLeaveTheDrive) {
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case kCases[] = {
      {"F:\\..\\x", "/srv/f/x"},
      {"F:\\a\\..\\..\\x", "/srv/f/x"},
      {"F:..\\x", "/srv/f/x"},  // no root after the drive: still the drive's root
      {"F:..", "/srv/f/"},
      {"F:\\..", "/srv/f/"},
      {"F:\\..\\..\\..\\etc\\passwd", "/srv/f/etc/passwd"},
      {"F:/../x", "/srv/f/x"},
      {"F:\\a\\b\\..\\c", "/srv/f/a/c"},
      {"F:\\a\\.\\b", "/srv/f/a/b"},
      {"F:.\\x", "/srv/f/x"},
      {"F:\\a\\b\\..", "/srv/f/a/"},  // ends in '..': a directory
      {"F:\\a\\..\\b\\", "/srv/f/b/"},
      {"G:\\..\\x", "/srv/g/x"},  // the directory ends in '/'
      {"R:\\..\\etc", "/etc"},
      {"D:\\..\\W.INI", "./W.INI"},
      {"F:\\...\\x", "/srv/f/.../x"},  // three dots are a name
      {"F:\\..x\\.y", "/srv/f/..x/.y"},
      {"..\\x", "../x"},  // no drive: as written
      {"a\\..\\..\\x", "a/../../x"},
      {"/srv/f/../x", "/srv/f/../x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dos);
    std::optional<std::string> host = HostPath(c.dos, TestDrives);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(c.host, *host);
  }
}

TEST(WindowsPathTest, RealDrivesUnlessMapped) {
  const auto kDrives = [](char drive) -> std::optional<std::string> {
    const std::map<char, std::string> kMap = {
        {'F', "D:\\srv\\f"}, {'G', "D:/srv/g/"}, {'H', "E:"}, {'E', ""}};
    auto it = kMap.find(drive);
    if (it == kMap.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    const char* dos;
    const char* windows;
  };
  const Case kCases[] = {
      {"F:\\WIN\\WIN.INI", "D:\\srv\\f\\WIN\\WIN.INI"},
      {"f:/win/win.ini", "D:\\srv\\f\\win\\win.ini"},
      {"F:WIN.INI", "D:\\srv\\f\\WIN.INI"},  // no root after the drive: the same directory
      {"F:", "D:\\srv\\f"},
      {"G:\\A", "D:\\srv\\g\\A"},  // '/' in the directory too, and no doubled separator
      {"H:\\A", "E:\\A"},          // a drive for a drive: its root
      {"H:A", "E:\\A"},
      {"C:\\WIN.INI", "C:\\WIN.INI"},  // not mapped: the real drive
      {"c:win.ini", "c:win.ini"},
      {"E:\\x", "E:\\x"},  // mapped to an empty text: the real drive
      {"/etc/app/win.ini", "\\etc\\app\\win.ini"},
      {".\\WIN.INI", ".\\WIN.INI"},
      {"//server/share/x", "\\\\server\\share\\x"},
      {"", ""},
      // '..' stays inside a mapped drive's directory; a real drive keeps it at its root itself.
      {"F:\\..\\x", "D:\\srv\\f\\x"},
      {"F:\\a\\..\\..\\x", "D:\\srv\\f\\x"},
      {"F:..\\x", "D:\\srv\\f\\x"},
      {"F:..", "D:\\srv\\f\\"},
      {"G:/../a/./b", "D:\\srv\\g\\a\\b"},
      {"H:..\\x", "E:\\x"},
      {"C:\\..\\x", "C:\\..\\x"},
      {"..\\x", "..\\x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(c.windows, WindowsPath(c.dos, kDrives));
  }
}

TEST(TempFileNameTest, FormFromAnyNumbers) {
  const unsigned kChars[5] = {0, 1, 10, 35, 36};
  EXPECT_EQ("K1601AZ0.TMP", TempFileName(kChars));
  const unsigned kLarge[5] = {4294967295u, 71, 72, 1000, 7};
  std::string name = TempFileName(kLarge);
  ASSERT_EQ(12u, name.size());
  EXPECT_TRUE(kovra::WildcardMatch("K16?????.TMP", name));
}

TEST(StatusTest, TextsOfErrors) {
  Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ("", ok.ErrorText());
  Status s = Status::Error(ENOENT, "open F:\\WIN.INI");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(ENOENT, s.error());
  EXPECT_EQ("No such file or directory", s.ErrorText());
  EXPECT_EQ("open F:\\WIN.INI: No such file or directory", s.ToString());
  EXPECT_EQ("Permission denied", Status::Error(EACCES, "x").ErrorText());
  Status zero = Status::Error(0, "x");  // never ok, even when the number was lost
  EXPECT_FALSE(zero.ok());
  EXPECT_FALSE(zero.ErrorText().empty());
}

TEST(PickTempFileNameTest, SkipsNamesTakenHereOrInTheDirectory) {
  // Draws give K1600000.TMP, K1611111.TMP, K1622222.TMP, ... in turn.
  unsigned next = 0;
  auto draw = [&next] { return next++ / 5; };
  std::vector<std::string> asked;
  auto exists = [&asked](const std::string& path) {
    asked.push_back(path);
    return path == "K1600000.TMP" || path == "C:\\TEMP\\K1611111.TMP";
  };
  EXPECT_EQ("K1622222.TMP", PickTempFileName("C:\\TEMP", draw, exists));
  EXPECT_EQ((std::vector<std::string>{"K1600000.TMP", "K1611111.TMP", "C:\\TEMP\\K1611111.TMP",
                                      "K1622222.TMP", "C:\\TEMP\\K1622222.TMP"}),
            asked);
}

TEST(PickTempFileNameTest, JoinsTheDirectoryOnce) {
  for (const char* dir : {"C:\\TEMP\\", "/tmp/", "C:"}) {
    SCOPED_TRACE(dir);
    std::vector<std::string> asked;
    auto exists = [&asked](const std::string& path) {
      asked.push_back(path);
      return false;
    };
    EXPECT_EQ("K1600000.TMP", PickTempFileName(
                                  dir, [] { return 0u; }, exists));
    EXPECT_EQ(std::string(dir) + "K1600000.TMP", asked.back());
  }
}

TEST(PickTempFileNameTest, AllTakenGivesTheLastDraw) {
  EXPECT_EQ("K1600000.TMP", PickTempFileName(
                                "", [] { return 0u; }, [](const std::string&) { return true; }));
}

}  // namespace
}  // namespace platform
