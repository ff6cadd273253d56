// groups/grp_damage.h -- the parts of a group file that cannot be read whole.
//
// The decompiler reads what it can of a group file: a string runs to its NUL or to the end of
// the file, a tag chain is followed until it breaks, a tag of no item is passed over. What it
// could not read is then missing from the GRI text without a trace, and a group rewritten from
// that text has lost it for good. FindGroupDamage names every such part, so that the readers can
// say so and the GRP edit can refuse to rewrite the file.
//
// What counts as damage is what the reader below would cut, drop or misread, judged against the
// layout of grp_format.h:
//   - a string (group name, title, command line, icon path, working directory) whose offset lies
//     beyond the end of the file, that has no NUL before the end of the file (or of its tag), or
//     that runs longer than the kMaxStringRead bytes a string is read to;
//   - an item record, or the item table, that runs beyond the end of the file;
//   - tag data (from the group size on, when the file is longer) that starts beyond the end of
//     the file or not with the 10-byte 0x8000 tag; a tag shorter than its head or running beyond
//     the end of the file; a hot key tag without its 2-byte code; a working directory, hot key
//     or minimized tag of an empty slot or of a slot past the slot count; a chain that ends
//     without the 0xFFFF tag (at the end of the file, or with bytes too few for a tag head);
//     bytes after the end tag.
// Tags of other ids are passed over by the reader and are no damage; neither is a wrong
// checksum, which nothing reads.
#ifndef KOVRA_GROUPS_GRP_DAMAGE_H_
#define KOVRA_GROUPS_GRP_DAMAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/findings.h"
#include "groups/grp_format.h"

namespace kovra {

namespace groups {

// One damaged part: what is wrong (one of the kGrp... damage codes of base/findings.h, or
// kGrpItemUnreadable), the item slot it belongs to (none: the group), and for a string which
// one ("title", "command line", "icon path", "working directory", "group name"; "" else).
struct GroupDamage {
  FindingCode code;
  std::optional<uint16_t> slot;
  std::string_view part;

  bool operator==(const GroupDamage& o) const {
    return code == o.code && slot == o.slot && part == o.part;
  }
};

// Every damaged part of file, whose header (read by ReadGroupHeader) is header: the group name
// first, then the items in slot order, then the tag data in chain order. A part is named once.
// An item table that runs beyond the end of the file gives one kGrpItemUnreadable, for the first
// slot it cannot hold, as the reader reports it. Empty for a sound file.
[[nodiscard]] std::vector<GroupDamage> FindGroupDamage(std::string_view file,
                                                       const GroupHeader& header);

// The reason of a damage code, as the message gives it ("string without end").
[[nodiscard]] std::string_view DamageReason(FindingCode code);

// The text of the message of damage in the group file shown as file (after its label):
//   "MAIN.GRP, item 3: string without end (command line)"
//   "MAIN.GRP, group: group size beyond the end of the file"
[[nodiscard]] std::string DamageText(std::string_view file, const GroupDamage& damage);

}  // namespace groups

}  // namespace kovra

#endif  // KOVRA_GROUPS_GRP_DAMAGE_H_
