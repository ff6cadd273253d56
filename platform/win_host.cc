// platform/win_host.cc -- files, programs, clock and console of a Windows machine.
// rand_s, the system's random source, is declared only on request, before any C header.
#define _CRT_RAND_S
#include "platform/win_host.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "base/text.h"
#include "platform/buffered_io.h"
#include "platform/paths.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
// windows.h names CopyFile after its ANSI or wide form; here it is the Host's operation.
#undef CopyFile

namespace platform {
namespace {

// Paths this long or longer get the "\\?\" prefix; a directory needs room for an 8.3 name.
constexpr size_t kLongPathFrom = MAX_PATH - 12;
// The largest piece one ReadFile or WriteFile call is given.
constexpr DWORD kMaxIo = 1u << 30;
// File attributes that a replacing file takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Windows locks are mandatory: a locked byte can be neither read nor written through any other
// handle, not even one of this process. Every run therefore locks the one byte at 2^62, far past
// the end of any text file, where no reader or writer of the file ever comes.
constexpr DWORD kLockOffsetHigh = 0x40000000;
// The pauses of a wait for a lock: short at first, as most updates take milliseconds; longer
// while a big file is rewritten, so that waiting runs do not spin.
constexpr int kFirstLockPauseMs = 2;
constexpr int kLongestLockPauseMs = 50;

// The one place that turns a Win32 error code into a Status.
Status WinError(const std::string& context, DWORD code) {
  return Status::Error(WinHost::ErrnoFromWin32(code), context);
}
Status LastError(const std::string& context) { return WinError(context, GetLastError()); }

// Closes its handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // Gives the handle up without closing it.
  HANDLE Release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  // Closes the handle held and holds h instead.
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// Texts of the ANSI code page to UTF-16 and back. The wide calls see what the ANSI calls would.
std::wstring Widen(std::string_view s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), wide.data(), n);
  }
  return wide;
}

// Sets *lossy when a character has no form in the code page (it would come back as '?').
std::string Narrow(std::wstring_view w, bool* lossy) {
  *lossy = false;
  if (w.empty()) return std::string();
  // The UTF-8 code page takes no default-character flag; every character has a form there.
  BOOL used_default = FALSE;
  BOOL* used = GetACP() == CP_UTF8 ? nullptr : &used_default;
  int size = static_cast<int>(w.size());
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), size, nullptr, 0, nullptr, used);
  std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), size, narrow.data(), n, nullptr, used);
  *lossy = n <= 0 || used_default;
  return narrow;
}

bool HasLongPathPrefix(const std::wstring& path) { return path.rfind(L"\\\\?\\", 0) == 0; }
bool IsDevicePath(const std::wstring& path) { return path.rfind(L"\\\\.\\", 0) == 0; }

// path made absolute (GetFullPathNameW), with the long-path prefix when it is long; path as it
// is when it has a prefix already or cannot be made absolute.
std::wstring FullWidePath(const std::wstring& path) {
  if (path.empty() || HasLongPathPrefix(path) || IsDevicePath(path)) return path;
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  if (full.size() < kLongPathFrom || IsDevicePath(full)) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A Windows path (bytes) for the wide calls, with the long-path prefix where it is needed.
std::wstring WideWindowsPath(const std::string& path) {
  std::wstring wide = Widen(path);
  return wide.size() < kLongPathFrom ? wide : FullWidePath(wide);
}

// The directory part of a Windows path, keeping the separator of a root ("C:\", "\") and the
// drive of a drive-relative name ("C:"); "" for a bare name.
template <typename String>
String DirPart(const String& path) {
  size_t last = path.find_last_of(static_cast<typename String::value_type>('\\'));
  if (last == String::npos) {
    bool drive = path.size() >= 2 && path[1] == ':';
    return drive ? path.substr(0, 2) : String();
  }
  bool root = last == 0 || (last == 2 && path[1] == ':');
  return path.substr(0, root ? last + 1 : last);
}

template <typename String>
String BasePart(const String& path) {
  size_t last = path.find_last_of(static_cast<typename String::value_type>('\\'));
  if (last != String::npos) return path.substr(last + 1);
  bool drive = path.size() >= 2 && path[1] == ':';
  return drive ? path.substr(2) : path;
}

// dir + '\' + name; no separator after a root, a drive or an empty directory.
template <typename String>
String JoinPath(const String& dir, const String& name) {
  if (dir.empty()) return name;
  auto last = dir.back();
  if (last == '\\' || last == ':') return dir + name;
  String joined = dir;
  joined.push_back('\\');
  return joined + name;
}

HANDLE OpenShared(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The error of a failed open of path: EISDIR for a directory (which Windows refuses with "access
// denied"), else the Win32 error code (by default the last one).
Status OpenError(const std::string& context, const std::wstring& path,
                 DWORD code = GetLastError()) {
  if (IsDirectory(path)) return Status::Error(EISDIR, context);
  return WinError(context, code);
}

bool IsDisk(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

Status WriteAll(HANDLE h, std::string_view bytes, const std::string& context) {
  while (!bytes.empty()) {
    DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), kMaxIo));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), piece, &written, nullptr)) return LastError(context);
    if (written == 0) return WinError(context, ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return Status::Ok();
}

// Reads up to size bytes; *got 0 at the end (a closed pipe is an end too).
Status ReadSome(HANDLE h, char* buffer, size_t size, size_t* got, const std::string& context) {
  DWORD n = 0;
  if (!::ReadFile(h, buffer, static_cast<DWORD>(std::min<size_t>(size, kMaxIo)), &n, nullptr)) {
    DWORD code = GetLastError();
    if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) return WinError(context, code);
    n = 0;
  }
  *got = n;
  return Status::Ok();
}

// Flushes a file to disk. Devices and pipes have nothing to flush.
Status SyncHandle(HANDLE h, const std::string& context) {
  if (!IsDisk(h) || FlushFileBuffers(h)) return Status::Ok();
  return LastError(context);
}

// Empties a file from its start; devices have nothing to empty.
Status Truncate(HANDLE h, const std::string& context) {
  if (!IsDisk(h) || SetEndOfFile(h)) return Status::Ok();
  return LastError(context);
}

class HandleLineReader : public BufferedLineReader {
 public:
  HandleLineReader(HANDLE h, std::string path, size_t buffer_size)
      : BufferedLineReader(buffer_size), h_(h), path_(std::move(path)) {}

 protected:
  Status Fill(char* buffer, size_t size, size_t* got) override {
    return ReadSome(h_.get(), buffer, size, got, "read " + path_);
  }

