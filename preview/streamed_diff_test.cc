#include "preview/streamed_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "preview/apply_diff_for_test.h"

namespace kovra {

namespace preview {
namespace {

// Gives its text at most piece bytes a read, so that lines and agreeing runs cross the pieces;
// fails with EIO after fail_after bytes.
class PieceReader : public platform::ByteReader {
 public:
  PieceReader(std::string text, size_t piece, size_t fail_after = SIZE_MAX)
      : text_(std::move(text)), piece_(piece), fail_after_(fail_after) {}
  platform::Status Read(char* buffer, size_t size, size_t* got) override {
    *got = 0;
    if (offset_ >= fail_after_) return platform::Status::Error(EIO, "read");
    *got = std::min({size, piece_, text_.size() - offset_});
    std::memcpy(buffer, text_.data() + offset_, *got);
    offset_ += *got;
    return platform::Status::Ok();
  }

 private:
  std::string text_;
  size_t piece_;
  size_t fail_after_;
  size_t offset_ = 0;
};

struct Streamed {
  StreamedDiffResult result;
  std::string diff;  // each line followed by "\n"
  platform::Status status;
};

Streamed Stream(const std::string& a, const std::string& b, size_t piece,
                const DiffStyle& style = DiffStyle(), size_t fail_after = SIZE_MAX) {
  PieceReader old_text(a, piece, fail_after), new_text(b, piece);
  Streamed out;
  out.result = WriteStreamedDiff(
      "A", "B", old_text, new_text, style,
      [&out](std::string_view line) {
        out.diff.append(line);
        out.diff.push_back('\n');
      },
      &out.status);
  return out;
}

std::string InMemory(const std::string& a, const std::string& b) {
  std::string out;
  (void)WriteUnifiedDiff("A", "B", a, b, DiffStyle(), [&out](std::string_view line) {
    out.append(line);
    out.push_back('\n');
  });
  return out;
}

// Random texts of a few kinds of lines with random edits, as the in-memory diff's tests make.
struct RandomTexts {
  uint32_t seed = 4711;
  uint32_t Next(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  }
  void Make(int max_lines, std::string* a, std::string* b) {
    a->clear();
    b->clear();
    const int lines = static_cast<int>(Next(static_cast<uint32_t>(max_lines)));
    for (int i = 0; i < lines; ++i) {
      std::string line =
          std::string(1, static_cast<char>('a' + Next(4))) + (Next(5) == 0 ? "\r" : "");
      *a += line + "\n";
      switch (Next(6)) {
        case 0:
          break;  // dropped
        case 1:
          *b += "x" + line + "\n";
          break;
        default:
          *b += line + "\n";
      }
      if (Next(8) == 0) *b += "new\n";
    }
    if (Next(3) == 0 && !a->empty()) a->pop_back();
    if (Next(3) == 0 && !b->empty()) b->pop_back();
  }
};

// Texts whose changes fit in a small rest get the diff that the in-memory one writes, byte for
// byte, however the reads cut them.
TEST(StreamedDiffTest, SmallTextsGiveTheInMemoryDiff) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const std::vector<std::pair<std::string, std::string>> fixed = {
      {ten, "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n"},
      {ten, "one\n2\n3\n4\n5\n6\n7\n8\nNINE\n10\n"},
      {"", "a\nb\n"},
      {"a\nb\n", ""},
      {"a\nb", "a\nb\n"},
      {"a\nb", "A\nb"},
      {"k=1\r\n", "k=2\r\n"},
      {"same\n", "same\n"},
      {"no end", "no end"},
  };
  for (size_t piece : {size_t{1}, size_t{3}, size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    for (const auto& texts : fixed) {
      SCOPED_TRACE(texts.first + "|" + texts.second);
      const Streamed s = Stream(texts.first, texts.second, piece);
      EXPECT_EQ(InMemory(texts.first, texts.second), s.diff);
      EXPECT_EQ(s.diff.empty() ? StreamedDiffResult::kEqual : StreamedDiffResult::kChanged,
                s.result);
    }
    RandomTexts random;
    std::string a, b;
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(round);
      random.Make(60, &a, &b);
      EXPECT_EQ(InMemory(a, b), Stream(a, b, piece).diff);
    }
  }
}

// Past the rest that is taken whole, the texts are diffed region by region: the diff still
// turns the old text into the new one, with small windows and with every line changed.
TEST(StreamedDiffTest, RegionsGiveAnExactDiff) {
  DiffStyle regional;
  regional.regional_span = 0;
  regional.region_window = 4;
  RandomTexts random;
  std::string a, b;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    random.Make(80, &a, &b);
    const Streamed s = Stream(a, b, 1 + round % 5, regional);
    EXPECT_EQ(b, Apply(a, s.diff));
    EXPECT_EQ(a == b, s.result == StreamedDiffResult::kEqual);
  }
  std::string big_a, big_b;
  for (int i = 0; i < 3000; ++i) {
    big_a += "k" + std::to_string(i) + "=old\n";
    big_b += "k" + std::to_string(i) + "=new\n";
  }
  regional.region_window = 100;
  EXPECT_EQ(big_b, Apply(big_a, Stream(big_a, big_b, 4096, regional).diff));
}

// A long file with edits far apart gets the hunks of `diff -u`, also where one edit adds
// lines, one drops some and one rewrites a run longer than the region window.
TEST(StreamedDiffTest, LongTextGivesAHunkPerEdit) {
  std::string a, b;
  LongTextWithEdits(kRegionWindow, &a, &b);
  const Streamed s = Stream(a, b, 100000);
  EXPECT_EQ(b, Apply(a, s.diff));
  EXPECT_EQ(HunkHeads(s.diff),
            (std::vector<std::string>{"@@ -8,7 +8,7 @@", "@@ -29999,6 +29999,8 @@",
                                      "@@ -49998,11 +50000,6 @@", "@@ -59998,2006 +59995,2006 @@",
                                      "@@ -99988,7 +99985,7 @@"}));
}

TEST(StreamedDiffTest, NulInTheOldTextAndReadErrors) {
  const std::string nul("a\nb\0c\nd\n", 8);
  EXPECT_EQ(StreamedDiffResult::kBinary, Stream(nul, "a\nd\n", 2).result);
  // A NUL in lines both share is never looked at: the new text has none, so neither has it.
  EXPECT_EQ(StreamedDiffResult::kChanged, Stream("a\nb\n", "a\nB\n", 2).result);
  const Streamed failed = Stream("a\nb\nc\n", "a\nb\nc\n", 2, DiffStyle(), 3);
  EXPECT_EQ(StreamedDiffResult::kError, failed.result);
  EXPECT_EQ(EIO, failed.status.error());
}

}  // namespace
}  // namespace preview

}  // namespace kovra
