#include "groups/compile.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/findings.h"
#include "base/run_context.h"
#include "base/text.h"
#include "groups/decompile.h"
#include "groups/grp_format.h"
#include "ini/backups.h"
#include "ini/update.h"
#include "platform/host.h"

namespace kovra {

namespace groups {
namespace {

// GRI lines are read in pieces of this many characters.
constexpr size_t kGriPieceSize = 254;

// One item section as read. Texts that no key gave stay absent.
struct GriItem {
  int16_t icon_x = 0, icon_y = 0, icon_nr = 0;
  std::optional<std::string> title, command, exe_dir, path, icon_file;
  int16_t hot_key = 0;
  bool minimized = false;
};

enum class Section : uint8_t { kNone, kHeader, kItem };

// What the reading of one GRI file builds up.
struct GriState {
  Section section = Section::kNone;
  GroupLayout group;  // the header fields; its items are made from `items` at the end
  std::vector<GriItem> items;
  bool fatal = false;     // out of memory: the run ends
  bool too_many = false;  // more items than a group file can hold: the reading stopped
};

// The reading of a GRI text stops at one item more than a group file holds (kMaxGroupItems),
// so that a text without end (a pipe) does not hold items without end.

// Ends the run with exit code 1 after a memory failure.
void OutOfMemory(RunContext& run, GriState* st, const char* message) {
  run.host.ConsoleOut(message);
  run.exit_code = 1;
  run.stop_run = true;
  st->fatal = true;
}

void SetText(RunContext& run, GriState* st, std::optional<std::string>* field,
             std::string_view value) {
  try {
    *field = std::string(value);
  } catch (const std::bad_alloc&) {
    OutOfMemory(run, st, "Out of memory");
  }
}

void OpenItem(const Options& opt, RunContext& run, std::string_view name, GriState* st) {
  if (st->items.size() == kMaxGroupItems) {
    st->too_many = true;
    return;
  }
  try {
    st->items.emplace_back();
  } catch (const std::bad_alloc&) {
    OutOfMemory(run, st, "Not enough memory");
    return;
  }
  st->section = Section::kItem;
  GriItem& item = st->items.back();
  switch (opt.SwapMode) {
    case 0:
      SetText(run, st, &item.title, name);
      break;
    case 1:
      SetText(run, st, &item.command, name);
      break;
    case 2:
    case 3:
      break;
    default:
      run.log.LogLabeled(opt.Verbose, 1, "Unknown swapmode found", "");
      break;
  }
}

void HandleHeaderKey(RunContext& run, std::string_view key, std::string_view value, GriState* st) {
  GroupLayout& g = st->group;
  if (EqualsIgnoreCase(key, "DISPLAY")) {
    for (size_t i = 0; i < kShowCommandCount; ++i) {
      if (EqualsIgnoreCase(value, kShowCommandNames[i])) {
        g.show_command = static_cast<uint16_t>(i);
        return;
      }
    }
    run.host.ConsoleOut("Invalid Display=<" + std::string(value) + "> in header");
  } else if (EqualsIgnoreCase(key, "UpperLeftX")) {
    g.left = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "UpperLeftY")) {
    g.top = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "LowerRightX")) {
    g.right = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "LowerRightY")) {
    g.bottom = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "PosX")) {
    g.minimized_x = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "PosY")) {
    g.minimized_y = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "PRGName")) {
    g.name = std::string(value);
  } else {
    run.host.ConsoleOut("Invalid key found in header <" + std::string(key) + ">");
  }
}

void HandleItemKey(const Options& opt, RunContext& run, std::string_view key,
                   std::string_view value, GriState* st) {
  GriItem& item = st->items.back();
  if (EqualsIgnoreCase(key, "ICONFILE")) {
    SetText(run, st, &item.icon_file, value);
  } else if (EqualsIgnoreCase(key, "Command")) {
    if (opt.SwapMode == 1) {
      run.host.ConsoleOut("Key <Command> found, but /s command in commandline");
    }
    SetText(run, st, &item.command, value);
  } else if (EqualsIgnoreCase(key, "EXEDir")) {
    SetText(run, st, &item.exe_dir, value);
  } else if (EqualsIgnoreCase(key, "Path")) {
    SetText(run, st, &item.path, value);
  } else if (EqualsIgnoreCase(key, "IconTitle")) {
    if (opt.SwapMode == 0) {
      run.host.ConsoleOut("Key <IconTitle found>, but no /s command in commandline");
    }
    SetText(run, st, &item.title, value);
  } else if (EqualsIgnoreCase(key, "IconPosX")) {
    item.icon_x = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "IconPosY")) {
    item.icon_y = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "IconNr")) {
    item.icon_nr = ParseGriNumber(value);
  } else if (EqualsIgnoreCase(key, "Minimized")) {
    item.minimized = value == "1";  // "yes" and every other text mean no
  } else if (EqualsIgnoreCase(key, "ShortCut")) {
    item.hot_key = ParseGriNumber(value);
  } else {
    run.host.ConsoleOut("Invalid key found in Icon <" + std::string(key) + ">");
  }
}

