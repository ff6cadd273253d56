#include "ini/one_shot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ini/test_harness.h"

namespace kovra {

namespace {

// Holds one line for each form the cases need: blanks around the delimiter, an empty value, a key
// without a delimiter, a comment and a repeated key. No empty line stands before [386Enh]; the
// texts expected after an edit have one there and another at the end.
constexpr char kWinIni[] =
    "[Windows]\n"
    "Load = NWPopup.exe\n"
    "run=\n"
    "empty\n"
    "; a comment\n"
    "[386Enh]\n"
    "device=a.386\n"
    "device=b.386\n";

struct OneShotHarness : IniHarness {
  OneShotHarness() { host.PutFile(kHarnessIni, kWinIni); }

  void Run(OneShotOp op, const std::vector<std::string>& words) {
    OneShotRequest request;
    std::vector<std::string> all = {kHarnessIni};
    all.insert(all.end(), words.begin(), words.end());
    ASSERT_TRUE(ReadOneShotWords(op, all, del_value, &request));
    request.separator = separator;
    RunOneShot(opt, run, request);
  }

  char separator = ' ';
  std::optional<std::string> del_value;
};

TEST(OneShotTest, GetPrintsTheValueAsStored) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> out;
    std::vector<std::string> err;
  };
  // An empty value still prints one empty line, hence {""} and not {}. The error texts show the
  // section with the brackets CommandSection adds, but in the case it was given.
  const Case kCases[] = {
      {{"windows", "LOAD"}, {"NWPopup.exe"}, {}},
      {{"[WINDOWS]", "run"}, {""}, {}},
      // A repeated key: the first line, as the S command reads it.
      {{"386enh", "device"}, {"a.386"}, {}},
      // No key: the key lines of the section, as the file holds them.
      {{"386Enh"}, {"device=a.386", "device=b.386"}, {}},
      {{"windows", "nokey"}, {}, {"Key not found: [windows] nokey"}},
      {{"nosection", "load"}, {}, {"Section not found: [nosection]"}},
      {{"nosection"}, {}, {"Section not found: [nosection]"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    OneShotHarness h;
    h.Run(OneShotOp::kGet, c.words);
    EXPECT_EQ(c.out, h.host.out_lines);
    EXPECT_EQ(c.err, h.host.err_lines);
    // RunOneShot notes an error just when GetValue returns false, so the log's flag must agree
    // with there being a message.
    EXPECT_EQ(!c.err.empty(), h.log.errors_reported());
    EXPECT_EQ(kWinIni, h.host.GetFile(kHarnessIni));
  }
}

TEST(OneShotTest, GetInNetCfgModes) {
  OneShotHarness h;
  h.host.PutFile(kHarnessIni,
                 "Bustype ISA\n"
                 "Link driver NE2000\n"
                 "        Port    300   \n"
                 "        Frame   Ethernet_802.3\n");
  h.opt.CfgMode = 1;
  h.Run(OneShotOp::kGet, {"LINK DRIVER ne2000", "frame"});
  // The next head follows at once, so this section has no key lines: nothing is printed, and as
  // the section was found it is no error.
  h.Run(OneShotOp::kGet, {"Bustype ISA"});  // every unindented line heads a section there
  // A flat file is one section without a header, named [].
  h.host.PutFile(kHarnessIni, ";\n  DriverName = PNPND$\n");
  h.opt.CfgMode = 2;
  // In this mode GetValue strips the brackets, and the empty name that is left means the part
  // before the first header, so the search is in the section from the first line on.
  h.Run(OneShotOp::kGet, {"[]", "drivername"});
  // The lines of all three runs are gathered here; the second run added none.
  EXPECT_EQ((std::vector<std::string>{"Ethernet_802.3", "PNPND$"}), h.host.out_lines);
  EXPECT_TRUE(h.host.err_lines.empty());
}

TEST(OneShotTest, GetOfAMissingFileIsAnError) {
  OneShotHarness h;
  ASSERT_TRUE(h.host.RemoveFile(kHarnessIni).ok());
  h.Run(OneShotOp::kGet, {"windows", "load"});
  EXPECT_EQ((std::vector<std::string>{"Can't open <C:\\WIN.INI> for reading"}), h.host.err_lines);
  EXPECT_TRUE(h.log.errors_reported());
}

TEST(OneShotTest, GetOfAFileThatFailsToReadIsAnError) {
  OneShotHarness h;
  h.faulty.Fail(platform::FaultOp::kRead, platform::Fault::Every(EIO).After(2));
  h.Run(OneShotOp::kGet, {"386Enh", "device"});
  EXPECT_EQ((std::vector<std::string>{"Read error in <C:\\WIN.INI>"}), h.host.err_lines);
  EXPECT_TRUE(h.host.out_lines.empty());

  // The list of the sections, too, ends with the error.
  OneShotHarness list;
  list.faulty.Fail(platform::FaultOp::kRead, platform::Fault::Every(EIO).After(2));
  list.Run(OneShotOp::kGet, {});
  EXPECT_EQ((std::vector<std::string>{"Read error in <C:\\WIN.INI>"}), list.host.err_lines);
}

TEST(OneShotTest, EditsTakeTheirTextsLiterally) {
  OneShotHarness h;
  // With USER set, a substitution would show up as JOHN in the file.
  h.host.SetEnv("USER", "JOHN");
  h.Run(OneShotOp::kSet, {"New", "Path", "F:\\%USER%\\$(HOME)"});
  EXPECT_EQ(
      "[Windows]\nLoad = NWPopup.exe\nrun=\nempty\n; a comment\n\n[386Enh]\ndevice=a.386\n"
      "device=b.386\n\n[New]\nPath=F:\\%USER%\\$(HOME)\n\n",
      h.host.GetFile(kHarnessIni));
}

TEST(OneShotTest, EachEditIsItsCmdLine) {
  struct Case {
    OneShotOp op;
    std::vector<std::string> words;
    char separator;
    const char*
        windows;  // the [Windows] section afterwards, without its header; nullptr: unchanged
  };
  // --set and --list-del write the key as the request spells it ("load="), while an append keeps
  // the line's own "Load = ". An item added to an empty value gets no separator before it: "run="
  // becomes "run=a.exe".
  const Case kCases[] = {
      {OneShotOp::kSet,
       {"windows", "load", "x.exe"},
       ' ',
       "load=x.exe\nrun=\nempty\n; a comment\n"},
      {OneShotOp::kDel, {"windows", "LOAD"}, ' ', "run=\nempty\n; a comment\n"},
      {OneShotOp::kListAdd,
       {"windows", "load", "a.exe"},
       ' ',
       "Load = NWPopup.exe a.exe\nrun=\nempty\n; a comment\n"},
      {OneShotOp::kListAdd,
       {"windows", "load", "a.exe"},
       ',',
       "Load = NWPopup.exe,a.exe\nrun=\nempty\n; a comment\n"},
      {OneShotOp::kListAdd, {"windows", "load", "nwpopup.exe"}, ' ', nullptr},  // listed already
      {OneShotOp::kListAdd,
       {"windows", "run", "a.exe"},
       ' ',
       "Load = NWPopup.exe\nrun=a.exe\nempty\n; a comment\n"},
      // A key line without a delimiter gets one, where '>' would glue the item to the key.
      {OneShotOp::kListAdd,
       {"windows", "empty", "a.exe"},
       ' ',
       "Load = NWPopup.exe\nrun=\nempty=a.exe\n; a comment\n"},
      {OneShotOp::kListDel,
       {"windows", "load", "NWPOPUP.EXE"},
       ' ',
       "load=\nrun=\nempty\n; a comment\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.words[1] + " " + c.words.back());
    OneShotHarness h;
    h.separator = c.separator;
    h.Run(c.op, c.words);
    if (c.windows == nullptr) {
      // An item already listed must leave every byte alone, so even the empty line before [386Enh]
      // is not added.
      EXPECT_EQ(kWinIni, h.host.GetFile(kHarnessIni));
      continue;
    }
    EXPECT_EQ(std::string("[Windows]\n") + c.windows + "\n[386Enh]\ndevice=a.386\ndevice=b.386\n\n",
              h.host.GetFile(kHarnessIni));
  }
}

TEST(OneShotTest, DeleteOfASectionAndOfARepeatedKey) {
  OneShotHarness h;
  // One request removes both device lines, but the header stays although its section is now empty.
  h.Run(OneShotOp::kDel, {"386enh", "device"});
  EXPECT_EQ("[Windows]\nLoad = NWPopup.exe\nrun=\nempty\n; a comment\n\n[386Enh]\n\n",
            h.host.GetFile(kHarnessIni));
  // Works on the file the first run left. Without a key the header goes too.
  h.Run(OneShotOp::kDel, {"386enh"});
  EXPECT_EQ("[Windows]\nLoad = NWPopup.exe\nrun=\nempty\n; a comment\n\n",
            h.host.GetFile(kHarnessIni));
}

TEST(OneShotTest, GetWithoutSectionListsTheHeads) {
  OneShotHarness h;
  h.host.PutFile(kHarnessIni,
                 "k=before any head\n[Windows]\n; [Commented]\n[ 386Enh ]  \n[windows]\n");
  h.Run(OneShotOp::kGet, {});
  // As the file names them, each head once for every time it stands there.
  EXPECT_EQ((std::vector<std::string>{"Windows", "386Enh", "windows"}), h.host.out_lines);
  EXPECT_TRUE(h.host.err_lines.empty());
  EXPECT_FALSE(h.log.errors_reported());
}

// The edits of repeated keys and of lists with a separator of their own, on a small file.
TEST(OneShotTest, RepeatedKeysAndSeparators) {
  struct Case {
    OneShotOp op;
    std::vector<std::string> words;
    std::optional<std::string> del_value;
    char separator;
    const char* after;
  };
  const Case kCases[] = {
      // --add is '&': one more line at the end of the section; a line that has the value (case
      // aside) takes the value as given instead.
      {OneShotOp::kAdd,
       {"386enh", "device", "c.386"},
       std::nullopt,
       ' ',
       "[386Enh]\ndevice=a.386\ndevice=vshield.386\ndevice=b.386\npath=a:b:c\ndevice=c.386\n\n"},
      {OneShotOp::kAdd,
       {"386enh", "device", "VSHIELD.386"},
       std::nullopt,
       ' ',
       "[386Enh]\ndevice=a.386\ndevice=VSHIELD.386\ndevice=b.386\npath=a:b:c\n\n"},
      // --del --value=V is '-[s]k=V': the lines of that value alone.
      {OneShotOp::kDel,
       {"386enh", "device"},
       "vshield.386",
       ' ',
       "[386Enh]\ndevice=a.386\ndevice=b.386\npath=a:b:c\n\n"},
      {OneShotOp::kDel, {"386enh", "device"}, "none.386", ' ', nullptr},
      // A separator of its own: the new item follows it, and it parts the items of the list.
      {OneShotOp::kListAdd,
       {"386enh", "path", "d"},
       std::nullopt,
       ':',
       "[386Enh]\ndevice=a.386\ndevice=vshield.386\ndevice=b.386\npath=a:b:c:d\n\n"},
      {OneShotOp::kListAdd, {"386enh", "path", "B"}, std::nullopt, ':', nullptr},
      {OneShotOp::kListDel,
       {"386enh", "path", "b"},
       std::nullopt,
       ':',
       "[386Enh]\ndevice=a.386\ndevice=vshield.386\ndevice=b.386\npath=a:c\n\n"},
      {OneShotOp::kListDel,
       {"386enh", "path", "a"},
       std::nullopt,
       ':',
       "[386Enh]\ndevice=a.386\ndevice=vshield.386\ndevice=b.386\npath=b:c\n\n"},
      // Without the separator, 'a:b:c' is one item.
      {OneShotOp::kListDel, {"386enh", "path", "b"}, std::nullopt, ' ', nullptr},
      {OneShotOp::kComment,
       {"386enh", "path"},
       std::nullopt,
       ' ',
       "[386Enh]\ndevice=a.386\ndevice=vshield.386\ndevice=b.386\n;path=a:b:c\n\n"},
  };
  constexpr char kFile[] =
      "[386Enh]\ndevice=a.386\ndevice=vshield.386\ndevice=b.386\npath=a:b:c\n\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.words[1] + " " + c.words.back() + " " + c.del_value.value_or(""));
    OneShotHarness h;
    h.host.PutFile(kHarnessIni, kFile);
    h.separator = c.separator;
    h.del_value = c.del_value;
    h.Run(c.op, c.words);
    EXPECT_EQ(c.after != nullptr ? c.after : kFile, h.host.GetFile(kHarnessIni));
  }
}

TEST(OneShotTest, WordCounts) {
  struct Case {
    OneShotOp op;
    std::vector<std::string> words;
    std::optional<std::string> del_value;
    bool taken;
  };
  const Case kCases[] = {
      {OneShotOp::kGet, {"A.INI"}, std::nullopt, true},  // the sections
      {OneShotOp::kGet, {"A.INI", "s"}, std::nullopt, true},
      {OneShotOp::kDel, {"A.INI"}, std::nullopt, false},
      {OneShotOp::kDel, {"A.INI", "s", "k"}, std::nullopt, true},
      {OneShotOp::kDel, {"A.INI", "s", "k", "v"}, std::nullopt, false},
      {OneShotOp::kDel, {"A.INI", "s", "k"}, "v", true},
      // --value=V names a key's value: not without the key, not for another operation.
      {OneShotOp::kDel, {"A.INI", "s"}, "v", false},
      {OneShotOp::kSet, {"A.INI", "s", "k", "v"}, "v", false},
      {OneShotOp::kSet, {"A.INI", "s", "k"}, std::nullopt, false},
      {OneShotOp::kAdd, {"A.INI", "s", "k"}, std::nullopt, false},
      {OneShotOp::kAdd, {"A.INI", "s", "k", "v"}, std::nullopt, true},
      {OneShotOp::kComment, {"A.INI", "s"}, std::nullopt, true},
      {OneShotOp::kUncomment, {"A.INI", "s", "k", "v"}, std::nullopt, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.words.size()));
    OneShotRequest r;
    EXPECT_EQ(c.taken, ReadOneShotWords(c.op, c.words, c.del_value, &r));
  }
  OneShotRequest r;
  ASSERT_TRUE(ReadOneShotWords(OneShotOp::kListDel, {"A.INI", "s", "k", "i"}, std::nullopt, &r));
  EXPECT_EQ("i", r.value);
  ASSERT_TRUE(ReadOneShotWords(OneShotOp::kDel, {"A.INI", "s", "k"}, "v", &r));
  EXPECT_EQ("v", r.value);
}

// A wrong count of words shows the usage line of the option given, which names that option.
TEST(OneShotTest, EachOptionHasItsUsage) {
  const std::pair<OneShotOp, const char*> kCases[] = {
      {OneShotOp::kGet, " --get FILE "},          {OneShotOp::kSet, " --set FILE "},
      {OneShotOp::kDel, " --del FILE "},          {OneShotOp::kAdd, " --add FILE "},
      {OneShotOp::kComment, " --comment FILE "},  {OneShotOp::kUncomment, " --uncomment FILE "},
      {OneShotOp::kListAdd, " --list-add FILE "}, {OneShotOp::kListDel, " --list-del FILE "},
  };
  for (const auto& [op, option] : kCases) {
    const std::string usage = OneShotUsage(op);
    EXPECT_EQ(0u, usage.rfind("Usage: kovra16 [options]", 0)) << usage;
    EXPECT_NE(std::string::npos, usage.find(option)) << usage;
  }
}

}  // namespace

}  // namespace kovra
