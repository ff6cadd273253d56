#include "base/log_sink.h"

namespace kovra {

namespace {

// The label followed by blanks up to kLabelWidth columns; a longer label stays whole.
std::string PaddedLabel(std::string_view label) {
  std::string out(label);
  if (out.size() < kLabelWidth) out.append(kLabelWidth - out.size(), ' ');
  return out;
}

}  // namespace

void LogSink::Write(std::string_view line) {
  if (console_muted_ && !LogFileOpen()) return;
  Emit(line);
}

void LogSink::LogText(int16_t verbose, int16_t level, std::string_view text) {
  if (level == 1) errors_reported_ = true;
  if (observer_ != nullptr) observer_->OnMessage(level, "", text, level == 1);
  if (verbose < level) return;
  Write(text);
}

void LogSink::LogLabeledAs(int16_t verbose, int16_t level, std::string_view label,
                           std::string_view text, bool error) {
  // Counted before the level filters it: the exit status is the same under /v0. Only level 1
  // (and the console's level 0) counts: a command ignored with a notice is no failed run.
  if (error && level <= 1) errors_reported_ = true;
  if (observer_ != nullptr) observer_->OnMessage(level, label, text, error);
  if (verbose < level) return;
  std::string line = PaddedLabel(label);
  line.append(text);
  Write(line);
}

void LogSink::LogPosition(int16_t verbose, int16_t level, std::string_view first_label,
                          std::string_view line, uint16_t position, std::string_view second_label) {
  if (level == 1) errors_reported_ = true;
  if (observer_ != nullptr) observer_->OnMessage(level, first_label, line, level == 1);
  if (verbose < level) return;
  std::string first = PaddedLabel(first_label);
  first.append(line);
  Write(first);
  std::string second = PaddedLabel(second_label);
  second.append(position, '>');
  second.push_back('^');
  Write(second);
}

std::string MemoryLog::Text() const {
  std::string out;
  for (const std::string& line : lines) {
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace kovra
