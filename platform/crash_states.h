// platform/crash_states.h -- the disks a power cut may leave, and what must hold on each.
//
// A CrashJournal holds the files on the disk before a run and every step the run took on the
// disk since (CrashHost writes it down). ForEachCrashState builds, for a power cut after the
// first N steps, each disk that a file system may leave, under one of two models:
//
// - kStrictPosix: only what a flush made durable is sure to be there. A file's bytes are those of
//   its last flush; each write since is there in part (any prefix in blocks of 512 bytes) or not
//   at all, each apart from the others, and an emptying since may or may not have happened. A
//   name holds what its directory's last flush saw, or any later value it had: each name apart
//   from the others.
// - kExt4Ordered: the changes of names (made, renamed, linked, removed) and the emptying of a file
//   are journaled in the order they were made, and every flush of a file or a directory commits
//   all of them that came before: a power cut keeps a prefix of those since the last flush. The
//   bytes of a file are those of its last flush, and each later write in part or not at all.
//
// The two models differ in the names: the strict one lets a rename be lost while a later one
// in another directory stays, the ordered one does not.
//
// The number of disks grows as the product of every choice. Choices that no check reads
// together are run through apart (ForEachCrashState), which keeps every fault in sight at the
// cost of a sum instead of a product; beyond that a bound applies: with CrashBounds::max_states
// set, a group of choices that gives more disks than that is sampled, and without every_prefix
// a write is cut after its first block, at its middle and before its last block only. Disks
// that come out alike are visited once.
#ifndef KOVRA_PLATFORM_CRASH_STATES_H_
#define KOVRA_PLATFORM_CRASH_STATES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// What names hold on a disk: name -> bytes. A name not in it holds nothing.
using DiskImage = std::map<std::string, std::string>;

// One step of a run on the disk.
struct DiskStep {
  enum Kind : uint8_t {
    kCreate,     // name becomes a new empty file
    kTruncate,   // file is emptied
    kWrite,      // bytes are written into file at offset
    kFlushFile,  // file's bytes are made durable (fsync)
    kClose,      // the last writer of file is closed: its text is complete
    kRename,     // name is renamed over to
    kLink,       // to becomes a second name of name's file
    kUnlink,     // name is removed
    kFlushDir,   // the names of directory name are made durable
    kLock,       // name is locked for an update (nothing changes on the disk)
  };
  Kind kind;
  std::string name;
  std::string to;
  int file = -1;
  uint64_t offset = 0;
  std::string bytes;
};

// The directory part of a name: "C:\TEMP" of "C:\TEMP\A.TMP".
std::string DirectoryOfName(const std::string& name);
// Whether name's last part has the form of the temporary names the hosts draw (K16?????.TMP).
bool IsDrawnTempName(const std::string& name);
// A step in the words of a trace: "rename C:\A.TMP C:\A.INI".
std::string DescribeStep(const DiskStep& step);

class CrashJournal {
 public:
  // ---- The disk before the run
  void AddInitialFile(const std::string& name, const std::string& bytes);

  // ---- The steps of the run, each applied to the live disk as it is written down
  int Create(const std::string& name);
  void Truncate(int file);
  // Appends bytes at the end of file, where a writer stands.
  void Write(int file, const std::string& bytes);
  void FlushFile(int file);
  void Close(int file);
  void Rename(const std::string& from, const std::string& to);
  void Link(const std::string& from, const std::string& to);
  void Unlink(const std::string& name);
  void FlushDir(const std::string& dir);
  void Lock(const std::string& name);

  // The file that name holds now; -1 for none.
  int FileOf(const std::string& name) const;
  const std::vector<DiskStep>& steps() const { return steps_; }
  const DiskImage& initial() const { return initial_; }
  // The disk after every step.
  DiskImage Live() const;
  // The names whose file was emptied in place by some step (an output opened over an existing
  // file), each as the name held that file then: a later rename may have given it another.
  std::set<std::string> NamesTruncatedInPlace() const;

 private:
  void Apply(const DiskStep& step);

  DiskImage initial_;
  std::map<std::string, int> initial_names_;  // the names of the disk before the run
  std::vector<DiskStep> steps_;
  std::map<std::string, int> names_;  // the live disk
  std::vector<std::string> files_;
};

enum class CrashModel : uint8_t { kStrictPosix, kExt4Ordered };

struct CrashBounds {
  // The disks built at one crash point at most; 0: every one.
  uint64_t max_states = 0;
  // Every 512-byte prefix of a write, not only a few.
  bool every_prefix = true;
  uint32_t seed = 1;
};

struct CrashPointCount {
  uint64_t space = 0;    // the disks that the choices give (saturated at UINT64_MAX): every one
                         // is covered unless sampled
  uint64_t visited = 0;  // the distinct disks built and visited
  bool sampled = false;  // the space was larger than the bound
};

// Visits the disks a power cut after the first `point` steps may leave under model, so that
// every disk's faults are met: the choices fall into groups that no check reads together (the
// value of a name and the writes of the files it may hold; the names of `coupled`, read
// together, in one group), and each group runs through all its choices while the others keep
// their first. A disk of choices from several groups is faulty only where one of its groups'
// disks is. Also visited: the disk of the flushed steps alone and the disk of every step.
CrashPointCount ForEachCrashState(
    const CrashJournal& journal, size_t point, CrashModel model, const CrashBounds& bounds,
    const std::function<void(const DiskImage&)>& visit,
    const std::vector<std::pair<std::string, std::string>>& coupled = {});

// What must hold on every disk a power cut leaves:
// - a name that is not a drawn temporary name holds nothing but a whole text it had: its text
//   before the run, or one it had during the run while no writer of it was open (an INI file is
//   its old text or its new text; an output file is missing or whole);
// - a backup (a name the run gave a whole earlier text of another name that the run changed)
//   holds such a text whenever the other name holds anything but its text before the run (not
//   for a name in `growing`: the run wrote it in place before any backup could be made);
// - a drawn temporary name that the run leaves behind (a kept file) holds its last text whole
//   once the run is done with it. Other drawn temporary names are the leftovers of an
//   interrupted step, which no one reads: they are not checked.
// Names in `growing` (a log, written as the run goes) are not checked.
class CrashChecker {
 public:
  CrashChecker(const CrashJournal& journal, std::set<std::string> growing);
  // What is wrong with image, a disk after a power cut after the first `point` steps; empty
  // when everything holds.
  std::vector<std::string> Check(size_t point, const DiskImage& image) const;
  // The pairs (name, its backup) found.
  const std::vector<std::pair<std::string, std::string>>& backups() const { return backups_; }

 private:
  using Text = std::optional<std::string>;
  std::map<std::string, std::set<Text>> whole_;  // name -> every whole text it had
  std::map<std::string, Text> initial_;
  std::map<std::string, Text> final_;
  std::map<std::string, size_t> last_step_;  // name -> the index after its last step
  std::vector<std::pair<std::string, std::string>> backups_;
  std::set<std::string> growing_;
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_CRASH_STATES_H_
