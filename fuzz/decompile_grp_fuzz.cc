// Arbitrary bytes as a group file through DecompileGRP, in every swap mode and one that is not
// defined, each once at each verbose level of fuzz::kVerboseLevels.
//
// A file in which FindGroupDamage finds nothing must lose nothing on its way through the GRI
// text: decompiled and compiled back in swap modes 0 to 3, it gives the same items in the same
// order (titles, command lines, icon paths and indexes, positions, working directories, hot keys,
// minimized flags). The GRI text is a text of lines, and some items cannot be written in it
// whole whatever the reader does; for those the round trip is not asked (SaysWhatTheTextCannot).
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/dos_path.h"
#include "base/text.h"
#include "fuzz/fuzz_run.h"
#include "groups/compile.h"
#include "groups/decompile.h"
#include "groups/grp_damage.h"
#include "groups/grp_format.h"

namespace kovra {

namespace {

// One item as the group file holds it, with what the GRI text does not tell apart made equal:
// an empty working directory and none, a hot key of 0 and none, no icon path and an empty one.
struct ReadItem {
  int16_t x = 0, y = 0, index = 0;
  std::string title, command_line, icon_path, work_dir;
  int16_t hot_key = 0;
  bool minimized = false;
  bool operator==(const ReadItem& o) const {
    return x == o.x && y == o.y && index == o.index && title == o.title &&
           command_line == o.command_line && icon_path == o.icon_path && work_dir == o.work_dir &&
           hot_key == o.hot_key && minimized == o.minimized;
  }
};

std::vector<ReadItem> ItemsOf(std::string_view file) {
  using namespace groups;
  std::vector<ReadItem> items;
  GroupHeader header;
  if (ReadGroupHeader(file, &header) != HeaderResult::kOk) std::abort();
  const std::map<uint16_t, ItemTags> tags = ReadAllItemTags(file, header.group_size);
  for (uint16_t i = 0; i < header.slot_count; ++i) {
    uint16_t offset = 0;
    ItemRecord rec;
    if (!ReadU16At(file, kItemTableStart + kItemTableEntrySize * size_t{i}, &offset)) break;
    if (offset == 0 || !ReadItemRecord(file, offset, &rec)) continue;
    ReadItem item;
    item.x = rec.icon_x;
    item.y = rec.icon_y;
    item.index = rec.icon_index;
    item.title = ReadStringAt(file, rec.title_offset);
    item.command_line = ReadStringAt(file, rec.command_offset);
    item.icon_path = ReadStringAt(file, rec.icon_path_offset);
    if (const auto t = tags.find(i); t != tags.end()) {
      item.work_dir = t->second.work_dir.value_or("");
      item.hot_key = t->second.hot_key.value_or(0);
      item.minimized = t->second.minimized;
    }
    items.push_back(item);
  }
  return items;
}

// Whether the GRI text of mode cannot carry the items whole: a line break in a text; a line
// longer than the 254 bytes the compiler reads as one; a section named "Group Info", which is
// the header's; in modes 0 and 2, a command line that is all directory (the text then has an
// EXEDir without a Command, which means no command line).
bool SaysWhatTheTextCannot(int16_t mode, const std::string& group_name,
                           const std::vector<ReadItem>& items, const std::string& gri) {
  size_t start = 0;
  while (start < gri.size()) {
    size_t end = gri.find('\n', start);
    if (end == std::string::npos) end = gri.size();
    size_t length = end - start;
    if (length > 0 && gri[end - 1] == '\r') --length;  // the line end of the host
    if (length > 254) return true;
    start = end + 1;
  }
  auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  if (breaks(group_name)) return true;
  for (const ReadItem& item : items) {
    if (breaks(item.title) || breaks(item.command_line) || breaks(item.icon_path) ||
        breaks(item.work_dir)) {
      return true;
    }
    const std::string program = item.command_line.substr(0, item.command_line.find(' '));
    std::string section;
    if (mode == 0) section = item.title;
    if (mode == 1) section = item.command_line;
    if (mode == 3) section = program;
    if (mode == 2) {
      const DosPathParts parts = SplitDosPath(program);
      section = parts.name + parts.ext;
    }
    if (EqualsIgnoreCase(section, "Group Info")) return true;
    if ((mode == 0 || mode == 2) && !item.command_line.empty()) {
      const DosPathParts parts = SplitDosPath(program);
      if (parts.name.empty() && parts.ext.empty() && program.size() == item.command_line.size()) {
        return true;
      }
    }
  }
  return false;
}

void CheckRoundTrip(const std::string& grp) {
  using namespace groups;
  GroupHeader header;
  if (ReadGroupHeader(grp, &header) != HeaderResult::kOk) return;
  if (!FindGroupDamage(grp, header).empty()) return;
  const std::vector<ReadItem> items = ItemsOf(grp);
  const std::string name = ReadStringAt(grp, header.name_offset);
  for (int16_t mode = 0; mode <= 3; ++mode) {
    fuzz::FuzzRun f(4);
    f.opt.SwapMode = mode;
    f.mem.PutFile("C:\\MAIN.GRP", grp);
    if (DecompileGrpFile(f.opt, f.mem, f.log, "C:\\MAIN.GRP", "C:\\MAIN.GRI",
                         platform::CreateMode::kTruncate) != DecompileResult::kOk) {
      std::abort();  // the reader found damage that FindGroupDamage does not name
    }
    const std::string gri = f.mem.GetFile("C:\\MAIN.GRI");
    if (SaysWhatTheTextCannot(mode, name, items, gri)) continue;
    CompileGRI(f.opt, f.run, "C:\\BACK.GRP", "C:\\MAIN.GRI");
    if (f.run.stop_run) continue;  // more items than 64 KB hold once laid out apart
    if (!(ItemsOf(f.mem.GetFile("C:\\BACK.GRP")) == items)) std::abort();
  }
}

}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
  const std::string grp(fuzz::AsText(data, size));
  for (int16_t mode = 0; mode <= 4; ++mode) {
    for (const int16_t verbose : fuzz::kVerboseLevels) {
      fuzz::FuzzRun f(verbose);
      f.opt.SwapMode = mode;
      f.mem.PutFile("C:\\MAIN.GRP", grp);
      DecompileGRP(f.opt, f.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
    }
  }
  CheckRoundTrip(grp);
  return 0;
}

}  // namespace kovra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kovra::fuzz::FuzzOne(data, size);
}
