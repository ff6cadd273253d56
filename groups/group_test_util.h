// groups/group_test_util.h -- shared pieces of the group tests: a machine to run on and a way
// to write group files byte by byte.
#ifndef KOVRA_GROUPS_GROUP_TEST_UTIL_H_
#define KOVRA_GROUPS_GROUP_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/options.h"
#include "conditions/test_run.h"

namespace kovra {

namespace groups {

// The test machine (conditions/test_run.h) and the Options of a plain run.
struct GroupHarness : TestMachine {
  Options opt;
};

// A group file written by hand: every field is put at its offset, so tests show the layout
// exactly and can damage it at will. The bytes grow to hold what is put.
class RawGroup {
 public:
  // Sets bytes[off, off + 2) to v, little-endian.
  RawGroup& U16(size_t off, uint16_t v) {
    Grow(off + 2);
    bytes_[off] = static_cast<char>(v & 0xFF);
    bytes_[off + 1] = static_cast<char>(v >> 8);
    return *this;
  }
  // Puts s and a NUL at off.
  RawGroup& Str(size_t off, std::string_view s) {
    Grow(off + s.size() + 1);
    bytes_.replace(off, s.size(), s);
    bytes_[off + s.size()] = '\0';
    return *this;
  }
  // Puts raw bytes at off.
  RawGroup& Bytes(size_t off, std::string_view s) {
    Grow(off + s.size());
    bytes_.replace(off, s.size(), s);
    return *this;
  }
  RawGroup& Resize(size_t size) {
    bytes_.resize(size, '\0');
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void Grow(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }
  std::string bytes_;
};

// A header: "PMCC", show command, rectangle, minimized position, group size, name offset and
// slot count; everything else 0.
inline RawGroup GroupHeaderBytes(uint16_t group_size, uint16_t show, int16_t left, int16_t top,
                                 int16_t right, int16_t bottom, int16_t min_x, int16_t min_y,
                                 uint16_t name_offset, uint16_t slots) {
  RawGroup g;
  g.Bytes(0, "PMCC")
      .U16(6, group_size)
      .U16(8, show)
      .U16(10, static_cast<uint16_t>(left))
      .U16(12, static_cast<uint16_t>(top))
      .U16(14, static_cast<uint16_t>(right))
      .U16(16, static_cast<uint16_t>(bottom))
      .U16(18, static_cast<uint16_t>(min_x))
      .U16(20, static_cast<uint16_t>(min_y))
      .U16(22, name_offset)
      .U16(32, slots);
  return g;
}

// An item record at off: icon position and index, title, command and icon path offsets.
inline void PutItemRecord(RawGroup* g, size_t off, int16_t x, int16_t y, int16_t index,
                          uint16_t title, uint16_t command, uint16_t icon_path) {
  g->U16(off + 0, static_cast<uint16_t>(x))
      .U16(off + 2, static_cast<uint16_t>(y))
      .U16(off + 4, static_cast<uint16_t>(index))
      .U16(off + 18, title)
      .U16(off + 20, command)
      .U16(off + 22, icon_path);
}

// A tag at off: id, item index, length (of the whole tag), then data.
inline void PutTag(RawGroup* g, size_t off, uint16_t id, uint16_t item, uint16_t length,
                   std::string_view data = {}) {
  g->U16(off, id).U16(off + 2, item).U16(off + 4, length).Bytes(off + 6, data);
}

}  // namespace groups

}  // namespace kovra

#endif  // KOVRA_GROUPS_GROUP_TEST_UTIL_H_