 private:
  Handle h_;
  std::string path_;
};

class HandleLineWriter : public BufferedLineWriter {
 public:
  // sync: flush the file to disk before it is closed.
  HandleLineWriter(HANDLE h, LineEnd end, std::string path, bool sync)
      : BufferedLineWriter(end, kFileBufferSize), h_(h), path_(std::move(path)), sync_(sync) {}
  ~HandleLineWriter() override { (void)Close(); }

  // Closes without flushing to disk: the file is about to be removed.
  void Abandon() {
    sync_ = false;
    (void)Close();
  }

 protected:
  Status Sink(std::string_view bytes) override {
    return WriteAll(h_.get(), bytes, "write " + path_);
  }
  Status Finish() override {
    Status status = sync_ ? SyncHandle(h_.get(), "sync " + path_) : Status::Ok();
    if (!CloseHandle(h_.Release()) && status.ok()) status = LastError("close " + path_);
    return status;
  }

 private:
  Handle h_;
  std::string path_;
  bool sync_;
};

// Rewrites target where it stands. The text is collected first, so that a fill that gives up
// leaves the file as it was.
Status RewriteInPlace(const std::wstring& target, const std::string& path, LineEnd end,
                      const std::function<bool(LineWriter&)>& fill) {
  std::string text;
  StringLineWriter collect(end, &text);
  if (!fill(collect)) return Status::Error(ECANCELED, "write " + path);
  Status status = collect.Close();
  if (!status.ok()) return status;
  Handle h(OpenShared(target, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!h.valid()) return OpenError("open " + path, target);
  status = Truncate(h.get(), "truncate " + path);
  if (status.ok()) status = WriteAll(h.get(), text, "write " + path);
  if (status.ok()) status = SyncHandle(h.get(), "sync " + path);
  if (!CloseHandle(h.Release()) && status.ok()) status = LastError("close " + path);
  return status;
}

// The path that a symbolic link (or another reparse point) finally names, or nothing.
std::optional<std::wstring> FinalPath(HANDLE h) {
  DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0) return std::nullopt;
  std::wstring path(n, L'\0');
  n = GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= path.size()) return std::nullopt;
  path.resize(n);
  return path;
}

// What a new file that is to be moved over a name needs to know of the file there.
struct ReplacedFile {
  bool exists = false;
  bool device = false;  // a device is written to, never replaced by a file
  DWORD attributes = 0;
};

// Refuses a target that may not be replaced: a directory, the DOS read-only attribute (the
// file is not to be written, whoever runs the program), and what opening it for writing
// refuses (its own access rules, other programs that have it open), which would refuse the
// move too. A target behind a symbolic link becomes the path the link finally names.
Status InspectReplacedFile(std::wstring* target, const std::string& path, ReplacedFile* found) {
  found->attributes = GetFileAttributesW(target->c_str());
  found->exists = found->attributes != INVALID_FILE_ATTRIBUTES;
  if (!found->exists) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Status::Ok() : LastError("write " + path);
  }
  if ((found->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::Error(EISDIR, "write " + path);
  }
  if ((found->attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Status::Error(EACCES, "write " + path);
  }
  Handle probe(OpenShared(*target, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!probe.valid()) return LastError("write " + path);
  found->device = !IsDisk(probe.get());
  if (!found->device && (found->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    std::optional<std::wstring> final_path = FinalPath(probe.get());
    if (final_path.has_value()) {
      *target = *final_path;
      DWORD final_attributes = GetFileAttributesW(target->c_str());
      if (final_attributes != INVALID_FILE_ATTRIBUTES) found->attributes = final_attributes;
    }
  }
  return Status::Ok();
}

// The identity of the file that h names, or nothing when it cannot be read.
std::optional<WinHost::FileId> IdOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  return WinHost::FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// True when both handles are one file (the same volume and file index).
bool SameFile(HANDLE a, HANDLE b) {
  std::optional<WinHost::FileId> ia = IdOf(a);
  return ia.has_value() && ia == IdOf(b);
}

// A handle of what path names with no access but to its attributes, or (owner set) to its
// owner too: the name itself where it is a reparse point (follow unset), else what it leads to.
// Directories open too.
HANDLE OpenName(const std::wstring& path, bool follow, bool owner = false) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return OpenShared(path, owner ? READ_CONTROL : 0, OPEN_EXISTING, flags);
}

// True when the file from names (through reparse points) is the one that the name to itself is.
bool SameFileAsName(const std::wstring& from, const std::wstring& to) {
  Handle a(OpenName(from, true));
  Handle b(OpenName(to, false));
  return a.valid() && b.valid() && SameFile(a.get(), b.get());
}

// True when path names the file that h has open.
bool NamesFile(const std::wstring& path, HANDLE h) {
  Handle now(OpenName(path, true));
  return now.valid() && SameFile(now.get(), h);
}

// The key of a temporary file made here: its full path in upper case, as the file system
// matches names without regard to case. The case mapping of kernel32 (LCMapStringW), not
// user32's CharUpperBuffW: loading user32 sets up a window station, a good part of a small
// run's start.
std::wstring MadeHereKey(const std::wstring& path) {
  const std::wstring full = FullWidePath(path);
  if (full.empty()) return full;
  std::wstring key(full.size(), L'\0');
  const int n =
      LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, full.data(), static_cast<int>(full.size()),
                   key.data(), static_cast<int>(key.size()));
  return n == static_cast<int>(full.size()) ? key : full;
}

// ---- Owners and reparse points

// A security identifier, copied out of the buffer that held it.
using Sid = std::vector<BYTE>;

Sid CopyOfSid(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return Sid();
  Sid copy(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return Sid();
  return copy;
}

// The user of this process, from its token; empty when it cannot be read.
Sid CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return Sid();
  Handle closer(token);
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return Sid();
  // Of DWORDs: TOKEN_USER holds a pointer and must be aligned.
  std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return Sid();
  return CopyOfSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

Sid WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  Sid sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return Sid();
  sid.resize(size);
  return sid;
}

// The owner of what h names; empty when it cannot be read.
Sid OwnerSid(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return Sid();
  }
  Sid copy = CopyOfSid(owner);
  LocalFree(descriptor);
  return copy;
}

WinHost::Owner SortOwner(Sid owner) {
  if (owner.empty()) return WinHost::Owner::kUnknown;
  Sid user = CurrentUserSid();
  if (!user.empty() && EqualSid(owner.data(), user.data())) return WinHost::Owner::kThisUser;
  if (IsWellKnownSid(owner.data(), WinBuiltinAdministratorsSid)) {
    return WinHost::Owner::kAdministrators;
  }
  if (IsWellKnownSid(owner.data(), WinLocalSystemSid)) return WinHost::Owner::kSystem;
  return WinHost::Owner::kOther;
}

