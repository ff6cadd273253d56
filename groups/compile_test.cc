#include "groups/compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "groups/decompile.h"
#include "groups/group_test_util.h"
#include "groups/grp_format.h"

namespace kovra {

namespace groups {
namespace {

using std::string_literals::operator""s;
using Lines = std::vector<std::string>;

// The string at off up to its NUL, without the decompiler's length cap, so that a text cut
// anywhere on the way shows.
std::string WholeString(const std::string& file, uint16_t off) {
  // Offset 0 lies in the header, so it stands for "no string". An offset past the end also gives
  // "", which makes a bad offset show up as a wrong text and not as an exception from substr.
  if (off == 0 || off >= file.size()) return "";
  // Without a NUL, find gives npos and the length stays far beyond the file, so substr stops at
  // the end of the file.
  return file.substr(off, file.find('\0', off) - off);
}

// One item as a group file holds it.
struct Item {
  int16_t x = 0, y = 0, index = 0;
  std::string title, command, icon_path;
  // Absent and empty differ: "Path=" writes a tag with an empty directory, while no Path key
  // writes no tag.
  std::optional<std::string> work_dir;
  // Set only when the file has a hot key tag for the slot, so that a missing tag is not mistaken
  // for a stored 0.
  std::optional<int16_t> hot_key;
  bool minimized = false;

