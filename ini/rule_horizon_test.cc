#include "ini/rule_horizon.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "base/command_lists.h"
#include "ini/command_index.h"
#include "ini/replace.h"
#include "platform/mem_host.h"

namespace kovra {
namespace {

CommandLists Rules() {
  CommandLists lists;
  lists.replaces.push_back(ReplaceRule{"[]", "FS9", "X", 0});
  lists.replaces.push_back(ReplaceRule{"[]", "Case", "Y", 1});
  lists.replaces.push_back(ReplaceRule{"[S]", "a", "b", 0});  // of one section: not watched
  lists.replaces.push_back(ReplaceRule{"[]", "", "Z", 0});    // found nowhere
  return lists;
}

bool HoldsRuleText(const CommandIndex& index, std::string_view line) {
  for (size_t rule : index.whole_file_rules()) {
    if (FindRuleText(index, rule, line, 0) != std::string_view::npos) return true;
  }
  return false;
}

std::unique_ptr<platform::LineReader> Reader(platform::MemHost& host, const std::string& text) {
  host.PutFile("C:\\A.INI", text);
  platform::Status status;
  return host.OpenLineReader("C:\\A.INI", &status);
}

// A run is cut before the first line where a rule of the whole file finds its text (r in any
// case, R in its own); rules of one section do not cut it.
TEST(WholeFileRuleHorizonTest, CutsTheRunBeforeTheFirstLineWithRuleText) {
  const CommandLists lists = Rules();
  const CommandIndex index(lists);
  struct Case {
    const char* run;
    size_t length;
  };
  const Case cases[] = {
      {"a=1\nb=2\n", 8},
      {"a=1\nb=fs9\nc=3\n", 4},  // r without regard to case
      {"fs9=1\nb=2\n", 0},
      {"a=1\nb=2\nc=FS\n", 13},  // the text would need more than the line holds
      {"a=case\nb=Case\n", 7},   // R in its own case
      {"a=1\nFS\n9\n", 9},       // never across a line end
      {"a=1\nb=2 Case FS9\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    platform::MemHost host;
    std::unique_ptr<platform::LineReader> in = Reader(host, std::string("[s]\n") + c.run);
    std::string_view head;
    ASSERT_TRUE(in->ReadLineView(&head));
    WholeFileRuleHorizon horizon(index);
    // The head was read before any search: it is not known, and the lines after it are searched.
    EXPECT_TRUE(horizon.LineMayHoldRuleText(*in));
    EXPECT_EQ(c.length, horizon.LinesWithoutRuleText(*in, in->Pending().size()));
  }
}

// Read as the scanner reads (line by line, with runs of whole lines taken in between), every
// line that the horizon clears holds no rule text, wherever the read buffer cuts the text and
// wherever the texts lie; with a large buffer it clears nearly every line that holds none.
TEST(WholeFileRuleHorizonTest, ClearsOnlyLinesWithoutRuleText) {
  const CommandLists lists = Rules();
  const CommandIndex index(lists);
  const std::string alphabet = "aFfSs99CaseC=\r\n\n ";
  std::mt19937 random(20261225);
  for (size_t buffer : {1, 2, 3, 5, 8, 13, 4096}) {
    for (int round = 0; round < 200; ++round) {
      std::string text;
      const size_t size = random() % 120;
      for (size_t i = 0; i < size; ++i) text += alphabet[random() % alphabet.size()];
      SCOPED_TRACE("buffer " + std::to_string(buffer) + ": " + testing::PrintToString(text));
      platform::MemHost host;
      host.set_read_buffer_size(buffer);
      std::unique_ptr<platform::LineReader> in = Reader(host, text);
      WholeFileRuleHorizon horizon(index);
      size_t lines = 0, cleared = 0, with_text = 0;
      std::string_view line;
      while (in->ReadLineView(&line)) {
        ++lines;
        const bool holds = HoldsRuleText(index, line);
        with_text += holds;
        if (!horizon.LineMayHoldRuleText(*in)) {
          ++cleared;
          EXPECT_FALSE(holds) << testing::PrintToString(std::string(line));
        }
        if (random() % 2 == 0) continue;
        // A run of the whole lines the reader holds, as the scanner would pass on.
        const std::string_view pending = in->Pending();
        const size_t whole =
            pending.rfind('\n') == std::string_view::npos ? 0 : pending.rfind('\n') + 1;
        const size_t run = horizon.LinesWithoutRuleText(*in, whole);
        ASSERT_LE(run, whole);
        ASSERT_TRUE(run == 0 || pending[run - 1] == '\n');
        EXPECT_FALSE(HoldsRuleText(index, pending.substr(0, run)))
            << testing::PrintToString(std::string(pending.substr(0, run)));
        in->Consume(run);
      }
      if (buffer == 4096) {
        EXPECT_GE(cleared + with_text + 2, lines);
      }
    }
  }
}

}  // namespace
}  // namespace kovra