// True when a write may go through the reparse point at path: its owner is this user, the
// Administrators or SYSTEM, or it is owned by the owner of what it leads to, who could write
// there anyway. A reparse point that redirects nothing (a placeholder of a cloud file) leads to
// itself, and so passes when it can be read at all. The owner is taken from the handle of the
// reparse point itself (FILE_FLAG_OPEN_REPARSE_POINT). Where only the owner of the target
// vouches for it, *judged is the identity of the target so judged: the file that a write then
// opens must be that one, or the point was swapped between the two looks.
bool MayGoThrough(const std::wstring& path, std::optional<WinHost::FileId>* judged) {
  Handle point(OpenName(path, false, true));
  if (!point.valid()) return false;
  Sid owner = OwnerSid(point.get());
  WinHost::Owner kind = SortOwner(owner);
  if (kind != WinHost::Owner::kOther) return kind != WinHost::Owner::kUnknown;
  Handle target(OpenName(path, true, true));
  Sid target_owner = target.valid() ? OwnerSid(target.get()) : Sid();
  if (target_owner.empty() || !EqualSid(owner.data(), target_owner.data())) return false;
  if (judged != nullptr) *judged = IdOf(target.get());
  return judged == nullptr || judged->has_value();
}

// Whether a user other than this one, the Administrators and SYSTEM may make names in the
// directory dir: its owner is another, or its access list lets another add a file (no list at
// all lets everyone).
bool OthersCanWriteDir(const std::wstring& dir) {
  Handle h(OpenName(dir, true, true));
  if (!h.valid()) return true;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h.get(), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  WinHost::Owner kind = SortOwner(CopyOfSid(owner));
  bool others =
      kind == WinHost::Owner::kOther || kind == WinHost::Owner::kUnknown || dacl == nullptr;
  constexpr DWORD kMakesNames =
      FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
  for (DWORD i = 0; !others && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kMakesNames) == 0) continue;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    WinHost::Owner who = SortOwner(CopyOfSid(sid));
    others = who == WinHost::Owner::kOther || who == WinHost::Owner::kUnknown;
  }
  LocalFree(descriptor);
  return others;
}

// The length of the root of a full path: "C:\", "\\server\share\", "\\?\C:\",
// "\\?\UNC\server\share\"; a root cannot be a link that another user planted.
size_t RootLength(const std::wstring& full) {
  size_t start = 0;
  bool unc = false;
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = 8;
    unc = true;
  } else if (HasLongPathPrefix(full)) {
    start = 4;
  } else if (full.rfind(L"\\\\", 0) == 0) {
    start = 2;
    unc = true;
  }
  size_t end = full.find(L'\\', start);  // after the drive, a volume name, or the server
  if (unc && end != std::wstring::npos) end = full.find(L'\\', end + 1);  // after the share
  return end == std::wstring::npos ? full.size() : end + 1;
}

// Fails with kRefusedLink (context "write " + shown) when a reparse point through which a write
// of path would go may not be gone through (MayGoThrough): one on a directory on the way, and
// with check_last one at path itself. A write that replaces the name by a rename sets check_last
// false: a reparse point there is replaced, not gone through. Components past the first that
// does not exist are not looked at; nothing can lead through them yet.
//
// Under wine this cannot be seen at work: wine makes no reparse points (CreateSymbolicLinkW
// makes nothing), shows a Unix symbolic link to a directory as one whose owner is that of the
// directory it leads to, and shows all files of the Unix user as this user's.
Status RefuseForeignReparsePoints(const std::wstring& path, bool check_last,
                                  const std::string& shown,
                                  std::optional<WinHost::FileId>* judged_last = nullptr) {
  std::wstring full = FullWidePath(path);
  if (full.empty() || IsDevicePath(full)) return Status::Ok();
  const size_t root = RootLength(full);
  while (full.size() > root && full.back() == L'\\') full.pop_back();
  const size_t last = check_last ? full.size() : full.rfind(L'\\');
  if (last == std::wstring::npos) return Status::Ok();
  for (size_t at = root; at < last;) {
    const size_t next = std::min(full.find(L'\\', at), last);
    const std::wstring prefix = full.substr(0, next);
    DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) break;
    const bool is_last = next == full.size();
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !MayGoThrough(prefix, is_last ? judged_last : nullptr)) {
      return Status::Error(kRefusedLink, "write " + shown);
    }
    at = next + 1;
  }
  return Status::Ok();
}

// A security descriptor that lets only this process's user, SYSTEM and the Administrators (who
// may read every file anyway) open a file: that of a temporary file. The DACL is protected, so
// that the directory's inheritable entries are not added to it.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    Sid sids[] = {CurrentUserSid(), WellKnownSid(WinLocalSystemSid),
                  WellKnownSid(WinBuiltinAdministratorsSid)};
    DWORD size = sizeof(ACL);
    for (const Sid& sid : sids) {
      if (sid.empty()) return;
      size += static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) + sid.size());
    }
    acl_.resize(size / sizeof(DWORD) + 1);  // of DWORDs: an ACL is DWORD aligned
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!InitializeAcl(acl, size, ACL_REVISION)) return;
    for (Sid& sid : sids) {
      if (!AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid.data())) return;
    }
    ok_ = InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
          SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  // For CreateFileW; nullptr when the descriptor could not be made.
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

 private:
  std::vector<DWORD> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
  bool ok_ = false;
};

// ---- Locks

enum class LockTry : uint8_t { kTaken, kBusy, kNoLocks, kFailed };

// One try for the lock byte of h, without waiting; *error is set on kFailed.
LockTry TryLock(HANDLE h, DWORD* error) {
  OVERLAPPED at = {};
  at.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return LockTry::kTaken;
  }
  *error = GetLastError();
  switch (*error) {
    case ERROR_LOCK_VIOLATION:
      return LockTry::kBusy;
    // A file system or a handle (a directory's) that takes no locks: the update is not refused
    // for that.
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_HANDLE:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return LockTry::kNoLocks;
    default:
      return LockTry::kFailed;
  }
}

// Unlocks and closes. The unlock comes first: Windows may take its time over the locks of a
// closed handle.
void ReleaseLock(Handle* h) {
  if (!h->valid()) return;
  OVERLAPPED at = {};
  at.OffsetHigh = kLockOffsetHigh;
  (void)UnlockFileEx(h->get(), 0, 1, 0, &at);
  h->Reset();
}

