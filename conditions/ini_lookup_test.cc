/*
 * Runs LookUpIni over one small INI text and checks where the search stops, what it traces and how
 * much of the file it consumes. Key searches go through Search, which stores the text on the
 * test's host and opens a new LookupFile, so each starts at the first line. Tests that need other
 * query settings build their own IniQuery.
 */
#include "conditions/ini_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditions/test_run.h"

namespace kovra {

namespace {

constexpr const char* kIni = "C:\\SYSTEM.INI";
// The sections cover the ways a body can end: [Boot] at another header, [Empty] before it has any
// line, [Last] at the end of the text. [386Enh] repeats a key.
constexpr const char* kText =
    "[Boot]\n"
    "shell=progman.exe\n"
    "[386Enh]\n"
    "device=a.386\n"
    "device=b.386\n"
    "[Empty]\n"
    "[Last]\n"
    "k=v\n";

// A key search for key in section, with the traces of the section's search.
IniLookupResult Search(TestRun& t, const char* section, const char* key) {
  t.host.PutFile(kIni, kText);
  LookupFile f(t.host, kIni);
  IniQuery q;
  q.section = section;
  q.trace_section = true;
  // Keys are compared exactly here; only the header comparison ignores case.
  q.key_matches = [key](const std::string& k, const std::string&) { return k == key; };
  return LookUpIni(t.opt, t.log, &f, q);
}

TEST(LookUpIniTest, WhereTheSearchEnds) {
  struct Case {
    const char* section;
    const char* key;
    bool section_found, section_empty, key_found;
    const char* key_out;
    const char* value_out;
    bool stopped_at_header;
    const char* stop_line;
    const char* last_line;
  };
  // The first of the two device lines wins, giving a.386. A miss keeps the last pair offered:
  // nokey in [Boot] ends with shell and progman.exe, stopped by [386Enh]. A missing section reads
  // everything, so last_line is k=v.
  const Case kCases[] = {
      {"[boot]", "shell", true, false, true, "shell", "progman.exe", false, "", ""},
      {"[Boot]", "nokey", true, false, false, "shell", "progman.exe", true, "[386Enh]", ""},
      {"[386Enh]", "device", true, false, true, "device", "a.386", false, "", ""},
      {"[Empty]", "k", true, true, false, "", "", true, "[Last]", ""},
      {"[Last]", "nokey", true, false, false, "k", "v", false, "", ""},
      {"[Gone]", "k", false, false, false, "", "", false, "", "k=v"},
      {"Boot", "shell", false, false, false, "", "", false, "", "k=v"},  // brackets count
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.section) + c.key);
    TestRun t;
    const IniLookupResult r = Search(t, c.section, c.key);
    EXPECT_EQ(c.section_found, r.section_found);
    EXPECT_EQ(c.section_empty, r.section_empty);
    EXPECT_EQ(c.key_found, r.key_found);
    EXPECT_EQ(c.key_out, r.key);
    EXPECT_EQ(c.value_out, r.value);
    EXPECT_EQ(c.stopped_at_header, r.stopped_at_header);
    EXPECT_EQ(c.stop_line, r.stop_line);
    EXPECT_EQ(c.last_line, r.last_line);
  }
}

TEST(LookUpIniTest, TracesAsAsked) {
  TestRun t;
  t.opt.Verbose = 9;
  Search(t, "[Empty]", "k");
  Search(t, "[Gone]", "k");
  const std::vector<std::string> expected = {
      TestRun::Labeled("Found Section <[Empty]>", ""),
      TestRun::Labeled("Empty section found", ""),
      TestRun::Labeled("NOT found Section <[Gone]> in ", "k=v"),
  };
  // Both searches append to the same log, so this also fixes the order of the traces.
  EXPECT_EQ(expected, t.log.lines);

  // A caller may show its own text for a missing section, or ask for no trace at all.
  for (const bool traced : {true, false}) {
    TestRun u;
    u.opt.Verbose = 9;
    u.host.PutFile(kIni, kText);
    LookupFile f(u.host, kIni);
    IniQuery q;
    q.section = "[Gone]";
    q.trace_section = traced;
    // Set in both passes, to show that the text alone causes no trace when trace_section is off.
    q.not_found_shown = "IF ININI KEY [Gone] k";
    LookUpIni(u.opt, u.log, &f, q);
    EXPECT_EQ(traced ? std::vector<std::string>{TestRun::Labeled("NOT found Section <[Gone]> in ",
                                                                 "IF ININI KEY [Gone] k")}
                     : std::vector<std::string>{},
              u.log.lines);
  }
}

// Without a key search the file is left on the line after the header.
TEST(LookUpIniTest, SectionOnlyLeavesTheBodyUnread) {
  // [Empty] is chosen because its next line is a header: had the look-up read ahead to test for an
  // empty section, the read below would give k=v instead of [Last].
  TestRun t;
  t.host.PutFile(kIni, kText);
  LookupFile f(t.host, kIni);
  IniQuery q;
  q.section = "[Empty]";
  ASSERT_TRUE(LookUpIni(t.opt, t.log, &f, q).section_found);
  std::string line;
  ASSERT_TRUE(f.ReadLine(&line));
  EXPECT_EQ("[Last]", line);
}

}  // namespace

}  // namespace kovra
