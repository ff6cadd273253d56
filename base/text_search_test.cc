#include "base/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/text.h"

namespace kovra {
namespace {

size_t PlainFind(std::string_view text, std::string_view needle, bool match_case, size_t from) {
  if (needle.empty()) return std::string_view::npos;
  if (match_case) return text.find(needle, from);
  return UpperCase(text).find(UpperCase(needle), from);
}

// Every search (scalar, sixteen and thirty-two places a step, and the AVX2 one where this
// processor has it) finds what a plain search finds, from every start, in texts long enough for
// the wide steps and their tails, with the bytes that case folding must tell apart: '@' and '`'
// differ from 'A' and 'a' in bit 0x20 too, and bytes above 0x7F are never folded.
TEST(TextSearchTest, FindsWhatAPlainSearchFinds) {
  const std::string alphabet = std::string("aAbB9 =@`[{z") + "\xC1\xE1";
  const char* const needles[] = {
      "ab",      "A",        "Ba9", "b=a",
      "Z@",      "[",        "aAb", "9 9",
      "abababa", "\xC1\x61", "A`",  "b99",
      "9=9a",    "@`{[",     "b",   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  std::mt19937 random(20261225);
  for (const char* needle : needles) {
    for (bool match_case : {false, true}) {
      SCOPED_TRACE(std::string(needle) + (match_case ? " case" : " any case"));
      const TextSearch search(needle, match_case);
      for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t length = random() % 200;
        // Few distinct bytes at times, so that the needle is found often.
        const size_t kinds = round % 2 == 0 ? alphabet.size() : 3;
        for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % kinds]);
        const size_t from = length == 0 ? 0 : random() % (length + 1);
        EXPECT_EQ(PlainFind(text, needle, match_case, from), search.Find(text, from))
            << testing::PrintToString(text) << " from " << from;
      }
    }
  }
}

TEST(TextSearchTest, EveryVectorSearchFindsTheFirstProbedPlace) {
  // A needle of one byte: every search stops at the first place of that byte, wherever it
  // falls in the steps of 16 to 128 places and their tails, and whatever follows it in the
  // same step.
  const TextSearch::Probe probes[TextSearch::kProbes] = {{0, 'x', 0}, {0, 'x', 0}, {0, 'x', 0}};
  for (size_t size = 1; size < 300; ++size) {
    for (size_t at = 0; at <= size; ++at) {
      std::string text(size, '.');
      if (at < size) text[at] = 'x';
      if (at + 70 < size) text[at + 70] = 'x';
      const size_t expected = at < size ? at : std::string_view::npos;
      SCOPED_TRACE(std::to_string(size) + " @" + std::to_string(at));
      EXPECT_EQ(expected, FindProbedPlaceScalar(text.data(), 0, size - 1, probes));
      EXPECT_EQ(expected, FindProbedPlaceSse2(text.data(), 0, size - 1, probes));
      if (HasAvx2()) {
        EXPECT_EQ(expected, FindProbedPlaceAvx2(text.data(), 0, size - 1, probes));
      }
    }
  }
}

TEST(TextSearchTest, EmptyOrLongerNeedleIsFoundNowhere) {
  EXPECT_EQ(std::string_view::npos, TextSearch("", false).Find("abc", 0));
  EXPECT_EQ(std::string_view::npos, TextSearch("", true).Find("", 0));
  EXPECT_EQ(std::string_view::npos, TextSearch("abcd", false).Find("abc", 0));
  EXPECT_EQ(std::string_view::npos, TextSearch("c", false).Find("abc", 3));
  EXPECT_EQ(2u, TextSearch("c", false).Find("abC", 2));
}

}  // namespace
}  // namespace kovra