// One line of at most kGriPieceSize characters.
void HandlePiece(const Options& opt, RunContext& run, std::string_view line, GriState* st) {
  if (line.empty() || line[0] == ';') return;
  if (line[0] == '[') {
    if (EqualsIgnoreCase(line, "[Group Info]")) {
      st->section = Section::kHeader;
    } else {
      // The name drops the first and the last character, whatever that is; "[" names "".
      OpenItem(opt, run, line.size() < 2 ? std::string_view() : line.substr(1, line.size() - 2),
               st);
    }
    return;
  }
  const size_t eq = line.find('=');
  const std::string_view key = line.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
  switch (st->section) {
    case Section::kHeader:
      HandleHeaderKey(run, key, value, st);
      break;
    case Section::kItem:
      HandleItemKey(opt, run, key, value, st);
      break;
    case Section::kNone:
      break;  // before any section: it belongs to nothing
  }
}

// Reads the whole GRI file into *st. Returns false when it cannot be opened or read.
bool ReadGri(const Options& opt, RunContext& run, const std::string& gri_path, GriState* st) {
  platform::Status status;
  std::unique_ptr<platform::LineReader> in = run.host.OpenLineReader(gri_path, &status);
  if (in == nullptr) return false;
  std::string line;
  while (!st->fatal && !st->too_many && in->ReadLine(&line)) {
    const std::string_view rest(line);
    size_t start = 0;
    do {
      std::string_view piece = rest.substr(start, kGriPieceSize);
      piece = piece.substr(0, piece.find('\0'));  // a NUL ends the text of a piece
      HandlePiece(opt, run, piece, st);
      start += kGriPieceSize;
    } while (!st->fatal && start < rest.size());
  }
  // A read error part way would compile a group that lacks the rest of the text.
  return st->fatal || st->too_many || in->status().ok();
}

// Sets the window size from the number of items when the text gave none.
void DefaultRectangle(GroupLayout* g, size_t n) {
  if (g->right != 0 || g->bottom != 0 || n == 0) return;
  g->right = static_cast<int16_t>(n <= 8 ? 80 * n : 640);
  g->bottom = static_cast<int16_t>(93 * (n / 8 + 1));
}

GroupItem ToGroupItem(const GriItem& gi) {
  GroupItem item;
  item.icon_x = gi.icon_x;
  item.icon_y = gi.icon_y;
  item.icon_index = gi.icon_nr;
  item.title = gi.title.value_or("");
  // EXEDir is a prefix of Command and means nothing without it.
  if (gi.command.has_value()) item.command_line = gi.exe_dir.value_or("") + *gi.command;
  item.icon_path = gi.icon_file;
  item.work_dir = gi.path;
  item.hot_key = gi.hot_key;
  item.minimized = gi.minimized;
  return item;
}

// Keeps the old group file under its backup name. Returns false when an old group file exists
// and no whole backup of it could be made: it must then not be replaced.
bool BackUpGroup(const Options& opt, RunContext& run, const std::string& grp_path) {
  // With no old group file there is nothing to keep, and nothing to report.
  if (!run.host.FileExists(grp_path)) return true;
  const std::string backup = BackupNameFor(opt, run, grp_path, true);
  // A name that already ends in 'b' is its own backup; linking it onto itself would lose it.
  const platform::Status kept = EqualsIgnoreCase(backup, grp_path)
                                    ? platform::Status::Error(EINVAL, "backup " + backup)
                                    : run.host.LinkOrCopyFile(grp_path, backup);
  if (kept.ok()) return true;
  if (kept.refused()) {
    run.log.LogLabeled(opt.Verbose, 1, kept.RefusalLabel(), ShownName(backup));
  }
  run.log.LogLabeled(opt.Verbose, 1, "Copy INI to BAK returns NOT OK", "");
  return false;
}

