#include "preview/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "preview/apply_diff_for_test.h"

namespace kovra {

namespace preview {
namespace {

// The diff as one text, each line followed by "\n"; "" when WriteUnifiedDiff wrote nothing.
std::string Diff(const std::string& a, const std::string& b, DiffStyle style = DiffStyle()) {
  std::string out;
  const bool wrote = WriteUnifiedDiff("A", "B", a, b, style, [&out](std::string_view line) {
    out.append(line);
    out.push_back('\n');
  });
  EXPECT_EQ(wrote, !out.empty());
  return out;
}

TEST(UnifiedDiffTest, WritesTheFormOfDiffU) {
  struct Case {
    const char* name;
    std::string a, b, diff;
  };
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const Case kCases[] = {
      {"ThreeLinesOfContext", ten, "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
       "--- A\n+++ B\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"OneLineRangesDropTheirCount", "x\n", "y\n", "--- A\n+++ B\n@@ -1 +1 @@\n-x\n+y\n"},
      {"NewFile", "", "a\nb\n", "--- A\n+++ B\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"RemovedFile", "a\nb\n", "", "--- A\n+++ B\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"ChangesSixApartShareAHunk", ten, "one\n2\n3\n4\n5\n6\n7\nEIGHT\n9\n10\n",
       "--- A\n+++ B\n@@ -1,10 +1,10 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+EIGHT\n 9\n 10\n"},
      {"ChangesSevenApartTakeTwo", ten, "one\n2\n3\n4\n5\n6\n7\n8\nNINE\n10\n",
       "--- A\n+++ B\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -6,5 +6,5 @@\n 6\n 7\n 8\n"
       "-9\n+NINE\n 10\n"},
      {"AddedAtTheEnd", "a\n", "a\nb\n", "--- A\n+++ B\n@@ -1 +1,2 @@\n a\n+b\n"},
      {"LastLineWithoutLineEnd", "a\nb", "a\nb\n",
       "--- A\n+++ B\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"BothWithoutLineEnd", "a\nb", "A\nb",
       "--- A\n+++ B\n@@ -1,2 +1,2 @@\n-a\n+A\n b\n\\ No newline at end of file\n"},
      {"CrStaysInTheLine", "k=1\r\n", "k=2\r\n", "--- A\n+++ B\n@@ -1 +1 @@\n-k=1\r\n+k=2\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.diff, Diff(c.a, c.b));
  }
}

TEST(UnifiedDiffTest, EqualTextsGiveNothing) {
  EXPECT_EQ("", Diff("a\nb\n", "a\nb\n"));
  EXPECT_EQ("", Diff("", ""));
  DiffStyle whole;
  whole.whole = true;
  EXPECT_EQ("", Diff("", "", whole));
}

TEST(UnifiedDiffTest, WholeStyleShowsEveryLine) {
  DiffStyle whole;
  whole.whole = true;
  EXPECT_EQ("--- A\n+++ B\n@@ -1,2 +1,2 @@\n HELLO\n WORLD\n",
            Diff("HELLO\nWORLD\n", "HELLO\nWORLD\n", whole));
  EXPECT_EQ("--- A\n+++ B\n@@ -1,9 +1,9 @@\n 1\n-2\n+two\n 3\n 4\n 5\n 6\n 7\n 8\n 9\n",
            Diff("1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\ntwo\n3\n4\n5\n6\n7\n8\n9\n", whole));
}

// Random edits of random texts, also of ones past the search limit and cut into regions: the
// diff always turns the old text into the new one, byte for byte.
TEST(UnifiedDiffTest, AppliedDiffGivesTheNewText) {
  DiffStyle regional;
  regional.regional_span = 0;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string a, b;
    const int lines = static_cast<int>(next(40));
    for (int i = 0; i < lines; ++i) {
      std::string line =
          std::string(1, static_cast<char>('a' + next(4))) + (next(5) == 0 ? "\r" : "");
      a += line + "\n";
      switch (next(4)) {
        case 0:
          break;  // dropped
        case 1:
          b += "x" + line + "\n";
          break;
        default:
          b += line + "\n";
      }
      if (next(6) == 0) b += "new\n";
    }
    if (next(3) == 0 && !a.empty()) a.pop_back();
    if (next(3) == 0 && !b.empty()) b.pop_back();
    EXPECT_EQ(b, Apply(a, Diff(a, b)));
    EXPECT_EQ(b, Apply(a, Diff(a, b, regional)));
  }
  std::string big_a, big_b;
  for (int i = 0; i < 20000; ++i) {
    big_a += "k" + std::to_string(i) + "=old\n";
    big_b += "k" + std::to_string(i) + "=new\n";
  }
  EXPECT_EQ(big_b, Apply(big_a, Diff(big_a, big_b)));
  // Every line changed: no region finds a place to agree again within its window.
  EXPECT_EQ(big_b, Apply(big_a, Diff(big_a, big_b, regional)));
}

// A long file with edits far apart gets a hunk for each, also where one edit adds lines, one
// drops some and one rewrites a run longer than the region window.
TEST(UnifiedDiffTest, LongSpanGivesAHunkPerEdit) {
  std::string a, b;
  LongTextWithEdits(kRegionWindow, &a, &b);
  const std::string diff = Diff(a, b);
  EXPECT_EQ(b, Apply(a, diff));
  // The hunks of `diff -u` on the same texts.
  EXPECT_EQ(HunkHeads(diff),
            (std::vector<std::string>{"@@ -8,7 +8,7 @@", "@@ -29999,6 +29999,8 @@",
                                      "@@ -49998,11 +50000,6 @@", "@@ -59998,2006 +59995,2006 @@",
                                      "@@ -99988,7 +99985,7 @@"}));
}

TEST(UnifiedDiffTest, NulMeansBinary) {
  EXPECT_TRUE(LooksBinary(std::string("a\0b", 3)));
  EXPECT_FALSE(LooksBinary("a\x1a\xff"));
}

}  // namespace
}  // namespace preview

}  // namespace kovra
