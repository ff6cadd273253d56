#include "shell/console_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/faulty_host.h"
#include "platform/mem_host.h"
#include "platform/status.h"

namespace kovra {

namespace {

using Lines = std::vector<std::string>;

// The console sink hands back why the log file could not be opened, and the messages stay on the
// console; the sink's one-argument form opens the same way.
TEST(ConsoleLogTest, FailedOpenTellsWhyAndKeepsTheConsole) {
  platform::MemHost mem;
  platform::FaultyHost host(mem);
  host.Fail(platform::FaultOp::kOpenLineWriter,
            platform::Fault::OnPath("LINKED.LOG", platform::kRefusedLink));
  ConsoleLog log(host);
  platform::Status status;
  EXPECT_FALSE(log.OpenLogFile("C:\\LINKED.LOG", &status));
  EXPECT_TRUE(status.refused_link());
  EXPECT_FALSE(log.LogFileOpen());
  log.LogLabeled(4, 1, "Symbolic link not followed: ", "C:\\LINKED.LOG");
  EXPECT_EQ(Lines{"Symbolic link not followed:   C:\\LINKED.LOG"}, mem.out_lines);
  EXPECT_FALSE(mem.HasFile("C:\\LINKED.LOG"));

  platform::Status missing;
  EXPECT_FALSE(log.OpenLogFile("C:\\NODIR\\RUN.LOG", &missing));
  EXPECT_FALSE(missing.ok());
  EXPECT_FALSE(missing.refused_link());

  platform::Status opened;
  ASSERT_TRUE(log.OpenLogFile("C:\\RUN.LOG", &opened));
  EXPECT_TRUE(opened.ok());
  log.LogText(4, 1, "into the file");
  log.Close();
  EXPECT_EQ("into the file\n", mem.GetFile("C:\\RUN.LOG"));
  EXPECT_EQ(1u, mem.out_lines.size());
}

}  // namespace

}  // namespace kovra
