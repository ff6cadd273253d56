/*
 * Reads command text through the harness, builds a CommandIndex from the parsed commands and
 * checks which positions each lookup gives back. A section is found first, by its bracketed name
 * in any case; its record then leads to the lists per key and per kind of command. Positions count
 * the commands from 0 in file order, while replace rules are counted in a list of their own.
 */
#include "ini/command_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/test_harness.h"

namespace kovra {

namespace {

std::vector<size_t> Listed(const Positions& list) { return {list.begin(), list.end()}; }
// A key without commands gives null, read here as an empty list, so that a failed lookup shows as
// a printed difference and not as a crash.
std::vector<size_t> Listed(const Positions* list) {
  return list == nullptr ? std::vector<size_t>{} : Listed(*list);
}

// Sections and keys that differ in case only are one; every list keeps the order of the CMD
// file, also where the commands of two sections and two keys interleave.
TEST(CommandIndexTest, ListsBySectionAndKeyInListOrder) {
  IniHarness h;
  h.ReadCmd(
      "+[Win]Key=1\n"      // 0
      "+[other]a=1\n"      // 1
      "-[WIN]KEY\n"        // 2
      "![win]Dev=x.386\n"  // 3
      "~[Win]DEV\n"        // 4
      "+[win]b=2\n"        // 5
      "#[WIN]\n"           // 6
      "-[win]\n"           // 7
      "@[Win]\n"           // 8
      "@[win]key=1\n"      // 9
      "r[win]x=y\n"
      "r[]p=q\n"
      "R[WIN]s=t\n");
  const CommandIndex index(h.run.cmd);
  const CommandIndex::Section* win = index.Find("[wIN]");
  ASSERT_NE(nullptr, win);
  EXPECT_EQ(win, index.Find("[WIN]"));
  EXPECT_EQ("[WIN]", win->name);
  EXPECT_EQ((std::vector<size_t>{0, 2, 9}), Listed(win->by_key.Find("kEy")));
  EXPECT_EQ((std::vector<size_t>{3, 4}), Listed(win->by_key.Find("dev")));
  EXPECT_EQ((std::vector<size_t>{5}), Listed(win->by_key.Find("B")));
  EXPECT_EQ(nullptr, win->by_key.Find("a"));
  EXPECT_EQ(nullptr, win->by_key.Find("ke"));
  // Numbered commands stand under their plain key as well, so 3 and 4 are in both lists;
  // FindApplying merges the two and steps over the duplicate.
  EXPECT_EQ((std::vector<size_t>{3, 4}), Listed(win->numbered));
  EXPECT_EQ((std::vector<size_t>{3, 4}), Listed(win->numbered_by_key.Find("Dev")));
  EXPECT_EQ((std::vector<size_t>{0, 3, 5}), Listed(win->adders));
  EXPECT_EQ((std::vector<size_t>{0, 3, 5, 8, 9}), Listed(win->revivers));
  EXPECT_EQ((std::vector<size_t>{8}), Listed(win->uncomment_sections));
  EXPECT_EQ((std::vector<size_t>{9}), Listed(win->uncomment_keys));
  ASSERT_TRUE(win->section_op.has_value());
  // Commands 6 and 7 both concern the whole section; the earlier one is kept.
  EXPECT_EQ(6u, *win->section_op);
  // The newest rule stands first in the ReplaceList.
  EXPECT_EQ((std::vector<size_t>{0, 2}), Listed(win->replace_rules));
  // With the newest rule first, s=t is 0, p=q is 1 and x=y is 2; the rule with empty brackets
  // belongs to no section.
  EXPECT_EQ((std::vector<size_t>{1}), index.whole_file_rules());

  const CommandIndex::Section* other = index.Find("[Other]");
  ASSERT_NE(nullptr, other);
  EXPECT_EQ((std::vector<size_t>{1}), Listed(other->by_key.Find("A")));
  EXPECT_TRUE(other->replace_rules.empty());
  EXPECT_FALSE(other->section_op.has_value());
  EXPECT_EQ(nullptr, index.Find("[none]"));
  EXPECT_EQ((std::vector<size_t>{0, 1, 3, 5}), Listed(index.adders()));
}

// Many sections with many keys each: every key is found in its own section only.
TEST(CommandIndexTest, FindsEveryKeyOfManySections) {
  IniHarness h;
  std::string cmd;
  for (int s = 0; s < 300; ++s) {
    for (int k = 0; k < 7; ++k) {
      // As 5 and 7 share no factor, the seven keys of a section are distinct but out of order:
      // section 1 gets K1, K6, K4, K2, K0, K5, K3, so its K6 is at position 1 * 7 + 1 = 8.
      cmd += "+[S" + std::to_string(s) + "]K" + std::to_string((k * 5 + s) % 7) + "=v\n";
    }
  }
  h.ReadCmd(cmd);
  const CommandIndex index(h.run.cmd);
  for (int s = 0; s < 300; ++s) {
    const CommandIndex::Section* section = index.Find("[s" + std::to_string(s) + "]");
    ASSERT_NE(nullptr, section) << s;
    for (int k = 0; k < 7; ++k) {
      const size_t position = static_cast<size_t>(s * 7 + k);
      const std::string key = "k" + std::to_string((k * 5 + s) % 7);
      EXPECT_EQ((std::vector<size_t>{position}), Listed(section->by_key.Find(key))) << s << key;
    }
    EXPECT_EQ(nullptr, section->by_key.Find("K7"));
  }
  EXPECT_EQ(nullptr, index.Find("[S300]"));
}

}  // namespace

}  // namespace kovra