  bool operator==(const Item& o) const {
    // A field added to Item has to be added here as well, or the round trip test will not notice
    // when it is lost.
    return x == o.x && y == o.y && index == o.index && title == o.title && command == o.command &&
           icon_path == o.icon_path && work_dir == o.work_dir && hot_key == o.hot_key &&
           minimized == o.minimized;
  }
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  // Used for failure messages only. An absent directory prints as "-" and an absent hot key as 0,
  // so two items that print alike can still compare unequal.
  return os << "{" << i.x << "," << i.y << "," << i.index << ",'" << i.title << "','" << i.command
            << "','" << i.icon_path << "','" << i.work_dir.value_or("-") << "',"
            << i.hot_key.value_or(0) << "," << i.minimized << "}";
}

// The items of a group file in slot order; empty slots are passed over.
std::vector<Item> Items(const std::string& file) {
  GroupHeader h;
  // A failed expectation here does not stop the function; the code goes on with whatever the
  // header then holds.
  EXPECT_EQ(HeaderResult::kOk, ReadGroupHeader(file, &h));
  // The tags lie behind the group proper, starting at group_size, and are keyed by slot number.
  // They have to be looked up by slot and not by position in `items`, because skipped slots would
  // shift the positions.
  const auto tags = ReadAllItemTags(file, h.group_size);
  std::vector<Item> items;
  for (uint16_t slot = 0; slot < h.slot_count; ++slot) {
    uint16_t off = 0;
    ItemRecord r;
    // The slot table follows the 34-byte header with two bytes for each slot, so slot 3 is read at
    // 34 + 2 * 3 = 40. An entry of 0 is an empty slot.
    if (!ReadU16At(file, 34 + 2 * size_t{slot}, &off) || off == 0) continue;
    if (!ReadItemRecord(file, off, &r)) continue;
    Item item;
    item.x = r.icon_x;
    item.y = r.icon_y;
    item.index = r.icon_index;
    item.title = WholeString(file, r.title_offset);
    item.command = WholeString(file, r.command_offset);
    item.icon_path = WholeString(file, r.icon_path_offset);
    // Having no tags is normal: the item then keeps no directory, no hot key and minimized =
    // false.
    if (auto t = tags.find(slot); t != tags.end()) {
      item.work_dir = t->second.work_dir;
      item.hot_key = t->second.hot_key;
      item.minimized = t->second.minimized;
    }
    items.push_back(item);
  }
  return items;
}

GroupHeader Header(const std::string& file) {
  GroupHeader h;
  EXPECT_EQ(HeaderResult::kOk, ReadGroupHeader(file, &h));
  return h;
}

// Compiles the GRI text into C:\MAIN.GRP and returns the group file.
std::string Compile(GroupHarness& h, const std::string& gri) {
  // Replaces the text of an earlier call on the same harness, while C:\MAIN.GRP stays in place as
  // the old group file for the next compile.
  h.host.PutFile("C:\\MAIN.GRI", gri);
  CompileGRI(h.opt, h.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
  // When the compile writes nothing, this gives the old content. Tests of refused writes rely on
  // it by expecting "old" back.
  return h.host.GetFile("C:\\MAIN.GRP");
}

// Sets each item key except IconTitle, which would print a message in swap mode 0. EXEDir ends in
// a backslash because it is joined to Command with nothing put between them.
const char kNotepadGri[] =
    "; comment\n"
    "[Group Info]\n"
    "Display=SW_SHOWMINIMIZED\n"
    "PRGName=Main\n"
    "\n"
    "[Notepad]\n"
    "IconFile=C:\\WINDOWS\\NOTEPAD.EXE\n"
    "IconPosX=6\n"
    "IconPosY=-7\n"
    "IconNr=2\n"
    "EXEDir=C:\\WINDOWS\\\n"
    "Command=NOTEPAD.EXE\n"
    "Path=C:\\\n"
    "ShortCut=1601\n"
    "Minimized=1\n";

TEST(CompileGRITest, WritesTheExactGroupFile) {
  GroupHarness h;
  const std::string grp = Compile(h, kNotepadGri);
  // The offsets follow from the sizes: header 34, one slot entry 2, so the name is at 36; "Main"
  // with its NUL takes 5, so the item record is at 41; the record takes 24, so the title is at 65,
  // the command at 65 + 8 = 73, the icon path at 73 + 23 = 96, and the group ends at 96 + 23 =
  // 119. The window is 80 by 93, the default for one item.
  RawGroup expected = GroupHeaderBytes(119, 2, 0, 0, 80, 93, 21, 14, 36, 1);
  expected.U16(34, 41).Str(36, "Main");
  PutItemRecord(&expected, 41, 6, -7, 2, 65, 73, 96);
  expected.Str(65, "Notepad")
      .Str(73, "C:\\WINDOWS\\NOTEPAD.EXE")
      .Str(96, "C:\\WINDOWS\\NOTEPAD.EXE");
  // Tags begin at 119, the group size, and each one starts where the last ended. A size counts 6
  // bytes of tag head plus the data: 10 for "PMCC", 8 for the two-byte hot key (1601 is 0x0641,
  // low byte first), 6 for the minimized tag, which has no data, and 10 for "C:\" with its NUL.
  // 0xFFFF replaces the slot number in the first and last tags, which belong to no item.
  PutTag(&expected, 119, kTagFirst, 0xFFFF, 10, "PMCC");
  PutTag(&expected, 129, kTagHotKey, 0, 8, "\x41\x06"s);
  PutTag(&expected, 137, kTagMinimized, 0, 6);
  PutTag(&expected, 143, kTagWorkDir, 0, 10, "C:\\"s + '\0');
  PutTag(&expected, 153, kTagLast, 0xFFFF, 0);
  // This must be the last change to the expected bytes, since the checksum covers them. The sum is
  // computed before its own field at offset 4 is stored.
  expected.U16(4, GroupChecksum(expected.bytes()));
  EXPECT_EQ(expected.bytes(), grp);
  EXPECT_TRUE(h.host.out_lines.empty());
  EXPECT_EQ(0, h.run.exit_code);
  EXPECT_FALSE(h.run.stop_run);
}

// Up to 8 items give 80 units of width each, beyond that 640; the height is 93 * (n / 8 + 1) in
// whole numbers. So 8 items already get the second row, 93 * 2 = 186, and 17 items get 93 * 3 =
// 279. Either corner value other than 0 switches the default off for both, while two explicit
// zeros count as not given.
TEST(CompileGRITest, DefaultRectangleFromItemCount) {
  struct Case {
    size_t items;
    const char* window_keys;
    int16_t right, bottom;
  };
  const Case kCases[] = {
      {3, "", 240, 93},
      {8, "", 640, 186},
      {10, "", 640, 186},
      {17, "", 640, 279},
      {0, "", 0, 0},
      {3, "LowerRightX=5\n", 5, 0},
      {3, "LowerRightY=7\n", 0, 7},
      {3, "LowerRightX=0\nLowerRightY=0\n", 240, 93},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.items) + " " + c.window_keys);
    // The window keys must come before the item sections: after the first "[I0]" they would be
    // read as item keys and refused.
    std::string gri = "[Group Info]\nUpperLeftX=9\n" + std::string(c.window_keys);
    for (size_t i = 0; i < c.items; ++i) gri += "[I" + std::to_string(i) + "]\n";
    GroupHarness h;
    const GroupHeader header = Header(Compile(h, gri));
    EXPECT_EQ(9, header.left);
    EXPECT_EQ(c.right, header.right);
    EXPECT_EQ(c.bottom, header.bottom);
  }
}

TEST(CompileGRITest, GroupWithoutItemsHasOneEmptySlotAndNoTags) {
  GroupHarness h;
  const std::string grp = Compile(h, "[Group Info]\nPRGName=Leer\nUpperLeftX=3\nPosX=-2\n");
  // Header, one slot entry and "Leer" with its NUL. It is an ASSERT because substr(34) below would
  // throw on a file shorter than 34 bytes.
  ASSERT_EQ(34u + 2 + 5, grp.size());
  const GroupHeader header = Header(grp);
  EXPECT_EQ(1, header.slot_count);
  EXPECT_EQ(grp.size(), header.group_size);
  EXPECT_EQ("\0\0Leer\0"s, grp.substr(34));
  EXPECT_EQ(3, header.left);
  // The default rectangle is skipped when there are no items, so both corner values stay 0.
  EXPECT_EQ(0, header.right);
  EXPECT_EQ(0, header.bottom);
  EXPECT_EQ(-2, header.minimized_x);
  // PosY was not given, so this is the preset value, as is the show command 1 below.
  EXPECT_EQ(14, header.minimized_y);
  EXPECT_EQ(1, header.show_command);
}

// What one item section makes of its keys, swap mode 0.
TEST(CompileGRITest, ItemKeys) {
  struct Case {
    const char* name;
    std::string keys;
    Item item;  // title defaults to the section name "S"
    Lines console;
  };
  // Builds the expected item from the outcome of a bare "[S]" section, so each case states only
  // what its keys change.
  auto item = [](auto set) {
    Item i;
    i.title = "S";
    set(&i);
    return i;
  };
  const Case kCases[] = {
      {"ExeDirThenCommand",
       "EXEDir=C:\\WINDOWS\\\nCommand=NOTEPAD.EXE\n",
       item([](Item* i) { i->command = "C:\\WINDOWS\\NOTEPAD.EXE"; }),
       {}},
      {"ExeDirWithoutCommandIsUnused", "EXEDir=C:\\WINDOWS\\\n", item([](Item*) {}), {}},
      {"MinimizedYesIsNo", "Minimized=yes\n", item([](Item*) {}), {}},
      {"MinimizedBlankOneIsNo", "Minimized= 1\n", item([](Item*) {}), {}},
      {"MinimizedOne", "minimized=1\n", item([](Item* i) { i->minimized = true; }), {}},
      {"ShortCutZeroWritesNoTag", "ShortCut=0\n", item([](Item*) {}), {}},
      {"ShortCutNegative", "SHORTCUT=-1\n", item([](Item* i) { i->hot_key = -1; }), {}},
      {"EmptyPathIsADirectory", "Path=\n", item([](Item* i) { i->work_dir = ""; }), {}},
      {"NumbersAndCase",
       "iconposx=  -12x\nIconPosY=+4\nICONNR=abc\n",
       item([](Item* i) {
         // The blanks before the number are skipped and the "x" ends it. "ICONNR=abc" has no
         // digits and gives 0, which is why the index is not set here.
         i->x = -12;
         i->y = 4;
       }),
       {}},
      {"LastValueWins",
       "IconNr=1\nIconNr=2\nIconFile=A\nIconFile=B\n",
       item([](Item* i) {
         // Both later values replace the earlier ones without a message.
         i->index = 2;
         i->icon_path = "B";
       }),
       {}},
      {"BlankBeforeEqualsMatchesNothing",
       "IconNr = 5\n",
       item([](Item*) {}),
       {"Invalid key found in Icon <IconNr >"}},
      {"UnknownKeyAndLineWithoutEquals",
       "Foo=1\nLonely\n",
       item([](Item*) {}),
       {"Invalid key found in Icon <Foo>", "Invalid key found in Icon <Lonely>"}},
      {"IconTitleInModeZero",
       "IconTitle=Other\n",
       item([](Item* i) { i->title = "Other"; }),
       {"Key <IconTitle found>, but no /s command in commandline"}},
      {"NulEndsTheLine", "IconFile=A\0B\n"s, item([](Item* i) { i->icon_path = "A"; }), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GroupHarness h;
    const std::string grp = Compile(h, "[Group Info]\n[S]\n" + c.keys);
    // Comparing whole vectors also proves that the section made exactly one item.
    EXPECT_EQ(std::vector<Item>{c.item}, Items(grp));
    EXPECT_EQ(c.console, h.host.out_lines);
    const bool tags = c.item.work_dir || c.item.hot_key || c.item.minimized;
    // With no tag at all the file ends at group_size; any one tag makes it longer. An empty Path
    // counts as a tag, since work_dir is then set though its text is empty.
    EXPECT_EQ(tags, Header(grp).group_size != grp.size());
  }
}

TEST(CompileGRITest, HeaderKeys) {
  struct Case {
    const char* keys;
    uint16_t show;
    Lines console;
  };
  // `show` is the index of the name in kShowCommandNames. A refused value leaves the field as it
  // was: 1 when nothing valid came before, 5 when SW_SHOW did.
  const Case kCases[] = {
      {"display=SW_hide\n", 0, {}},
      {"DISPLAY=sw_restore\n", 9, {}},
      {"Display=SW_SHOW\nDisplay=SW_BOGUS\n", 5, {"Invalid Display=<SW_BOGUS> in header"}},
      {"Display = SW_HIDE\n", 1, {"Invalid key found in header <Display >"}},
      {"Display=SW_HIDE \n", 1, {"Invalid Display=<SW_HIDE > in header"}},
      {"Color=1\n", 1, {"Invalid key found in header <Color>"}},
      {";Display=SW_HIDE\n", 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    GroupHarness h;
    // The section line is in capitals to show that "[Group Info]" is matched case-blind; otherwise
    // it would open an item and the keys would be reported as icon keys.
    EXPECT_EQ(c.show, Header(Compile(h, "[GROUP INFO]\n" + std::string(c.keys))).show_command);
    EXPECT_EQ(c.console, h.host.out_lines);
  }
}

TEST(CompileGRITest, SectionLines) {
  GroupHarness h;
  // A key line before any section belongs to nothing; "[" names ""; a header line with a
  // trailing blank is an item; the header section can come back.
  const std::string grp = Compile(h,
                                  "Display=SW_HIDE\n"
                                  "[\n"
                                  "[Group Info] \n"
                                  "[Group Info]\n"
                                  "PRGName=G\n"
                                  "[x]y]\n");
  std::vector<std::string> titles;
  for (const Item& i : Items(grp)) titles.push_back(i.title);
  // Each name is the line without its first and last character. "[Group Info] " loses its trailing
  // blank and keeps the bracket, giving "Group Info]", and "[x]y]" keeps the inner bracket, giving
  // "x]y".
  EXPECT_EQ((std::vector<std::string>{"", "Group Info]", "x]y"}), titles);
  EXPECT_EQ("G", WholeString(grp, Header(grp).name_offset));
  // Still the preset 1: the SW_HIDE line stood before any section and was dropped without a
  // message.
  EXPECT_EQ(1, Header(grp).show_command);
  EXPECT_TRUE(h.host.out_lines.empty());
}

TEST(CompileGRITest, SwapModeGivesSectionNameItsMeaning) {
  struct Case {
    int16_t mode;
    Item item;
    Lines console, log;
  };
  // Both keys are present, so they override whatever the section name set. The item is therefore
  // the same in each mode and only the messages differ.
  const char* kSection = "[C:\\A.EXE /x]\nIconTitle=T\nCommand=B.EXE\n";
  auto item = [](const char* title, const char* command) {
    Item i;
    i.title = title;
    i.command = command;
    return i;
  };
  const Case kCases[] = {
      {0, item("T", "B.EXE"), {"Key <IconTitle found>, but no /s command in commandline"}, {}},
      {1, item("T", "B.EXE"), {"Key <Command> found, but /s command in commandline"}, {}},
      {2, item("T", "B.EXE"), {}, {}},
      {3, item("T", "B.EXE"), {}, {}},
      {7, item("T", "B.EXE"), {}, {"Unknown swapmode found        "}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    GroupHarness h;
    h.opt.SwapMode = c.mode;
    EXPECT_EQ(std::vector<Item>{c.item}, Items(Compile(h, kSection)));
    EXPECT_EQ(c.console, h.host.out_lines);
    // A log line holds its label filled up with blanks to 30 characters, hence the trailing blanks
    // in the expected text for mode 7.
    EXPECT_EQ(c.log, h.log.lines);
  }
  // Without the keys, modes 0 and 1 take the name for the title or the command line.
  GroupHarness h0, h1;
  h1.opt.SwapMode = 1;
  EXPECT_EQ(std::vector<Item>{item("Notepad", "")}, Items(Compile(h0, "[Notepad]\n")));
  EXPECT_EQ(std::vector<Item>{item("", "C:\\A.EXE /x")}, Items(Compile(h1, "[C:\\A.EXE /x]\n")));
}

// A line is read in pieces of 254 characters; each piece is a line of its own.
TEST(CompileGRITest, LongLinesAreReadInPiecesOf254) {
  GroupHarness h;
  const std::string tail(54, 'y');
  // "Command=" and 246 characters make exactly 254, so the 54 that follow form a second piece.
  // That piece has no '=', so it is taken whole as a key and reported; it is not added to the
  // command.
  const std::string grp = Compile(h, "[S]\nCommand=" + std::string(246, 'x') + tail + "\n" +
                                         "IconFile=" + std::string(245, 'i') + "\n");
  ASSERT_EQ(1u, Items(grp).size());
  EXPECT_EQ(std::string(246, 'x'), Items(grp)[0].command);
  EXPECT_EQ(std::string(245, 'i'), Items(grp)[0].icon_path);  // exactly 254: one piece
  EXPECT_EQ((Lines{"Invalid key found in Icon <" + tail + ">"}), h.host.out_lines);
}

TEST(CompileGRITest, UnreadableGriLeavesGroupUntouched) {
  GroupHarness h;
  h.host.PutFile("C:\\MAIN.GRP", "old");
  CompileGRI(h.opt, h.run, "C:\\MAIN.GRP", "C:\\MISSING.GRI");
  EXPECT_EQ((Lines{"Can't open GRI-File"}), h.host.out_lines);
  EXPECT_EQ("old", h.host.GetFile("C:\\MAIN.GRP"));
  // A GRI file that cannot be read is noted as an error but does not end the run, unlike a group
  // file that cannot be written.
  EXPECT_EQ(0, h.run.exit_code);
  EXPECT_FALSE(h.run.stop_run);

  // A read error part way through is no end of the text.
  GroupHarness cut;
  cut.host.PutFile("C:\\MAIN.GRP", "old");
  // ReadLine ends the loop in the same way at the end of the text and on a failed read, and only
  // the reader's status tells them apart. Without that check the lines read so far would be
  // compiled and would replace "old".
  cut.faulty.Fail(platform::FaultOp::kRead, platform::Fault::Nth(1).After(3));
  EXPECT_EQ("old", Compile(cut, kNotepadGri));
  EXPECT_EQ((Lines{"Can't open GRI-File"}), cut.host.out_lines);
}

TEST(CompileGRITest, GroupThatCannotBeWrittenEndsTheRunWithCode2) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\MAIN.GRP", "old");
  // The backup has another name, so it can still be made; only the rewrite of the group file
  // itself fails.
  h.host.SetReadOnly("C:\\MAIN.GRP", true);
  EXPECT_EQ("old", Compile(h, kNotepadGri));
  EXPECT_EQ((Lines{"Can't create outfile <C:\\MAIN.GRP>"}), h.host.out_lines);
  EXPECT_EQ(2, h.run.exit_code);
  EXPECT_TRUE(h.run.stop_run);
  EXPECT_EQ("old", h.host.GetFile("C:\\MAIN.GRb"));  // the backup came first

  GroupHarness no_dir;
  no_dir.host.PutFile("C:\\MAIN.GRI", kNotepadGri);
  CompileGRI(no_dir.opt, no_dir.run, "C:\\NODIR\\MAIN.GRP", "C:\\MAIN.GRI");
  EXPECT_EQ((Lines{"Can't create outfile <C:\\NODIR\\MAIN.GRP>"}), no_dir.host.out_lines);
  EXPECT_EQ(2, no_dir.run.exit_code);
}

// Items past what any group file holds end the reading: what follows is not read (a bad key
// there is not reported), and the group is refused as one too large.
TEST(CompileGRITest, ItemsPastWhatAGroupHoldsEndTheReading) {
  GroupHarness h;
  h.host.PutFile("C:\\MAIN.GRP", "old");
  std::string gri = "[Group Info]\n";
  for (int i = 0; i < 100000; ++i) gri += "[]\n";
  EXPECT_EQ("old", Compile(h, gri + "Bad=1\n"));
  EXPECT_EQ((Lines{"GRP file <C:\\MAIN.GRP> not written: the group does not fit in 64 KB"}),
            h.host.out_lines);
  EXPECT_EQ(2, h.run.exit_code);
}

TEST(CompileGRITest, GroupOf64KOrMoreIsNotWritten) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\MAIN.GRP", "old");
  std::string gri = "[Group Info]\n";
  // 300 items of about 240 bytes: past 64 KB, far below the limit of the reserve hint.
  for (int i = 0; i < 300; ++i) gri += "[" + std::string(200, 'T') + "]\nCommand=C\n";
  EXPECT_EQ("old", Compile(h, gri));
  EXPECT_EQ((Lines{"GRP file <C:\\MAIN.GRP> not written: the group does not fit in 64 KB"}),
            h.host.out_lines);
  EXPECT_EQ(2, h.run.exit_code);
  EXPECT_TRUE(h.run.stop_run);
  // The size is checked before the backup is made, so a refused group cannot replace an older
  // backup.
  EXPECT_FALSE(h.host.HasFile("C:\\MAIN.GRb"));
}

TEST(CompileGRITest, BackupKeepsTheOldGroupUnderItsBName) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\MAIN.GRP", "old group");
  h.host.PutFile("C:\\MAIN.GRb", "older group");
  const std::string grp = Compile(h, kNotepadGri);
  EXPECT_EQ(1u, Items(grp).size());
  // The backup holds one generation: "older group" is gone.
  EXPECT_EQ("old group", h.host.GetFile("C:\\MAIN.GRb"));
  EXPECT_TRUE(h.host.out_lines.empty());

  // No old group: nothing to keep, and nothing to report.
  GroupHarness fresh;
  fresh.opt.Backup = 1;
  EXPECT_EQ(1u, Items(Compile(fresh, kNotepadGri)).size());
  EXPECT_FALSE(fresh.host.HasFile("C:\\MAIN.GRb"));
  EXPECT_TRUE(fresh.host.out_lines.empty());

  // A name that ends in 'b' would be its own backup: with no other name to keep it under, it is
  // not replaced.
  GroupHarness own;
  own.opt.Backup = 1;
  own.host.PutFile("C:\\G.GRB", "old");
  own.host.PutFile("C:\\G.GRI", kNotepadGri);
  CompileGRI(own.opt, own.run, "C:\\G.GRB", "C:\\G.GRI");
  EXPECT_EQ("old", own.host.GetFile("C:\\G.GRB"));
  // The run goes on after a backup that could not be made. The backup name here is G.GRb, which
  // matches G.GRB when case is ignored.
  EXPECT_EQ(0, own.run.exit_code);
}

// Without a whole backup the old group would exist nowhere after the rewrite: the group file and
// its old backup stay, and the GRP edit keeps the edited text.
TEST(CompileGRITest, FailedBackupLeavesTheGroup) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\MAIN.GRP", "old group");
  h.host.PutFile("C:\\MAIN.GRb", "older group");
  // Every attempt fails, so the compile has no way to make the backup and must stop before the
  // write.
  h.faulty.Fail(platform::FaultOp::kLinkOrCopyFile, platform::Fault::Every(ENOSPC));
  h.host.PutFile("C:\\MAIN.GRI", kNotepadGri);
  CompileGRI(h.opt, h.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
  EXPECT_EQ("old group", h.host.GetFile("C:\\MAIN.GRP"));
  EXPECT_EQ("older group", h.host.GetFile("C:\\MAIN.GRb"));
  EXPECT_EQ(0, h.run.exit_code);
  EXPECT_EQ((std::vector<std::string>{"Copy INI to BAK returns NOT OK"}), h.log.lines);
}

// A backup name or a group file that is not what it seems: the message names the path
// refused, and the group file stays.
TEST(CompileGRITest, RefusedBackupOrGroupIsNamed) {
  struct Case {
    platform::FaultOp op;
    int error;
    std::vector<std::string> log;
    std::vector<std::string> console;
  };
  const Case kCases[] = {
      {platform::FaultOp::kLinkOrCopyFile,
       platform::kRefusedLink,
       {Labeled("Symbolic link not followed: ", "C:\\MAIN.GRb"), "Copy INI to BAK returns NOT OK"},
       {}},
      {platform::FaultOp::kWriteFileAtomically,
       platform::kNotRegularFile,
       {Labeled("Not a regular file: ", "C:\\MAIN.GRP")},
       {"Can't create outfile <C:\\MAIN.GRP>"}},
  };
  for (const Case& c : kCases) {
    GroupHarness h;
    h.opt.Backup = 1;
    h.host.PutFile("C:\\MAIN.GRP", "old group");
    h.faulty.Fail(c.op, platform::Fault::Every(c.error));
    h.host.PutFile("C:\\MAIN.GRI", kNotepadGri);
    CompileGRI(h.opt, h.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
    EXPECT_EQ("old group", h.host.GetFile("C:\\MAIN.GRP"));
    EXPECT_EQ(c.log, h.log.lines);
    EXPECT_EQ(c.console, h.host.out_lines);
  }
}

TEST(CompileGRITest, ParseGriNumber) {
  struct Case {
    const char* text;
    int16_t value;
  };
  // Values wrap modulo 65536 and are then read as signed: 32768 becomes -32768 and 65537 becomes
  // 1. The twenty nines are 10^20 - 1, and 10^20 is a multiple of 65536, which leaves -1. A
  // newline is not a leading blank, and a blank after the sign ends the number before any digit,
  // so both give 0.
  const Case kCases[] = {{"0", 0},
                         {"1601", 1601},
                         {" \t-32768", -32768},
                         {"32767", 32767},
                         {"32768", -32768},
                         {"65537", 1},
                         {"-1x5", -1},
                         {"+", 0},
                         {"", 0},
                         {"\n5", 0},
                         {"- 5", 0},
                         {"99999999999999999999", -1}};  // modulo 65536 all the way
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, ParseGriNumber(c.text));
  }
  // Exactly one character is replaced, however long the extension is.
  EXPECT_EQ("MAIN.GRb", GroupBackupName("MAIN.GRP"));
  EXPECT_EQ("F:\\G\\X.b", GroupBackupName("F:\\G\\X.Y"));
}

// ---- Real group files

struct Fixture {
  std::string name, bytes;
};

std::vector<Fixture> RealGroupFiles() {
  std::vector<Fixture> files;
  for (const auto& entry : std::filesystem::directory_iterator(KOVRA_GRP_DATA_DIR)) {
    // The comparison is case-sensitive, so a file named with ".grp" is passed over.
    if (entry.path().extension() != ".GRP") continue;
    // Binary mode keeps line end bytes as they are; a translated byte would shift offsets and
    // change the checksum.
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back(
        {entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  // Directory order is unspecified, so sorting keeps the order of cases the same from run to run.
  std::sort(files.begin(), files.end(),
            [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return files;
}

TEST(RealGroupFilesTest, ChecksumsMatch) {
  const std::vector<Fixture> files = RealGroupFiles();
  // Guards the round trip test as well, whose loop would pass without checking anything if no
  // files were found. The number has to change when a fixture is added or removed.
  ASSERT_EQ(16u, files.size());
  for (const Fixture& f : files) {
    SCOPED_TRACE(f.name);
    std::string zeroed = f.bytes;
    // The stored checksum was computed with its own field at 0, so the field is cleared before the
    // sum is taken again.
    ASSERT_TRUE(WriteU16At(&zeroed, kHeaderChecksum, 0));
    uint16_t stored = 0;
    ASSERT_TRUE(ReadU16At(f.bytes, kHeaderChecksum, &stored));
    EXPECT_EQ(stored, GroupChecksum(zeroed));
  }
}

// GRP -> GRI -> GRP in each swap mode keeps every item property in order; the GRI text of the
// new group is the same, and compiling it again gives the same bytes.
TEST(RealGroupFilesTest, RoundTripInEverySwapMode) {
  for (const Fixture& f : RealGroupFiles()) {
    for (int16_t mode = 0; mode <= 3; ++mode) {
      SCOPED_TRACE(f.name + " /s" + std::to_string(mode));
      GroupHarness h;
      h.opt.SwapMode = mode;
      h.host.PutFile("C:\\G.GRP", f.bytes);
      DecompileGRP(h.opt, h.run, "C:\\G.GRP", "C:\\G.GRI");
      const std::string gri = h.host.GetFile("C:\\G.GRI");
      // Compiles over the original, so from here on G.GRP is the new file and the original exists
      // only in f.bytes.
      CompileGRI(h.opt, h.run, "C:\\G.GRP", "C:\\G.GRI");
      const std::string compiled = h.host.GetFile("C:\\G.GRP");
      // The original is compared by content and not byte by byte; only two files made by this
      // compiler are expected to have equal bytes.
      EXPECT_EQ(Items(f.bytes), Items(compiled));
      const GroupHeader before = Header(f.bytes), after = Header(compiled);
      EXPECT_EQ(before.show_command, after.show_command);
      EXPECT_EQ(before.left, after.left);
      EXPECT_EQ(before.top, after.top);
      EXPECT_EQ(before.right, after.right);
      EXPECT_EQ(before.bottom, after.bottom);
      EXPECT_EQ(before.minimized_x, after.minimized_x);
      EXPECT_EQ(before.minimized_y, after.minimized_y);
      // The texts are compared and not the offsets, since the name may lie elsewhere in the new
      // file.
      EXPECT_EQ(WholeString(f.bytes, before.name_offset), WholeString(compiled, after.name_offset));

      DecompileGRP(h.opt, h.run, "C:\\G.GRP", "C:\\G2.GRI");
      EXPECT_EQ(gri, h.host.GetFile("C:\\G2.GRI"));  // the clock of MemHost stands still
      CompileGRI(h.opt, h.run, "C:\\G.GRP", "C:\\G2.GRI");
      EXPECT_EQ(compiled, h.host.GetFile("C:\\G.GRP"));
      EXPECT_TRUE(h.host.out_lines.empty());
      EXPECT_TRUE(h.log.lines.empty());
      EXPECT_EQ(0, h.run.exit_code);
    }
  }
}

}  // namespace
}  // namespace groups

}  // namespace kovra
