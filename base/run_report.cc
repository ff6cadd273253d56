/*
 * Collects what a run did as a tree of file entries. Begin opens an entry under the one still open
 * and End closes the innermost; notes and messages in between go to that innermost entry, or to
 * run_ when none is open. Moves and removals cancel earlier writes within the same entry.
 * AttachDiff instead searches all entries for the one that wrote the file.
 */
#include "base/run_report.h"

#include <algorithm>
#include <utility>

#include "base/dos_path.h"
#include "base/text.h"

namespace kovra {

namespace {

// Host paths name one file each: the run may have named it in other spellings (case, '/').
bool SameFile(const ReportedPath& a, const ReportedPath& b) { return a.found == b.found; }

// Searches from the back, so the latest match wins; key takes the ReportedPath out of an item.
// Without a match the result is list.rend(), not end().
template <typename List, typename Key>
auto FindLast(List& list, const ReportedPath& path, Key key) {
  return std::find_if(list.rbegin(), list.rend(),
                      [&](const auto& item) { return SameFile(key(item), path); });
}

void Forget(std::vector<WrittenFile>* written, const ReportedPath& path) {
  written->erase(std::remove_if(written->begin(), written->end(),
                                [&](const WrittenFile& f) { return SameFile(f.path, path); }),
                 written->end());
}

}  // namespace

bool FileEntry::Changed() const {
  return std::any_of(written.begin(), written.end(),
                     [this](const WrittenFile& f) { return SameFile(f.path, path); });
}

void RunReport::Begin(std::string action, ReportedPath path, std::optional<ReportedPath> source) {
  FileEntry entry;
  entry.action = std::move(action);
  entry.path = std::move(path);
  entry.source = std::move(source);
  // Read before the new index is pushed, or the entry would be its own parent. open_ holds
  // indexes, which stay right while files_ grows.
  if (!open_.empty()) entry.parent = open_.back();
  files_.push_back(std::move(entry));
  open_.push_back(files_.size() - 1);
}

void RunReport::End(const std::string& found_now) {
  if (open_.empty()) return;
  FileEntry& entry = files_[open_.back()];
  open_.pop_back();
  if (!found_now.empty()) entry.path.found = found_now;
  // A scratch file that was moved or removed has left written by now, so one whose name was noted
  // and is still here was kept. Names are compared without directory or case, and NoteTempName
  // must have come before End.
  for (const WrittenFile& file : entry.written) {
    const std::string name = FileNamePart(file.path.named);
    const bool temporary =
        std::any_of(temp_names_.begin(), temp_names_.end(),
                    [&name](const std::string& temp) { return EqualsIgnoreCase(temp, name); });
    if (temporary) entry.kept_temp.push_back(file.path);
  }
}

FileEntry& RunReport::Current() { return open_.empty() ? run_ : files_[open_.back()]; }

void RunReport::NoteTempName(std::string_view name) {
  temp_names_.emplace_back(FileNamePart(name));
}

// Keeps a path at most once: a second write moves it to the end and drops its old diff, and a file
// removed earlier and made again is no longer listed as removed.
void RunReport::NoteWritten(const ReportedPath& path) {
  FileEntry& entry = Current();
  Forget(&entry.written, path);
  entry.written.push_back(WrittenFile{path, std::nullopt});
  entry.removed.erase(std::remove_if(entry.removed.begin(), entry.removed.end(),
                                     [&](const ReportedPath& p) { return SameFile(p, path); }),
                      entry.removed.end());
}

void RunReport::NoteBackup(const ReportedPath& path) {
  NoteWritten(path);
  Current().backup = path;
}

// Writing A and then moving A to B leaves only B in written; A is not listed as removed.
void RunReport::NoteMoved(const ReportedPath& from, const ReportedPath& to) {
  Forget(&Current().written, from);
  NoteWritten(to);
}

void RunReport::NoteRemoved(const ReportedPath& path) {
  FileEntry& entry = Current();
  const size_t before = entry.written.size();
  Forget(&entry.written, path);
  // A scratch file made and removed again is no change; a file that was there before is.
  if (entry.written.size() == before) entry.removed.push_back(path);
}

void RunReport::NoteConsole(std::string_view line) {
  ReportedMessage message;
  message.text = std::string(line);
  Current().console.push_back(std::move(message));
}

// The newest entry that wrote path takes the diff, then run_; if none has it, run_ gets a new
// written record, so the diff is not lost.
void RunReport::AttachDiff(const ReportedPath& path, std::string diff) {
  for (auto entry = files_.rbegin(); entry != files_.rend(); ++entry) {
    auto file = FindLast(entry->written, path, [](const WrittenFile& f) { return f.path; });
    if (file != entry->written.rend()) {
      file->diff = std::move(diff);
      return;
    }
  }
  auto file = FindLast(run_.written, path, [](const WrittenFile& f) { return f.path; });
  if (file == run_.written.rend()) {
    run_.written.push_back(WrittenFile{path, std::move(diff)});
  } else {
    file->diff = std::move(diff);
  }
}

void RunReport::OnMessage(int16_t level, std::string_view label, std::string_view text,
                          bool error) {
  // Errors, unreadable condition files and notices: what tells how the run went. The progress
  // and trace levels above are for people reading a log.
  if (level > kHighestReportedLevel) return;
  ReportedMessage message;
  message.level = level;
  message.label = std::string(label);
  message.text = std::string(text);
  message.error = error;
  Current().messages.push_back(std::move(message));
}

}  // namespace kovra
