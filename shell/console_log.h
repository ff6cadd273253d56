// shell/console_log.h -- the LogSink of the program: the console, or the /l= file once it is open.
#ifndef KOVRA_SHELL_CONSOLE_LOG_H_
#define KOVRA_SHELL_CONSOLE_LOG_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/log_sink.h"
#include "platform/host.h"

namespace kovra {

// The LogSink of the program: the console of the host, or the log file once it is open.
class ConsoleLog : public LogSink {
 public:
  explicit ConsoleLog(platform::Host& host) : host_(host) {}
  ~ConsoleLog() override;

  bool OpenLogFile(const std::string& path) override;
  bool OpenLogFile(const std::string& path, platform::Status* status) override;
  bool LogFileOpen() const override { return file_ != nullptr; }
  void WriteLogFileLine(std::string_view line) override;
  // Flushes and closes the log file (at the end of the run).
  void Close();

 protected:
  void Emit(std::string_view line) override;

 private:
  platform::Host& host_;
  std::unique_ptr<platform::LineWriter> file_;
};

}  // namespace kovra

#endif  // KOVRA_SHELL_CONSOLE_LOG_H_
