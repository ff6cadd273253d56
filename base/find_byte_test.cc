#include "base/find_byte.h"

#include <gtest/gtest.h>

#include <string>

namespace kovra {
namespace {

// Every place of the byte in ranges of every length up to a few steps of sixteen, at every
// offset from an aligned start: the first of two is found, bytes of other values are passed
// over (0x80 and above included), and the byte just past the range is never taken.
TEST(FindByteTest, FindsTheFirstInEveryPlace) {
  std::string buffer(80, 'x');
  buffer[70] = '\n';  // past every range below
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t size = 0; offset + size <= 70; ++size) {
      const char* start = buffer.data() + offset;
      EXPECT_EQ(nullptr, FindByte(start, '\n', size));
#if defined(__SSE2__)
      EXPECT_EQ(nullptr, FindByteSse2(start, '\n', size));
#endif
      for (size_t at = 0; at < size; ++at) {
        SCOPED_TRACE("offset " + std::to_string(offset) + " size " + std::to_string(size) + " at " +
                     std::to_string(at));
        std::string bytes(size, '\xFF');
        bytes[at] = '\n';
        if (at + 1 < size) bytes[size - 1] = '\n';
        std::memcpy(&buffer[offset], bytes.data(), size);
        EXPECT_EQ(start + at, FindByte(start, '\n', size));
#if defined(__SSE2__)
        EXPECT_EQ(start + at, FindByteSse2(start, '\n', size));
#endif
        std::memset(&buffer[offset], 'x', size);
      }
    }
  }
}

}  // namespace
}  // namespace kovra
