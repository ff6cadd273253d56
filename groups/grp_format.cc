#include "groups/grp_format.h"

#include <algorithm>

namespace kovra {

namespace groups {

bool ReadU8At(std::string_view bytes, size_t off, uint8_t* value) {
  if (off >= bytes.size()) return false;
  *value = static_cast<uint8_t>(bytes[off]);
  return true;
}

bool ReadU16At(std::string_view bytes, size_t off, uint16_t* value) {
  // Written so that off + 2 cannot overflow.
  if (bytes.size() < 2 || off > bytes.size() - 2) return false;
  // The casts to uint8_t matter where char is signed: a byte 0x80 would otherwise widen to a
  // negative int and its sign bits would overwrite the high byte. Bytes 22 01 give 0x0122.
  const auto lo = static_cast<uint8_t>(bytes[off]);
  const auto hi = static_cast<uint8_t>(bytes[off + 1]);
  *value = static_cast<uint16_t>(lo | (hi << 8));
  return true;
}

bool ReadI16At(std::string_view bytes, size_t off, int16_t* value) {
  uint16_t raw = 0;
  if (!ReadU16At(bytes, off, &raw)) return false;
  *value = static_cast<int16_t>(raw);
  return true;
}

bool WriteU16At(std::string* bytes, size_t off, uint16_t value) {
  if (bytes->size() < 2 || off > bytes->size() - 2) return false;
  (*bytes)[off] = static_cast<char>(value & 0xFF);
  (*bytes)[off + 1] = static_cast<char>(value >> 8);
  return true;
}

void AppendU16(std::string* bytes, uint16_t value) {
  bytes->push_back(static_cast<char>(value & 0xFF));
  bytes->push_back(static_cast<char>(value >> 8));
}

std::string ReadStringAt(std::string_view bytes, size_t off, size_t limit) {
  // Clipping comes first, so the test below also covers the end of bytes and limit - off cannot
  // wrap.
  limit = std::min(limit, bytes.size());
  if (off == 0 || off >= limit) return std::string();
  const std::string_view region = bytes.substr(off, std::min(limit - off, kMaxStringRead));
  // Without a NUL in the region, find gives npos and substr takes the whole region.
  return std::string(region.substr(0, region.find('\0')));
}

uint16_t GroupChecksum(std::string_view image) {
  uint16_t sum = 0;
  for (size_t off = 0; off + 1 < image.size(); off += 2) {
    uint16_t word = 0;
    (void)ReadU16At(image, off, &word);
    sum = static_cast<uint16_t>(sum + word);
  }
  // Storing this result in a checksum field that was 0 makes the word sum of the image 0 modulo
  // 65536. For the eight bytes "PMCC" and four zeros the sum is 0x4D50 + 0x4343 = 0x9093 and the
  // result 0x6F6D. A sum of 0 gives 0x10000, which the cast turns into 0.
  return static_cast<uint16_t>(0x10000u - sum);
}

// The fields are gathered in a local and copied at the end, so *header keeps its old values unless
// the result is kOk.
HeaderResult ReadGroupHeader(std::string_view file, GroupHeader* header) {
  if (file.size() < kGroupHeaderSize) return HeaderResult::kShort;
  if (file.substr(kHeaderIdentifier, kGroupIdentifier.size()) != kGroupIdentifier) {
    return HeaderResult::kNotIdentified;
  }
  // The header lies wholly in the file, so none of these reads can fail.
  GroupHeader h;
  (void)ReadU16At(file, kHeaderGroupSize, &h.group_size);
  (void)ReadU16At(file, kHeaderShowCommand, &h.show_command);
  (void)ReadI16At(file, kHeaderNormalLeft, &h.left);
  (void)ReadI16At(file, kHeaderNormalTop, &h.top);
  (void)ReadI16At(file, kHeaderNormalRight, &h.right);
  (void)ReadI16At(file, kHeaderNormalBottom, &h.bottom);
  (void)ReadI16At(file, kHeaderMinimizedX, &h.minimized_x);
  (void)ReadI16At(file, kHeaderMinimizedY, &h.minimized_y);
  (void)ReadU16At(file, kHeaderNameOffset, &h.name_offset);
  (void)ReadU16At(file, kHeaderSlotCount, &h.slot_count);
  *header = h;
  return HeaderResult::kOk;
}

bool ReadItemRecord(std::string_view file, size_t off, ItemRecord* record) {
  // Testing the size first keeps the subtraction from wrapping. In a file of 100 bytes the last
  // accepted offset is 76.
  if (file.size() < kItemRecordSize || off > file.size() - kItemRecordSize) return false;
  ItemRecord r;
  (void)ReadI16At(file, off + kItemIconX, &r.icon_x);
  (void)ReadI16At(file, off + kItemIconY, &r.icon_y);
  (void)ReadI16At(file, off + kItemIconIndex, &r.icon_index);
  (void)ReadU16At(file, off + kItemTitleOffset, &r.title_offset);
  (void)ReadU16At(file, off + kItemCommandOffset, &r.command_offset);
  (void)ReadU16At(file, off + kItemIconPathOffset, &r.icon_path_offset);
  *record = r;
  return true;
}

// An entry appears only for an item index that some known tag names, so callers must expect slots
// without one. The index is not compared with the slot count.
std::map<uint16_t, ItemTags> ReadAllItemTags(std::string_view file, uint16_t group_size) {
  std::map<uint16_t, ItemTags> tags;
  size_t pos = size_t{group_size} + kFirstTagSize;
  for (;;) {
    uint16_t id = 0, item = 0, length = 0;
    if (!ReadU16At(file, pos + kTagId, &id) || !ReadU16At(file, pos + kTagItem, &item) ||
        !ReadU16At(file, pos + kTagLength, &length)) {
      break;  // no whole tag head is left
    }
    if (id == kTagLast) break;
    if (length < kTagHeadSize) break;  // the chain cannot go on from here
    const size_t data = pos + kTagHeadSize;
    // This may lie past the end of the file. ReadStringAt clips it, and the next head read then
    // fails and ends the walk.
    const size_t end = pos + length;
    switch (id) {
      case kTagWorkDir:
        tags[item].work_dir = ReadStringAt(file, data, end);
        break;
      case kTagHotKey: {
        int16_t code = 0;
        // The length test above guarantees end >= data, so the difference cannot wrap. A tag of
        // length 8 has exactly the 2 bytes needed.
        if (end - data >= 2 && ReadI16At(file, data, &code)) tags[item].hot_key = code;
        break;
      }
      case kTagMinimized:
        tags[item].minimized = true;
        break;
      default:
        break;  // the first tag again, or a tag this system does not know
    }
    pos = end;
  }
  return tags;
}

namespace {

// Appends s up to its first NUL, and the NUL.
void AppendString(std::string* image, std::string_view s) {
  image->append(s.substr(0, s.find('\0')));
  image->push_back('\0');
}

// A working directory that is present but empty still counts. When nothing needs tags, the file
// ends at its group size.
bool NeedsTags(const GroupLayout& group) {
  return std::any_of(group.items.begin(), group.items.end(), [](const GroupItem& item) {
    return item.hot_key != 0 || item.minimized || item.work_dir.has_value();
  });
}

void AppendTag(std::string* image, uint16_t id, uint16_t item, std::string_view data) {
  AppendU16(image, id);
  AppendU16(image, item);
  // Data too long for this field would wrap it, but such data also pushes the image past
  // kMaxGroupFileSize, and LayOutGroup then returns false.
  AppendU16(image, static_cast<uint16_t>(kTagHeadSize + data.size()));
  image->append(data);
}

void AppendTags(const GroupLayout& group, std::string* image) {
  // The 6-byte head and 4 bytes of data make up the kFirstTagSize that ReadAllItemTags skips.
  AppendTag(image, kTagFirst, kTagNoItem, kGroupIdentifier);
  for (size_t i = 0; i < group.items.size(); ++i) {
    const GroupItem& item = group.items[i];
    // The cast loses nothing, since LayOutGroup has already limited the number of items.
    const auto index = static_cast<uint16_t>(i);
    if (item.hot_key != 0) {
      std::string code;
      AppendU16(&code, static_cast<uint16_t>(item.hot_key));
      AppendTag(image, kTagHotKey, index, code);
    }
    if (item.minimized) AppendTag(image, kTagMinimized, index, std::string_view());
    if (item.work_dir.has_value()) {
      std::string dir;
      AppendString(&dir, *item.work_dir);
      AppendTag(image, kTagWorkDir, index, dir);
    }
  }
  // The end tag has length 0, as every group file in the wild has it.
  AppendU16(image, kTagLast);
  AppendU16(image, kTagNoItem);
  AppendU16(image, 0);
}

}  // namespace

bool LayOutGroup(const GroupLayout& group, std::string* image) {
  const size_t n = group.items.size();
  // A group with more items than 16-bit offsets can reach cannot be laid out; checking here
  // keeps the slot count below from wrapping.
  if (n > kMaxGroupItems) {
    return false;
  }
  const size_t slots = n == 0 ? 1 : n;
  image->clear();
  image->reserve(n == 0 ? kReservePerItem + kGroupHeaderSize
                        : kReservePerItem * n + kGroupHeaderSize);
  image->assign(kItemTableStart + kItemTableEntrySize * slots, '\0');
  image->replace(kHeaderIdentifier, kGroupIdentifier.size(), kGroupIdentifier);
  (void)WriteU16At(image, kHeaderShowCommand, group.show_command);
  (void)WriteU16At(image, kHeaderNormalLeft, static_cast<uint16_t>(group.left));
  (void)WriteU16At(image, kHeaderNormalTop, static_cast<uint16_t>(group.top));
  (void)WriteU16At(image, kHeaderNormalRight, static_cast<uint16_t>(group.right));
  (void)WriteU16At(image, kHeaderNormalBottom, static_cast<uint16_t>(group.bottom));
  (void)WriteU16At(image, kHeaderMinimizedX, static_cast<uint16_t>(group.minimized_x));
  (void)WriteU16At(image, kHeaderMinimizedY, static_cast<uint16_t>(group.minimized_y));
  (void)WriteU16At(image, kHeaderSlotCount, static_cast<uint16_t>(slots));

  // Every offset is checked as it is taken: once the image has passed 64 KB nothing can fit.
  auto offset_here = [image](uint16_t* off) {
    if (image->size() > kMaxGroupFileSize) return false;
    *off = static_cast<uint16_t>(image->size());
    return true;
  };
  uint16_t off = 0;
  if (!offset_here(&off)) return false;
  (void)WriteU16At(image, kHeaderNameOffset, off);
  AppendString(image, group.name);

  for (size_t i = 0; i < n; ++i) {
    const GroupItem& item = group.items[i];
    uint16_t record = 0;
    if (!offset_here(&record)) return false;
    (void)WriteU16At(image, kItemTableStart + kItemTableEntrySize * i, record);
    image->append(kItemRecordSize, '\0');  // icon sizes and offsets stay 0
    (void)WriteU16At(image, record + kItemIconX, static_cast<uint16_t>(item.icon_x));
    (void)WriteU16At(image, record + kItemIconY, static_cast<uint16_t>(item.icon_y));
    (void)WriteU16At(image, record + kItemIconIndex, static_cast<uint16_t>(item.icon_index));
    if (!offset_here(&off)) return false;
    (void)WriteU16At(image, record + kItemTitleOffset, off);
    AppendString(image, item.title);
    if (!offset_here(&off)) return false;
    (void)WriteU16At(image, record + kItemCommandOffset, off);
    AppendString(image, item.command_line);
    if (item.icon_path.has_value()) {
      if (!offset_here(&off)) return false;
      (void)WriteU16At(image, record + kItemIconPathOffset, off);
      AppendString(image, *item.icon_path);
    }
  }
  uint16_t group_size = 0;
  if (!offset_here(&group_size)) return false;
  (void)WriteU16At(image, kHeaderGroupSize, group_size);

  if (NeedsTags(group)) AppendTags(group, image);
  if (image->size() > kMaxGroupFileSize) return false;
  (void)WriteU16At(image, kHeaderChecksum, GroupChecksum(*image));
  return true;
}

}  // namespace groups

}  // namespace kovra
