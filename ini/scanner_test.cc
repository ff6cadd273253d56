/*
 * Runs ScanINI on small files and compares the text it writes, the status it returns and the
 * changed flag with what each test expects. A harness built anew for each scan holds the options,
 * the commands, the host's files and the log, so nothing carries over between scans. The order of
 * the steps counts: options that bear on reading the commands come before ReadCmd, the verbose
 * level and any fault come after it, and the scan runs last. A large table covers the edits
 * themselves; the tests behind it cover delimiters, long lines, encodings, line ends, failures and
 * messages.
 */
#include "ini/scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "ini/test_harness.h"
#include "platform/text_encoding.h"

namespace kovra {

namespace {

// Shared by all the tests, which works because each scan has its own harness. ScanINI refuses a
// name that exists, so a second scan to this path in one harness would end in kOutputNotCreated.
constexpr const char* kOut = "C:\\TEMP\\OUT.TMP";

// One row of the table: a file and a command text go in, the whole output and the changed flag are
// expected. The texts are compared byte for byte, so line ends and empty lines in after count as
// well.
struct ScanCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  int16_t mode;  // CfgMode
  const char* cmd;
  const char* before;
  const char* after;
  // Not the same as before differing from after: BlankLinesCollapse loses one empty line and still
  // expects false, while TrailingBlanksAloneAreAChange expects true for nothing but removed
  // blanks.
  bool changed;
};

class ScanINITest : public testing::TestWithParam<ScanCase> {};

// Each case runs at the plain verbose level, where the scanner passes lines that no command
// names straight on; at the trace level, where every key line goes through ProcessLine, which
// walks the numbered commands one by one; and at the level of the key splits, where every
// comment line is split too: all must give the same file.
TEST_P(ScanINITest, WritesExpectedFile) {
  const ScanCase& c = GetParam();
  // One expected text serves all three levels, so a row that passes at 4 but fails at 9 or 19
  // points to a shortcut that skipped a line some command or rule does reach.
  for (int16_t verbose : {4, 9, 19}) {
    SCOPED_TRACE(verbose);
    IniHarness h;
    // Stands before ReadCmd so that the commands are read under the same mode as the file is
    // scanned.
    h.opt.CfgMode = c.mode;
    h.ReadCmd(c.cmd);
    // Raised only after ReadCmd, so the level under test governs the scan alone.
    h.opt.Verbose = verbose;
    h.host.PutFile(kHarnessIni, c.before);
    // Starting from false means that a row expecting true passes only if the scan sets the flag.
    bool changed = false;
    platform::LineEnd end = platform::LineEnd::kLf;
    ASSERT_EQ(ScanStatus::kOk, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
    EXPECT_EQ(c.after, h.host.GetFile(kOut));
    EXPECT_EQ(c.changed, changed);
    // The scan must leave its input alone; replacing the INI file with the output is a later step,
    // outside ScanINI.
    EXPECT_EQ(c.before, h.host.GetFile(kHarnessIni));
  }
}

// Some rows turn on small differences. NumberedAddAfterHighest has key1 and key3 and expects key4:
// the number follows the highest one and does not fill the gap at 2. TwoNumberedAdds starts with
// no keys and expects key1 and key2, so the second command must count the line the first one
// added. DeleteThenAddSection puts the new [a] where the old one stood, before [b], while
// NewSectionAtEnd has no such place and appends. AdsReplacesEqualValueCaseBlind and AduNeedsCase
// feed the same file to two prefixes: the first overwrites VTDA, the second adds a line beside it.
INSTANTIATE_TEST_SUITE_P(
    Scanner, ScanINITest,
    testing::Values(
        // Layout.
        ScanCase{"BlankLinesCollapse", 0, "", "[a]\nx=1\n\n\n[b]\n", "[a]\nx=1\n\n[b]\n", false},
        ScanCase{"TrailingBlanksAloneAreAChange", 0, "", "[a]  \nx=1\t\n", "[a]\nx=1\n", true},
        ScanCase{"CrLfWhenFirstLineCrLf", 0, "+[a]y=2\n", "[a]\r\nx=1\n", "[a]\r\nx=1\r\ny=2\r\n",
                 true},
        ScanCase{"LfWhenFirstLineLf", 0, "+[a]y=2\n", "[a]\nx=1\r\n", "[a]\nx=1\ny=2\n", true},
        ScanCase{"CtrlZEndsTheText", 0, "+[a]y=2\n", "[a]\r\nx=1\r\n\x1A junk\r\n",
                 "[a]\r\nx=1\r\ny=2\r\n", true},
        ScanCase{"HeaderWithTrailingTextIsItsOwnSection", 0, "+[Windows]load=x\n",
                 "[Windows] ; main\nload=a\n", "[Windows] ; main\nload=a\n\n[Windows]\nload=x\n",
                 true},

        // Whole sections.
        ScanCase{"DeleteSectionKeepsLongComments", 0, "-[Turbo]\n",
                 "[a]\nk=1\n[Turbo]\n;x\nfont=Helv\n; long comment\n[b]\nz=1\n",
                 "[a]\nk=1\n; long comment\n\n[b]\nz=1\n", true},
        ScanCase{"CommentSection", 0, "#[Turbo]\n", "[Turbo]\nfont=Helv\n; note\n[b]\n",
                 ";[Turbo]\n;font=Helv\n; note\n\n[b]\n", true},
        ScanCase{"CommentedSectionRevivedByAdd", 0, "+[Turbo]font=Helv\n",
                 "[a]\n;[Turbo]\n;font=Arial\n", "[a]\n\n[Turbo]\n;font=Arial\nfont=Helv\n", true},
        ScanCase{"BlankAfterSemicolonIsNoHeader", 0, "+[filename]k=v\n",
                 "[a]\n; [filename] to appear\n",
                 "[a]\n; [filename] to appear\n\n[filename]\nk=v\n", true},
        ScanCase{"UncommentSection", 0, "@[Turbo]\n", ";[Turbo]\n;font=Helv\n;x\n",
                 "[Turbo]\nfont=Helv\n;x\n", true},
        ScanCase{"UncommentKeyReachesEveryMatch", 0, "@[Turbo]font\n",
                 "[Turbo]\n;font=Helv\n;Font=Arial\n;size=3\n",
                 "[Turbo]\nfont=Helv\nFont=Arial\n;size=3\n", true},
        ScanCase{"UncommentKeyValue", 0, "@[Turbo]font=arial\n",
                 "[Turbo]\n;font=Helv\n;Font=Arial\n", "[Turbo]\n;font=Helv\nFont=Arial\n", true},
        ScanCase{"DeleteThenAddSection", 0, "-[a]\n+[a]k=v\n", "[x]\n[a]\nold=1\n[b]\n",
                 "[x]\n\n[a]\nk=v\n\n[b]\n", true},
        ScanCase{"CommentThenAddSection", 0, "#[a]\n+[a]k=v\n", "[a]\nold=1\n",
                 ";[a]\n;old=1\n\n[a]\nk=v\n", true},

        // Keys owed at the end of a section, and new sections.
        ScanCase{"AddMissingKeyGoesLastInSection", 0, "+[Windows]load=x.exe\n",
                 "[Windows]\nrun=\n; end\n[b]\n", "[Windows]\nrun=\n; end\nload=x.exe\n\n[b]\n",
                 true},
        ScanCase{"AddsToFirstOccurrenceOnly", 0, "+[s]k=1\n", "[s]\na=1\n[s]\nb=2\n",
                 "[s]\na=1\nk=1\n\n[s]\nb=2\n", true},
        ScanCase{"NewSectionAtEnd", 0, "+[miracle]font=Helv\n", "[a]\nx=1\n",
                 "[a]\nx=1\n\n[miracle]\nfont=Helv\n", true},
        ScanCase{"NewSectionsOneEachKeysInOrder", 0, "+[m]a=1\n+[n]b=2\n+[M]c=3\n", "[a]\n",
                 "[a]\n\n[m]\na=1\nc=3\n\n[n]\nb=2\n", true},
        ScanCase{"AddThenDeleteNewKeyLeavesEmptyLine", 0, "+[s]k=1\n-[s]k\n", "[s]\nz=1\n",
                 "[s]\nz=1\n\n", true},
        ScanCase{"MergesAddedAtEnd", 0, ">[x]path=;c:\\bin\n/[x]load=nwpopup.exe\n/[x]p=c:\\b;\n",
                 "[x]\n", "[x]\npath=c:\\bin\nload=NWPOPUP.EXE\np=c:\\b\n", true},
        ScanCase{"NoEqualPrefixWritesBlank", 0, "=+[x]k=v\n", "[x]\n", "[x]\nk v\n", true},

        // Key lines.
        ScanCase{"AddUnchangedValueIsNoChange", 0, "+[a]x=1\n", "[a]\nx=1\n", "[a]\nx=1\n", false},
        ScanCase{"AddReplacesValueAndKeyCase", 0, "+[Windows]load=x.exe\n",
                 "[Windows]\nLOAD = a.exe\n", "[Windows]\nload=x.exe\n", true},
        ScanCase{"QuestionAddKeepsValue", 0, "?+[Windows]load=x.exe\n", "[Windows]\nLOAD = a.exe\n",
                 "[Windows]\nLOAD=a.exe\n", true},
        ScanCase{"DeleteKeyThenAdd", 0, "-[x]k\n+[x]k=2\n", "[x]\nk=1\n", "[x]\nk=2\n", true},
        ScanCase{"AddThenDeleteKey", 0, "+[x]k=2\n-[x]k\n", "[x]\nk=1\n", "[x]\n", true},
        ScanCase{"AdsReplacesEqualValueCaseBlind", 0, "&[386enh]device=vtda\n",
                 "[386Enh]\ndevice=VTDA\n", "[386Enh]\ndevice=vtda\n", true},
        ScanCase{"AdsInsertsBesideOtherValue", 0, "&[386enh]device=vtda\n",
                 "[386Enh]\ndevice=other\n", "[386Enh]\ndevice=other\ndevice=vtda\n", true},
        ScanCase{"AduNeedsCase", 0, "*[386enh]device=vtda\n", "[386Enh]\ndevice=VTDA\n",
                 "[386Enh]\ndevice=VTDA\ndevice=vtda\n", true},
        ScanCase{"DeuDeletesSameCaseOnly", 0, "_[x]k=Abc\n", "[x]\nk=Abc\nk=abc\n", "[x]\nk=abc\n",
                 true},
        ScanCase{"DeleteKeyValueIgnoresCase", 0, "-[x]k=abc\n", "[x]\nk=Abc\nk=abc\nk=x\n",
                 "[x]\nk=x\n", true},
        ScanCase{"DeleteNumberedKeys", 0, "~[x]dev\n", "[x]\ndev=1\ndev1=a\nDEV22=b\ndevice=c\n",
                 "[x]\ndevice=c\n", true},
        ScanCase{"NumberedKeysAnyCaseAndBlanks", 0, "~[x]Dev\n-[x]other\n",
                 "[x]\nDEV 12=1\ndEv=2\ndevice=3\nOTHER=4\n", "[x]\ndevice=3\n", true},
        ScanCase{"KeysOfOtherSectionsPass", 0, "-[x]k\n+[y]k=2\n", "[x]\nK=1\n[z]\nk=1\n[y]\n",
                 "[x]\n\n[z]\nk=1\n\n[y]\nk=2\n", true},
        ScanCase{"DeleteNumberedKeyValue", 0, "~[x]dev=a\n", "[x]\ndev=1\ndev1=a\nDEV22=b\n",
                 "[x]\ndev=1\nDEV22=b\n", true},
        ScanCase{"CommentKeyValue", 0, "#[x]k=2\n", "[x]\nk=1\nk=2\n", "[x]\nk=1\n;k=2\n", true},
        ScanCase{"NumberedAddAfterHighest", 0, "![s]key=c\n", "[s]\nkey1=a\nkey3=b\n",
                 "[s]\nkey1=a\nkey3=b\nkey4=c\n", true},
        ScanCase{"NumberedAddFindsValue", 0, "![s]key=B\n", "[s]\nkey1=a\nkey3=b\n",
                 "[s]\nkey1=a\nkey3=b\n", false},
        ScanCase{"TwoNumberedAdds", 0, "![s]key=v\n![s]key=w\n", "[s]\n", "[s]\nkey1=v\nkey2=w\n",
                 true},

        // Replace rules.
        ScanCase{"ReplaceRenamesHeader", 0, "r[Turbo][Turbo]=[Speed]\n+[Speed]font=Helv\n",
                 "[Turbo]\nfont=Arial\n", "[Speed]\nfont=Helv\n", true},
        ScanCase{"ReplaceInOwnSectionOnly", 0, "r[b]x=y\n", "[a]\nx=1\n[B]\nx=1\n;x=2\n",
                 "[a]\nx=1\n\n[B]\ny=1\n;y=2\n", true},
        ScanCase{"ReplaceMatchCaseMissesMixedCase", 0, "R[]WIN=DOS\n", "[a]\nWinDir=c:\\win\n",
                 "[a]\nWinDir=c:\\win\n", false},

        // NET.CFG and the other modes.
        ScanCase{"NetCfgPortBecomesIndentedKey", 1, "+[Link Driver NE2000]PORT=300\n",
                 "Link driver NE2000\n  PORT 320\n", "\nLink driver NE2000\n        PORT = 300\n",
                 true},
        ScanCase{"NetCfgSecondFrameWithoutEqual", 1, "&[Link Driver X]FRAME Ethernet_802.2\n",
                 "Link Driver X\n  FRAME Ethernet_II\n",
                 "\nLink Driver X\n  FRAME Ethernet_II\n        FRAME Ethernet_802.2\n", true},
        ScanCase{"NetCfgNewSection", 1, "+[Link Support]BUFFERS=8 1500\n",
                 "Link Driver X\n  FRAME a\n",
                 "\nLink Driver X\n  FRAME a\n\nLink Support\n        BUFFERS = 8 1500\n", true},
        ScanCase{"NetCfgUncommentSection", 1, "@[Link Support]\n",
                 ";Link Support\n;  Buffers 8 1500\n; note\n",
                 "\nLink Support\n  Buffers 8 1500\n note\n", true},
        ScanCase{"FlatFileChangesKey", 2, "+[]key=value\n", "a=1\nkey=old\n", "a=1\nkey=value\n",
                 true},
        ScanCase{"FlatFileHasNoHeaders", 2, "+[]key=value\n", "a=1\n[x]\n", "a=1\n[x]\nkey=value\n",
                 true},
        ScanCase{"Mode3HasNoCommentedHeaders", 3, "+[x]k=v\n", ";[x]\n", ";[x]\n[x]\nk=v\n", true}),
    [](const auto& p) { return std::string(p.param.name); });

// The delimiter counts in both directions: "k : old" is recognised as key k despite the blanks and
// rewritten as "k:v" without them. The key new has no line in the file, so it is written at the
// end of [a], after x=1.
TEST(ScanINITest, OtherDelimiter) {
  IniHarness h;
  // Must come before ReadCmd, since the command lines below use the colon too.
  h.opt.Delimiter = ':';
  h.ReadCmd("+[a]k:v\n+[a]new:1\n");
  h.host.PutFile(kHarnessIni, "[a]\nk : old\nx=1\n");
  bool changed = false;
  platform::LineEnd end;
  ASSERT_EQ(ScanStatus::kOk, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
  EXPECT_EQ("[a]\nk:v\nx=1\nnew:1\n", h.host.GetFile(kOut));
}

TEST(ScanINITest, LongLinesPassWhole) {
  IniHarness h;
  // Far shorter than the lines below, so each long line has to be put together from many reads.
  h.host.set_read_buffer_size(7);
  const std::string value(5000, 'v');
  // The command's value is kept to 900 characters; the 5000-character lines come only from the
  // file.
  h.ReadCmd("+[a]k=" + value.substr(0, 900) + "\n");
  h.host.PutFile(kHarnessIni, "[a]\nlong=" + value + "\n;" + value + "\n");
  bool changed = false;
  platform::LineEnd end;
  ASSERT_EQ(ScanStatus::kOk, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
  // A key line and a comment line take the test because both kinds must pass uncut. The added k
  // follows the comment, as owed keys go after the last line of the section.
  EXPECT_EQ("[a]\nlong=" + value + "\n;" + value + "\nk=" + value.substr(0, 900) + "\n",
            h.host.GetFile(kOut));
}

// Below the trace level, runs of lines that nothing can reach go to the output as bytes; at the
// trace level every line goes its own way. Both must write the same file in every encoding, with
// and without --keep-layout, whatever the read buffer cuts, also under a rule of the whole file.
TEST(ScanINITest, RunsPassedAsBytesWriteWhatLineByLineWrites) {
  // Mixes lines that can pass untouched with lines that cannot: "z=2 " loses its blank, the empty
  // line is a matter of layout, ";[old]" is a commented header, and k=old is edited. The bytes C3
  // A9 are one character that takes two bytes in UTF-8 and a single 16-bit unit in UTF-16, so byte
  // counts differ between the encodings. The final 0x1A ends the text.
  const std::string text =
      "[a]\r\nx=1\r\n;note\r\ny=\xC3\xA9\r\nmixed=1\nz=2 \r\n\r\n;[old]\r\nw=FS9\r\n"
      "[b]\r\nk=old\r\nq=1\r\n\x1A";
  // With the first command alone, the lines of [a] are out of reach of any command. The second
  // text adds a rule bound to no section, written fs9 where the file has FS9, so a byte run may no
  // longer skip that line.
  const char* const kCmds[] = {"+[b]k=new\n", "+[b]k=new\nr[]fs9=X\n"};
  for (platform::TextEncoding e :
       {platform::TextEncoding::kBytes, platform::TextEncoding::kUtf8Bom,
        platform::TextEncoding::kUtf16Le, platform::TextEncoding::kUtf16Be}) {
    // The mark has to be the first thing in the file, because the text that follows is read by it.
    std::string file(platform::ByteOrderMark(e));
    if (platform::IsUtf16(e)) {
      ASSERT_TRUE(platform::EncodeUtf16(text, e == platform::TextEncoding::kUtf16Be, &file));
    } else {
      file += text;
    }
    for (const char* cmd : kCmds) {
      for (int16_t keep_layout : {0, 1}) {
        // Reads of 5 bytes cut through lines, CR LF pairs and, being odd, through 16-bit units;
        // 4096 bytes hold the whole file at once.
        for (size_t buffer_size : {5, 4096}) {
          SCOPED_TRACE(testing::PrintToString(cmd) + " encoding " +
                       std::to_string(static_cast<int>(e)) + " keep layout " +
                       std::to_string(keep_layout) + " buffer " + std::to_string(buffer_size));
          // Index 0 holds the output of the plain level, index 1 that of the trace level.
          std::string written[2];
          for (int traced : {0, 1}) {
            IniHarness h;
            h.host.set_read_buffer_size(buffer_size);
            h.ReadCmd(cmd);
            h.opt.KeepLayout = keep_layout;
            // Level 9 makes each line go its own way; level 4 allows the byte runs.
            h.opt.Verbose = traced ? 9 : 4;
            h.host.PutFile(kHarnessIni, file);
            bool changed = false;
            platform::LineEnd end;
            ASSERT_EQ(ScanStatus::kOk, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
            // Holds for both levels, as k=old becomes k=new in either; a byte run must not lose
            // the flag.
            EXPECT_TRUE(changed);
            written[traced] = h.host.GetFile(kOut);
          }
          // No expected text is spelled out: the line-by-line output is the yardstick. An error
          // common to both ways would pass here and has to be caught by the table above.
          EXPECT_EQ(written[1], written[0]);
        }
      }
    }
  }
}

TEST(ScanINITest, ReportsTheLineEndItWrote) {
  struct Case {
    const char* before;
    platform::LineEnd end;
  };
  // Only the first line decides. In the first row CR LF comes first and wins over the later LF; in
  // the second a lone LF comes first, so the host's line end is reported despite the CR LF after
  // it.
  const Case kCases[] = {{"[a]\r\nx=1\n", platform::LineEnd::kCrLf},
                         {"[a]\nx=1\r\n", platform::kHostLineEnd},
                         {"", platform::kHostLineEnd}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    IniHarness h;
    h.ReadCmd("+[a]k=v\n");
    h.host.PutFile(kHarnessIni, c.before);
    bool changed = false;
    // Preset to CR LF so that, on a host with another line end, the rows expecting kHostLineEnd
    // pass only if the scan stores its answer.
    platform::LineEnd end = platform::LineEnd::kCrLf;
    ASSERT_EQ(ScanStatus::kOk, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
    EXPECT_EQ(c.end, end);
  }
}

TEST(ScanINITest, MissingInput) {
  // CreateMode 0 and 2 give up; 1 scans no lines.
  for (int16_t create_mode : {0, 1, 2}) {
    SCOPED_TRACE(create_mode);
    IniHarness h;
    h.opt.CreateMode = create_mode;
    h.ReadCmd("+[a]k=v\n");
    bool changed = false;
    platform::LineEnd end;
    // Kept in a variable because the expected status depends on the mode, while the message
    // checked next is logged in all three.
    const ScanStatus status = ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end);
    EXPECT_TRUE(h.Logged(Labeled("Can't open input file ", kHarnessIni)));
    if (create_mode == 1) {
      ASSERT_EQ(ScanStatus::kOk, status);
      EXPECT_TRUE(h.Logged(Labeled("Empty file is used", "")));
      // The new section opens the file without an empty line before it, since no line was written
      // ahead of it.
      EXPECT_EQ("[a]\nk=v\n", h.host.GetFile(kOut));
      EXPECT_TRUE(changed);
    } else {
      EXPECT_EQ(ScanStatus::kInputNotOpened, status);
      EXPECT_TRUE(h.Logged(Labeled("INI File not found, CreateFile not specified", " Aborting..")));
      // Giving up must come before the output is created, so that no stray temporary file is left.
      EXPECT_FALSE(h.host.HasFile(kOut));
    }
  }
}

// CreateMode 1 excuses a missing file only. Were a failed open treated the same way, the output
// would hold just the added key, and copying it back would wipe out x=1.
TEST(ScanINITest, UnreadableFileIsNotTakenForEmpty) {
  IniHarness h;
  h.opt.CreateMode = 1;
  h.ReadCmd("+[a]k=v\n");
  h.host.PutFile(kHarnessIni, "[a]\nx=1\n");
  // The file is there, but opening it for reading lines fails with EIO, which sets this case apart
  // from a file that is not found.
  h.faulty.Fail(platform::FaultOp::kOpenLineReader, platform::Fault::OnPath("WIN.INI", EIO));
  bool changed = false;
  platform::LineEnd end;
  EXPECT_EQ(ScanStatus::kInputNotOpened, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
  EXPECT_FALSE(h.host.HasFile(kOut));
}

TEST(ScanINITest, ReadErrorFailsTheScan) {
  IniHarness h;
  h.ReadCmd("+[a]k=v\n");
  h.host.PutFile(kHarnessIni, "[a]\nx=1\ny=2\nz=3\n");
  // The first two reads succeed and later ones fail, so the error comes after the scan has begun.
  // It must not pass for the end of the file, or the output would be a shortened copy reported as
  // kOk.
  h.faulty.Fail(platform::FaultOp::kRead, platform::Fault::Every(EIO).After(2));
  bool changed = false;
  platform::LineEnd end;
  EXPECT_EQ(ScanStatus::kInputReadError, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
  EXPECT_TRUE(h.Logged(Labeled("Read error in input file ", kHarnessIni)));
}

TEST(ScanINITest, OutputFailures) {
  {
    SCOPED_TRACE("the name exists: never opened for writing");
    IniHarness h;
    h.ReadCmd("+[a]k=v\n");
    h.host.PutFile(kHarnessIni, "[a]\n");
    // Stands for a file that belongs to another program; both its survival and the status are
    // checked below.
    h.host.PutFile(kOut, "someone else's\n");
    bool changed = false;
    platform::LineEnd end;
    EXPECT_EQ(ScanStatus::kOutputNotCreated,
              ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
    EXPECT_TRUE(h.Logged(Labeled("Can't open outputfile ", kOut)));
    EXPECT_EQ("someone else's\n", h.host.GetFile(kOut));
  }
  {
    SCOPED_TRACE("write error");
    IniHarness h;
    h.ReadCmd("+[a]k=v\n");
    h.host.PutFile(kHarnessIni, "[a]\n");
    // Fails writes rather than the creation, and only after three have gone through, so the status
    // must be kOutputWriteError and not kOutputNotCreated.
    h.faulty.Fail(platform::FaultOp::kWrite, platform::Fault::Every(ENOSPC).After(3));
    bool changed = false;
    platform::LineEnd end;
    EXPECT_EQ(ScanStatus::kOutputWriteError,
              ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
  }
}

// Fixes the wording and order of the messages for one changed key, one deleted key and one deleted
// section.
TEST(ScanINITest, ChangeMessages) {
  IniHarness h;
  h.ReadCmd("+[a]x=2\n-[a]y\n-[b]\n");
  // Set after ReadCmd, so reading the commands does not run at this level.
  h.opt.Verbose = 6;
  h.host.PutFile(kHarnessIni, "[a]\nx=1\ny=1\n[b]\nz=1\n");
  bool changed = false;
  platform::LineEnd end;
  ASSERT_EQ(ScanStatus::kOk, ScanINI(h.opt, h.run, kHarnessIni, kOut, &changed, &end));
  // The log is compared whole, so an extra message fails as well as a missing one. Deleting y=1
  // shows as a change into an empty line, followed by the removal of that line. The section
  // message has [B] because the scanner keeps section names in upper case, while the next one
  // shows the header as the file has it, [b].
  const std::vector<std::string> expected = {
      Labeled("InFile : ", kHarnessIni),          Labeled("OutFile: ", kOut),
      Labeled("INI-Line changed from : ", "x=1"), Labeled("INI-Line changed into : ", "x=2"),
      Labeled("INI-Line changed from : ", "y=1"), Labeled("INI-Line changed into : ", ""),
      Labeled("Empty INI-Line removed", ""),      Labeled("Deletesection : ", "[B]"),
      Labeled("Delete Line : ", "[b]"),           Labeled("DELSection found : ", "z=1"),
  };
  EXPECT_EQ(expected, h.log.lines);
}

}  // namespace

}  // namespace kovra
