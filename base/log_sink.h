// base/log_sink.h -- the messages of a run, filtered by the verbose level.
//
// Every part of the program reports through a LogSink. A message has a level; it is written only
// when the verbose level passed with it (Options::Verbose) is at least that level. While no log
// file is open the lines go to the console's standard output; once one is open (/l=), only to the
// log file, never to both. The banner, the help screen and the command-line option errors do not
// pass here: they are written to the console directly.
//
// Levels: 1 errors, 2 condition files that cannot be read, 3 notices, 5 progress, 6 changes to
// the edited file, 9 trace, 10 command-file lines as read, 19 key/value splits, 99 substitution
// internals. 0 is used by no message, so /v0 silences everything.
#ifndef KOVRA_BASE_LOG_SINK_H_
#define KOVRA_BASE_LOG_SINK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Status;
}

namespace kovra {

// Labels are padded with blanks to this many columns before their text.
inline constexpr size_t kLabelWidth = 30;

// Hears every message of a run, whatever the verbose level lets through (a report of the run).
class MessageObserver {
 public:
  virtual ~MessageObserver() = default;
  // label is "" for a message of one text; error tells whether it counts for the exit status.
  virtual void OnMessage(int16_t level, std::string_view label, std::string_view text,
                         bool error) = 0;
};

class LogSink {
 public:
  virtual ~LogSink() = default;

  // One line: the text.
  void LogText(int16_t verbose, int16_t level, std::string_view text);
  // LogLabeled, with the kind of the message given: error or not. LogText, LogLabeled and
  // LogPosition take every message of level 1 for an error; a level-1 notice (a program started,
  // a missing file taken as empty) comes through here with error false.
  void LogLabeledAs(int16_t verbose, int16_t level, std::string_view label, std::string_view text,
                    bool error);
  // Whether an error was reported in this run, whatever the verbose level let through: the exit
  // status reads it. NoteError marks one that went to the console by another way (a bad switch).
  bool errors_reported() const { return errors_reported_; }
  void NoteError() { errors_reported_ = true; }
  // The findings reported in this run, by their code's number (base/findings.h), whatever the
  // verbose level let through; ReportFinding notes each.
  void NoteFinding(unsigned code) { findings_reported_ |= uint64_t{1} << (code % 64); }
  bool FindingReported(unsigned code) const {
    return (findings_reported_ & (uint64_t{1} << (code % 64))) != 0;
  }
  // One line: the label padded with blanks to 30 columns (a longer label is neither padded nor
  // cut), then the text.
  // Inline, so that the many trace messages of a scan cost a test, not a call, when nobody
  // hears them.
  void LogLabeled(int16_t verbose, int16_t level, std::string_view label, std::string_view text) {
    if (level > 1 && !Shows(verbose, level)) return;
    LogLabeledAs(verbose, level, label, text, level == 1);
  }
  // Two lines: the first label padded to 30 columns and the line; the second label padded to 30
  // columns, position times '>' and a '^', so that the '^' stands under line[position].
  void LogPosition(int16_t verbose, int16_t level, std::string_view first_label,
                   std::string_view line, uint16_t position, std::string_view second_label);

  // Every message from now on is also told to observer (not owned; nullptr: to nobody).
  void set_observer(MessageObserver* observer) { observer_ = observer; }
  // Whether a message of level would be written or told to anyone: false lets a caller skip
  // the work that only such messages show.
  bool Shows(int16_t verbose, int16_t level) const {
    return observer_ != nullptr || verbose >= level;
  }
  // While muted, the messages that would go to the console are dropped (the report carries
  // them); a log file still gets its lines.
  void set_console_muted(bool muted) { console_muted_ = muted; }
  // The log file's name as /l= gave it, once it is open; "" before.
  const std::string& log_file_name() const { return log_file_name_; }

  // Opens the log file (the run's LogStream): creates it or empties it. Returns false and leaves
  // the messages on the console when it cannot be opened. Once open it stays open.
  virtual bool OpenLogFile(const std::string& path) = 0;
  // The same; when the file cannot be opened, *status (not null) tells why, where the sink knows
  // (ConsoleLog: the host's Status, e.g. refused_link()). Other sinks leave *status as it is.
  virtual bool OpenLogFile(const std::string& path, platform::Status* status) {
    (void)status;
    return OpenLogFile(path);
  }
  virtual bool LogFileOpen() const = 0;
  // Writes a line to the log file whatever the verbose level (the header lines); nothing when no
  // log file is open.
  virtual void WriteLogFileLine(std::string_view line) = 0;

 protected:
  // Writes one finished line where messages go now.
  virtual void Emit(std::string_view line) = 0;
  // Sinks that open log files record the name here.
  void set_log_file_name(const std::string& name) { log_file_name_ = name; }

 private:
  // Emit, unless the console is muted and the line would go there.
  void Write(std::string_view line);

  MessageObserver* observer_ = nullptr;
  bool console_muted_ = false;
  std::string log_file_name_;
  bool errors_reported_ = false;
  uint64_t findings_reported_ = 0;
};

// A LogSink that keeps its lines, for tests. Lines emitted after OpenLogFile go to file_lines.
class MemoryLog : public LogSink {
 public:
  using LogSink::OpenLogFile;
  bool OpenLogFile(const std::string& path) override {
    file_path = path;
    file_open = true;
    set_log_file_name(path);
    return true;
  }
  bool LogFileOpen() const override { return file_open; }
  void WriteLogFileLine(std::string_view line) override {
    if (file_open) file_lines.emplace_back(line);
  }
  // All console lines joined, each followed by "\n".
  std::string Text() const;

  std::vector<std::string> lines;       // lines that went to the console
  std::vector<std::string> file_lines;  // lines that went to the log file
  std::string file_path;
  bool file_open = false;

 protected:
  void Emit(std::string_view line) override { (file_open ? file_lines : lines).emplace_back(line); }
};

}  // namespace kovra

#endif  // KOVRA_BASE_LOG_SINK_H_
