/*
 * Drives LogSink's formatting and level filter through MemoryLog and compares the captured lines
 * with exact expected text. The table-driven tests build a new MemoryLog for each case, so lines
 * of one case cannot count in the next. Only the last test opens a log file; in the others the
 * messages can land nowhere but in the console list.
 */
#include "base/log_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovra {

namespace {

using Lines = std::vector<std::string>;

TEST(LogSinkTest, LabelIsPaddedTo30Columns) {
  struct Case {
    std::string label, text, line;
  };
  // The INI-Scan label has 12 characters and so gets 18 blanks. The -E label has exactly 30, the
  // border where no blank is added; 29 gets one and 31 none.
  const Case kCases[] = {
      {"INI-Scan  : ", "WIN.INI", "INI-Scan  :                   WIN.INI"},
      {"", "x", std::string(30, ' ') + "x"},
      {"Backupname is: ", "", "Backupname is:                "},  // empty text: padding only
      {std::string(29, 'L'), "x", std::string(29, 'L') + " x"},
      {"-E option found with no = sign", "!", "-E option found with no = sign!"},
      {std::string(31, 'L'), "x", std::string(31, 'L') + "x"},  // longer: neither padded nor cut
      {std::string(200, 'L'), "", std::string(200, 'L')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    MemoryLog log;
    log.LogLabeled(4, 1, c.label, c.text);
    EXPECT_EQ(Lines{c.line}, log.lines);
  }
}

TEST(LogSinkTest, TextIsOneLineAsGiven) {
  MemoryLog log;
  log.LogText(4, 3, "No commands found to excecute");
  log.LogText(4, 3, "");
  // The length is passed because a string built from the literal alone would end at the NUL; the
  // sink has to keep that byte and the trailing blank.
  log.LogText(4, 3, std::string("a\0b ", 4));
  EXPECT_EQ((Lines{"No commands found to excecute", "", std::string("a\0b ", 4)}), log.lines);
  // 29 characters and a line end, a lone line end for the empty message, then 4 characters and a
  // line end: 30 + 1 + 5 = 36.
  EXPECT_EQ(std::string("No commands found to excecute\n\na\0b \n", 36), log.Text());
}

TEST(LogSinkTest, PositionPutsCaretUnderTheCharacter) {
  struct Case {
    uint16_t position;
    std::string caret_line;
  };
  // The caret row's label has 15 characters and gets 15 blanks, so position 5 puts the '^' in
  // column 35, counted from 0: under the '=' of "$(X) = 1".
  const Case kCases[] = {
      {0, ":= expected at " + std::string(15, ' ') + "^"},
      {5, ":= expected at " + std::string(15, ' ') + ">>>>>^"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.position);
    MemoryLog log;
    log.LogPosition(4, 1, "Syntax error : ", "$(X) = 1", c.position, ":= expected at ");
    EXPECT_EQ((Lines{"Syntax error :                $(X) = 1", c.caret_line}), log.lines);
    // The caret stands in the column of line[position].
    EXPECT_EQ(log.lines[0].size() - 8 + c.position, log.lines[1].size() - 1);
  }
}

TEST(LogSinkTest, PositionKeepsLongLabelsWhole) {
  MemoryLog log;
  const std::string label(32, 'F');
  log.LogPosition(4, 1, label, "ab", 1, std::string(30, 'S'));
  EXPECT_EQ((Lines{label + "ab", std::string(30, 'S') + ">^"}), log.lines);
}

TEST(LogSinkTest, MessagesAboveVerboseLevelAreDropped) {
  struct Case {
    int16_t verbose, level;
    bool written;
  };
  const Case kCases[] = {
      {4, 3, true},   {4, 4, true},    {4, 5, false},  {9, 9, true},  {9, 10, false},
      {19, 19, true}, {98, 99, false}, {99, 99, true}, {0, 1, false}, {0, 99, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.verbose) + " " + std::to_string(c.level));
    MemoryLog log;
    log.LogText(c.verbose, c.level, "t");
    log.LogLabeled(c.verbose, c.level, "l", "t");
    log.LogPosition(c.verbose, c.level, "a", "b", 0, "c");
    // One line each from LogText and LogLabeled and two from LogPosition; a dropped position
    // message loses both its lines.
    EXPECT_EQ(c.written ? 4u : 0u, log.lines.size());
  }
}

TEST(LogSinkTest, VerboseZeroSilencesEveryLevelInUse) {
  MemoryLog log;
  for (int16_t level : {1, 2, 3, 5, 6, 9, 10, 19, 99}) {
    log.LogText(0, level, "t");
    log.LogLabeled(0, level, "l", "t");
    log.LogPosition(0, level, "a", "b", 3, "c");
  }
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(log.file_lines.empty());
}

TEST(LogSinkTest, OpenLogFileTakesAllFurtherMessages) {
  MemoryLog log;
  log.LogText(4, 1, "before");
  log.WriteLogFileLine("header without a file");  // dropped: no log file yet
  // From here file_open is set, so Emit appends to file_lines; what was logged earlier stays in
  // lines.
  ASSERT_TRUE(log.OpenLogFile("RUN.LOG"));
  EXPECT_TRUE(log.LogFileOpen());
  log.WriteLogFileLine("header");  // written whatever the level
  log.LogLabeled(4, 5, "INI-Scan  : ", "dropped by level");
  log.LogLabeled(4, 1, "Error : ", "x");
  log.LogPosition(4, 1, "A", "ab", 1, "B");
  EXPECT_EQ(Lines{"before"}, log.lines);  // never both: the console gets nothing more
  EXPECT_EQ((Lines{"header", "Error :                       x", "A                             ab",
                   "B                             >^"}),
            log.file_lines);
  EXPECT_EQ("RUN.LOG", log.file_path);
}

}  // namespace

}  // namespace kovra