// What one try of LockForUpdate locks.
enum class LockTarget : uint8_t {
  kFile,       // the file at the path
  kDirectory,  // its directory, while no file exists there
  kGone,       // a file that went between the look and the open: try again at once
  kNone,       // a directory, a device, a file that cannot be opened: the update meets them at
               // its own steps, with their own messages, and needs no lock
};

// Opens what to lock for path into *h. The file is opened for each try only: a run that held it
// open while it waits would stop the holder's move onto the name.
LockTarget OpenLockTarget(const std::wstring& path, Handle* h) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
    std::wstring dir = DirPart(path);
    h->Reset(OpenShared(dir.empty() ? L"." : dir, GENERIC_READ, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS));
    return h->valid() ? LockTarget::kDirectory : LockTarget::kNone;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return LockTarget::kNone;
  }
  h->Reset(OpenShared(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!h->valid())
    return GetLastError() == ERROR_FILE_NOT_FOUND ? LockTarget::kGone : LockTarget::kNone;
  return IsDisk(h->get()) ? LockTarget::kFile : LockTarget::kNone;
}

// True when path still names what was locked through h (INVALID_HANDLE_VALUE: a lock that
// holds nothing): another run may have moved a new file onto the name, or made the missing one,
// between the open and the lock, and the lock must be that of the file the name holds now.
bool StillLocked(const std::wstring& path, LockTarget target, HANDLE h) {
  if (target == LockTarget::kDirectory) {
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  return h == INVALID_HANDLE_VALUE || NamesFile(path, h);
}

// MoveFileExW onto to, tried again for a moment while another program has to open: a run that
// waits for the lock of the file opens it for an instant at each try.
DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) {
  DWORD pause_ms = 1;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return ERROR_SUCCESS;
    }
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 4) {
      return error;
    }
    Sleep(pause_ms);
    pause_ms *= 2;
  }
}

