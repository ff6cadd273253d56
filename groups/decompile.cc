#include "groups/decompile.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/dos_path.h"
#include "base/run_context.h"
#include "base/text.h"
#include "groups/grp_damage.h"
#include "groups/grp_format.h"

namespace kovra {

namespace groups {
namespace {

// The version the GRI head names.
constexpr int kVersionMajor = 2;
constexpr const char* kVersionMinor = "51";

// The keys of one item section; an empty text is not written.
struct ItemSection {
  std::string name;
  std::string icon_file;
  int16_t icon_x = 0, icon_y = 0, icon_nr = 0;
  std::string icon_title, exe_dir, command, path, minimized, shortcut;
};

// The most bytes of a group file read. The header's offsets are 16-bit, but the tags after the
// items run on as far as their chain goes; no group comes near this, and a device or a sparse
// file of gigabytes is not read to its end.
constexpr size_t kMaxGroupFileRead = 16 * 1024 * 1024;

// Reads the group file into *file, no more than one piece past kMaxGroupFileRead.
// *too_large tells that the file holds more: it is no group file then.
platform::Status ReadGroupFile(platform::Host& host, const std::string& grp_path, std::string* file,
                               bool* too_large) {
  *too_large = false;
  platform::Status status;
  std::unique_ptr<platform::ByteReader> in = host.OpenByteReader(grp_path, &status);
  if (in == nullptr) return status;
  file->clear();
  char piece[65536];
  for (;;) {
    size_t got = 0;
    status = in->Read(piece, sizeof piece, &got);
    if (!status.ok()) return status;
    if (got == 0) break;
    file->append(piece, got);
    if (file->size() > kMaxGroupFileRead) {
      *too_large = true;
      break;
    }
  }
  return platform::Status::Ok();
}

void WriteHead(platform::Host& host, const std::string& grp_path, platform::LineWriter& out) {
  out.WriteLine(";");
  out.WriteLine("; Created by Peldrix V" + std::to_string(kVersionMajor) + "." + kVersionMinor);
  out.WriteLine(";");
  out.WriteLine("; Decompiled at " + host.LocalTime());
  out.WriteLine(";");
  out.WriteLine(";");
  out.WriteLine("; Source File <" + ShownName(grp_path) + ">");
  out.WriteLine(";");
  out.WriteLine("[Group Info]");
}

void WriteGroupInfo(const GroupHeader& h, const std::string& name, platform::LineWriter& out) {
  // Only the low byte counts; values past the ten names are shown as unknown.
  const size_t show = h.show_command & 0xFF;
  out.WriteLine("Display=" +
                std::string(show < kShowCommandCount ? kShowCommandNames[show] : "SW_???????"));
  out.WriteLine("UpperLeftX=" + std::to_string(h.left));
  out.WriteLine("UpperLeftY=" + std::to_string(h.top));
  out.WriteLine("LowerRightX=" + std::to_string(h.right));
  out.WriteLine("LowerRightY=" + std::to_string(h.bottom));
  out.WriteLine("PosX=" + std::to_string(h.minimized_x));
  out.WriteLine("PosY=" + std::to_string(h.minimized_y));
  out.WriteLine("PRGName=" + name);
}

void WriteKeyIfSet(platform::LineWriter& out, const char* key, const std::string& value) {
  if (!value.empty()) out.WriteLine(key + value);
}

void WriteItemSection(const ItemSection& s, platform::LineWriter& out) {
  out.WriteLine("");  // an empty line precedes every item section
  out.WriteLine("[" + s.name + "]");
  out.WriteLine("IconFile=" + s.icon_file);
  out.WriteLine("IconPosX=" + std::to_string(s.icon_x));
  out.WriteLine("IconPosY=" + std::to_string(s.icon_y));
  out.WriteLine("IconNr=" + std::to_string(s.icon_nr));
  WriteKeyIfSet(out, "IconTitle=", s.icon_title);
  WriteKeyIfSet(out, "EXEDir=", s.exe_dir);
  WriteKeyIfSet(out, "Command=", s.command);
  WriteKeyIfSet(out, "Path=", s.path);
  WriteKeyIfSet(out, "Minimized=", s.minimized);
  WriteKeyIfSet(out, "ShortCut=", s.shortcut);
}

// Fills the section name and the title and command keys from the command line by swap mode.
void NameSection(const Options& opt, LogSink& log, const std::string& title,
                 const std::string& command_line, ItemSection* s) {
  // The program part ends at the first space; the parameters keep that space.
  const size_t space = command_line.find(' ');
  const std::string program = command_line.substr(0, space);
  const std::string params = space == std::string::npos ? "" : command_line.substr(space);
  const int16_t mode = opt.SwapMode;
  if (mode == 0 || mode == 2) {
    const DosPathParts parts = SplitDosPath(program);
    log.LogLabeled(opt.Verbose, 5, "Originalentry: ", command_line);
    log.LogLabeled(opt.Verbose, 5, "EXE-Part     : ", program);
    log.LogLabeled(opt.Verbose, 5, "Parameter    : ", params);
    log.LogLabeled(opt.Verbose, 5, "   ->   Drive: ", parts.drive);
    log.LogLabeled(opt.Verbose, 5, "   ->   dir  : ", parts.dir);
    log.LogLabeled(opt.Verbose, 5, "   ->   FName: ", parts.name);
    log.LogLabeled(opt.Verbose, 5, "   ->   Ext  : ", parts.ext);
    // The compiler rebuilds the command line as EXEDir followed by Command.
    s->exe_dir = parts.drive + parts.dir;
    s->command = parts.name + parts.ext + params;
    if (mode == 0) {
      s->name = title;
    } else {
      s->name = parts.name + parts.ext;
      s->icon_title = title;
    }
    return;
  }
  s->icon_title = title;
  switch (mode) {
    case 1:
      s->name = command_line;
      break;
    case 3:
      s->name = program;
      s->command = command_line;
      break;
    default:
      log.LogLabeled(opt.Verbose, 1, "Invalid SwapMode found !!!!", "");
      s->command = command_line;
      break;
  }
}

ItemSection ConvertItem(const Options& opt, LogSink& log, std::string_view file,
                        const ItemRecord& rec, const ItemTags* tags) {
  ItemSection s;
  if (tags != nullptr) {
    if (tags->work_dir.has_value()) s.path = *tags->work_dir;
    if (tags->hot_key.has_value()) s.shortcut = std::to_string(*tags->hot_key);
    if (tags->minimized) s.minimized = "1";
  }
  const std::string command_line = ReadStringAt(file, rec.command_offset);
  const std::string title = ReadStringAt(file, rec.title_offset);
  log.LogLabeled(opt.Verbose, 9, "Icontitle is : ", title);
  NameSection(opt, log, title, command_line, &s);
  s.icon_file = ReadStringAt(file, rec.icon_path_offset);
  s.icon_x = rec.icon_x;
  s.icon_y = rec.icon_y;
  s.icon_nr = rec.icon_index;
  return s;
}

void WriteItems(const Options& opt, LogSink& log, std::string_view file, const GroupHeader& header,
                platform::LineWriter& out) {
  // One walk of the tag chain serves every item: it gives what a walk per item would give,
  // and a file with many slots and many tags cannot make the conversion quadratic.
  const std::map<uint16_t, ItemTags> tags = ReadAllItemTags(file, header.group_size);
  for (uint16_t i = 0; i < header.slot_count; ++i) {
    uint16_t offset = 0;
    // An item table that runs past the end of the file: this slot and every later one are
    // unreadable (FindGroupDamage names them).
    if (!ReadU16At(file, kItemTableStart + kItemTableEntrySize * size_t{i}, &offset)) return;
    if (offset == 0) continue;  // an empty slot
    ItemRecord rec;
    if (!ReadItemRecord(file, offset, &rec)) continue;  // the text lacks that item
    const auto found = tags.find(i);
    WriteItemSection(
        ConvertItem(opt, log, file, rec, found == tags.end() ? nullptr : &found->second), out);
  }
}

// Reports a header that cannot be read: on the console, as ever.
void ReportHeader(const Options& opt, platform::Host& host, FindingSink* findings, HeaderResult h,
                  const std::string& grp_path) {
  const FindingCode code =
      h == HeaderResult::kShort ? FindingCode::kGrpHeaderShort : FindingCode::kGrpNotGroupFile;
  host.ConsoleOut(InfoOf(code).label);
  HandFinding(opt.Verbose, findings, code, "", ShownName(grp_path));
}

// Reports every damaged part: an item that cannot be read by the console line it always had,
// every other part in a "GRP damaged: " message. Returns whether there was any.
bool ReportDamage(const Options& opt, platform::Host& host, LogSink& log, FindingSink* findings,
                  const std::string& grp_path, std::string_view file, const GroupHeader& header) {
  const std::string shown = ShownName(grp_path);
  const std::vector<GroupDamage> damage = FindGroupDamage(file, header);
  for (const GroupDamage& d : damage) {
    if (d.code == FindingCode::kGrpItemUnreadable) {
      const std::string slot = std::to_string(d.slot.value_or(0));
      host.ConsoleOut(InfoOf(d.code).label + slot);
      log.NoteError();
      HandFinding(opt.Verbose, findings, d.code, slot, shown);
    } else {
      ReportFinding(opt.Verbose, log, findings, d.code, DamageText(shown, d), shown);
    }
  }
  return !damage.empty();
}

}  // namespace

DecompileResult DecompileGrpFile(const Options& opt, platform::Host& host, LogSink& log,
                                 const std::string& grp_path, const std::string& gri_path,
                                 platform::CreateMode mode, FindingSink* findings) {
  log.LogLabeled(opt.Verbose, 5, "GRP-DC-GRP: ", ShownName(grp_path));
  log.LogLabeled(opt.Verbose, 5, "GRP-DC-GRI: ", ShownName(gri_path));
  platform::Status status;
  std::unique_ptr<platform::LineWriter> out =
      host.OpenLineWriter(gri_path, platform::kHostLineEnd, mode, &status);
  if (out == nullptr) {
    if (status.refused()) {
      log.LogLabeled(opt.Verbose, 1, status.RefusalLabel(), ShownName(gri_path));
    }
    log.LogLabeled(opt.Verbose, 1, "GRP-DC    : Can't create outputfile :", ShownName(gri_path));
    return DecompileResult::kGriNotCreated;
  }
  std::string file;
  DecompileResult result = DecompileResult::kOk;
  GroupHeader header;
  bool too_large = false;
  if (!ReadGroupFile(host, grp_path, &file, &too_large).ok()) {
    host.ConsoleOut("Can't open inputfile <" + ShownName(grp_path) + ">");
    result = DecompileResult::kGrpNotOpened;
  } else if (too_large) {
    ReportHeader(opt, host, findings, HeaderResult::kNotIdentified, grp_path);
    result = DecompileResult::kNotAGroupFile;
  } else if (const HeaderResult h = ReadGroupHeader(file, &header); h != HeaderResult::kOk) {
    ReportHeader(opt, host, findings, h, grp_path);
    result = DecompileResult::kNotAGroupFile;
  } else {
    WriteHead(host, grp_path, *out);
    WriteGroupInfo(header, ReadStringAt(file, header.name_offset), *out);
    WriteItems(opt, log, file, header, *out);
    if (ReportDamage(opt, host, log, findings, grp_path, file, header)) {
      result = DecompileResult::kDamaged;
    }
  }
  if (!out->Close().ok() &&
      (result == DecompileResult::kOk || result == DecompileResult::kDamaged)) {
    // A GRI text cut short would compile into a group that lacks items.
    log.LogLabeled(opt.Verbose, 1, "GRP-DC    : Can't write outputfile :", ShownName(gri_path));
    result = DecompileResult::kGriWriteFailed;
  }
  return result;
}

bool GroupFileDamaged(const Options& opt, platform::Host& host, LogSink& log, FindingSink* findings,
                      const std::string& grp_path) {
  std::string file;
  bool too_large = false;
  if (!ReadGroupFile(host, grp_path, &file, &too_large).ok()) return false;
  // Without its identifier the file is no group file at all, damaged or not.
  if (file.substr(0, kGroupIdentifier.size()) != kGroupIdentifier) return false;
  GroupHeader header;
  const HeaderResult h = too_large ? HeaderResult::kNotIdentified : ReadGroupHeader(file, &header);
  if (h != HeaderResult::kOk) {
    ReportHeader(opt, host, findings, h, grp_path);
    log.NoteError();
    return true;
  }
  return ReportDamage(opt, host, log, findings, grp_path, file, header);
}

}  // namespace groups

void DecompileGRP(const Options& opt, RunContext& run, const std::string& grp_path,
                  const std::string& gri_path) {
  const groups::DecompileResult result = groups::DecompileGrpFile(
      opt, run.host, run.log, grp_path, gri_path, platform::CreateMode::kTruncate, run.findings);
  // The text of a damaged group is the way to rescue what is left of it: kept, and named.
  if (result == groups::DecompileResult::kDamaged) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kGrpPartialText,
                  ShownName(gri_path), ShownName(grp_path));
  }
  // A group that could not be read gives no GRI text worth the name. (The GRP edit takes a
  // missing group for a new one, so this is the conversion's verdict, not the reader's.)
  if (result != groups::DecompileResult::kOk) run.log.NoteError();
}

}  // namespace kovra