void Fail(RunContext& run, int exit_code, const std::string& message) {
  run.host.ConsoleOut(message);
  run.exit_code = exit_code;
  run.stop_run = true;
}

}  // namespace

int16_t ParseGriNumber(std::string_view text) {
  size_t i = 0;
  while (IsBlank(CharAt(text, i))) ++i;
  bool negative = false;
  if (CharAt(text, i) == '-' || CharAt(text, i) == '+') negative = text[i++] == '-';
  // Modulo 65536 throughout, so that any run of digits gives what a 16-bit conversion gives.
  uint16_t value = 0;
  for (; IsDigit(CharAt(text, i)); ++i) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0x10000u - value);
  return static_cast<int16_t>(value);
}

CompileResult CompileGriFile(const Options& opt, RunContext& run, const std::string& grp_path,
                             const std::string& gri_path) {
  run.log.LogLabeled(opt.Verbose, 5, "GRP-CO-GRP: ", ShownName(grp_path));
  run.log.LogLabeled(opt.Verbose, 5, "GRP-CO-GRI: ", ShownName(gri_path));
  GriState st;
  if (!ReadGri(opt, run, gri_path, &st)) {
    run.host.ConsoleOut("Can't open GRI-File");
    run.log.NoteError();
    return CompileResult::kNotWritten;
  }
  if (st.fatal) return CompileResult::kNotWritten;
  if (st.too_many) {
    Fail(run, 2,
         "GRP file <" + ShownName(grp_path) + "> not written: the group does not fit in 64 KB");
    return CompileResult::kNotWritten;
  }

  std::string image;
  bool fits = false;
  try {
    DefaultRectangle(&st.group, st.items.size());
    st.group.items.reserve(st.items.size());
    for (const GriItem& gi : st.items) st.group.items.push_back(ToGroupItem(gi));
    fits = LayOutGroup(st.group, &image);
  } catch (const std::bad_alloc&) {
    Fail(run, 1, "Not enough memory to create GRP file");
    return CompileResult::kNotWritten;
  }
  if (!fits) {
    // Nothing is written and no backup is made: the old group file stays as it was.
    Fail(run, 2,
         "GRP file <" + ShownName(grp_path) + "> not written: the group does not fit in 64 KB");
    return CompileResult::kNotWritten;
  }

  if (opt.Backup != 0 && !BackUpGroup(opt, run, grp_path)) return CompileResult::kBackupFailed;
  const platform::Status written = run.host.WriteFileAtomically(grp_path, platform::kHostLineEnd,
                                                                [&image](platform::LineWriter& w) {
                                                                  w.Write(image);
                                                                  return true;
                                                                });
  if (!written.ok()) {
    if (written.refused()) {
      run.log.LogLabeled(opt.Verbose, 1, written.RefusalLabel(), ShownName(grp_path));
    }
    Fail(run, 2, "Can't create outfile <" + ShownName(grp_path) + ">");
    return CompileResult::kNotWritten;
  }
  return CompileResult::kWritten;
}

}  // namespace groups

void CompileGRI(const Options& opt, RunContext& run, const std::string& grp_path,
                const std::string& gri_path) {
  std::unique_ptr<platform::FileLock> lock;
  if (!LockForUpdate(opt, run, grp_path, &lock)) return;
  // The group file this replaces is read first: a damaged one is kept, unless --repair asks for
  // it to be replaced (with /b, the damaged file is then the backup).
  const bool damaged = groups::GroupFileDamaged(opt, run.host, run.log, run.findings, grp_path);
  if (damaged && opt.Repair == 0) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kGrpNotRewritten,
                  ShownName(grp_path), ShownName(grp_path));
    return;
  }
  if (groups::CompileGriFile(opt, run, grp_path, gri_path) == groups::CompileResult::kWritten &&
      damaged) {
    ReportFinding(opt.Verbose, run.log, run.findings, FindingCode::kGrpRewritten,
                  ShownName(grp_path), ShownName(grp_path));
  }
}

}  // namespace kovra
