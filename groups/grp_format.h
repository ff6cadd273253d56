// groups/grp_format.h -- the binary layout of a program group file ("PMCC").
//
// A group file is a 34-byte header, an item table of 16-bit offsets (one per slot, 0 for an
// empty slot), the group name, one 24-byte record per item followed by its strings, and
// optionally tag data from the header's group size to the end of the file. Every number is
// little-endian; every offset counts from the start of the file; strings end with NUL.
//
// The file is read and written byte by byte: no struct overlays, no host byte order. A group
// file is outside input, so every read here is bounds-checked and fails (or yields the defined
// empty result) instead of reading past the end.
#ifndef KOVRA_GROUPS_GRP_FORMAT_H_
#define KOVRA_GROUPS_GRP_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

namespace groups {

// ---- Group header: 34 bytes at offset 0.
inline constexpr size_t kGroupHeaderSize = 34;
inline constexpr std::string_view kGroupIdentifier = "PMCC";
inline constexpr size_t kHeaderIdentifier = 0;   // 4 bytes, "PMCC"
inline constexpr size_t kHeaderChecksum = 4;     // negated 16-bit word sum of the file
inline constexpr size_t kHeaderGroupSize = 6;    // offset where the tag data starts
inline constexpr size_t kHeaderShowCommand = 8;  // show command of the group window (0-9)
inline constexpr size_t kHeaderNormalLeft = 10;  // normal window rectangle, signed
inline constexpr size_t kHeaderNormalTop = 12;
inline constexpr size_t kHeaderNormalRight = 14;
inline constexpr size_t kHeaderNormalBottom = 16;
inline constexpr size_t kHeaderMinimizedX = 18;  // minimized position, signed
inline constexpr size_t kHeaderMinimizedY = 20;
inline constexpr size_t kHeaderNameOffset = 22;    // offset of the group name
inline constexpr size_t kHeaderPixelsX = 24;       // logical pixels per inch, x (not used here)
inline constexpr size_t kHeaderPixelsY = 26;       // logical pixels per inch, y (not used here)
inline constexpr size_t kHeaderBitsPerPixel = 28;  // 1 byte: icon colour depth (not used here)
inline constexpr size_t kHeaderPlanes = 29;        // 1 byte: icon colour planes (not used here)
inline constexpr size_t kHeaderReserved = 30;
inline constexpr size_t kHeaderSlotCount = 32;  // number of item slots, unsigned
inline constexpr size_t kItemTableStart = 34;   // 2 bytes per slot: item offset or 0
inline constexpr size_t kItemTableEntrySize = 2;

// ---- Item record: 24 bytes at the offset its slot gives.
inline constexpr size_t kItemRecordSize = 24;
inline constexpr size_t kItemIconX = 0;  // icon position, signed
inline constexpr size_t kItemIconY = 2;
inline constexpr size_t kItemIconIndex = 4;         // icon index within the icon file, signed
inline constexpr size_t kItemIconResourceSize = 6;  // stored icon image: never read or written
inline constexpr size_t kItemAndMaskSize = 8;
inline constexpr size_t kItemXorBitmapSize = 10;
inline constexpr size_t kItemIconHeaderOffset = 12;
inline constexpr size_t kItemAndMaskOffset = 14;
inline constexpr size_t kItemXorBitmapOffset = 16;
inline constexpr size_t kItemTitleOffset = 18;     // offset of the item title
inline constexpr size_t kItemCommandOffset = 20;   // offset of the command line
inline constexpr size_t kItemIconPathOffset = 22;  // offset of the icon file path; 0 for none

// ---- Tags: from the group size to the end of the file.
// Tag head is id (2 bytes), item slot index (2 bytes), length of the whole tag (2 bytes).
inline constexpr size_t kTagHeadSize = 6;
inline constexpr size_t kTagId = 0;
inline constexpr size_t kTagItem = 2;
inline constexpr size_t kTagLength = 4;
inline constexpr uint16_t kTagFirst = 0x8000;      // data "PMCC", length 10
inline constexpr uint16_t kTagWorkDir = 0x8101;    // data: NUL-terminated working directory
inline constexpr uint16_t kTagHotKey = 0x8102;     // data: 16-bit hot key code
inline constexpr uint16_t kTagMinimized = 0x8103;  // no data: the item starts minimized
inline constexpr uint16_t kTagLast = 0xFFFF;       // no data
inline constexpr uint16_t kTagNoItem = 0xFFFF;     // item index of the first and the last tag
inline constexpr size_t kFirstTagSize = 10;

// Strings are read up to their NUL, but never more than this many bytes.
inline constexpr size_t kMaxStringRead = 254;

// All offsets are 16-bit, so a group file must stay below 64 KB.
inline constexpr size_t kMaxGroupFileSize = 0xFFFF;
// The most items a group file can hold: each takes its slot in the table and its record at
// least.
inline constexpr size_t kMaxGroupItems =
    (kMaxGroupFileSize - kItemTableStart) / (kItemTableEntrySize + kItemRecordSize);

// The show commands by value 0 to 9, as the GRI text names them.
inline constexpr std::string_view kShowCommandNames[] = {
    "SW_HIDE", "SW_SHOWNORMAL", "SW_SHOWMINIMIZED",     "SW_SHOWMAXIMIZED", "SW_SHOWNOACTIVATE",
    "SW_SHOW", "SW_MINIMIZE",   "SW_SHOWMINNOACTIVATE", "SW_SHOWNA",        "SW_RESTORE"};
inline constexpr size_t kShowCommandCount =
    sizeof(kShowCommandNames) / sizeof(kShowCommandNames[0]);

// ---- Bounds-checked little-endian access.
// Each read stores the value and returns true, or returns false (leaving *value alone) when
// the field does not lie wholly inside bytes.
[[nodiscard]] bool ReadU8At(std::string_view bytes, size_t off, uint8_t* value);
[[nodiscard]] bool ReadU16At(std::string_view bytes, size_t off, uint16_t* value);
[[nodiscard]] bool ReadI16At(std::string_view bytes, size_t off, int16_t* value);
// Writes value at off into *bytes, which must already hold the two bytes (REQUIRES: off + 2 <=
// size). Returns false and changes nothing when they are not there.
bool WriteU16At(std::string* bytes, size_t off, uint16_t value);
// Appends value in little-endian order.
void AppendU16(std::string* bytes, uint16_t value);

// The string at off: the bytes up to its NUL, at most kMaxStringRead of them, and never past
// limit (the end of the region the string must lie in; clipped to the size of bytes). An offset
// of 0, or one at or past the limit, gives "".
//   ReadStringAt("PMCC\0ab\0", 5, 8) == "ab"
[[nodiscard]] std::string ReadStringAt(std::string_view bytes, size_t off, size_t limit = SIZE_MAX);

// The checksum of a group image: with the checksum field taken as it stands, the 16-bit
// little-endian words of the image (size / 2 of them, an odd last byte not counted) are added
// modulo 65536; the result is the negation of that sum.
[[nodiscard]] uint16_t GroupChecksum(std::string_view image);

// ---- Decoding
// The header fields this system uses.
struct GroupHeader {
  uint16_t group_size = 0;
  uint16_t show_command = 0;  // the whole field; the GRI text uses its low byte
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  int16_t minimized_x = 0, minimized_y = 0;
  uint16_t name_offset = 0;
  uint16_t slot_count = 0;
};

enum class HeaderResult : uint8_t {
  kOk,
  kShort,          // fewer than kGroupHeaderSize bytes
  kNotIdentified,  // the first four bytes are not "PMCC"
};

// Decodes the header at the start of file.
[[nodiscard]] HeaderResult ReadGroupHeader(std::string_view file, GroupHeader* header);

// The item record fields this system uses.
struct ItemRecord {
  int16_t icon_x = 0, icon_y = 0, icon_index = 0;
  uint16_t title_offset = 0, command_offset = 0, icon_path_offset = 0;
};

// Decodes the item record at off. Returns false when the 24 bytes are not wholly in file.
[[nodiscard]] bool ReadItemRecord(std::string_view file, size_t off, ItemRecord* record);

// What the tags say of one item slot.
struct ItemTags {
  std::optional<std::string> work_dir;  // tag 0x8101
  std::optional<int16_t> hot_key;       // tag 0x8102
  bool minimized = false;               // tag 0x8103
};

// Walks the tag chain once and collects the tags of every item slot, by slot index. The walk
// passes over the first tag (taken to be the 10-byte 0x8000 tag at group_size) and then follows
// the tag lengths. It ends at a tag with id 0xFFFF, at a tag head that does not lie wholly in the
// file, and at a tag length below 6 (a chain that cannot go on). Since every step moves forward
// by at least 6 bytes, the walk always ends. A tag's data is what lies between its head and its
// end (clipped to the file); a hot key tag with less than 2 data bytes gives no hot key. Where
// an item has several tags of one kind, the last counts. Tags of other ids are passed over.
[[nodiscard]] std::map<uint16_t, ItemTags> ReadAllItemTags(std::string_view file,
                                                           uint16_t group_size);

// ---- Encoding
// One item as the compiler lays it out.
struct GroupItem {
  int16_t icon_x = 0, icon_y = 0, icon_index = 0;
  std::string title;                     // written even when empty
  std::string command_line;              // written even when empty
  std::optional<std::string> icon_path;  // none: offset 0 in the record
  std::optional<std::string> work_dir;   // tag 0x8101 when present
  int16_t hot_key = 0;                   // tag 0x8102 when not 0
  bool minimized = false;                // tag 0x8103
};

// A whole group as the compiler lays it out.
struct GroupLayout {
  uint16_t show_command = 1;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  int16_t minimized_x = 21, minimized_y = 14;
  std::string name;
  std::vector<GroupItem> items;
};

// The per-item size the image is reserved with before it is laid out; a sizing hint only, the
// image grows past it for long texts.
inline constexpr size_t kReservePerItem = 771;

// Lays out the group file: header, item table (one slot per item, or a single empty slot for a
// group without items), the group name, then each item's record followed by its title, command
// line and icon path; the group size; tags only when an item has a hot key other than 0, the
// minimized flag or a working directory (first tag, per item in list order hot key, minimized,
// working directory, end tag); the slot count; the checksum. Icon images are not stored.
// Strings are written up to their first NUL. Returns false, with *image unspecified, when the
// image would reach 64 KB, so that some offset or the file would not fit its 16 bits.
[[nodiscard]] bool LayOutGroup(const GroupLayout& group, std::string* image);

}  // namespace groups

}  // namespace kovra

#endif  // KOVRA_GROUPS_GRP_FORMAT_H_
