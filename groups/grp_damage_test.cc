#include "groups/grp_damage.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "groups/group_test_util.h"

namespace kovra {

namespace groups {
namespace {

using std::string_literals::operator""s;
using C = FindingCode;

// A sound group of three slots: Notepad in slot 0, slot 1 empty, Write in slot 2; tags give
// slot 0 a working directory and a hot key and slot 2 the minimized flag. Offsets:
//   34 item table, 40 name, 48 Notepad's record, 72 its strings, 112 Write's record, 136 its
//   strings, 164 tags (first tag, working directory 164+10, hot key 188, minimized 196, end
//   202), 208 the end of the file.
constexpr size_t kTags = 164;
constexpr size_t kWorkDirTag = kTags + 10;
constexpr size_t kEndTag = 202;

RawGroup SoundGroup() {
  RawGroup g = GroupHeaderBytes(kTags, 1, 0, 0, 0, 0, 21, 14, 40, 3);
  g.U16(34, 48).U16(36, 0).U16(38, 112).Str(40, "Main");
  PutItemRecord(&g, 48, 1, 2, 0, 72, 80, 100);
  g.Str(72, "Notepad").Str(80, "NOTEPAD.EXE").Str(100, "PROGMAN.EXE");
  PutItemRecord(&g, 112, 3, 4, 0, 136, 142, 0);
  g.Str(136, "Write").Str(142, "C:\\WINDOWS\\WRITE.EXE");
  PutTag(&g, kTags, kTagFirst, 0xFFFF, 10, "PMCC");
  PutTag(&g, kWorkDirTag, kTagWorkDir, 0, 14, "C:\\TEMP"s + '\0');
  PutTag(&g, 188, kTagHotKey, 0, 8, "\x41\x06"s);
  PutTag(&g, 196, kTagMinimized, 2, 6);
  PutTag(&g, kEndTag, kTagLast, 0xFFFF, 0);
  return g;
}

}  // namespace

// How gtest shows a damage that was not expected.
void PrintTo(const GroupDamage& d, std::ostream* os);
void PrintTo(const GroupDamage& d, std::ostream* os) { *os << DamageText("F", d); }

namespace {

std::vector<GroupDamage> DamageOf(const std::string& bytes) {
  GroupHeader header;
  EXPECT_EQ(ReadGroupHeader(bytes, &header), HeaderResult::kOk);
  return FindGroupDamage(bytes, header);
}

TEST(FindGroupDamageTest, SoundFilesHaveNone) {
  EXPECT_TRUE(DamageOf(SoundGroup().bytes()).empty());
  // Without tag data; with a string of exactly the 254 bytes a string is read to.
  RawGroup no_tags = SoundGroup();
  no_tags.Resize(kTags);
  EXPECT_TRUE(DamageOf(no_tags.bytes()).empty());
  RawGroup long_title = SoundGroup();
  long_title.Resize(kTags).U16(48 + 18, kTags).Str(kTags, std::string(254, 'x'));
  long_title.U16(6, static_cast<uint16_t>(long_title.bytes().size()));
  EXPECT_TRUE(DamageOf(long_title.bytes()).empty());
  // Tags of ids nobody reads, and an end tag of length 6, are passed over as the reader does.
  RawGroup other = SoundGroup();
  PutTag(&other, 196, 0x8104, 1, 6);
  PutTag(&other, kEndTag, kTagLast, 0xFFFF, 6);
  EXPECT_TRUE(DamageOf(other.bytes()).empty());
}

TEST(FindGroupDamageTest, EachDamageIsNamedWithItsPart) {
  struct Case {
    const char* what;
    std::function<void(RawGroup*)> damage;
    std::vector<GroupDamage> expected;
  };
  const std::vector<Case> cases = {
      {"file cut inside the last string",
       [](RawGroup* g) { g->Resize(150); },
       {{C::kGrpStringWithoutEnd, 2, "command line"}, {C::kGrpGroupSizeBeyondEnd, {}, ""}}},
      {"title offset beyond the end",
       [](RawGroup* g) { g->U16(48 + 18, 5000); },
       {{C::kGrpStringBeyondEnd, 0, "title"}}},
      {"group name at 0xFFFF",
       [](RawGroup* g) { g->U16(22, 0xFFFF); },
       {{C::kGrpStringBeyondEnd, {}, "group name"}}},
      {"string of 255 bytes",
       [](RawGroup* g) {
         g->Resize(kTags).U16(48 + 20, kTags).Str(kTags, std::string(255, 'x'));
         g->U16(6, static_cast<uint16_t>(g->bytes().size()));
       },
       {{C::kGrpStringTooLong, 0, "command line"}}},
      {"item table beyond the end",
       [](RawGroup* g) {
         // Three slots, of which the file holds the first two (empty) and no more.
         *g = GroupHeaderBytes(38, 1, 0, 0, 0, 0, 21, 14, 0, 3);
         g->Resize(38);
       },
       {{C::kGrpItemUnreadable, 2, ""}}},
      {"item record beyond the end",
       [](RawGroup* g) { g->U16(38, 200); },
       {{C::kGrpItemUnreadable, 2, ""}}},
      {"group size at 0xFFFF",
       [](RawGroup* g) { g->U16(6, 0xFFFF); },
       {{C::kGrpGroupSizeBeyondEnd, {}, ""}}},
      {"tag data without the first tag",
       [](RawGroup* g) { g->U16(6, kWorkDirTag); },
       {{C::kGrpNoFirstTag, {}, ""}}},
      {"working directory tag beyond the end",
       [](RawGroup* g) { g->U16(kWorkDirTag + 4, 0x7000); },
       {{C::kGrpTagBeyondEnd, 0, ""}}},
      {"tag of length 0",
       [](RawGroup* g) { g->U16(kWorkDirTag + 4, 0); },
       {{C::kGrpTagShorterThanHead, 0, ""}}},
      {"working directory without its NUL",
       [](RawGroup* g) { g->Bytes(kWorkDirTag + 13, "X"); },
       {{C::kGrpStringWithoutEnd, 0, "working directory"}}},
      {"hot key tag without its code",
       [](RawGroup* g) { PutTag(g, 196, kTagHotKey, 2, 6); },
       {{C::kGrpTagWithoutData, 2, ""}}},
      {"working directory tag without data",
       [](RawGroup* g) { PutTag(g, 196, kTagWorkDir, 2, 6); },
       {{C::kGrpStringWithoutEnd, 2, "working directory"}}},
      {"tag of an empty slot",
       [](RawGroup* g) { g->U16(196 + 2, 1); },
       {{C::kGrpTagOfEmptySlot, 1, ""}}},
      {"tag beyond the slot count",
       [](RawGroup* g) { g->U16(196 + 2, 3); },
       {{C::kGrpTagBeyondSlotCount, 3, ""}}},
      {"three stray bytes for the end tag",
       [](RawGroup* g) { g->Resize(kEndTag + 3); },
       {{C::kGrpStrayBytes, {}, ""}}},
      {"no end tag", [](RawGroup* g) { g->Resize(kEndTag); }, {{C::kGrpNoEndTag, {}, ""}}},
      {"bytes after the end tag",
       [](RawGroup* g) { g->Bytes(kEndTag + 6, "xyz"); },
       {{C::kGrpBytesAfterEndTag, {}, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawGroup g = SoundGroup();
    c.damage(&g);
    EXPECT_EQ(DamageOf(g.bytes()), c.expected);
  }
}

TEST(FindGroupDamageTest, OnePartIsNamedOnce) {
  // Two titles and a command line of one item past the end: one message for each string kind.
  RawGroup g = SoundGroup();
  g.U16(48 + 18, 9000).U16(48 + 20, 9000).U16(112 + 18, 9000);
  EXPECT_EQ(DamageOf(g.bytes()),
            (std::vector<GroupDamage>{{C::kGrpStringBeyondEnd, 0, "title"},
                                      {C::kGrpStringBeyondEnd, 0, "command line"},
                                      {C::kGrpStringBeyondEnd, 2, "title"}}));
}

// A tag of a slot whose entry lies past the end of the file: the unreadable table is reported
// once, by the first slot that cannot be read, and the tag adds nothing of its own.
TEST(FindGroupDamageTest, TagOfASlotPastTheFileAddsNothing) {
  RawGroup g = SoundGroup();
  g.U16(32, 200).U16(196 + 2, 150);  // 200 slots: the table would end at 434
  const std::vector<GroupDamage> found = DamageOf(g.bytes());
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back(), (GroupDamage{C::kGrpItemUnreadable, 87, ""}));
  for (const GroupDamage& d : found) EXPECT_NE(d.slot, std::optional<uint16_t>(150));
}

TEST(FindGroupDamageTest, TextNamesFileItemAndReason) {
  EXPECT_EQ(DamageText("MAIN.GRP", {C::kGrpStringWithoutEnd, 3, "command line"}),
            "MAIN.GRP, item 3: string without end (command line)");
  EXPECT_EQ(DamageText("MAIN.GRP", {C::kGrpGroupSizeBeyondEnd, {}, ""}),
            "MAIN.GRP, group: group size beyond the end of the file");
  EXPECT_EQ(DamageText("MAIN.GRP", {C::kGrpTagWithoutData, 0, ""}),
            "MAIN.GRP, item 0: hot key tag without its code");
  EXPECT_EQ(DamageReason(C::kGrpItemUnreadable), "item record beyond the end of the file");
}

}  // namespace
}  // namespace groups

}  // namespace kovra
