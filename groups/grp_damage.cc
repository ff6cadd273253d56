#include "groups/grp_damage.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace kovra {

namespace groups {
namespace {

using C = FindingCode;

// Collects the damage of one file, each part once (a file may hold thousands of items, each
// damaged: the parts named are looked up in a set, not in the list).
class DamageList {
 public:
  void Add(FindingCode code, std::optional<uint16_t> slot, std::string_view part = {}) {
    const Key key{code, slot ? int32_t{*slot} : -1, part};
    if (named_.insert(key).second) found_.push_back(GroupDamage{code, slot, part});
  }
  std::vector<GroupDamage> Take() { return std::move(found_); }

 private:
  using Key = std::tuple<FindingCode, int32_t, std::string_view>;
  std::set<Key> named_;
  std::vector<GroupDamage> found_;
};

// The string at off, which must end before limit (clipped to the file), as ReadStringAt reads
// it: whole when its NUL comes within kMaxStringRead bytes of text.
void CheckString(std::string_view file, size_t off, size_t limit, std::optional<uint16_t> slot,
                 std::string_view part, DamageList* found) {
  if (off == 0) return;  // no string: read as empty
  limit = std::min(limit, file.size());
  if (off >= limit) {
    found->Add(off >= file.size() ? C::kGrpStringBeyondEnd : C::kGrpStringWithoutEnd, slot, part);
    return;
  }
  const size_t available = limit - off;
  const std::string_view text = file.substr(off, std::min(available, kMaxStringRead + 1));
  if (text.find('\0') != std::string_view::npos) return;
  found->Add(available > kMaxStringRead ? C::kGrpStringTooLong : C::kGrpStringWithoutEnd, slot,
             part);
}

// What the slot holds, as the reader finds it.
enum class Slot : uint8_t { kItem, kEmpty, kUnreadable, kPastCount };

Slot SlotState(std::string_view file, const GroupHeader& header, uint16_t slot) {
  if (slot >= header.slot_count) return Slot::kPastCount;
  uint16_t offset = 0;
  if (!ReadU16At(file, kItemTableStart + kItemTableEntrySize * size_t{slot}, &offset)) {
    return Slot::kUnreadable;
  }
  if (offset == 0) return Slot::kEmpty;
  ItemRecord record;
  return ReadItemRecord(file, offset, &record) ? Slot::kItem : Slot::kUnreadable;
}

void CheckItems(std::string_view file, const GroupHeader& header, DamageList* found) {
  for (uint16_t i = 0; i < header.slot_count; ++i) {
    uint16_t offset = 0;
    if (!ReadU16At(file, kItemTableStart + kItemTableEntrySize * size_t{i}, &offset)) {
      found->Add(C::kGrpItemUnreadable, i);  // this slot and every later one
      return;
    }
    if (offset == 0) continue;
    ItemRecord rec;
    if (!ReadItemRecord(file, offset, &rec)) {
      found->Add(C::kGrpItemUnreadable, i);
      continue;
    }
    CheckString(file, rec.title_offset, file.size(), i, "title", found);
    CheckString(file, rec.command_offset, file.size(), i, "command line", found);
    CheckString(file, rec.icon_path_offset, file.size(), i, "icon path", found);
  }
}

bool IsItemTag(uint16_t id) { return id == kTagWorkDir || id == kTagHotKey || id == kTagMinimized; }

// The slot a tag's damage is told of: its item, when it names one.
std::optional<uint16_t> TagSlot(const GroupHeader& header, uint16_t item) {
  if (item < header.slot_count) return item;
  return std::nullopt;
}

// The tag chain as ReadAllItemTags walks it.
void CheckTags(std::string_view file, const GroupHeader& header, DamageList* found) {
  const size_t start = header.group_size;
  if (start == file.size()) return;  // no tag data: valid
  if (start > file.size()) {
    found->Add(C::kGrpGroupSizeBeyondEnd, std::nullopt);
    return;
  }
  uint16_t first_id = 0, first_length = 0;
  if (!ReadU16At(file, start + kTagId, &first_id) ||
      !ReadU16At(file, start + kTagLength, &first_length) || first_id != kTagFirst ||
      first_length != kFirstTagSize || file.size() - start < kFirstTagSize) {
    // The walk would start in the middle of what is there: nothing of it can be trusted.
    found->Add(C::kGrpNoFirstTag, std::nullopt);
    return;
  }
  size_t pos = start + kFirstTagSize;
  for (;;) {
    if (pos == file.size()) {
      found->Add(C::kGrpNoEndTag, std::nullopt);
      return;
    }
    uint16_t id = 0, item = 0, length = 0;
    if (!ReadU16At(file, pos + kTagId, &id) || !ReadU16At(file, pos + kTagItem, &item) ||
        !ReadU16At(file, pos + kTagLength, &length)) {
      found->Add(C::kGrpStrayBytes, std::nullopt);
      return;
    }
    if (id == kTagLast) {
      if (file.size() - pos > kTagHeadSize) found->Add(C::kGrpBytesAfterEndTag, std::nullopt);
      return;
    }
    if (length < kTagHeadSize) {
      found->Add(C::kGrpTagShorterThanHead, TagSlot(header, item));
      return;
    }
    const size_t end = pos + length;
    if (end > file.size()) {
      // What the tag holds is cut, whatever it is; and the walk cannot go on past the end.
      found->Add(C::kGrpTagBeyondEnd, TagSlot(header, item));
      return;
    }
    if (IsItemTag(id)) {
      switch (SlotState(file, header, item)) {
        case Slot::kPastCount:
          found->Add(C::kGrpTagBeyondSlotCount, item);
          break;
        case Slot::kEmpty:
          found->Add(C::kGrpTagOfEmptySlot, item);
          break;
        case Slot::kUnreadable:  // the item is reported already
        case Slot::kItem:
          break;
      }
      if (id == kTagWorkDir) {
        const size_t data = pos + kTagHeadSize;
        if (data == end) {
          found->Add(C::kGrpStringWithoutEnd, TagSlot(header, item), "working directory");
        } else {
          CheckString(file, data, end, TagSlot(header, item), "working directory", found);
        }
      }
      if (id == kTagHotKey && length < kTagHeadSize + 2) {
        found->Add(C::kGrpTagWithoutData, TagSlot(header, item));
      }
    }
    pos = end;
  }
}

}  // namespace

std::vector<GroupDamage> FindGroupDamage(std::string_view file, const GroupHeader& header) {
  DamageList found;
  CheckString(file, header.name_offset, file.size(), std::nullopt, "group name", &found);
  CheckItems(file, header, &found);
  CheckTags(file, header, &found);
  return found.Take();
}

std::string_view DamageReason(FindingCode code) {
  switch (code) {
    case C::kGrpItemUnreadable:
      return "item record beyond the end of the file";
    case C::kGrpStringWithoutEnd:
      return "string without end";
    case C::kGrpStringTooLong:
      return "string longer than 254 bytes";
    case C::kGrpStringBeyondEnd:
      return "string beyond the end of the file";
    case C::kGrpGroupSizeBeyondEnd:
      return "group size beyond the end of the file";
    case C::kGrpNoFirstTag:
      return "tag data without its first tag";
    case C::kGrpTagShorterThanHead:
      return "tag shorter than its head";
    case C::kGrpTagBeyondEnd:
      return "tag beyond the end of the file";
    case C::kGrpTagWithoutData:
      return "hot key tag without its code";
    case C::kGrpTagOfEmptySlot:
      return "tag of an empty slot";
    case C::kGrpTagBeyondSlotCount:
      return "tag beyond the slot count";
    case C::kGrpStrayBytes:
      return "stray bytes after the last tag";
    case C::kGrpNoEndTag:
      return "tags without their end tag";
    case C::kGrpBytesAfterEndTag:
      return "bytes after the end tag";
    default:
      return "damaged";
  }
}

std::string DamageText(std::string_view file, const GroupDamage& damage) {
  std::string text(file);
  text += damage.slot ? ", item " + std::to_string(*damage.slot) + ": " : ", group: ";
  text += DamageReason(damage.code);
  if (!damage.part.empty()) {
    text += " (";
    text += damage.part;
    text += ')';
  }
  return text;
}

}  // namespace groups

}  // namespace kovra
