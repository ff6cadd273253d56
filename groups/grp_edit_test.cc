#include "groups/grp_edit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "groups/compile.h"
#include "groups/decompile.h"
#include "groups/group_test_util.h"
#include "groups/grp_format.h"

namespace kovra {

namespace groups {
namespace {

using Lines = std::vector<std::string>;

// A group of two items, Notepad and Clock, compiled from text.
std::string TwoItemGroup() {
  GroupHarness h;
  h.host.PutFile("C:\\T.GRI",
                 "[Group Info]\nPRGName=Main\n"
                 "[Notepad]\nEXEDir=C:\\WINDOWS\\\nCommand=NOTEPAD.EXE\nIconFile=NOTEPAD.EXE\n"
                 "[Clock]\nCommand=CLOCK.EXE\nPath=C:\\\n");
  CompileGRI(h.opt, h.run, "C:\\T.GRP", "C:\\T.GRI");
  return h.host.GetFile("C:\\T.GRP");
}

// The titles of the items of a group file, in slot order.
Lines Titles(const std::string& file) {
  GroupHeader h;
  EXPECT_EQ(HeaderResult::kOk, ReadGroupHeader(file, &h));
  Lines titles;
  for (uint16_t slot = 0; slot < h.slot_count; ++slot) {
    uint16_t off = 0;
    ItemRecord r;
    if (ReadU16At(file, 34 + 2 * size_t{slot}, &off) && off != 0 && ReadItemRecord(file, off, &r)) {
      titles.push_back(ReadStringAt(file, r.title_offset));
    }
  }
  return titles;
}

// The names of the files of the machine that look like temporary files.
Lines TempFilesLeft(platform::MemHost& host, const std::string& dir) {
  std::vector<std::string> names;
  EXPECT_TRUE(host.ListDir(dir, "K16*", &names).ok());
  return names;
}

TEST(EditGRPTest, DeletingASectionRemovesTheItem) {
  for (const char* temp : {"C:\\TEMP", "C:\\TEMP\\"}) {
    SCOPED_TRACE(temp);
    GroupHarness h;
    h.opt.Verbose = 9;
    h.host.AddDir("C:\\TEMP");
    h.host.SetEnv("TEMP", temp);
    h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
    h.host.PutFile("C:\\EDIT.CMD", "-[Clock]\n");
    EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
    EXPECT_EQ(Lines{"Notepad"}, Titles(h.host.GetFile("C:\\MAIN.GRP")));
    // The temporary GRI went to TEMP, with one backslash, and is gone again.
    EXPECT_NE(std::string::npos,
              h.log.Text().find("GRP-DC-GRI:                   C:\\TEMP\\K1600001.TMP\n"));
    EXPECT_TRUE(TempFilesLeft(h.host, "C:\\TEMP").empty());
    EXPECT_TRUE(h.host.out_lines.empty());
  }
}

TEST(EditGRPTest, WithoutTempOrTmpTheCurrentDirectoryServes) {
  GroupHarness h;
  h.opt.Verbose = 3;
  h.opt.SwapMode = 2;  // sections named after the program file
  h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
  h.host.PutFile("C:\\EDIT.CMD", "-[CLOCK.EXE]\n");
  h.host.SetEnv("TMP", "");  // empty counts as unset
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  EXPECT_EQ(Lines{"Notepad"}, Titles(h.host.GetFile("C:\\MAIN.GRP")));
  EXPECT_EQ("TEMP or TMP environment not found", h.log.lines.at(0));
  EXPECT_TRUE(TempFilesLeft(h.host, "C:\\").empty());

  GroupHarness tmp;
  tmp.host.AddDir("D:\\T");
  tmp.host.SetEnv("TMP", "D:\\T");
  tmp.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
  tmp.host.PutFile("C:\\EDIT.CMD", "");
  tmp.opt.Verbose = 5;
  EditGRP(tmp.opt, tmp.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  EXPECT_NE(std::string::npos, tmp.log.Text().find("D:\\T\\K1600001.TMP"));
}

// Even a CMD file that changes nothing rewrites the group: icon images and empty slots go.
TEST(EditGRPTest, UnchangedGroupIsStillRewritten) {
  std::ifstream in(std::string(KOVRA_GRP_DATA_DIR) + "/dosbox-MAIN.GRP", std::ios::binary);
  const std::string original(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(12585u, original.size());
  GroupHarness h;
  h.host.PutFile("C:\\MAIN.GRP", original);
  h.host.PutFile("C:\\EDIT.CMD", "-[Nothing]\n");
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  const std::string edited = h.host.GetFile("C:\\MAIN.GRP");
  EXPECT_LT(edited.size(), original.size());
  EXPECT_EQ(Titles(original), Titles(edited));
  GroupHeader header;
  ASSERT_EQ(HeaderResult::kOk, ReadGroupHeader(edited, &header));
  EXPECT_EQ(10, header.slot_count);  // 16 slots, 6 of them empty, before
}

TEST(EditGRPTest, MissingGroupIsMadeFromTheCmdFile) {
  GroupHarness h;
  h.host.PutFile("C:\\EDIT.CMD", "+[Group Info]PRGName=New\n+[Clock]Command=CLOCK.EXE\n");
  EditGRP(h.opt, h.run, "C:\\NEW.GRP", "C:\\EDIT.CMD");
  EXPECT_EQ((Lines{"Can't open inputfile <C:\\NEW.GRP>"}), h.host.out_lines);
  const std::string grp = h.host.GetFile("C:\\NEW.GRP");
  EXPECT_EQ(Lines{"Clock"}, Titles(grp));
  GroupHeader header;
  ASSERT_EQ(HeaderResult::kOk, ReadGroupHeader(grp, &header));
  EXPECT_EQ("New", ReadStringAt(grp, header.name_offset));
  EXPECT_TRUE(TempFilesLeft(h.host, "C:\\").empty());
}

// The edit must never replace a file it could not read as a group with a group built from the
// CMD file alone.
TEST(EditGRPTest, FileThatIsNoGroupIsLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unreadable;
    Lines console;
  };
  const Case kCases[] = {
      {"WrongIdentifier",
       "[windows]\nload=x\n" + std::string(40, ' '),
       false,
       {"Invalid GRP file"}},
      {"ShortHeader", "PMCC", false, {"Inputfile error reading GRP Header"}},
      {"Unreadable", TwoItemGroup(), true, {"Can't open inputfile <C:\\MAIN.GRP>"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GroupHarness h;
    h.opt.CreateMode = 1;  // would let the INI update make a text from nothing
    h.host.PutFile("C:\\MAIN.GRP", c.bytes);
    h.host.PutFile("C:\\EDIT.CMD", "+[Clock]Command=CLOCK.EXE\n");
    if (c.unreadable) h.faulty.Fail(platform::FaultOp::kReadFile, platform::Fault::Every(EIO));
    EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
    EXPECT_EQ(c.bytes, h.host.GetFile("C:\\MAIN.GRP"));
    EXPECT_EQ(c.console, h.host.out_lines);
    EXPECT_TRUE(TempFilesLeft(h.host, "C:\\").empty());
  }
}

// TwoItemGroup without its end tag: the file of a crash, which Clock's working directory may
// have lost a part of.
std::string DamagedGroup() {
  const std::string sound = TwoItemGroup();
  return sound.substr(0, sound.size() - 6);
}

TEST(DamagedGroupTest, EditLeavesTheFileAsItWas) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\MAIN.GRP", DamagedGroup());
  h.host.PutFile("C:\\EDIT.CMD", "+[Group Info]PosX=22\n");
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  EXPECT_EQ(DamagedGroup(), h.host.GetFile("C:\\MAIN.GRP"));
  EXPECT_FALSE(h.host.HasFile("C:\\MAIN.GRb"));
  EXPECT_EQ((Lines{"TEMP or TMP environment not found",
                   Labeled("GRP damaged: ", "C:\\MAIN.GRP, group: tags without their end tag"),
                   Labeled("GRP damaged, not rewritten: ", "C:\\MAIN.GRP")}),
            h.log.lines);
  EXPECT_TRUE(h.log.errors_reported());
  EXPECT_TRUE(TempFilesLeft(h.host, "C:\\").empty());
}

TEST(DamagedGroupTest, RepairRewritesWhatCouldBeReadAndTheBackupKeepsTheDamage) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.opt.Repair = 1;
  h.host.PutFile("C:\\MAIN.GRP", DamagedGroup());
  h.host.PutFile("C:\\EDIT.CMD", "+[Group Info]PosX=22\n");
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  const std::string repaired = h.host.GetFile("C:\\MAIN.GRP");
  EXPECT_EQ((Lines{"Notepad", "Clock"}), Titles(repaired));
  GroupHeader header;
  ASSERT_EQ(HeaderResult::kOk, ReadGroupHeader(repaired, &header));
  EXPECT_EQ(22, header.minimized_x);
  EXPECT_EQ(DamagedGroup(), h.host.GetFile("C:\\MAIN.GRb"));
  EXPECT_EQ(Labeled("GRP damaged, rewritten: ", "C:\\MAIN.GRP"), h.log.lines.back());
  // The damage was reported, and is the run's error all the same.
  EXPECT_TRUE(h.log.errors_reported());
}

TEST(DamagedGroupTest, CompileDoesNotReplaceADamagedGroupUnlessAskedTo) {
  for (const bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "--repair" : "plain");
    GroupHarness h;
    h.opt.Backup = 1;
    h.opt.Repair = repair ? 1 : 0;
    h.host.PutFile("C:\\MAIN.GRP", DamagedGroup());
    h.host.PutFile("C:\\NEW.GRI", "[Group Info]\n[Write]\nCommand=WRITE.EXE\n");
    CompileGRI(h.opt, h.run, "C:\\MAIN.GRP", "C:\\NEW.GRI");
    EXPECT_EQ(Labeled("GRP damaged: ", "C:\\MAIN.GRP, group: tags without their end tag"),
              h.log.lines.front());
    EXPECT_TRUE(h.log.errors_reported());
    if (repair) {
      EXPECT_EQ(Lines{"Write"}, Titles(h.host.GetFile("C:\\MAIN.GRP")));
      EXPECT_EQ(DamagedGroup(), h.host.GetFile("C:\\MAIN.GRb"));
      EXPECT_EQ(Labeled("GRP damaged, rewritten: ", "C:\\MAIN.GRP"), h.log.lines.back());
    } else {
      EXPECT_EQ(DamagedGroup(), h.host.GetFile("C:\\MAIN.GRP"));
      EXPECT_FALSE(h.host.HasFile("C:\\MAIN.GRb"));
      EXPECT_EQ(Labeled("GRP damaged, not rewritten: ", "C:\\MAIN.GRP"), h.log.lines.back());
    }
  }
  // A file that is no group file at all is replaced as ever: it holds no group to lose.
  GroupHarness h;
  h.host.PutFile("C:\\MAIN.GRP", "old");
  h.host.PutFile("C:\\NEW.GRI", "[Group Info]\n[Write]\nCommand=WRITE.EXE\n");
  CompileGRI(h.opt, h.run, "C:\\MAIN.GRP", "C:\\NEW.GRI");
  EXPECT_EQ(Lines{"Write"}, Titles(h.host.GetFile("C:\\MAIN.GRP")));
  EXPECT_FALSE(h.log.errors_reported());
}

// A file cut inside its header, behind a whole identifier, is a group that lost its header: it
// is kept as a damaged group is, not replaced as a file that is no group.
TEST(DamagedGroupTest, CompileKeepsAGroupCutInsideItsHeaderUnlessAskedTo) {
  const std::string cut = TwoItemGroup().substr(0, 20);
  for (const bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "--repair" : "plain");
    GroupHarness h;
    h.opt.Backup = 1;
    h.opt.Repair = repair ? 1 : 0;
    h.host.PutFile("C:\\MAIN.GRP", cut);
    h.host.PutFile("C:\\NEW.GRI", "[Group Info]\n[Write]\nCommand=WRITE.EXE\n");
    CompileGRI(h.opt, h.run, "C:\\MAIN.GRP", "C:\\NEW.GRI");
    EXPECT_EQ(Lines{"Inputfile error reading GRP Header"}, h.host.out_lines);
    EXPECT_TRUE(h.log.errors_reported());
    if (repair) {
      EXPECT_EQ(Lines{"Write"}, Titles(h.host.GetFile("C:\\MAIN.GRP")));
      EXPECT_EQ(cut, h.host.GetFile("C:\\MAIN.GRb"));
      EXPECT_EQ(Labeled("GRP damaged, rewritten: ", "C:\\MAIN.GRP"), h.log.lines.back());
    } else {
      EXPECT_EQ(cut, h.host.GetFile("C:\\MAIN.GRP"));
      EXPECT_FALSE(h.host.HasFile("C:\\MAIN.GRb"));
      EXPECT_EQ(Labeled("GRP damaged, not rewritten: ", "C:\\MAIN.GRP"), h.log.lines.back());
    }
  }
}

TEST(EditGRPTest, TemporaryFileThatCannotBeMadeWholeStopsTheEdit) {
  {
    // The name is taken meanwhile: that file is neither written nor deleted.
    GroupHarness h;
    h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
    h.host.PutFile("C:\\EDIT.CMD", "-[Clock]\n");
    h.host.PutFile("C:\\K16TAKEN.TMP", "someone else's");
    h.faulty.QueueTempNames({"K16TAKEN.TMP"});
    EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
    EXPECT_EQ("someone else's", h.host.GetFile("C:\\K16TAKEN.TMP"));
    EXPECT_EQ((Lines{"TEMP or TMP environment not found",
                     "GRP-DC    : Can't create outputfile :K16TAKEN.TMP"}),
              h.log.lines);
    EXPECT_EQ(TwoItemGroup(), h.host.GetFile("C:\\MAIN.GRP"));
  }
  {
    // A full disk while the GRI text is written: the group keeps all its items.
    GroupHarness h;
    h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
    h.host.PutFile("C:\\EDIT.CMD", "+[Notepad]IconNr=3\n");
    h.faulty.Fail(platform::FaultOp::kWrite, platform::Fault::Nth(1, ENOSPC).After(100));
    EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
    EXPECT_EQ((Lines{"TEMP or TMP environment not found",
                     "GRP-DC    : Can't write outputfile :K1600001.TMP"}),
              h.log.lines);
    EXPECT_EQ(TwoItemGroup(), h.host.GetFile("C:\\MAIN.GRP"));
    EXPECT_TRUE(TempFilesLeft(h.host, "C:\\").empty());
  }
}

TEST(EditGRPTest, BackupKeepsOldGroupAndLeavesNoOtherFile) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
  h.host.PutFile("C:\\EDIT.CMD", "-[Notepad]\n");
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  EXPECT_EQ(Lines{"Clock"}, Titles(h.host.GetFile("C:\\MAIN.GRP")));
  EXPECT_EQ(TwoItemGroup(), h.host.GetFile("C:\\MAIN.GRb"));
  std::vector<std::string> names;
  ASSERT_TRUE(h.host.ListDir("C:\\", "*", &names).ok());
  EXPECT_EQ((Lines{"EDIT.CMD", "MAIN.GRP", "MAIN.GRb"}), names);
}

// A compile that ends the run leaves the edited text behind in the temporary file.
TEST(EditGRPTest, FatalCompileEndsTheRunAndKeepsTheText) {
  GroupHarness h;
  h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
  h.host.PutFile("C:\\EDIT.CMD", "-[Notepad]\n");
  h.faulty.Fail(platform::FaultOp::kWriteFileAtomically, platform::Fault::OnPath("MAIN.GRP"));
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  EXPECT_EQ((Lines{"Can't create outfile <C:\\MAIN.GRP>"}), h.host.out_lines);
  EXPECT_EQ(2, h.run.exit_code);
  EXPECT_TRUE(h.run.stop_run);
  EXPECT_EQ(TwoItemGroup(), h.host.GetFile("C:\\MAIN.GRP"));
  EXPECT_EQ(Lines{"K1600001.TMP"}, TempFilesLeft(h.host, "C:\\"));
  EXPECT_EQ(std::string::npos, h.host.GetFile("C:\\K1600001.TMP").find("[Notepad]"));
}

// A backup that cannot be made keeps the group as it was and the edited text, named.
TEST(EditGRPTest, FailedBackupKeepsTheGroupAndTheText) {
  GroupHarness h;
  h.opt.Backup = 1;
  h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
  h.host.PutFile("C:\\EDIT.CMD", "-[Notepad]\n");
  h.faulty.Fail(platform::FaultOp::kLinkOrCopyFile, platform::Fault::Every(ENOSPC));
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  EXPECT_EQ(TwoItemGroup(), h.host.GetFile("C:\\MAIN.GRP"));
  EXPECT_FALSE(h.host.HasFile("C:\\MAIN.GRb"));
  EXPECT_EQ(Lines{"K1600001.TMP"}, TempFilesLeft(h.host, "C:\\"));
  EXPECT_EQ(std::string::npos, h.host.GetFile("C:\\K1600001.TMP").find("[Notepad]"));
  // TEMP is missing for the edit and again for the update of the text within it.
  EXPECT_EQ((Lines{"TEMP or TMP environment not found", "TEMP or TMP environment not found",
                   "Copy INI to BAK returns NOT OK", "New text kept in TMPfile:     K1600001.TMP"}),
            h.log.lines);
}

// Another run holds the group's lock past the wait: nothing is read, made or written.
TEST(EditGRPTest, LockedGroupIsNotTouched) {
  GroupHarness h;
  h.host.PutFile("C:\\MAIN.GRP", TwoItemGroup());
  h.host.PutFile("C:\\EDIT.CMD", "-[Notepad]\n");
  h.faulty.Fail(platform::FaultOp::kLockForUpdate,
                platform::Fault::OnPath("MAIN.GRP", platform::kLockTimedOut));
  EditGRP(h.opt, h.run, "C:\\MAIN.GRP", "C:\\EDIT.CMD");
  EXPECT_EQ(TwoItemGroup(), h.host.GetFile("C:\\MAIN.GRP"));
  EXPECT_TRUE(TempFilesLeft(h.host, "C:\\").empty());
  EXPECT_EQ((Lines{"File is locked, not updated:  C:\\MAIN.GRP"}), h.log.lines);
}

}  // namespace
}  // namespace groups

}  // namespace kovra
