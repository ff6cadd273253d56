// shell/console_log.cc -- messages to the terminal or to the log file.
#include "shell/console_log.h"

#include "platform/status.h"

namespace kovra {

ConsoleLog::~ConsoleLog() { Close(); }

bool ConsoleLog::OpenLogFile(const std::string& path) {
  platform::Status status;
  return OpenLogFile(path, &status);
}

bool ConsoleLog::OpenLogFile(const std::string& path, platform::Status* status) {
  if (file_ != nullptr) Close();
  file_ =
      host_.OpenLineWriter(path, platform::kHostLineEnd, platform::CreateMode::kTruncate, status);
  if (file_ != nullptr) set_log_file_name(path);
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

}  // namespace kovra
