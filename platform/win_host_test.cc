#include "platform/win_host.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
// windows.h names CopyFile after its ANSI or wide form; here it is the Host's operation.
#undef CopyFile

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/crash_host.h"
#include "platform/host_contract_test.h"
#include "platform/mem_host.h"
#include "platform/paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The directory of this test program, where win_start_probe.exe is built beside it.
std::string ProgramDir() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  return dir.substr(0, dir.find_last_of('\\'));
}

// A fresh directory, mapped as drive T: and made the current directory until Remove.
class WinScratch {
 public:
  void Make() {
    char temp[MAX_PATH] = {};
    DWORD n = GetTempPathA(MAX_PATH, temp);
    ASSERT_GT(n, 0u);
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      std::string dir = std::string(temp, n) + "kovra_win_" +
                        std::to_string(GetCurrentProcessId()) + "_" + std::to_string(attempt);
      if (CreateDirectoryA(dir.c_str(), nullptr)) dir_ = dir;
    }
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(SetEnvironmentVariableA("KOVRA_DRIVE_T", dir_.c_str()));
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    old_cwd_ = cwd;
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  }
  void Remove() {
    if (dir_.empty()) return;
    SetCurrentDirectoryA(old_cwd_.c_str());
    SetEnvironmentVariableA("KOVRA_DRIVE_T", nullptr);
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    dir_.clear();
  }

  // name is relative to the directory, with '\'.
  std::string HostFile(const std::string& name) const { return dir_ + "\\" + name; }
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(HostFile(name)).parent_path());
    std::ofstream(HostFile(name), std::ios::binary) << bytes;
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
  // The file index: it changes when a file is replaced by another, not when it is rewritten.
  uint64_t FileIndex(const std::string& name) const {
    HANDLE h = CreateFileA(HostFile(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (h != INVALID_HANDLE_VALUE) GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  }
  DWORD Attributes(const std::string& name) const {
    return GetFileAttributesA(HostFile(name).c_str());
  }

  std::string dir_;

 private:
  std::string old_cwd_;
};

// The contract suite's view of a WinHost: the scratch directory is T: and the current
// directory.
class WinFixture : public HostFixture {
 public:
  ~WinFixture() override { scratch_.Remove(); }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(scratch_.Make()); }
  Host& host() override { return host_; }
  HostTraits traits() const override {
    HostTraits traits;
    traits.line_end = LineEnd::kCrLf;
    return traits;
  }
  std::string CurrentDir() const override { return "T:\\"; }
  void Put(const std::string& path, const std::string& bytes) override {
    scratch_.Put(NameOnScratch(path), bytes);
  }
  bool Has(const std::string& path) override {
    DWORD attributes = scratch_.Attributes(NameOnScratch(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  std::string Get(const std::string& path) override { return scratch_.Get(NameOnScratch(path)); }
  std::vector<std::string> Entries(const std::string& dir) override {
    return scratch_.Entries(NameOnScratch(dir));
  }
  // The read-only attribute.
  void MakeReadOnly(const std::string& path) override {
    EXPECT_TRUE(SetFileAttributesA(scratch_.HostFile(NameOnScratch(path)).c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  }
  void RenameOver(const std::string& from, const std::string& to) override {
    EXPECT_TRUE(MoveFileExA(scratch_.HostFile(NameOnScratch(from)).c_str(),
                            scratch_.HostFile(NameOnScratch(to)).c_str(),
                            MOVEFILE_REPLACE_EXISTING));
  }
  void UnsetEnv(const std::string& name) override {
    SetEnvironmentVariableA(name.c_str(), nullptr);
  }
  void CaptureConsole(const std::function<void()>& body, std::string* out,
                      std::string* err) override {
    const std::string names[2] = {scratch_.HostFile("console.out"),
                                  scratch_.HostFile("console.err")};
    const DWORD kStreams[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved[2], files[2];
    for (int i = 0; i < 2; ++i) {
      saved[i] = GetStdHandle(kStreams[i]);
      files[i] = CreateFileA(names[i].c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
      SetStdHandle(kStreams[i], files[i]);
    }
    body();
    std::string* texts[2] = {out, err};
    for (int i = 0; i < 2; ++i) {
      SetStdHandle(kStreams[i], saved[i]);
      CloseHandle(files[i]);
      *texts[i] = scratch_.Get(i == 0 ? "console.out" : "console.err");
      DeleteFileA(names[i].c_str());
    }
  }
  ConsoleTitles Titles() override { return host_.console_titles(); }

 private:
  WinScratch scratch_;
  WinHost host_;
};

std::unique_ptr<HostFixture> MakeWinFixture() { return std::make_unique<WinFixture>(); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(WinHost, HostContractTest,
                         testing::Values(HostFixtureMaker{"WinHost", &MakeWinFixture}));

namespace {

// The tests of what is this host's own: attributes, security, Windows paths, locks and starts.
class WinHostTest : public testing::Test, protected WinScratch {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Make()); }
  void TearDown() override { Remove(); }

  std::vector<std::string> ReadLines(const std::string& dos_path) {
    return ReadLinesOf(host_, dos_path);
  }
  static bool WriteNew(LineWriter& w) {
    w.WriteLine("new");
    return true;
  }

  WinHost host_;
};

// The user of this process, as the token names it.
std::vector<BYTE> UserSid() {
  HANDLE token = nullptr;
  std::vector<BYTE> sid;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

// kTruncate empties the existing file itself, which keeps its file index; a device takes text.
TEST_F(WinHostTest, WriterEmptiesTheFileItselfAndWritesDevices) {
  Put("out.txt", std::string(100, 'z'));
  const uint64_t before = FileIndex("out.txt");
  Status status;
  std::unique_ptr<LineWriter> w =
      host_.OpenLineWriter("T:\\OUT.TXT", LineEnd::kLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  w->WriteLine("n");
  EXPECT_TRUE(w->Close().ok());
  EXPECT_EQ("n\n", Get("out.txt"));
  EXPECT_EQ(before, FileIndex("out.txt"));

  w = host_.OpenLineWriter("NUL", LineEnd::kLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w) << status.ToString();  // a device: nothing to empty or flush
  w->WriteLine("lost");
  EXPECT_TRUE(w->Close().ok());

  // An empty path names no file.
  EXPECT_EQ(nullptr, host_.OpenLineWriter("", LineEnd::kLf, CreateMode::kTruncate, &status));
  EXPECT_EQ(ENOENT, status.error()) << status.ToString();
  EXPECT_EQ(nullptr, host_.OpenLineReader("", &status));
  EXPECT_EQ(ENOENT, status.error()) << status.ToString();
}

// In a directory where everyone may add files, an output with a second hard link is not
// emptied (the other name may be another user's link to a file they may not write); a file of
// one link there is written.
TEST_F(WinHostTest, OutputsWithAnotherHardLinkInAnOpenDirectoryAreRefused) {
  ASSERT_TRUE(CreateDirectoryA(HostFile("pub").c_str(), nullptr));
  // Everyone may add files: an access list of one entry.
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESS_A access = {};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.ptstrName = static_cast<LPSTR>(everyone);
  PACL acl = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, SetEntriesInAclA(1, &access, nullptr, &acl));
  std::string pub = HostFile("pub");
  (void)SetNamedSecurityInfoA(pub.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, acl, nullptr);
  LocalFree(acl);
  FreeSid(everyone);

  Put("root.txt", "root's\n");
  ASSERT_TRUE(
      CreateHardLinkA(HostFile("pub\\log.txt").c_str(), HostFile("root.txt").c_str(), nullptr));
  Status status;
  EXPECT_EQ(nullptr,
            host_.OpenLineWriter("T:\\PUB\\LOG.TXT", LineEnd::kLf, CreateMode::kTruncate, &status));
  EXPECT_EQ(kRefusedHardLink, status.error()) << status.ToString();
  EXPECT_EQ("root's\n", Get("root.txt"));
  Put("pub\\own.txt", "old\n");
  std::unique_ptr<LineWriter> w =
      host_.OpenLineWriter("T:\\PUB\\OWN.TXT", LineEnd::kLf, CreateMode::kTruncate, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  w->WriteLine("new");
  EXPECT_TRUE(w->Close().ok());
  EXPECT_EQ("new\n", Get("pub\\own.txt"));
}

// A temporary file lets in only this user, SYSTEM and the Administrators.
TEST_F(WinHostTest, ExclusiveFilesAreThisUsersAlone) {
  Status status;
  std::unique_ptr<LineWriter> w =
      host_.OpenLineWriter("T:\\K16NEW00.TMP", LineEnd::kLf, CreateMode::kExclusive, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  EXPECT_TRUE(w->Close().ok());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(DWORD{ERROR_SUCCESS},
            GetNamedSecurityInfoA(HostFile("K16NEW00.TMP").c_str(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &descriptor));
  ASSERT_NE(nullptr, dacl);
  std::vector<BYTE> user = UserSid();
  ASSERT_FALSE(user.empty());
  bool user_let_in = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
    PSID sid = &ace->SidStart;
    bool is_user = EqualSid(sid, user.data());
    user_let_in = user_let_in || is_user;
    EXPECT_TRUE(is_user || IsWellKnownSid(sid, WinLocalSystemSid) ||
                IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
  }
  LocalFree(descriptor);
  EXPECT_TRUE(user_let_in);
}

// The file made here is remembered by its full path: the Windows path of the name refuses a file
// moved onto it as the DOS path does.
TEST_F(WinHostTest, SwappedTemporaryFileIsRefusedByItsWindowsPath) {
  Put("theirs.tmp", "theirs\n");  // made while the temporary file exists: another file index
  Status status;
  std::unique_ptr<LineWriter> w =
      host_.OpenLineWriter("T:\\K16TEMP0.TMP", LineEnd::kLf, CreateMode::kExclusive, &status);
  ASSERT_NE(nullptr, w) << status.ToString();
  ASSERT_TRUE(w->Close().ok());
  ASSERT_TRUE(MoveFileExA(HostFile("theirs.tmp").c_str(), HostFile("K16TEMP0.TMP").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  for (const std::string& name : {HostFile("K16TEMP0.TMP"), dir_ + "/k16temp0.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nullptr, host_.OpenOwnLineReader(name, &status));
    EXPECT_TRUE(status.swapped_file()) << status.ToString();
    // An ordinary read takes the name as it is.
    EXPECT_NE(nullptr, host_.OpenLineReader(name, &status)) << status.ToString();
  }
}

TEST_F(WinHostTest, PathsAreWindowsPaths) {
  Put("Win\\Win.Ini", "[w]\r\n");
  // The real path without any variable, with either separator.
  for (const std::string& path : {dir_ + "\\WIN\\WIN.INI", dir_ + "/win/win.ini"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ((std::vector<std::string>{"[w]"}), ReadLines(path));
    EXPECT_TRUE(host_.FileExists(path));
  }
  EXPECT_EQ(dir_ + "\\WIN\\WIN.INI", host_.ResolvedPath("T:/WIN/WIN.INI"));
  EXPECT_EQ("C:\\WIN.INI", host_.ResolvedPath("C:\\WIN.INI"));  // no variable: the real drive

  // Past MAX_PATH, through the long-path prefix.
  std::vector<std::wstring> dirs;
  std::string deep = "T:";
  for (int i = 0; i < 30; ++i) {
    deep += "\\directory" + std::to_string(i);
    std::string full = host_.ResolvedPath(deep);
    dirs.push_back(L"\\\\?\\" + std::wstring(full.begin(), full.end()));
    ASSERT_TRUE(CreateDirectoryW(dirs.back().c_str(), nullptr));
  }
  std::string file = deep + "\\WIN.INI";
  ASSERT_GT(host_.ResolvedPath(file).size(), size_t{MAX_PATH});
  ASSERT_TRUE(host_.WriteFileAtomically(file, LineEnd::kHost, WriteNew).ok());
  EXPECT_EQ((std::vector<std::string>{"new"}), ReadLines(file));
  EXPECT_TRUE(host_.FileExists(file));
  EXPECT_TRUE(host_.RemoveFile(file).ok());
  for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) RemoveDirectoryW(dir->c_str());
}

TEST_F(WinHostTest, AtomicRewriteReplacesTheFileAndKeepsItsAttributes) {
  Put("win.ini", "old\r\n");
  ASSERT_TRUE(SetFileAttributesA(HostFile("win.ini").c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  uint64_t before = FileIndex("win.ini");
  Status status = host_.WriteFileAtomically("T:\\WIN.INI", LineEnd::kCrLf, WriteNew);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\r\n", Get("win.ini"));
  EXPECT_NE(before, FileIndex("win.ini"));  // a new file, moved over the old one
  EXPECT_EQ(DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
            Attributes("win.ini") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ((std::vector<std::string>{"win.ini"}), Entries());  // no new file left over
}

TEST_F(WinHostTest, AtomicRewriteOfAnOpenFileFailsWhole) {
  // Windows replaces no file that is open, even where the handle shares deletion: the move
  // fails, and the old text and no new file remain.
  Put("win.ini", "old\r\n");
  Status status;
  std::unique_ptr<LineReader> reader = host_.OpenLineReader("T:\\WIN.INI", &status);
  ASSERT_NE(nullptr, reader);
  status = host_.WriteFileAtomically("T:\\WIN.INI", LineEnd::kCrLf, WriteNew);
  if (status.ok()) {
    EXPECT_EQ("new\r\n", Get("win.ini"));  // a file system with POSIX rename semantics
  } else {
    EXPECT_EQ(EACCES, status.error()) << status.ToString();
    EXPECT_EQ("old\r\n", Get("win.ini"));
  }
  std::string line;
  ASSERT_TRUE(reader->ReadLine(&line));
  EXPECT_EQ("old", line);
  EXPECT_EQ((std::vector<std::string>{"win.ini"}), Entries());
}

// A program that holds the file open without sharing it stops a rewrite; a device is written.
TEST_F(WinHostTest, AtomicRewriteOfALockedFileIsRefused) {
  Put("locked.ini", "old\n");
  HANDLE lock =
      CreateFileA(HostFile("locked.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  Status status = host_.WriteFileAtomically("T:\\LOCKED.INI", LineEnd::kLf, WriteNew);
  EXPECT_EQ(EACCES, status.error()) << status.ToString();
  CloseHandle(lock);
  EXPECT_EQ("old\n", Get("locked.ini"));
  EXPECT_EQ((std::vector<std::string>{"locked.ini"}), Entries());
  EXPECT_TRUE(host_.WriteFileAtomically("NUL", LineEnd::kLf, WriteNew).ok());  // written to
}

TEST_F(WinHostTest, CopyFileMovesACompleteCopyOntoTheBackup) {
  constexpr DWORD kShown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  Put("win.ini", "a\r\nb");
  Put("win.bak", "old backup");
  ASSERT_TRUE(fs::create_directories(HostFile("sub")));
  ASSERT_TRUE(SetFileAttributesA(HostFile("win.ini").c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(HostFile("win.bak").c_str(), FILE_ATTRIBUTE_READONLY));
  const uint64_t old_backup = FileIndex("win.bak");
  Status status = host_.CopyFile("T:\\WIN.INI", "T:\\WIN.BAK");
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("a\r\nb", Get("win.bak"));
  EXPECT_NE(old_backup, FileIndex("win.bak"));  // a new file, moved onto the read-only old one
  EXPECT_EQ(DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY}, Attributes("win.bak") & kShown);
  const std::vector<std::string> kNames = {"sub", "win.bak", "win.ini"};
  EXPECT_EQ(kNames, Entries());

  // Failures leave the backup as it was, and no new file.
  ASSERT_TRUE(SetFileAttributesA(HostFile("win.bak").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(HostFile("win.ini").c_str(), FILE_ATTRIBUTE_NORMAL));
  Put("win.ini", "changed");
  struct Case {
    const char* from;
    const char* to;
    int error;
  };
  const Case kCases[] = {{"T:\\NONE.INI", "T:\\WIN.BAK", ENOENT},
                         {"T:\\SUB", "T:\\WIN.BAK", EISDIR},
                         {"T:\\WIN.INI", "T:\\NODIR\\WIN.BAK", ENOENT},
                         {"T:\\WIN.INI", "T:\\SUB", EISDIR},
                         {"T:\\WIN.INI", "T:\\WIN.BAK", EACCES}};  // held open below
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    // A program that holds the backup open without sharing it stops the move onto it.
    HANDLE holder = c.error == EACCES ? CreateFileA(HostFile("win.bak").c_str(), GENERIC_READ, 0,
                                                    nullptr, OPEN_EXISTING, 0, nullptr)
                                      : INVALID_HANDLE_VALUE;
    status = host_.CopyFile(c.from, c.to);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    EXPECT_EQ(c.error, status.error()) << status.ToString();
    EXPECT_EQ("a\r\nb", Get("win.bak"));
    EXPECT_EQ(DWORD{FILE_ATTRIBUTE_READONLY}, Attributes("win.bak") & kShown);
    EXPECT_EQ(kNames, Entries());
  }
}

// Wine makes no reparse points (its CreateSymbolicLinkW makes nothing) and shows every file of
// its Unix user as this user's: a link that another user planted cannot be refused there. What
// it shows is the owner check of an ordinary file; every write of the other tests goes along a
// path without reparse points, which the check lets through.
TEST_F(WinHostTest, OwnersOfFilesAndLinks) {
  Put("win.ini", "old\r\n");
  const WinHost::Owner owner = WinHost::OwnerOf(HostFile("win.ini"));
  // An elevated process makes the Administrators the owner of the files it creates.
  EXPECT_TRUE(owner == WinHost::Owner::kThisUser || owner == WinHost::Owner::kAdministrators);
  EXPECT_EQ(WinHost::Owner::kUnknown, WinHost::OwnerOf(HostFile("none.ini")));

  // Where this user may make a link (Windows, with the right or in developer mode), a write
  // goes through it to the file it leads to.
  if (CreateSymbolicLinkA(HostFile("link.ini").c_str(), HostFile("win.ini").c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      Attributes("link.ini") != INVALID_FILE_ATTRIBUTES) {
    Status status = host_.WriteFileAtomically("T:\\LINK.INI", LineEnd::kCrLf, WriteNew);
    ASSERT_TRUE(status.ok()) << status.ToString();
    EXPECT_EQ("new\r\n", Get("win.ini"));
  }
}

TEST_F(WinHostTest, LockIsWaitedForAndFollowsTheFileOfTheName) {
  Put("win.ini", "old\r\n");
  std::unique_ptr<FileLock> held, waiting;
  ASSERT_TRUE(host_.LockForUpdate("T:\\WIN.INI", 0, &held).ok());
  WinHost other;  // another run
  Status status = other.LockForUpdate("T:\\win.ini", 50, &waiting);
  EXPECT_TRUE(status.lock_timed_out()) << status.ToString();
  EXPECT_EQ(nullptr, waiting);

  // The holder reads the file (the lock byte lies past the text) and replaces it: the lock lets
  // the old file go for the move and then holds the new one.
  EXPECT_EQ((std::vector<std::string>{"old"}), ReadLines("T:\\WIN.INI"));
  status = host_.WriteFileAtomically("T:\\WIN.INI", LineEnd::kCrLf, WriteNew);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ("new\r\n", Get("win.ini"));
  status = host_.CopyFile("T:\\WIN.INI", "T:\\WIN.BAK");
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_TRUE(other.LockForUpdate("T:\\WIN.INI", 50, &waiting).lock_timed_out());

  held.reset();
  status = other.LockForUpdate("T:\\WIN.INI", 50, &waiting);
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_NE(nullptr, waiting);
}

TEST_F(WinHostTest, LockOfWhatIsNoFileHoldsNothing) {
  ASSERT_TRUE(fs::create_directories(HostFile("sub")));
  // No file yet: neither NTFS nor wine lock the directory that stands in for it.
  for (const char* path : {"T:\\NEW.INI", "T:\\NODIR\\NEW.INI", "T:\\SUB", "NUL"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<FileLock> first, second;
    Status status = host_.LockForUpdate(path, 0, &first);
    ASSERT_TRUE(status.ok()) << status.ToString();
    EXPECT_NE(nullptr, first);
    EXPECT_TRUE(host_.LockForUpdate(path, 0, &second).ok());
  }
  EXPECT_EQ((std::vector<std::string>{"sub"}), Entries());  // nothing made
}

TEST_F(WinHostTest, LockIsTakenAnewWhenAnotherFileTookTheName) {
  Put("win.ini", "old\r\n");
  Put("theirs.ini", "theirs\r\n");
  int races = 0;
  host_.set_lock_race_for_test([&] {
    if (races++ > 0) return;
    // Another run's update between the open and the lock: the open file goes aside (every
    // handle of it shares deletion) and a new one takes the name.
    ASSERT_TRUE(MoveFileA(HostFile("win.ini").c_str(), HostFile("old.ini").c_str()));
    ASSERT_TRUE(MoveFileA(HostFile("theirs.ini").c_str(), HostFile("win.ini").c_str()));
  });
  std::unique_ptr<FileLock> lock, probe;
  Status status = host_.LockForUpdate("T:\\WIN.INI", 1000, &lock);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(2, races);  // locked, found another file under the name, locked that
  WinHost other;
  EXPECT_TRUE(other.LockForUpdate("T:\\WIN.INI", 0, &probe).lock_timed_out());
  status = other.LockForUpdate("T:\\OLD.INI", 0, &probe);
  EXPECT_TRUE(status.ok()) << status.ToString();  // the first file's lock was let go
}

// The host's environment is the process's own, and the drives follow it as it is now.
TEST_F(WinHostTest, EnvironmentIsTheProcessEnvironment) {
  host_.SetEnv("KOVRA_TEST_VAR", "a b=c");
  char value[64] = {};
  GetEnvironmentVariableA("KOVRA_TEST_VAR", value, sizeof value);
  EXPECT_STREQ("a b=c", value);
  SetEnvironmentVariableA("KOVRA_TEST_VAR", nullptr);
  EXPECT_FALSE(host_.GetEnv("KOVRA_TEST_VAR").has_value());
  host_.SetEnv("BAD=NAME", "x");
  EXPECT_FALSE(host_.GetEnv("BAD").has_value());

  Put("u.ini", "u\n");
  EXPECT_FALSE(host_.FileExists("U:\\U.INI"));
  host_.SetEnv("KOVRA_DRIVE_U", dir_);
  EXPECT_TRUE(host_.FileExists("U:\\U.INI"));
  SetEnvironmentVariableA("KOVRA_DRIVE_U", nullptr);
  EXPECT_FALSE(host_.FileExists("U:\\U.INI"));
}

TEST_F(WinHostTest, ErrorNumbersReadAsOnTheOtherHosts) {
  struct Case {
    DWORD code;
    int error;
  };
  const Case kCases[] = {{ERROR_FILE_NOT_FOUND, ENOENT},
                         {ERROR_PATH_NOT_FOUND, ENOENT},
                         {ERROR_ACCESS_DENIED, EACCES},
                         {ERROR_SHARING_VIOLATION, EACCES},
                         {ERROR_FILE_EXISTS, EEXIST},
                         {ERROR_DISK_FULL, ENOSPC},
                         {ERROR_BAD_EXE_FORMAT, ENOEXEC},
                         {ERROR_WRITE_PROTECT, EROFS},
                         {0xFFFFu, EIO}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.error, WinHost::ErrnoFromWin32(c.code));
  }
  EXPECT_EQ("Permission denied", Status::Error(EACCES, "x").ErrorText());
}

// The console title is the window's title.
TEST_F(WinHostTest, SetConsoleTitlesNamesTheWindow) {
  ConsoleTitles titles;
  titles.console_title = "Console KOVRA 16";
  host_.SetConsoleTitles(titles);
  char shown[64] = {};
  if (GetConsoleTitleA(shown, sizeof shown) > 0) {
    EXPECT_STREQ("Console KOVRA 16", shown);
  }
}

// Waits until a started program has made its marker file (programs run on their own).
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}

TEST_F(WinHostTest, StartDetachedPassesWordsAndTheNullDevice) {
  ASSERT_TRUE(fs::create_directories(HostFile("bin")));
  ASSERT_TRUE(CopyFileA((ProgramDir() + "\\win_start_probe.exe").c_str(),
                        HostFile("bin\\probe.exe").c_str(), FALSE));
  // Words keep every byte: no shell, no wildcard, no variable, and quotes and backslashes
  // arrive as written.
  EXPECT_EQ(33, host_.StartDetached("T:\\BIN\\PROBE.EXE  " + HostFile("m1") +
                                    "  a*b \t %PATH% x\"y back\\\\ \\\""));
  ASSERT_TRUE(WaitForFile(HostFile("m1")));
  const std::string streams = "streams=" + std::to_string(FILE_TYPE_CHAR) + " " +
                              std::to_string(FILE_TYPE_CHAR) + " " +
                              std::to_string(FILE_TYPE_CHAR) + " console=0\n";
  EXPECT_EQ("a*b\n%PATH%\nx\"y\nback\\\\\n\\\"\n" + streams, Get("m1"));

  // A path without the extension, and a .COM name that only the .EXE stands for.
  EXPECT_EQ(33, host_.StartDetached("T:/bin/probe " + HostFile("m2")));
  EXPECT_EQ(33, host_.StartDetached(".\\BIN\\PROBE.COM " + HostFile("m3")));
  EXPECT_TRUE(WaitForFile(HostFile("m2")));
  EXPECT_TRUE(WaitForFile(HostFile("m3")));
}

TEST_F(WinHostTest, StartDetachedSearchesPathAndReportsFailures) {
  ASSERT_TRUE(fs::create_directories(HostFile("path2")));
  ASSERT_TRUE(fs::create_directories(HostFile("path1\\probe")));  // a directory is no program
  ASSERT_TRUE(CopyFileA((ProgramDir() + "\\win_start_probe.exe").c_str(),
                        HostFile("path2\\Probe.exe").c_str(), FALSE));
  Put("path2\\garbage.exe", "no program\r\n");
  std::optional<std::string> old_path = host_.GetEnv("PATH");
  host_.SetEnv("PATH", HostFile("path1") + ";;" + HostFile("path2"));
  int probe = host_.StartDetached("PROBE " + HostFile("m1"));
  int probe_exe = host_.StartDetached("probe.EXE " + HostFile("m2"));
  EXPECT_EQ(std::optional<bool>(true), host_.ProgramFound("probe x"));
  EXPECT_EQ(std::optional<bool>(false), host_.ProgramFound("NOSUCH.EXE"));
  EXPECT_EQ(std::optional<bool>(false), host_.ProgramFound("  "));
  int missing = host_.StartDetached("NOSUCH.EXE x");
  int garbage = host_.StartDetached("GARBAGE");
  host_.SetEnv("PATH", old_path.value_or(""));
  EXPECT_EQ(33, probe);
  EXPECT_EQ(33, probe_exe);
  EXPECT_EQ(2, missing);
  EXPECT_EQ(ENOEXEC, garbage);
  EXPECT_TRUE(WaitForFile(HostFile("m1")));
  EXPECT_TRUE(WaitForFile(HostFile("m2")));
  EXPECT_EQ(2, host_.StartDetached("T:\\NODIR\\X.EXE"));
  EXPECT_EQ(2, host_.StartDetached("T:\\path1\\probe"));
  EXPECT_EQ(2, host_.StartDetached("   "));
}

TEST_F(WinHostTest, StartDetachedRunsBatchFilesWithQuotedWords) {
  const std::string marker = HostFile("marker");
  Put("setup.bat", "@echo [%1][%2][%3]>\"" + marker + ".part\"\r\n@move \"" + marker +
                       ".part\" \"" + marker + "\" >NUL\r\n");
  EXPECT_EQ(33, host_.StartDetached("T:\\SETUP a&b c;d! e"));
  ASSERT_TRUE(WaitForFile(marker));
  // A word the interpreter would split or act on arrives quoted, and nothing else runs.
  EXPECT_EQ("[\"a&b\"][\"c;d!\"][e]\r\n", Get("marker"));
  // Words that the interpreter would expand or end a quote at are refused.
  EXPECT_EQ(EINVAL, host_.StartDetached("T:\\SETUP.BAT 100%"));
  EXPECT_EQ(EINVAL, host_.StartDetached("T:\\SETUP.BAT a\"&calc"));
  Put("other.cmd", "@echo off\r\n");  // .CMD is a batch file too
  EXPECT_EQ(EINVAL, host_.StartDetached("T:\\OTHER.CMD %PATH%"));
}

// A kill while the file is rewritten leaves the old or the new text, never a part of one.
TEST_F(WinHostTest, KillDuringRewriteLeavesOldOrNewFile) {
  const std::string probe = ProgramDir() + "\\win_start_probe.exe";
  const std::string line_a(30, 'A'), line_b(30, 'B');
  std::string text_a, text_b;
  for (int i = 0; i < 50000; ++i) {
    text_a += line_a + "\r\n";
    text_b += line_b + "\r\n";
  }
  Put("win.ini", text_a);
  int saw_b = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string command = "\"" + probe + "\" --rewrite \"" + HostFile("win.ini") + "\"";
    STARTUPINFOA info = {};
    info.cb = sizeof info;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(probe.c_str(), command.data(), nullptr, nullptr, FALSE,
                               DETACHED_PROCESS, nullptr, nullptr, &info, &process));
    Sleep(50 + 37 * round % 200);
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string now = Get("win.ini");
    EXPECT_TRUE(now == text_a || now == text_b) << "a file of " << now.size() << " bytes";
    if (now == text_b) ++saw_b;
  }
  // Temporary files of a killed rewrite may stay; no other name appears.
  for (const std::string& name : Entries()) {
    if (name != "win.ini") {
      EXPECT_TRUE(kovra::WildcardMatch("K16?????.TMP", name)) << name;
    }
  }
  RecordProperty("rounds_with_new_text", saw_b);
}

// ---- The steps on the disk, against the crash host's record of the same calls

// The calls that make a replacement durable, as this test program imports them: the pointers
// of its import table, swapped for recorders while a test runs.
extern "C" {
extern decltype(&::CreateFileW) __imp_CreateFileW;
extern decltype(&::FlushFileBuffers) __imp_FlushFileBuffers;
extern decltype(&::MoveFileExW) __imp_MoveFileExW;
extern decltype(&::DeleteFileW) __imp_DeleteFileW;
extern decltype(&::CreateHardLinkW) __imp_CreateHardLinkW;
}

std::vector<std::string>* g_win_steps = nullptr;
decltype(&::CreateFileW) g_create = nullptr;
decltype(&::FlushFileBuffers) g_flush = nullptr;
decltype(&::MoveFileExW) g_move = nullptr;
decltype(&::DeleteFileW) g_delete = nullptr;
decltype(&::CreateHardLinkW) g_link = nullptr;

// The last part of a path, upper case, a drawn temporary name masked.
std::string StepName(std::wstring path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path = path.substr(slash + 1);
  std::string name;
  for (wchar_t c : path) name.push_back(static_cast<char>(c >= L'a' && c <= L'z' ? c - 32 : c));
  const bool temp =
      name.size() == 12 && name.compare(0, 3, "K16") == 0 && name.compare(8, 4, ".TMP") == 0;
  return temp ? "<TMP>" : name;
}

HANDLE WINAPI RecordCreate(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                           DWORD disposition, DWORD flags, HANDLE templ) {
  HANDLE h = g_create(path, access, share, sa, disposition, flags, templ);
  if (h != INVALID_HANDLE_VALUE && disposition == CREATE_NEW) {
    g_win_steps->push_back("create " + StepName(path));
  }
  return h;
}

BOOL WINAPI RecordFlush(HANDLE h) {
  wchar_t path[MAX_PATH + 16] = {};
  const DWORD n = GetFinalPathNameByHandleW(h, path, MAX_PATH + 16, FILE_NAME_NORMALIZED);
  g_win_steps->push_back("flush " + (n > 0 && n < MAX_PATH + 16 ? StepName(path) : "?"));
  return g_flush(h);
}

BOOL WINAPI RecordMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const BOOL moved = g_move(from, to, flags);
  if (moved) {
    g_win_steps->push_back("move " + StepName(from) + " " + StepName(to) +
                           ((flags & MOVEFILE_WRITE_THROUGH) != 0 ? "" : " without write-through"));
  }
  return moved;
}

BOOL WINAPI RecordDelete(LPCWSTR path) {
  const BOOL deleted = g_delete(path);
  if (deleted) g_win_steps->push_back("delete " + StepName(path));
  return deleted;
}

BOOL WINAPI RecordLink(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES sa) {
  const BOOL linked = g_link(link, existing, sa);
  if (linked) g_win_steps->push_back("link " + StepName(existing) + " " + StepName(link));
  return linked;
}

// Swaps one entry of the import table, which may be write-protected.
template <typename Fn>
void Swap(Fn* entry, Fn replacement, Fn* saved) {
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old));
  if (saved != nullptr) *saved = *entry;
  *entry = replacement;
  VirtualProtect(entry, sizeof *entry, old, &old);
}

// Records the calls above into *steps while it lives.
class Win32Recorder {
 public:
  explicit Win32Recorder(std::vector<std::string>* steps) {
    g_win_steps = steps;
    Swap(&__imp_CreateFileW, &RecordCreate, &g_create);
    Swap(&__imp_FlushFileBuffers, &RecordFlush, &g_flush);
    Swap(&__imp_MoveFileExW, &RecordMove, &g_move);
    Swap(&__imp_DeleteFileW, &RecordDelete, &g_delete);
    Swap(&__imp_CreateHardLinkW, &RecordLink, &g_link);
  }
  ~Win32Recorder() {
    Swap<decltype(g_create)>(&__imp_CreateFileW, g_create, nullptr);
    Swap<decltype(g_flush)>(&__imp_FlushFileBuffers, g_flush, nullptr);
    Swap<decltype(g_move)>(&__imp_MoveFileExW, g_move, nullptr);
    Swap<decltype(g_delete)>(&__imp_DeleteFileW, g_delete, nullptr);
    Swap<decltype(g_link)>(&__imp_CreateHardLinkW, g_link, nullptr);
    g_win_steps = nullptr;
  }
};

// The crash host's record in the same words: the writes, closes and directory flushes have no
// call of their own here (MOVEFILE_WRITE_THROUGH makes a move durable before it returns, and
// a file's flush its name too).
std::vector<std::string> JournalSteps(const CrashJournal& journal) {
  std::map<int, std::string> names;
  std::vector<std::string> out;
  auto base = [](const std::string& key) { return StepName(std::wstring(key.begin(), key.end())); };
  for (const DiskStep& step : journal.steps()) {
    switch (step.kind) {
      case DiskStep::kCreate:
        names[step.file] = step.name;
        out.push_back("create " + base(step.name));
        break;
      case DiskStep::kFlushFile:
        out.push_back("flush " + base(names[step.file]));
        break;
      case DiskStep::kRename:
        if (names[step.file] == step.name) names[step.file] = step.to;
        out.push_back("move " + base(step.name) + " " + base(step.to));
        break;
      case DiskStep::kLink:
        out.push_back("link " + base(step.name) + " " + base(step.to));
        break;
      case DiskStep::kUnlink:
        out.push_back("delete " + base(step.name));
        break;
      default:
        break;
    }
  }
  return out;
}

// The steps of an update with a backup, a kept file and a removal: the scan's temporary file, the
// backup by copy and by link, the replacement by the temporary file, a new file, a kept file.
void UpdateSteps(Host& host) {
  Status status;
  std::unique_ptr<LineWriter> temp =
      host.OpenLineWriter("T:\\TEMP\\K1600001.TMP", LineEnd::kLf, CreateMode::kExclusive, &status);
  ASSERT_NE(nullptr, temp) << status.ErrorText();
  temp->WriteLine("[new]");
  ASSERT_TRUE(temp->Close().ok());
  ASSERT_TRUE(host.CopyFile("T:\\A.INI", "T:\\A.BAK").ok());
  ASSERT_TRUE(host.LinkOrCopyFile("T:\\A.INI", "T:\\A.GRB").ok());
  ASSERT_TRUE(host.ReplaceFileWith("T:\\TEMP\\K1600001.TMP", "T:\\A.INI").ok());
  ASSERT_TRUE(host.WriteFileAtomically("T:\\B.INI", LineEnd::kLf,
                                       [](LineWriter& w) {
                                         w.WriteLine("b");
                                         return true;
                                       })
                  .ok());
  temp = host.OpenLineWriter("T:\\K1600002.TMP", LineEnd::kLf, CreateMode::kExclusive, &status);
  ASSERT_NE(nullptr, temp) << status.ErrorText();
  temp->WriteLine("kept");
  ASSERT_TRUE(temp->Close().ok());
  ASSERT_TRUE(host.FlushToDisk("T:\\K1600002.TMP").ok());
  ASSERT_TRUE(host.RemoveFile("T:\\A.GRB").ok());
}

TEST_F(WinHostTest, ReplacementsFlushAndMoveWithWriteThroughAsTheCrashHostRecords) {
  ASSERT_TRUE(CreateDirectoryA("TEMP", nullptr));
  Put("A.INI", "[old]\r\n");
  std::vector<std::string> win_steps;
  {
    Win32Recorder recorder(&win_steps);
    ASSERT_NO_FATAL_FAILURE(UpdateSteps(host_));
  }
  MemHost mem;
  mem.AddDir("T:\\TEMP");
  CrashHost crash(mem);
  crash.PutFile("T:\\A.INI", "[old]\r\n");
  ASSERT_NO_FATAL_FAILURE(UpdateSteps(crash));
  EXPECT_EQ(JournalSteps(crash.journal()), win_steps);
  // Every move is durable before it returns, and follows the flush of what it moves.
  EXPECT_EQ(win_steps.end(),
            std::find_if(win_steps.begin(), win_steps.end(), [](const std::string& step) {
              return step.find("without write-through") != std::string::npos;
            }));
}

}  // namespace
}  // namespace platform