// Creates a new file under a fresh name from fresh_name in dir, for writing and shared with no
// one: no other program opens it while it is written. Returns the handle and sets *path, or
// returns INVALID_HANDLE_VALUE and sets *error.
HANDLE CreateFresh(const std::wstring& dir, const std::function<std::string()>& fresh_name,
                   std::wstring* path, DWORD* error) {
  *error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = JoinPath(dir, Widen(fresh_name()));
    HANDLE h = CreateFileW(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    *error = GetLastError();
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Gives path those of attributes that a file takes over (kKeptAttributes and the read-only
// attribute), and no others. Best effort: a file system that keeps fewer keeps what it can.
void SetAttributes(const std::wstring& path, DWORD attributes) {
  attributes &= kKeptAttributes | FILE_ATTRIBUTE_READONLY;
  (void)SetFileAttributesW(path.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
}

// Deletes a new file that will not be used, also when it was given the read-only attribute.
void DeleteNewFile(const std::wstring& path) {
  SetAttributes(path, 0);
  (void)DeleteFileW(path.c_str());
}

// A word of a command line as the C run time of a Windows program splits it back: quoted when
// it holds a blank or a '"', with the backslashes before a '"' doubled.
std::wstring QuoteArgument(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a '"' (escaped as \"), every backslash is doubled; elsewhere they stand as they are.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');  // the closing quote follows
  out.push_back(L'"');
  return out;
}

// True when the command interpreter could read the word as more than one argument or expand a
// part of it: such words are refused in a batch file's command line.
bool UnsafeForInterpreter(std::string_view word) {
  for (char c : word) {
    if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// A word for the command interpreter: quoted when it holds a character that would split it or
// act as an operator. REQUIRES: !UnsafeForInterpreter(word).
std::string QuoteForInterpreter(const std::string& word) {
  if (word.find_first_of(" \t&|<>^(),;=!") == std::string::npos) return word;
  return "\"" + word + "\"";
}

// Finds the program for name in dir (Windows paths): the name as written, else its stem with
// ".COM", ".EXE" and ".BAT", in that order, as DOS looks for a program. The file system matches
// case. Returns "" when none is a file.
std::string FindProgramIn(const std::string& dir, const std::string& name) {
  std::string stem(kovra::ProgramStem(name));
  for (const std::string& candidate : {name, stem + ".COM", stem + ".EXE", stem + ".BAT"}) {
    std::string path = JoinPath(dir, candidate);
    DWORD attributes = GetFileAttributesW(WideWindowsPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return path;
    }
  }
  return std::string();
}

// The result of a start that failed with error (a C library number): the error itself when it
// is below 32, else 31, so that it can never read as started (33) or as not found (2) by chance.
int StartResult(int error) { return error >= 1 && error <= 31 ? error : 31; }

// Starts application with the command line, detached, its standard streams the null device.
// Returns 0 or the Win32 error.
DWORD CreateDetached(const std::wstring& application, std::wstring command_line) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  Handle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr));
  if (!null.valid()) return GetLastError();

  STARTUPINFOEXW info = {};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = info.StartupInfo.hStdOutput = info.StartupInfo.hStdError =
      null.get();
  DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  // The program inherits the null device and nothing else, not even an inheritable handle
  // that this process was given.
  HANDLE inherited[1] = {null.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string list_bytes(size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  bool have_list = size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size);
  if (have_list && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                             sizeof inherited, nullptr, nullptr)) {
    info.StartupInfo.cb = sizeof info;
    info.lpAttributeList = list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    info.StartupInfo.cb = sizeof info.StartupInfo;
  }
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                flags, nullptr, nullptr, &info.StartupInfo, &process);
  DWORD error = started ? 0 : GetLastError();
  if (have_list) DeleteProcThreadAttributeList(list);
  if (started) {
    // Nothing waits for the program: its handles go at once.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return error;
}

}  // namespace

// A lock of LockForUpdate: a handle of the file whose lock byte it holds, or none where the
// file system keeps no locks. It is listed in its host's table while it lives, so that a move
// onto the file can let the handle go and lock the new file (WinHost::MoveOver).
class WinFileLock : public FileLock {
 public:
  using Table = std::vector<WinFileLock*>;
  WinFileLock(HANDLE h, std::shared_ptr<Table> table) : h_(h), table_(std::move(table)) {
    table_->push_back(this);
  }
  WinFileLock(const WinFileLock&) = delete;
  WinFileLock& operator=(const WinFileLock&) = delete;
  ~WinFileLock() override {
    ReleaseLock(&h_);
    table_->erase(std::remove(table_->begin(), table_->end(), this), table_->end());
  }

  // True when the lock is held on the file that file names.
  bool Holds(HANDLE file) const { return h_.valid() && SameFile(h_.get(), file); }
  void Release() { ReleaseLock(&h_); }
  // Locks the file that path names now, without waiting; holds nothing when another run took
  // it meanwhile.
  void Retake(const std::wstring& path) {
    ReleaseLock(&h_);
    h_.Reset(OpenShared(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    DWORD error = 0;
    if (h_.valid() && TryLock(h_.get(), &error) != LockTry::kTaken) h_.Reset();
  }

 private:
  Handle h_;
  std::shared_ptr<Table> table_;
};

int WinHost::ErrnoFromWin32(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_NO_MORE_FILES:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_INVALID_EXE_SIGNATURE:
      return ENOEXEC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_CANCELLED:
    case ERROR_OPERATION_ABORTED:
      return ECANCELED;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return ENOSYS;
    default:
      return EIO;
  }
}

WinHost::WinHost() : held_locks_(std::make_shared<std::vector<WinFileLock*>>()) {
  // Seeded from the system's random source, mixed with the process and the clocks: two runs
  // at the same moment must not draw the same names.
  unsigned int drawn[4] = {0, 0, 0, 0};
  for (unsigned int& d : drawn) {
    if (rand_s(&d) != 0) d = 0;
  }
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::seed_seq seq{drawn[0],
                    drawn[1],
                    drawn[2],
                    drawn[3],
                    static_cast<unsigned int>(GetCurrentProcessId()),
                    static_cast<unsigned int>(counter.QuadPart),
                    static_cast<unsigned int>(counter.QuadPart >> 32),
                    static_cast<unsigned int>(now),
                    static_cast<unsigned int>(time(nullptr))};
  random_.seed(seq);
}

std::string WinHost::ResolvedPath(const std::string& path) {
  return WindowsPath(path, [this](char drive) -> std::optional<std::string> {
    std::optional<std::string> dir = GetEnv(std::string("KOVRA_DRIVE_") + drive);
    if (!dir.has_value() || dir->empty()) return std::nullopt;
    return dir;
  });
}

std::wstring WinHost::WidePath(const std::string& path) {
  return WideWindowsPath(ResolvedPath(path));
}

std::optional<unsigned long> WinHost::Attributes(const std::string& path) {
  if (path.empty()) return std::nullopt;
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

std::unique_ptr<LineReader> WinHost::OpenLineReader(const std::string& path, Status* status) {
  return OpenReader(path, false, status);
}

Status WinHost::OpenBackup(const std::string& backup, const std::string& file,
                           BackupSource* source) {
  const Status status = CheckWrite(backup, true);
  if (!status.ok()) return status;
  return Host::OpenBackup(backup, file, source);
}

Status WinHost::CheckWrite(const std::string& path, bool follow_last) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return Status::Ok();
  Status status = RefuseForeignReparsePoints(wide, follow_last, path);
  return status.refused() ? status : Status::Ok();
}

std::unique_ptr<LineReader> WinHost::OpenOwnLineReader(const std::string& path, Status* status) {
  return OpenReader(path, true, status);
}

std::unique_ptr<LineReader> WinHost::OpenReader(const std::string& path, bool own, Status* status) {
  std::wstring wide = WidePath(path);
  Handle h(OpenShared(wide, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!h.valid()) {
    *status = OpenError("open " + path, wide);
    return nullptr;
  }
  // Where the run expects the temporary file it made, the name must still hold that file.
  if (own) {
    auto made = made_here_.find(MadeHereKey(wide));
    if (made != made_here_.end() && IdOf(h.get()) != made->second) {
      *status = Status::Error(kSwappedFile, "open " + path);
      return nullptr;
    }
  }
  *status = Status::Ok();
  // A device has no size to go by.
  LARGE_INTEGER size;
  const size_t buffer_size = IsDisk(h.get()) && GetFileSizeEx(h.get(), &size) && size.QuadPart >= 0
                                 ? ReadBufferSizeFor(static_cast<uint64_t>(size.QuadPart))
                                 : kFileBufferSize;
  return std::make_unique<HandleLineReader>(h.Release(), path, buffer_size);
}

std::unique_ptr<LineWriter> WinHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                    CreateMode mode, Status* status) {
  std::wstring wide = WidePath(path);
  const bool exclusive = mode == CreateMode::kExclusive;
  // A new file is made at the name itself: CREATE_NEW fails on anything there, a link included.
  std::optional<FileId> judged;
  *status = RefuseForeignReparsePoints(wide, !exclusive, path, &judged);
  if (!status->ok()) return nullptr;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  if (exclusive) {
    PrivateSecurity security;
    if (security.attributes() == nullptr) {
      *status = LastError("create " + path);
      return nullptr;
    }
    h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, security.attributes(), CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
  } else {
    // An existing file is opened and emptied: not CREATE_ALWAYS, which would fail on a hidden or
    // system file and drop its attributes. A missing one is made with CREATE_NEW, so that a name
    // that appears in between is not taken over; a few more tries settle such a race.
    for (int attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
      h = OpenShared(wide, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
      if (h != INVALID_HANDLE_VALUE) break;
      error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) break;
      h = OpenShared(wide, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
      if (h == INVALID_HANDLE_VALUE) error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    *status = OpenError("create " + path, wide, error);
    return nullptr;
  }
  Handle file(h);
  if (exclusive) {
    std::optional<FileId> id = IdOf(file.get());
    if (id.has_value()) made_here_[MadeHereKey(wide)] = *id;
  } else {
    // The file opened is judged by its handle before it is emptied: the one a reparse point was
    // trusted for, and, in a directory where others make names, a file of one link (a second
    // one may be another user's link to a file they cannot write).
    BY_HANDLE_FILE_INFORMATION info;
    if (judged.has_value() && IdOf(file.get()) != judged) {
      *status = Status::Error(kRefusedLink, "write " + path);
      return nullptr;
    }
    if (IsDisk(file.get()) && GetFileInformationByHandle(file.get(), &info) &&
        info.nNumberOfLinks > 1 && OthersCanWriteDir(DirPart(FullWidePath(wide)))) {
      *status = Status::Error(kRefusedHardLink, "write " + path);
      return nullptr;
    }
    *status = Truncate(file.get(), "truncate " + path);
    if (!status->ok()) return nullptr;
  }
  *status = Status::Ok();
  return std::make_unique<HandleLineWriter>(file.Release(), ResolveLineEnd(end), path, false);
}

Status WinHost::ReadFile(const std::string& path, std::string* bytes) {
  std::wstring wide = WidePath(path);
  Handle h(OpenShared(wide, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!h.valid()) return OpenError("open " + path, wide);
  bytes->clear();
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0) {
    bytes->reserve(static_cast<size_t>(size.QuadPart));
  }
  alignas(64) char buffer[65536];  // at its place in the file's pages: a quicker copy
  for (;;) {
    size_t got = 0;
    Status status = ReadSome(h.get(), buffer, sizeof buffer, &got, "read " + path);
    if (!status.ok()) return status;
    if (got == 0) return Status::Ok();
    bytes->append(buffer, got);
  }
}

Status WinHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                    const std::function<bool(LineWriter&)>& fill) {
  end = ResolveLineEnd(end);
  std::wstring target = WidePath(path);
  if (target.empty()) return WinError("write " + path, ERROR_PATH_NOT_FOUND);
  Status refused = RefuseForeignReparsePoints(target, true, path);
  if (!refused.ok()) return refused;
  ReplacedFile found;
  refused = InspectReplacedFile(&target, path, &found);
  if (!refused.ok()) return refused;
  if (found.device) return RewriteInPlace(target, path, end, fill);

  std::wstring temp;
  DWORD error = ERROR_SUCCESS;
  Handle h(CreateFresh(
      DirPart(target), [this] { return RandomTempName(); }, &temp, &error));
  if (!h.valid()) {
    if (found.exists && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)) {
      return RewriteInPlace(target, path, end, fill);
    }
    return WinError("create a new file for " + path, error);
  }

  HandleLineWriter writer(h.Release(), end, path, true);
  if (!fill(writer)) {
    writer.Abandon();
    DeleteFileW(temp.c_str());
    return Status::Error(ECANCELED, "write " + path);
  }
  Status status = writer.Close();
  if (!status.ok()) {
    DeleteFileW(temp.c_str());
    return status;
  }
  if (found.exists && (found.attributes & kKeptAttributes) != 0) {
    (void)SetFileAttributesW(temp.c_str(), found.attributes & kKeptAttributes);
  }
  status = MoveOver(temp, target, false, "rename over " + path);
  if (!status.ok()) DeleteFileW(temp.c_str());
  return status;
}

Status WinHost::ReplaceFileWith(const std::string& from, const std::string& path) {
  std::wstring from_wide = WidePath(from);
  std::wstring target = WidePath(path);
  if (from_wide.empty()) return WinError("open " + from, ERROR_PATH_NOT_FOUND);
  if (target.empty()) return WinError("write " + path, ERROR_PATH_NOT_FOUND);
  Status status = RefuseForeignReparsePoints(target, true, path);
  if (status.ok()) status = RefuseForeignReparsePoints(from_wide, false, from);
  if (!status.ok()) return status;
  // Opened for writing, so that it can be flushed; the handle tells too whether the name still
  // holds the file made here.
  Handle h(
      OpenShared(from_wide, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!h.valid()) return OpenError("open " + from, from_wide);
  auto made = made_here_.find(MadeHereKey(from_wide));
  if (made != made_here_.end() && IdOf(h.get()) != made->second) {
    return Status::Error(kSwappedFile, "open " + from);
  }
  BY_HANDLE_FILE_INFORMATION from_info;
  if (!IsDisk(h.get()) || !GetFileInformationByHandle(h.get(), &from_info) ||
      SameFileAsName(from_wide, target)) {
    return Status::Error(ENOTSUP, "replace " + path);
  }
  ReplacedFile found;
  status = InspectReplacedFile(&target, path, &found);
  if (!status.ok()) return status;
  if (found.device) return Status::Error(ENOTSUP, "replace " + path);
  // A rename moves no bytes between volumes.
  Handle dir(OpenName(DirPart(target), true));
  BY_HANDLE_FILE_INFORMATION dir_info;
  if (!dir.valid() || !GetFileInformationByHandle(dir.get(), &dir_info)) {
    return LastError("write " + path);
  }
  if (dir_info.dwVolumeSerialNumber != from_info.dwVolumeSerialNumber) {
    return Status::Error(ENOTSUP, "replace " + path);
  }
  status = SyncHandle(h.get(), "sync " + from);
  h.Reset();
  if (!status.ok()) return status;
  if (found.exists && (found.attributes & kKeptAttributes) != 0) {
    (void)SetFileAttributesW(from_wide.c_str(), found.attributes & kKeptAttributes);
  }
  status = MoveOver(from_wide, target, false, "rename over " + path);
  if (!status.ok()) return status;
  // The name path holds the file made here now, if from was one.
  const std::wstring target_key = MadeHereKey(target);
  auto moved = made_here_.find(MadeHereKey(from_wide));
  if (moved != made_here_.end()) {
    const FileId id = moved->second;
    made_here_.erase(moved);
    made_here_[target_key] = id;
  } else {
    made_here_.erase(target_key);
  }
  return Status::Ok();
}

Status WinHost::CopyFile(const std::string& from, const std::string& to) {
  std::wstring from_wide = WidePath(from);
  std::wstring to_wide = WidePath(to);
  // from is read only through trusted reparse points too: a planted one would copy a file that
  // its owner may not read to a place where they can.
  Status status = RefuseForeignReparsePoints(from_wide, true, from);
  if (status.ok()) status = RefuseForeignReparsePoints(to_wide, false, to);
  if (!status.ok()) return status;
  Handle in(OpenShared(from_wide, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!in.valid()) return OpenError("open " + from, from_wide);
  BY_HANDLE_FILE_INFORMATION from_info;
  if (!GetFileInformationByHandle(in.get(), &from_info)) return LastError("open " + from);
  if (SameFileAsName(from_wide, to_wide)) return Status::Ok();  // its own copy already
  if (IsDirectory(to_wide)) return Status::Error(EISDIR, "create " + to);

  std::wstring temp;
  DWORD error = ERROR_SUCCESS;
  Handle out(CreateFresh(
      DirPart(to_wide), [this] { return RandomTempName(); }, &temp, &error));
  if (!out.valid()) return WinError("create " + to, error);
  alignas(64) char buffer[65536];  // at its place in the file's pages: a quicker copy
  while (status.ok()) {
    size_t got = 0;
    status = ReadSome(in.get(), buffer, sizeof buffer, &got, "read " + from);
    if (!status.ok() || got == 0) break;
    status = WriteAll(out.get(), std::string_view(buffer, got), "write " + to);
  }
  if (status.ok()) status = SyncHandle(out.get(), "sync " + to);
  if (!CloseHandle(out.Release()) && status.ok()) status = LastError("close " + to);
  // The read-only attribute too, now that the copy is complete.
  if (status.ok()) SetAttributes(temp, from_info.dwFileAttributes);
  if (status.ok()) status = MoveOver(temp, to_wide, true, "rename over " + to);
  if (!status.ok()) DeleteNewFile(temp);
  return status;
}

Status WinHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  std::wstring from_wide = WidePath(from);
  std::wstring to_wide = WidePath(to);
  Status status = RefuseForeignReparsePoints(from_wide, true, from);
  if (status.ok()) status = RefuseForeignReparsePoints(to_wide, false, to);
  if (!status.ok()) return status;
  DWORD attributes = GetFileAttributesW(from_wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError("link " + from);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Status::Error(EISDIR, "link " + from);
  if (SameFileAsName(from_wide, to_wide)) return Status::Ok();
  // The link gets a fresh name first and is moved onto to: to is never missing meanwhile, and a
  // reparse point at to is replaced, not followed.
  std::wstring dir = DirPart(to_wide);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring temp = JoinPath(dir, Widen(RandomTempName()));
    if (CreateHardLinkW(temp.c_str(), from_wide.c_str(), nullptr)) {
      status = MoveOver(temp, to_wide, true, "rename over " + to);
      if (!status.ok()) {
        // The new name is a name of from, read-only with it: from gets its attributes back.
        DeleteNewFile(temp);
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetAttributes(from_wide, attributes);
      }
      return status;
    }
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  return CopyFile(from, to);
}

Status WinHost::MoveOver(const std::wstring& temp, const std::wstring& target,
                         bool replace_read_only, const std::string& context) {
  // The locks of this host on the file at target: each lets its handle go for the move.
  std::vector<WinFileLock*> held;
  {
    Handle current(OpenName(target, false));
    for (WinFileLock* lock : *held_locks_) {
      if (current.valid() && lock->Holds(current.get())) held.push_back(lock);
    }
  }
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool read_only = replace_read_only && attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) SetAttributes(target, attributes & ~FILE_ATTRIBUTE_READONLY);
  for (WinFileLock* lock : held) lock->Release();
  const DWORD error = MoveReplacing(temp, target);
  if (error != ERROR_SUCCESS && read_only) SetAttributes(target, attributes);
  for (WinFileLock* lock : held) lock->Retake(target);
  if (error != ERROR_SUCCESS) return WinError(context, error);
  made_here_.erase(MadeHereKey(target));  // the name holds a file of its own now
  return Status::Ok();
}

Status WinHost::RemoveFile(const std::string& path) {
  std::wstring wide = WidePath(path);
  if (!DeleteFileW(wide.c_str())) return OpenError("remove " + path, wide);
  made_here_.erase(MadeHereKey(wide));
  return Status::Ok();
}

Status WinHost::FlushToDisk(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return WinError("sync " + path, ERROR_PATH_NOT_FOUND);
  // FlushFileBuffers needs a handle that may write.
  Handle h(OpenShared(wide, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!h.valid()) return OpenError("sync " + path, wide);
  return SyncHandle(h.get(), "sync " + path);
}

Status WinHost::LockForUpdate(const std::string& path, int timeout_ms,
                              std::unique_ptr<FileLock>* lock) {
  lock->reset();
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return WinError("lock " + path, ERROR_PATH_NOT_FOUND);
  Status status = RefuseForeignReparsePoints(wide, true, path);
  if (!status.ok()) return status;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  int pause_ms = kFirstLockPauseMs;
  for (;;) {
    Handle h;
    const LockTarget target = OpenLockTarget(wide, &h);
    if (target == LockTarget::kNone) {
      *lock = std::make_unique<FileLock>();
      return Status::Ok();
    }
    bool busy = false;
    if (target != LockTarget::kGone) {
      if (lock_race_for_test_) lock_race_for_test_();
      DWORD error = ERROR_SUCCESS;
      const LockTry taken = TryLock(h.get(), &error);
      if (taken == LockTry::kFailed) return WinError("lock " + path, error);
      // Neither NTFS nor wine lock a directory handle, nor do some network file systems lock a
      // file: the lock then holds nothing.
      if (taken == LockTry::kNoLocks) h.Reset();
      busy = taken == LockTry::kBusy;
      if (!busy && StillLocked(wide, target, h.get())) {
        if (h.valid()) {
          *lock = std::make_unique<WinFileLock>(h.Release(), held_locks_);
        } else {
          *lock = std::make_unique<FileLock>();
        }
        return Status::Ok();
      }
      ReleaseLock(&h);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Status::Error(kLockTimedOut, "lock " + path);
    if (busy) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      Sleep(static_cast<DWORD>(std::max<long long>(1, std::min<long long>(pause_ms, left))));
      pause_ms = std::min(pause_ms * 2, kLongestLockPauseMs);
    }
  }
}

WinHost::Owner WinHost::OwnerOf(const std::string& windows_path) {
  Handle h(OpenName(WideWindowsPath(windows_path), false, true));
  return h.valid() ? SortOwner(OwnerSid(h.get())) : Owner::kUnknown;
}

bool WinHost::Exists(const std::string& path) { return Attributes(path).has_value(); }

bool WinHost::FileExists(const std::string& path) {
  std::optional<unsigned long> attributes = Attributes(path);
  return attributes.has_value() && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WinHost::DirExists(const std::string& path) {
  std::optional<unsigned long> attributes = Attributes(path);
  return attributes.has_value() && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Status WinHost::ListDir(const std::string& dir, const std::string& pattern,
                        std::vector<std::string>* names) {
  names->clear();
  std::wstring wide = WidePath(dir.empty() ? "." : dir);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW(JoinPath(wide, std::wstring(L"*")).c_str(), FindExInfoBasic,
                                 &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // The root of a drive without entries lists nothing, not even "." and "..".
    if (error == ERROR_FILE_NOT_FOUND && IsDirectory(wide)) return Status::Ok();
    if (error == ERROR_DIRECTORY) return Status::Error(ENOTDIR, "list " + dir);
    return WinError("list " + dir, error);
  }
  do {
    bool lossy = false;
    std::string name = Narrow(entry.cFileName, &lossy);
    // A name without a form in the code page could not be opened by the name listed.
    if (lossy || name == "." || name == "..") continue;
    if (kovra::WildcardMatch(pattern, name)) names->push_back(std::move(name));
  } while (FindNextFileW(find, &entry));
  DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    names->clear();
    return WinError("list " + dir, error);
  }
  std::sort(names->begin(), names->end());
  return Status::Ok();
}

std::string WinHost::RandomTempName() {
  unsigned chars[5];
  for (unsigned& c : chars) c = static_cast<unsigned>(random_() % 36);
  return TempFileName(chars);
}

std::string WinHost::FoundPath(const std::string& path) {
  const std::string resolved = ResolvedPath(path);
  const std::wstring wide = Widen(resolved);
  DWORD n = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return resolved;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return resolved;
  full.resize(n);
  bool lossy = false;
  const std::string narrow = Narrow(full, &lossy);
  return lossy ? resolved : narrow;
}

std::string WinHost::UniqueTempName(const std::string& dir) {
  return PickTempFileName(
      dir, [this] { return static_cast<unsigned>(random_() % 36); },
      [this](const std::string& path) { return Exists(path); });
}

std::optional<std::string> WinHost::GetEnv(const std::string& name) {
  if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
  std::string value(256, '\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      // 0 is also the length of a variable set to an empty text.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n counts the terminating NUL: the next call fits
  }
}

void WinHost::SetEnv(const std::string& name, const std::string& value) {
  // A name that the host refuses (empty, or holding '=') is not set, as on POSIX.
  if (name.empty() || name.find('=') != std::string::npos) return;
  (void)SetEnvironmentVariableA(name.c_str(), value.c_str());
}

std::string WinHost::LocateProgram(const std::string& word) {
  if (word.find_first_of("\\/") != std::string::npos) {
    std::string path = ResolvedPath(word);
    return FindProgramIn(DirPart(path), BasePart(path));
  }
  std::string dirs = GetEnv("PATH").value_or("");
  size_t start = 0;
  while (start < dirs.size()) {
    size_t semicolon = dirs.find(';', start);
    if (semicolon == std::string::npos) semicolon = dirs.size();
    std::string dir = dirs.substr(start, semicolon - start);
    std::string program = dir.empty() ? std::string() : FindProgramIn(dir, word);
    if (!program.empty()) return program;
    start = semicolon + 1;
  }
  return std::string();
}

std::optional<bool> WinHost::ProgramFound(const std::string& command_line) {
  std::vector<std::string> words = kovra::SplitAtBlanks(command_line);
  return !words.empty() && !LocateProgram(words[0]).empty();
}

int WinHost::StartDetached(const std::string& command_line) {
  std::vector<std::string> words = kovra::SplitAtBlanks(command_line);
  if (words.empty()) return 2;
  std::string program = LocateProgram(words[0]);
  if (program.empty()) return 2;

  std::wstring application = WideWindowsPath(program);
  std::wstring line;
  std::string_view extension =
      std::string_view(program).substr(program.size() >= 4 ? program.size() - 4 : 0);
  if (kovra::EqualsIgnoreCase(extension, ".BAT") || kovra::EqualsIgnoreCase(extension, ".CMD")) {
    // A batch file runs in the command interpreter (CreateProcess would start that too, with
    // the words unguarded). /s: the interpreter drops the outer quotes and takes the rest as it
    // stands; /v:off: '!' is an ordinary character.
    if (UnsafeForInterpreter(program)) return StartResult(EINVAL);
    std::string inner = "\"" + program + "\"";
    for (size_t i = 1; i < words.size(); ++i) {
      if (UnsafeForInterpreter(words[i])) return StartResult(EINVAL);
      inner += " " + QuoteForInterpreter(words[i]);
    }
    std::string interpreter = GetEnv("ComSpec").value_or("");
    if (interpreter.empty()) {
      char system_dir[MAX_PATH] = {};
      UINT n = GetSystemDirectoryA(system_dir, MAX_PATH);
      interpreter = std::string(system_dir, n < MAX_PATH ? n : 0) + "\\cmd.exe";
    }
    application = WideWindowsPath(interpreter);
    line = QuoteArgument(Widen(interpreter)) + L" /d /v:off /s /c \"" + Widen(inner) + L"\"";
  } else {
    line = L"\"" + Widen(program) + L"\"";
    for (size_t i = 1; i < words.size(); ++i) line += L" " + QuoteArgument(Widen(words[i]));
  }
  DWORD error = CreateDetached(application, line);
  if (error != 0) return StartResult(ErrnoFromWin32(error));
  return 33;
}

std::string WinHost::LocalTime() {
  constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  SYSTEMTIME local = {};
  GetLocalTime(&local);
  char text[64];
  snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[local.wDayOfWeek % 7],
           kMonths[(local.wMonth + 11) % 12], local.wDay, local.wHour, local.wMinute, local.wSecond,
           local.wYear);
  return text;
}

namespace {

// Whether a standard handle is a console window, where the text of a file must not arrive as
// commands to it (escape sequences of a virtual terminal).
bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

// text for the handle: on a console each control byte but the tab and the line ends shown
// escaped (kovra::ShownText), line by line; elsewhere the bytes as they are.
std::string ForHandle(HANDLE h, std::string_view text) {
  if (!IsConsole(h)) return std::string(text);
  std::string bytes;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    bytes += kovra::ShownText(text.substr(start, end - start));
    if (end < text.size()) bytes.push_back('\n');
    start = end + 1;
  }
  return bytes;
}

void WriteLineTo(DWORD which, std::string_view line) {
  HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  std::string bytes = ForHandle(out, line);
  bytes += "\r\n";
  (void)WriteAll(out, bytes, "console");
}

// lines each end in '\n', which becomes CR LF.
void WriteLinesTo(DWORD which, std::string_view lines) {
  HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const std::string shown = ForHandle(out, lines);
  std::string bytes;
  bytes.reserve(shown.size() + shown.size() / 16);
  for (char c : shown) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  (void)WriteAll(out, bytes, "console");
}

}  // namespace

void WinHost::ConsoleOut(std::string_view line) {
  WriteLineTo(messages_on_stderr_ ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, line);
}

void WinHost::ConsoleOutLines(std::string_view lines) {
  WriteLinesTo(messages_on_stderr_ ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, lines);
}

void WinHost::ResultOut(std::string_view line) { WriteLineTo(STD_OUTPUT_HANDLE, line); }

void WinHost::ResultOutLines(std::string_view lines) { WriteLinesTo(STD_OUTPUT_HANDLE, lines); }

void WinHost::ConsoleErr(std::string_view line) { WriteLineTo(STD_ERROR_HANDLE, line); }

void WinHost::SetConsoleTitles(const ConsoleTitles& titles) {
  titles_ = titles;
  // A console window shows one title: the console's. Without a console there is none to set.
  (void)SetConsoleTitleA(titles.console_title.c_str());
}

}  // namespace platform
