// base/run_report.h -- what a run did, file by file, for a program to read (--json).
//
// A run with a report opens an entry for every file a run mode is called on (an INI update, a
// group edit, a decompile, a compile, an ICM batch) and closes it when the mode returns. While an
// entry is open, everything the run reports lands in it: the messages of the log with their
// label, their text and their kind, the lines it wrote to the console, and the files it wrote,
// backed up or removed, which the host tells (platform/tapped_host.h). ICM lines run modes of
// their own: their entries follow the batch's, each naming the batch as its parent. What happens
// while no entry is open (a bad switch, a wrong number of file names) belongs to the run itself.
//
// The report only records; shell/json_report turns it into the JSON document.
#ifndef KOVRA_BASE_RUN_REPORT_H_
#define KOVRA_BASE_RUN_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.h"

namespace kovra {

// A file as the run named it (a DOS path, a file of a wildcard) and as the host found it (the
// case-blind match, made absolute).
struct ReportedPath {
  std::string named;
  std::string found;
};

// One message of the log or one console line, in the order written.
struct ReportedMessage {
  int16_t level = 0;  // 0: a line written to the console whatever the verbose level
  std::string label;  // "" for a message without one
  std::string text;
  bool error = false;  // counts for the exit status
};

// A file that an entry wrote (or, under --dry-run, would write).
struct WrittenFile {
  ReportedPath path;
  std::optional<std::string> diff;  // --dry-run: its unified diff against the disk
};

struct FileEntry {
  std::string action;  // "ini update", "group edit", "decompile", "compile", "icm batch"
  ReportedPath path;   // the file the mode changes (the GRI text of a decompile)
  std::optional<ReportedPath> source;   // the file it reads its orders from, when another
  std::optional<size_t> parent;         // the index of the ICM batch that ran it
  std::optional<ReportedPath> backup;   // the backup made before the file was replaced
  std::vector<ReportedPath> kept_temp;  // temporary files left behind (their text was kept)
  std::vector<WrittenFile> written;     // every file that holds new bytes at the end
  std::vector<ReportedPath> removed;    // files that no longer exist
  std::vector<ReportedMessage> messages;
  std::vector<ReportedMessage> console;
  // Whether path itself was written (would be, under --dry-run).
  bool Changed() const;
};

// Messages above this level (progress, changes line by line, traces) are not reported.
inline constexpr int16_t kHighestReportedLevel = 3;

class RunReport : public MessageObserver {
 public:
  // Opens an entry and makes it the one that receives what follows; its parent is the entry open
  // before it, if any.
  void Begin(std::string action, ReportedPath path, std::optional<ReportedPath> source);
  // Closes the entry opened last: temporary files still written then are the ones it kept.
  // found_now is the host's name of the entry's file at the end (a file the run made was not
  // there to be found when it began).
  void End(const std::string& found_now);

  // What the host did, for the entry open now (or the run). A temporary name is one the host
  // made up for a scratch file; a written file that still carries one at the end was kept.
  void NoteTempName(std::string_view name);
  void NoteWritten(const ReportedPath& path);
  void NoteBackup(const ReportedPath& path);
  void NoteMoved(const ReportedPath& from, const ReportedPath& to);
  void NoteRemoved(const ReportedPath& path);
  void NoteConsole(std::string_view line);
  // The diff of a file that a dry run would change, found by its host path among the files
  // written; a file no entry wrote goes to the run's own list.
  void AttachDiff(const ReportedPath& path, std::string diff);

  // ---- MessageObserver
  void OnMessage(int16_t level, std::string_view label, std::string_view text, bool error) override;

  const std::vector<FileEntry>& files() const { return files_; }
  // What was reported while no entry was open.
  const FileEntry& run() const { return run_; }

 private:
  FileEntry& Current();

  std::vector<FileEntry> files_;
  FileEntry run_;
  std::vector<size_t> open_;  // indexes of the open entries, innermost last
  std::vector<std::string> temp_names_;
};

}  // namespace kovra

#endif  // KOVRA_BASE_RUN_REPORT_H_
