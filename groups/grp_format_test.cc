#include "groups/grp_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "groups/group_test_util.h"

namespace kovra {

namespace groups {
namespace {

using std::string_literals::operator""s;

TEST(GrpFormatTest, ReadsAreLittleEndianAndBoundsChecked) {
  struct Case {
    std::string bytes;
    size_t off;
    bool ok;
    uint16_t value;
  };
  const Case kCases[] = {
      {"\x34\x12"s, 0, true, 0x1234},
      {"\x00\xff\xfe"s, 1, true, 0xfeff},
      {"\x34\x12"s, 1, false, 0},  // only one byte left
      {"\x34\x12"s, 2, false, 0},
      {""s, 0, false, 0},
      {"\x34\x12"s, SIZE_MAX - 1, false, 0},  // off + 2 must not wrap round
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.off);
    uint16_t value = 0;
    EXPECT_EQ(c.ok, ReadU16At(c.bytes, c.off, &value));
    EXPECT_EQ(c.value, value);
  }
  int16_t signed_value = 0;
  ASSERT_TRUE(ReadI16At("\xff\xff"s, 0, &signed_value));
  EXPECT_EQ(-1, signed_value);
  uint8_t byte = 7;
  EXPECT_FALSE(ReadU8At("a", 1, &byte));
  EXPECT_EQ(7, byte);
  ASSERT_TRUE(ReadU8At("ab", 1, &byte));
  EXPECT_EQ('b', byte);
}

TEST(GrpFormatTest, WriteU16StaysInsideTheBuffer) {
  std::string bytes(3, '\0');
  EXPECT_TRUE(WriteU16At(&bytes, 1, 0xABCD));
  EXPECT_EQ("\x00\xcd\xab"s, bytes);
  EXPECT_FALSE(WriteU16At(&bytes, 2, 1));
  EXPECT_FALSE(WriteU16At(&bytes, SIZE_MAX, 1));
  EXPECT_EQ("\x00\xcd\xab"s, bytes);
}

TEST(GrpFormatTest, StringsStopAtNulCapOrEnd) {
  const std::string file = "PMCCab\0cd"s + std::string(300, 'x');
  struct Case {
    size_t off, limit;
    std::string text;
  };
  const Case kCases[] = {
      {4, SIZE_MAX, "ab"},
      {0, SIZE_MAX, ""},                            // offset 0 is no string
      {file.size(), SIZE_MAX, ""},                  // at the end
      {70000, SIZE_MAX, ""},                        // far past it
      {7, SIZE_MAX, "cd" + std::string(252, 'x')},  // 254 bytes at most
      {4, 5, "a"},                                  // clipped to the region
      {file.size() - 3, SIZE_MAX, "xxx"},           // no NUL before the end
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.off);
    EXPECT_EQ(c.text, ReadStringAt(file, c.off, c.limit));
  }
}

TEST(GrpFormatTest, ChecksumNegatesWordSumAndSkipsOddByte) {
  EXPECT_EQ(0, GroupChecksum(""));
  EXPECT_EQ(0xFFFF, GroupChecksum("\x01\x00\x7f"s));  // the odd 0x7f is not counted
  EXPECT_EQ(0x0001, GroupChecksum("\xff\xff"s));
  EXPECT_EQ(0x0000, GroupChecksum("\x00\x80\x00\x80"s));  // 0x10000 wraps to 0
}

TEST(GrpFormatTest, HeaderNeedsAllBytesAndIdentifier) {
  GroupHeader h;
  EXPECT_EQ(HeaderResult::kShort, ReadGroupHeader(std::string(33, 'P'), &h));
  EXPECT_EQ(HeaderResult::kNotIdentified, ReadGroupHeader("PMCX" + std::string(30, '\0'), &h));
  const RawGroup g = GroupHeaderBytes(75, 0x0203, -1, 2, 300, 400, -32768, 32767, 36, 7);
  ASSERT_EQ(HeaderResult::kOk, ReadGroupHeader(g.bytes(), &h));
  EXPECT_EQ(75, h.group_size);
  EXPECT_EQ(0x0203, h.show_command);
  EXPECT_EQ(-1, h.left);
  EXPECT_EQ(2, h.top);
  EXPECT_EQ(300, h.right);
  EXPECT_EQ(400, h.bottom);
  EXPECT_EQ(-32768, h.minimized_x);
  EXPECT_EQ(32767, h.minimized_y);
  EXPECT_EQ(36, h.name_offset);
  EXPECT_EQ(7, h.slot_count);
}

TEST(GrpFormatTest, ItemRecordMustLieWhollyInFile) {
  RawGroup g;
  PutItemRecord(&g, 10, -5, 6, 3, 100, 200, 0);
  ItemRecord r;
  ASSERT_TRUE(ReadItemRecord(g.bytes(), 10, &r));
  EXPECT_EQ(-5, r.icon_x);
  EXPECT_EQ(6, r.icon_y);
  EXPECT_EQ(3, r.icon_index);
  EXPECT_EQ(100, r.title_offset);
  EXPECT_EQ(200, r.command_offset);
  EXPECT_EQ(0, r.icon_path_offset);
  EXPECT_FALSE(ReadItemRecord(g.bytes(), 11, &r));  // one byte short
  EXPECT_FALSE(ReadItemRecord(g.bytes(), 0xFFFF, &r));
  EXPECT_FALSE(ReadItemRecord("", 0, &r));
}

TEST(GrpFormatTest, TagChainCollectsTagsOfEachSlot) {
  // Tags out of slot order, the hot key among the working directories, an unknown id, and a
  // later tag of one kind overriding an earlier one.
  RawGroup g;
  PutTag(&g, 100, kTagFirst, 0xFFFF, 10, "PMCC");
  PutTag(&g, 110, kTagWorkDir, 2, 11, "C:\\A"s + '\0');
  PutTag(&g, 121, kTagHotKey, 0, 8, "\x41\x06"s);
  PutTag(&g, 129, 0x8555, 0, 9, "zzz");
  PutTag(&g, 138, kTagMinimized, 2, 6);
  PutTag(&g, 144, kTagWorkDir, 2, 9, "C:\\"s + '\0');
  PutTag(&g, 153, kTagLast, 0xFFFF, 0);
  PutTag(&g, 159, kTagWorkDir, 5, 9, "C:\\"s + '\0');  // after the end: not read
  const auto tags = ReadAllItemTags(g.bytes(), 100);
  ASSERT_EQ(2u, tags.size());
  EXPECT_EQ(std::optional<int16_t>(0x0641), tags.at(0).hot_key);
  EXPECT_FALSE(tags.at(0).work_dir.has_value());
  EXPECT_EQ(std::optional<std::string>("C:\\"), tags.at(2).work_dir);
  EXPECT_TRUE(tags.at(2).minimized);
  EXPECT_FALSE(tags.at(2).hot_key.has_value());
}

TEST(GrpFormatTest, BrokenTagChainsEndQuietly) {
  struct Case {
    const char* name;
    RawGroup file;
    size_t tags;  // slots that got something
  };
  auto with = [](auto put) {
    RawGroup g;
    PutTag(&g, 0, kTagFirst, 0xFFFF, 10, "PMCC");
    put(&g);
    return g;
  };
  const Case kCases[] = {
      {"NoTagData", RawGroup().Resize(0), 0},
      {"OnlyFirstTag", with([](RawGroup*) {}), 0},
      {"HeadCutShort", with([](RawGroup* g) { g->Bytes(10, "\x03\x81\x00\x00\x06"s); }), 0},
      {"LengthZero", with([](RawGroup* g) {
         PutTag(g, 10, kTagMinimized, 1, 0);  // would stand still forever: not a tag
       }),
       0},
      {"LengthBelowHead", with([](RawGroup* g) {
         PutTag(g, 10, kTagMinimized, 1, 5);
         PutTag(g, 16, kTagMinimized, 2, 6);
       }),
       0},
      {"LengthPastEnd", with([](RawGroup* g) { PutTag(g, 10, kTagMinimized, 1, 0xFFFF); }), 1},
      {"DataPastEnd", with([](RawGroup* g) { PutTag(g, 10, kTagWorkDir, 1, 200, "C:\\NO_NUL"); }),
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tags, ReadAllItemTags(c.file.bytes(), 0).size());
  }
  // A group size beyond the file, and at the very top of its range.
  EXPECT_TRUE(ReadAllItemTags("PMCC", 0xFFFF).empty());
}

TEST(GrpFormatTest, TagDataEndsWithItsTag) {
  RawGroup g;
  PutTag(&g, 0, kTagFirst, 0xFFFF, 10, "PMCC");
  PutTag(&g, 10, kTagWorkDir, 1, 9, "ABC");   // no NUL: the directory ends with the tag
  PutTag(&g, 19, kTagHotKey, 1, 7, "\x41"s);  // one byte of code: no hot key
  PutTag(&g, 26, kTagWorkDir, 3, 6);          // no data at all: an empty directory
  PutTag(&g, 32, kTagLast, 0xFFFF, 0);
  const auto tags = ReadAllItemTags(g.bytes(), 0);
  EXPECT_EQ(std::optional<std::string>("ABC"), tags.at(1).work_dir);
  EXPECT_FALSE(tags.at(1).hot_key.has_value());
  EXPECT_EQ(std::optional<std::string>(""), tags.at(3).work_dir);
}

TEST(GrpFormatTest, LaysOutEmptyGroupWithOneEmptySlot) {
  GroupLayout group;
  group.name = "StartUp";
  std::string image;
  ASSERT_TRUE(LayOutGroup(group, &image));
  RawGroup expected = GroupHeaderBytes(44, 1, 0, 0, 0, 0, 21, 14, 36, 1);
  expected.Str(36, "StartUp");
  expected.U16(4, GroupChecksum(expected.bytes()));
  EXPECT_EQ(expected.bytes(), image);
  EXPECT_EQ(34u + 2 + 8, image.size());
}

TEST(GrpFormatTest, LaysOutItemStringsAndTagsInOrder) {
  GroupLayout group;
  group.right = 80;
  group.bottom = 93;
  group.name = "G";
  GroupItem item;
  item.icon_x = 10;
  item.icon_y = 20;
  item.icon_index = 1;
  item.title = "T";
  item.command_line = "C:\\N.EXE";
  item.icon_path = "I";
  item.work_dir = "D";
  item.hot_key = 0x0641;
  item.minimized = true;
  group.items.push_back(item);
  std::string image;
  ASSERT_TRUE(LayOutGroup(group, &image));

  RawGroup expected = GroupHeaderBytes(75, 1, 0, 0, 80, 93, 21, 14, 36, 1);
  expected.U16(4, 0xcfca).U16(34, 38).Str(36, "G");
  PutItemRecord(&expected, 38, 10, 20, 1, 62, 64, 73);
  expected.Str(62, "T").Str(64, "C:\\N.EXE").Str(73, "I");
  expected.Bytes(75, "\x00\x80\xff\xff\x0a\x00PMCC"s);
  expected.Bytes(85, "\x02\x81\x00\x00\x08\x00\x41\x06"s);  // hot key
  expected.Bytes(93, "\x03\x81\x00\x00\x06\x00"s);          // minimized
  expected.Bytes(99, "\x01\x81\x00\x00\x08\x00\x44\x00"s);  // working directory "D"
  expected.Bytes(107, "\xff\xff\xff\xff\x00\x00"s);         // end
  EXPECT_EQ(expected.bytes(), image);
}

TEST(GrpFormatTest, TagsOnlyWhenAnItemNeedsThem) {
  GroupLayout group;
  group.items.resize(2);
  group.items[1].icon_path.reset();
  std::string image;
  ASSERT_TRUE(LayOutGroup(group, &image));
  GroupHeader h;
  ASSERT_EQ(HeaderResult::kOk, ReadGroupHeader(image, &h));
  EXPECT_EQ(image.size(), h.group_size);
  EXPECT_EQ(2, h.slot_count);
  ItemRecord r;
  ASSERT_TRUE(ReadItemRecord(image, 38, &r));
  EXPECT_EQ(0, r.icon_path_offset);  // no icon path: offset 0

  group.items[1].work_dir = "";  // an empty working directory is still one
  ASSERT_TRUE(LayOutGroup(group, &image));
  ASSERT_EQ(HeaderResult::kOk, ReadGroupHeader(image, &h));
  EXPECT_EQ(std::string("\x01\x81\x01\x00\x07\x00\x00"s), image.substr(h.group_size + 10, 7));
}

// Long texts go past the per-item reserve; the image grows and every offset still points at
// its string.
TEST(GrpFormatTest, LongTextsGrowPastTheReserve) {
  GroupLayout group;
  GroupItem item;
  item.title = std::string(1000, 'T');
  item.command_line = std::string(2000, 'C');
  item.icon_path = std::string(3000, 'I');
  group.items.assign(3, item);
  std::string image;
  ASSERT_TRUE(LayOutGroup(group, &image));
  EXPECT_GT(image.size(), kReservePerItem * 3 + kGroupHeaderSize);
  for (size_t i = 0; i < 3; ++i) {
    uint16_t off = 0;
    ASSERT_TRUE(ReadU16At(image, kItemTableStart + 2 * i, &off));
    ItemRecord r;
    ASSERT_TRUE(ReadItemRecord(image, off, &r));
    EXPECT_EQ(item.title + '\0', image.substr(r.title_offset, 1001));
    EXPECT_EQ(item.command_line + '\0', image.substr(r.command_offset, 2001));
    EXPECT_EQ(*item.icon_path + '\0', image.substr(r.icon_path_offset, 3001));
  }
  EXPECT_EQ(0, GroupChecksum(image));  // with its checksum in place the words add up to 0
}

// The largest image is 65535 bytes; one byte more and nothing is laid out.
TEST(GrpFormatTest, RefusesImagesOf64KOrMore) {
  GroupLayout group;
  // Header, one slot, an empty name: 37 bytes; the item record 24; title and command NULs 2.
  const size_t fixed = 34 + 2 + 1 + 24 + 1 + 1;
  GroupItem item;
  item.icon_path = std::string(0xFFFF - fixed - 1, 'I');
  group.items.push_back(item);
  std::string image;
  ASSERT_TRUE(LayOutGroup(group, &image));
  EXPECT_EQ(0xFFFFu, image.size());
  group.items[0].icon_path->push_back('I');
  EXPECT_FALSE(LayOutGroup(group, &image));

  // Offsets that would pass 16 bits on the way, and tags that push the file over.
  group.items[0].icon_path = std::string(70000, 'I');
  EXPECT_FALSE(LayOutGroup(group, &image));
  group.items[0].icon_path = std::string(0xFFFF - fixed - 1, 'I');
  group.items[0].minimized = true;
  EXPECT_FALSE(LayOutGroup(group, &image));
  GroupLayout many;
  many.items.resize(3000);  // 3000 * 27 bytes at least
  EXPECT_FALSE(LayOutGroup(many, &image));
}

}  // namespace
}  // namespace groups

}  // namespace kovra
