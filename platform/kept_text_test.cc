/*
 * Fills a KeptText past its memory limit and checks that the same bytes come back through Bytes, a
 * reader and ReadAt near and at the end; a four-byte text must stay in memory, and a NUL byte must
 * be noted without cutting the text.
 */
#include "platform/kept_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace platform {
namespace {

std::string ReadAll(ByteReader& in) {
  std::string text;
  char buffer[1000];
  for (;;) {
    size_t got = 0;
    EXPECT_TRUE(in.Read(buffer, sizeof buffer, &got).ok());
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

// A text past the memory limit moves to a scratch file and reads back byte for byte, from any
// offset; a small one stays in memory.
TEST(KeptTextTest, LargeTextsMoveToAScratchFile) {
  std::string expected;
  auto text = std::make_shared<KeptText>();
  // The small pieces put appends before, at and after the move to the scratch file.
  for (int i = 0; expected.size() <= kKeptInMemory + 5000; ++i) {
    const std::string piece = "line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(text->Append(piece).ok());
    expected += piece;
  }
  EXPECT_TRUE(text->spilled());
  EXPECT_EQ(expected.size(), text->size());
  EXPECT_EQ(expected, text->Bytes());
  std::unique_ptr<ByteReader> in = KeptText::OpenReader(text);
  EXPECT_EQ(expected, ReadAll(*in));
  char tail[10];
  size_t got = 0;
  // Four bytes are left and ten are asked for, so got must be 4.
  ASSERT_TRUE(text->ReadAt(expected.size() - 4, tail, sizeof tail, &got).ok());
  EXPECT_EQ(expected.substr(expected.size() - 4), std::string(tail, got));
  ASSERT_TRUE(text->ReadAt(expected.size(), tail, sizeof tail, &got).ok());
  EXPECT_EQ(0u, got);

  KeptText small("[a]\n");
  EXPECT_FALSE(small.spilled());
  EXPECT_EQ("[a]\n", small.Bytes());
}

TEST(KeptTextTest, NotesANulByte) {
  KeptText text("a\n");
  EXPECT_FALSE(text.has_nul());
  // The length is given because a plain literal would end at its NUL.
  ASSERT_TRUE(text.Append(std::string("b\0c", 3)).ok());
  EXPECT_TRUE(text.has_nul());
  EXPECT_EQ(std::string("a\nb\0c", 5), text.Bytes());
}

}  // namespace
}  // namespace platform
