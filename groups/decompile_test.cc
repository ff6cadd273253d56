#include "groups/decompile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "groups/group_test_util.h"
#include "groups/grp_format.h"

namespace kovra {

namespace groups {
namespace {

using std::string_literals::operator""s;
using Lines = std::vector<std::string>;

// Lines joined with the host's line end, as the GRI text is written.
std::string Text(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += platform::LineEndBytes(platform::kHostLineEnd);
  }
  return out;
}

// The head the decompiler writes before the first item for source path.
Lines Head(const std::string& source) {
  return {";",
          "; Created by Peldrix V2.51",
          ";",
          "; Decompiled at Tue Feb 27 14:05:09 1996",
          ";",
          ";",
          "; Source File <" + source + ">",
          ";",
          "[Group Info]"};
}

Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A group "Main" with one item Notepad, a working directory and a hot key.
RawGroup NotepadGroup(const std::string& command = "C:\\WINDOWS\\NOTEPAD.EXE C:\\README.TXT") {
  RawGroup g = GroupHeaderBytes(0, 1, 10, 20, 300, 200, 21, 14, 36, 1);
  g.U16(34, 50).Str(36, "Main");
  const size_t title = 74, cmd = title + 8, icon = cmd + command.size() + 1;
  PutItemRecord(&g, 50, 6, 7, 2, title, static_cast<uint16_t>(cmd), static_cast<uint16_t>(icon));
  g.Str(title, "Notepad").Str(cmd, command).Str(icon, "PROGMAN.EXE");
  const size_t tags = icon + 12;
  g.U16(6, static_cast<uint16_t>(tags));
  PutTag(&g, tags, kTagFirst, 0xFFFF, 10, "PMCC");
  PutTag(&g, tags + 10, kTagWorkDir, 0, 14, "C:\\TEMP"s + '\0');
  PutTag(&g, tags + 24, kTagHotKey, 0, 8, "\x41\x06"s);
  PutTag(&g, tags + 32, kTagLast, 0xFFFF, 0);
  return g;
}

const Lines kNotepadGroupInfo = {
    "Display=SW_SHOWNORMAL", "UpperLeftX=10", "UpperLeftY=20", "LowerRightX=300",
    "LowerRightY=200",       "PosX=21",       "PosY=14",       "PRGName=Main"};

// Decompiles bytes from C:\MAIN.GRP into C:\MAIN.GRI and returns the GRI text.
std::string Decompile(GroupHarness& h, const std::string& bytes) {
  h.host.PutFile("C:\\MAIN.GRP", bytes);
  DecompileGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
  EXPECT_TRUE(h.host.HasFile("C:\\MAIN.GRI"));
  return h.host.GetFile("C:\\MAIN.GRI");
}

TEST(DecompileGRPTest, WritesHeadGroupInfoAndItem) {
  GroupHarness h;
  EXPECT_EQ(Text(Concat(Concat(Head("C:\\MAIN.GRP"), kNotepadGroupInfo),
                        {"", "[Notepad]", "IconFile=PROGMAN.EXE", "IconPosX=6", "IconPosY=7",
                         "IconNr=2", "EXEDir=C:\\WINDOWS\\", "Command=NOTEPAD.EXE C:\\README.TXT",
                         "Path=C:\\TEMP", "ShortCut=1601"})),
            Decompile(h, NotepadGroup().bytes()));
  EXPECT_TRUE(h.host.out_lines.empty());
}

TEST(DecompileGRPTest, SwapModeNamesTheSection) {
  struct Case {
    int16_t mode;
    Lines section;  // the item's lines from its name up to Path
  };
  const Case kCases[] = {
      {0, {"[Notepad]", "EXEDir=C:\\WINDOWS\\", "Command=NOTEPAD.EXE C:\\README.TXT"}},
      {1, {"[C:\\WINDOWS\\NOTEPAD.EXE C:\\README.TXT]", "IconTitle=Notepad"}},
      {2,
       {"[NOTEPAD.EXE]", "IconTitle=Notepad", "EXEDir=C:\\WINDOWS\\",
        "Command=NOTEPAD.EXE C:\\README.TXT"}},
      {3,
       {"[C:\\WINDOWS\\NOTEPAD.EXE]", "IconTitle=Notepad",
        "Command=C:\\WINDOWS\\NOTEPAD.EXE C:\\README.TXT"}},
      {4, {"[]", "IconTitle=Notepad", "Command=C:\\WINDOWS\\NOTEPAD.EXE C:\\README.TXT"}},
      {-1, {"[]", "IconTitle=Notepad", "Command=C:\\WINDOWS\\NOTEPAD.EXE C:\\README.TXT"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    GroupHarness h;
    h.opt.SwapMode = c.mode;
    Lines item = {""};
    item.push_back(c.section[0]);
    item.insert(item.end(), {"IconFile=PROGMAN.EXE", "IconPosX=6", "IconPosY=7", "IconNr=2"});
    item.insert(item.end(), c.section.begin() + 1, c.section.end());
    item.insert(item.end(), {"Path=C:\\TEMP", "ShortCut=1601"});
    EXPECT_EQ(Text(Concat(Concat(Head("C:\\MAIN.GRP"), kNotepadGroupInfo), item)),
              Decompile(h, NotepadGroup().bytes()));
    const Lines invalid = {"Invalid SwapMode found !!!!   "};
    EXPECT_EQ(c.mode >= 0 && c.mode <= 3 ? Lines{} : invalid, h.log.lines);
  }
}

TEST(DecompileGRPTest, LogsProgressAndTheSplit) {
  GroupHarness h;
  h.opt.Verbose = 9;
  Decompile(h, NotepadGroup().bytes());
  EXPECT_EQ(
      (Lines{"GRP-DC-GRP:                   C:\\MAIN.GRP",
             "GRP-DC-GRI:                   C:\\MAIN.GRI", "Icontitle is :                Notepad",
             "Originalentry:                C:\\WINDOWS\\NOTEPAD.EXE C:\\README.TXT",
             "EXE-Part     :                C:\\WINDOWS\\NOTEPAD.EXE",
             "Parameter    :                 C:\\README.TXT",
             "   ->   Drive:                C:", "   ->   dir  :                \\WINDOWS\\",
             "   ->   FName:                NOTEPAD", "   ->   Ext  :                .EXE"}),
      h.log.lines);
  GroupHarness quiet;
  quiet.opt.SwapMode = 3;  // no split in mode 3
  quiet.opt.Verbose = 9;
  Decompile(quiet, NotepadGroup().bytes());
  EXPECT_EQ(3u, quiet.log.lines.size());
}

// Small groups that each show one rule of the text; the expected lines follow the head.
TEST(DecompileGRPTest, EdgeCasesOfTheText) {
  struct Case {
    const char* name;
    RawGroup file;
    int16_t mode;
    Lines after_head;
  };
  // One item without tags, directory or icon path.
  RawGroup bare = GroupHeaderBytes(0, 12, 0, 0, 0, 0, -1, -1, 36, 1);
  bare.U16(34, 38).Str(36, "");
  PutItemRecord(&bare, 38, -3, 0, 0, 62, 65, 0);
  bare.Str(62, "Ed").Str(65, "NOTEPAD.EXE");
  bare.U16(6, static_cast<uint16_t>(bare.bytes().size()));
  RawGroup no_slots = GroupHeaderBytes(40, 0x0107, 1, 2, 3, 4, 5, 6, 34, 0);
  no_slots.Str(34, "Leer");

  const Case kCases[] = {
      {"NoDirectoryNoExeDirIconOffset0ShowCommand12",
       bare,
       0,
       {"Display=SW_???????", "UpperLeftX=0", "UpperLeftY=0", "LowerRightX=0", "LowerRightY=0",
        "PosX=-1", "PosY=-1", "PRGName=", "", "[Ed]", "IconFile=", "IconPosX=-3", "IconPosY=0",
        "IconNr=0", "Command=NOTEPAD.EXE"}},
      {"NoDirectoryInMode2",
       bare,
       2,
       {"Display=SW_???????", "UpperLeftX=0", "UpperLeftY=0", "LowerRightX=0", "LowerRightY=0",
        "PosX=-1", "PosY=-1", "PRGName=", "", "[NOTEPAD.EXE]", "IconFile=", "IconPosX=-3",
        "IconPosY=0", "IconNr=0", "IconTitle=Ed", "Command=NOTEPAD.EXE"}},
      {"ZeroSlotsHeadOnlyLowByteOfShow",
       no_slots,
       0,
       {"Display=SW_SHOWMINNOACTIVATE", "UpperLeftX=1", "UpperLeftY=2", "LowerRightX=3",
        "LowerRightY=4", "PosX=5", "PosY=6", "PRGName=Leer"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GroupHarness h;
    h.opt.SwapMode = c.mode;
    EXPECT_EQ(Text(Concat(Head("C:\\MAIN.GRP"), c.after_head)), Decompile(h, c.file.bytes()));
  }
}

// Slots 0 and 2 in use, slot 1 empty: two sections, and the tags of slot 2 go to the second.
TEST(DecompileGRPTest, EmptySlotIsSkippedAndTagsFollowSlotIndex) {
  RawGroup g = GroupHeaderBytes(0, 1, 0, 0, 0, 0, 0, 0, 40, 3);
  g.U16(34, 50).U16(36, 0).U16(38, 90).Str(40, "G");
  PutItemRecord(&g, 50, 0, 0, 0, 74, 76, 0);
  g.Str(74, "A").Str(76, "A.EXE");
  PutItemRecord(&g, 90, 0, 0, 0, 114, 116, 0);
  g.Str(114, "B").Str(116, "B.EXE");
  const size_t tags = 122;
  g.U16(6, tags);
  PutTag(&g, tags, kTagFirst, 0xFFFF, 10, "PMCC");
  PutTag(&g, tags + 10, kTagMinimized, 2, 6);
  PutTag(&g, tags + 16, kTagWorkDir, 1, 9, "C:\\"s + '\0');  // slot 1 is empty: no one's
  PutTag(&g, tags + 25, kTagHotKey, 2, 8, "\xff\xff"s);
  PutTag(&g, tags + 33, kTagLast, 0xFFFF, 0);
  GroupHarness h;
  const std::string gri = Decompile(h, g.bytes());
  EXPECT_NE(std::string::npos,
            gri.find(Text({"", "[A]", "IconFile=", "IconPosX=0", "IconPosY=0", "IconNr=0",
                           "Command=A.EXE", "", "[B]", "IconFile=", "IconPosX=0", "IconPosY=0",
                           "IconNr=0", "Command=B.EXE", "Minimized=1", "ShortCut=-1"})));
  EXPECT_EQ(std::string::npos, gri.find("Path="));
}

TEST(DecompileGRPTest, FailuresLeaveAnEmptyOrNoGri) {
  {
    GroupHarness h;
    h.host.PutFile("C:\\MAIN.GRP", NotepadGroup().bytes());
    DecompileGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\NODIR\\MAIN.GRI");
    EXPECT_EQ((Lines{"GRP-DC    : Can't create outputfile :C:\\NODIR\\MAIN.GRI"}), h.log.lines);
    EXPECT_TRUE(h.host.out_lines.empty());
  }
  {
    GroupHarness h;
    DecompileGRP(h.opt, h.run, "C:\\MISSING.GRP", "C:\\MAIN.GRI");
    EXPECT_EQ((Lines{"Can't open inputfile <C:\\MISSING.GRP>"}), h.host.out_lines);
    EXPECT_TRUE(h.host.HasFile("C:\\MAIN.GRI"));
    EXPECT_EQ("", h.host.GetFile("C:\\MAIN.GRI"));
  }
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case kCases[] = {
      {"", "Inputfile error reading GRP Header"},
      {NotepadGroup().bytes().substr(0, 33), "Inputfile error reading GRP Header"},
      {"PMCc" + NotepadGroup().bytes().substr(4), "Invalid GRP file"},
      {"[Group Info]\nDisplay=SW_HIDE\n" + std::string(40, '\n'), "Invalid GRP file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    GroupHarness h;
    h.host.PutFile("C:\\MAIN.GRI", "old text");
    EXPECT_EQ("", Decompile(h, c.bytes));
    EXPECT_EQ((Lines{c.message}), h.host.out_lines);
  }
}

// Names reached through a wildcard (the GRP edit) may hold control bytes: every message shows
// them escaped, the files are those of the names as they are.
TEST(DecompileGRPTest, NamesShowTheirControlBytesEscaped) {
  GroupHarness h;
  h.opt.Verbose = 5;
  h.opt.SwapMode = 1;  // no split of the command line in the log
  h.faulty.Fail(platform::FaultOp::kWrite, platform::Fault::OnPath("C:\\W\rT.GRI", ENOSPC));
  h.host.PutFile("C:\\A\nB.GRP", NotepadGroup().bytes());
  DecompileGRP(h.opt, h.run, "C:\\A\nB.GRP", "C:\\NO\tDIR\\A.GRI");
  DecompileGRP(h.opt, h.run, "C:\\MISS\nING.GRP", "C:\\A.GRI");
  DecompileGRP(h.opt, h.run, "C:\\A\nB.GRP", "C:\\W\rT.GRI");
  EXPECT_EQ((Lines{"GRP-DC-GRP:                   C:\\A\\nB.GRP",
                   "GRP-DC-GRI:                   C:\\NO\\tDIR\\A.GRI",
                   "GRP-DC    : Can't create outputfile :C:\\NO\\tDIR\\A.GRI",
                   "GRP-DC-GRP:                   C:\\MISS\\nING.GRP",
                   "GRP-DC-GRI:                   C:\\A.GRI",
                   "GRP-DC-GRP:                   C:\\A\\nB.GRP",
                   "GRP-DC-GRI:                   C:\\W\\rT.GRI",
                   "GRP-DC    : Can't write outputfile :C:\\W\\rT.GRI"}),
            h.log.lines);
  EXPECT_EQ((Lines{"Can't open inputfile <C:\\MISS\\nING.GRP>"}), h.host.out_lines);
  EXPECT_TRUE(h.host.HasFile("C:\\W\rT.GRI"));
}

// A GRI file that the host will not write through a planted symbolic link says so first.
TEST(DecompileGRPTest, RefusedLinkIsNamed) {
  GroupHarness h;
  h.faulty.Fail(platform::FaultOp::kOpenLineWriter,
                platform::Fault::OnPath("MAIN.GRI", platform::kRefusedLink));
  h.host.PutFile("C:\\MAIN.GRP", NotepadGroup().bytes());
  DecompileGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
  EXPECT_EQ((Lines{"Symbolic link not followed:   C:\\MAIN.GRI",
                   "GRP-DC    : Can't create outputfile :C:\\MAIN.GRI"}),
            h.log.lines);
  EXPECT_FALSE(h.host.HasFile("C:\\MAIN.GRI"));
  EXPECT_TRUE(h.host.out_lines.empty());
  GroupHarness other;  // any other failure of the create has its one line
  other.faulty.Fail(platform::FaultOp::kOpenLineWriter,
                    platform::Fault::OnPath("MAIN.GRI", EACCES));
  DecompileGRP(other.opt, other.run, "C:\\MAIN.GRP", "C:\\MAIN.GRI");
  EXPECT_EQ((Lines{"GRP-DC    : Can't create outputfile :C:\\MAIN.GRI"}), other.log.lines);
}

// A GRI text cut short by a full disk is reported: compiled, it would lack items.
TEST(DecompileGRPTest, WriteErrorIsReported) {
  GroupHarness h;
  h.faulty.Fail(platform::FaultOp::kWrite, platform::Fault::Nth(1, ENOSPC).After(10));
  Decompile(h, NotepadGroup().bytes());
  EXPECT_EQ((Lines{"GRP-DC    : Can't write outputfile :C:\\MAIN.GRI"}), h.log.lines);
}

// A group file is outside input: damaged ones are converted as far as they can be, without
// reading outside the file (the sanitizer build checks that) and without hanging.
TEST(DecompileGRPTest, DamagedFilesAreConvertedAsFarAsTheyGo) {
  struct Case {
    const char* name;
    RawGroup file;
    Lines console;
    std::vector<std::string> sections;  // the section lines written, in order
    Lines damage;                       // the texts of the "GRP damaged: " messages
  };
  auto notepad_with = [](auto damage) {
    RawGroup g = NotepadGroup();
    damage(&g);
    return g;
  };
  // 65535 slots in a file of 62 bytes: slot 0 names the zeroed record at 38, the entries of
  // slots 1 to 13 lie in bytes that hold 0, and the entry of slot 14 is past the end.
  RawGroup table_past_end = GroupHeaderBytes(62, 1, 0, 0, 0, 0, 0, 0, 0, 0xFFFF);
  table_past_end.U16(34, 38).Resize(62);
  const Case kCases[] = {
      {"SlotCountPastTheFile", table_past_end, {"Can't read PRG Item Nr. 14"}, {"[]"}, {}},
      {"ItemOffsetPastTheEnd",
       notepad_with([](RawGroup* g) { g->U16(34, 0xFFF0); }),
       {"Can't read PRG Item Nr. 0"},
       {},
       {}},
      {"ItemRecordCutByTheEnd",
       notepad_with([](RawGroup* g) { g->U16(34, static_cast<uint16_t>(g->bytes().size() - 23)); }),
       {"Can't read PRG Item Nr. 0"},
       {},
       {}},
      {"StringOffsetsPastTheEnd",
       notepad_with([](RawGroup* g) {
         g->U16(50 + 18, 0xFFFF).U16(50 + 20, 0x8000).U16(50 + 22, 0xFFFE).U16(22, 0xFFFF);
       }),
       {},
       {"[]"},
       {"C:\\MAIN.GRP, group: string beyond the end of the file (group name)",
        "C:\\MAIN.GRP, item 0: string beyond the end of the file (title)",
        "C:\\MAIN.GRP, item 0: string beyond the end of the file (command line)",
        "C:\\MAIN.GRP, item 0: string beyond the end of the file (icon path)"}},
      {"GroupSizePastTheEnd",
       notepad_with([](RawGroup* g) { g->U16(6, 0xFFFF); }),
       {},
       {"[Notepad]"},
       {"C:\\MAIN.GRP, group: group size beyond the end of the file"}},
      {"TagOfLengthZero",
       notepad_with([](RawGroup* g) {
         uint16_t tags = 0;
         ASSERT_TRUE(ReadU16At(g->bytes(), 6, &tags));
         g->U16(tags + 10 + 4, 0);  // the working-directory tag: the chain stops there
       }),
       {},
       {"[Notepad]"},
       {"C:\\MAIN.GRP, item 0: tag shorter than its head"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GroupHarness h;
    const std::string gri = Decompile(h, c.file.bytes());
    EXPECT_EQ(c.console, h.host.out_lines);
    std::vector<std::string> sections;
    size_t pos = 0;
    while ((pos = gri.find("\n[", pos)) != std::string::npos) {
      ++pos;
      sections.push_back(gri.substr(pos, gri.find('\n', pos) - pos));
    }
    sections.erase(sections.begin());  // [Group Info]
    EXPECT_EQ(c.sections, sections);
    Lines damage;
    const std::string label = Labeled("GRP damaged: ", "");
    for (const std::string& line : h.log.lines) {
      if (line.compare(0, label.size(), label) == 0) damage.push_back(line.substr(label.size()));
    }
    EXPECT_EQ(c.damage, damage);
    // The text is kept, and said to hold only what could be read; the run has failed.
    EXPECT_EQ(h.log.lines.back(),
              Labeled("GRP damaged, GRI text holds what could be read: ", "C:\\MAIN.GRI"));
    EXPECT_TRUE(h.log.errors_reported());
  }
}

// 30000 slots all naming one record, and 10000 tags: converted in one pass over the tags.
TEST(DecompileGRPTest, HugeCountsStayLinear) {
  const uint16_t slots = 30000;
  const size_t record = 34 + 2 * size_t{slots};
  RawGroup g = GroupHeaderBytes(0, 1, 0, 0, 0, 0, 0, 0, 0, slots);
  for (size_t i = 0; i < slots; ++i) g.U16(34 + 2 * i, static_cast<uint16_t>(record));
  PutItemRecord(&g, record, 0, 0, 0, 0, 0, 0);
  const size_t tags = record + 24;
  g.U16(6, static_cast<uint16_t>(tags));
  PutTag(&g, tags, kTagFirst, 0xFFFF, 10, "PMCC");
  for (size_t i = 0; i < 10000; ++i) PutTag(&g, tags + 10 + 6 * i, kTagMinimized, 7, 6);
  GroupHarness h;
  const std::string gri = Decompile(h, g.bytes());
  size_t sections = 0, minimized = 0;
  for (size_t pos = 0; (pos = gri.find("\n[]\n", pos)) != std::string::npos; ++pos) ++sections;
  for (size_t pos = 0; (pos = gri.find("Minimized=1", pos)) != std::string::npos; ++pos) {
    ++minimized;
  }
  EXPECT_EQ(slots, sections);
  EXPECT_EQ(1u, minimized);  // slot 7 only
}

}  // namespace
}  // namespace groups

}  // namespace kovra
