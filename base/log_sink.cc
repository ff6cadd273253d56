#include "base/log_sink.h"

namespace {

// The label followed by blanks up to kLabelWidth columns; a longer label stays whole.
std::string PaddedLabel(std::string_view label) {
  std::string out(label);
  if (out.size() < kLabelWidth) out.append(kLabelWidth - out.size(), ' ');
  return out;
}

}  // namespace

void LogSink::LogText(int16_t verbose, int16_t level, std::string_view text) {
  if (verbose < level) return;
  Emit(text);
}

void LogSink::LogLabeled(int16_t verbose, int16_t level, std::string_view label,
                         std::string_view text) {
  if (verbose < level) return;
  std::string line = PaddedLabel(label);
  line.append(text);
  Emit(line);
}

void LogSink::LogPosition(int16_t verbose, int16_t level, std::string_view first_label,
                          std::string_view line, uint16_t position, std::string_view second_label) {
  if (verbose < level) return;
  std::string first = PaddedLabel(first_label);
  first.append(line);
  Emit(first);
  std::string second = PaddedLabel(second_label);
  second.append(position, '>');
  second.push_back('^');
  Emit(second);
}

ConsoleLog::~ConsoleLog() { Close(); }

bool ConsoleLog::OpenLogFile(const std::string& path) {
  platform::Status status;
  return OpenLogFile(path, &status);
}

bool ConsoleLog::OpenLogFile(const std::string& path, platform::Status* status) {
  if (file_ != nullptr) Close();
  file_ =
      host_.OpenLineWriter(path, platform::kHostLineEnd, platform::CreateMode::kTruncate, status);
  return file_ != nullptr;
}

void ConsoleLog::WriteLogFileLine(std::string_view line) {
  if (file_ != nullptr) file_->WriteLine(line);
}

void ConsoleLog::Close() {
  if (file_ == nullptr) return;
  // A write error on the log file is not reported: there is nowhere left to report it.
  (void)file_->Close();
  file_.reset();
}

void ConsoleLog::Emit(std::string_view line) {
  if (file_ != nullptr) {
    file_->WriteLine(line);
  } else {
    host_.ConsoleOut(line);
  }
}

std::string MemoryLog::Text() const {
  std::string out;
  for (const std::string& line : lines) {
    out.append(line);
    out.push_back('\n');
  }
  return out;
}
