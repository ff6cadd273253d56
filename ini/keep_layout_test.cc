// --keep-layout through the whole INI update: only the lines a command touches differ.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ini/test_harness.h"
#include "ini/update.h"
#include "platform/text_encoding.h"

namespace kovra {

namespace {

// One update: before and after are the whole file byte for byte, line ends included, so a change
// to an untouched line fails the case too.
struct Case {
  const char* name;
  // Goes into opt.CfgMode: the rows with 0 use bracketed sections and '=', those with 1 the
  // NET.CFG form, where blanks part key and value.
  int16_t cfg_mode;
  const char* before;
  const char* cmd;
  const char* after;
};

// A replaced line loses the blanks after its value, while untouched lines keep theirs. AddKey
// builds a replacing line from the command's own key, yet the file's 'Load = ' must survive a
// command that spells it LOAD. In the case without a last line end, x=1 gains the CR LF of the
// first line and n=1 becomes the unended last line.
const Case kCases[] = {
    {"empty lines, blanks and comments stay where they are", 0,
     "\n[a]   \nx=1  \n\n\n; about b\n[b]\ny=2\n", "+[a]x=3\n",
     "\n[a]   \nx=3\n\n\n; about b\n[b]\ny=2\n"},
    {"the key keeps its spelling and the blanks around its delimiter", 0, "[a]\n  Load = a.exe\n",
     "+[A]LOAD=b.exe\n", "[a]\n  Load = b.exe\n"},
    {"a new key follows the section's last key line", 0, "[a]\nx=1\n\n; comment\n\n[b]\ny=2\n",
     "+[a]n=1\n+[b]n=2\n", "[a]\nx=1\nn=1\n\n; comment\n\n[b]\ny=2\nn=2\n"},
    {"a new section at the end after one empty line", 0, "[a]\nx=1\n", "+[new]k=v\n",
     "[a]\nx=1\n\n[new]\nk=v\n"},
    {"no second empty line where the file ends in one", 0, "[a]\nx=1\n  \n", "+[new]k=v\n",
     "[a]\nx=1\n  \n[new]\nk=v\n"},
    {"a new section of an empty file", 0, "", "+[new]k=v\n", "[new]\nk=v\n"},
    {"a deleted key line alone goes", 0, "[a]\nx=1\ny=2\n\n[b]\n", "-[a]x\n", "[a]\ny=2\n\n[b]\n"},
    {"a deleted section takes its empty lines, not the one before it", 0,
     "[a]\nx=1\n\n[b]\ny=2\n\n\n[c]\nz=3\n", "-[b]\n", "[a]\nx=1\n\n[c]\nz=3\n"},
    {"each line keeps its end; new lines end as the first", 0, "[a]\r\nx=1\ny=2\r\n",
     "+[a]x=5\n+[a]n=1\n", "[a]\r\nx=5\ny=2\r\nn=1\r\n"},
    {"a last line without an end stays so, after new lines too", 0, "[a]\r\nx=1", "+[a]n=1\n",
     "[a]\r\nx=1\r\nn=1"},
    {"a closing 0x1A stays", 0, "[a]\r\nx=1\r\n\x1A", "+[a]x=2\n", "[a]\r\nx=2\r\n\x1A"},
    {"a CR before the line end is a byte of the line", 0, "[a]\nx=1\r\r\ny=1\n", "+[a]y=2\n",
     "[a]\nx=1\r\r\ny=2\n"},
    {"NET.CFG: indent and the blanks before the value stay", 1,
     "Link Driver NE2000\n\tPort    300   \n\tFrame Ethernet_II\n\n",
     "+[Link Driver NE2000]Port 310\n",
     "Link Driver NE2000\n\tPort    310\n\tFrame Ethernet_II\n\n"},
    {"NET.CFG: a new key before the empty lines, a new section after them", 1,
     "Link Support\n  Buffers 8\n\nLink Driver X\n  Port 300\n\n",
     "+[Link Support]MemPool 4096\n+[Protocol IPX]Bind X\n",
     "Link Support\n  Buffers 8\n        MemPool 4096\n\nLink Driver X\n  Port 300\n\n"
     "Protocol IPX\n        Bind X\n"},
};

TEST(KeepLayoutTest, OnlyTheLinesConcernedDiffer) {
  for (const Case& c : kCases) {
    // With the temporary file renamed over the INI file, and copied back where it cannot be.
    for (bool rename_fails : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rename_fails ? ", copied back" : ", renamed"));
      // Commands are marked done as they act and the fault below holds for every call, so each
      // round needs a harness of its own.
      IniHarness h;
      h.opt.KeepLayout = 1;
      h.opt.CfgMode = c.cfg_mode;
      if (rename_fails) {
        // EXDEV is the error of a rename across file systems; failing every call keeps a retry
        // from succeeding and forces the copy.
        h.faulty.Fail(platform::FaultOp::kReplaceFileWith, platform::Fault::Every(EXDEV));
      }
      h.host.PutFile(kHarnessIni, c.before);
      h.ReadCmd(c.cmd);
      EditIniFile(h.opt, h.run, kHarnessIni);
      EXPECT_EQ(c.after, h.host.GetFile(kHarnessIni));
    }
  }
}

// text in encoding e, its byte-order mark first.
std::string Encoded(platform::TextEncoding e, std::string_view text) {
  std::string out(platform::ByteOrderMark(e));
  if (e == platform::TextEncoding::kUtf8Bom) return out.append(text);
  // The mark already in out has to stay in front of the encoded text. EXPECT is used because the
  // fatal ASSERT macros cannot stand in a function that returns a value.
  EXPECT_TRUE(platform::EncodeUtf16(text, e == platform::TextEncoding::kUtf16Be, &out));
  return out;
}

TEST(KeepLayoutTest, AMarkedFileKeepsItsEncoding) {
  // The first key line ends in a bare LF among CR LF lines: the changed x line must keep that end,
  // while the new n=1 takes the CR LF of the first line and goes before the closing 0x1A. The new
  // value is two bytes in UTF-8 but a single 16-bit unit in UTF-16, so a plain copy of the
  // command's bytes would not match.
  const std::string_view before = "[a]\r\nx=1  \n\r\n[b]\r\ny=2\r\n\x1A";
  const std::string_view after = "[a]\r\nx=\xC3\xA9\n\r\n[b]\r\ny=2\r\nn=1\r\n\x1A";
  for (platform::TextEncoding e :
       {platform::TextEncoding::kUtf8Bom, platform::TextEncoding::kUtf16Le,
        platform::TextEncoding::kUtf16Be}) {
    for (bool rename_fails : {false, true}) {
      // The UTF-8 mark has three bytes and the UTF-16 marks two, so the size picks the label; both
      // byte orders share one.
      SCOPED_TRACE(std::string(platform::ByteOrderMark(e).size() == 3 ? "UTF-8" : "UTF-16") +
                   (rename_fails ? ", copied back" : ", renamed"));
      IniHarness h;
      h.opt.KeepLayout = 1;
      if (rename_fails) {
        h.faulty.Fail(platform::FaultOp::kReplaceFileWith, platform::Fault::Every(EXDEV));
      }
      h.host.PutFile(kHarnessIni, Encoded(e, before));
      h.ReadCmd("+[a]x=\xC3\xA9\n+[b]n=1\n");
      EditIniFile(h.opt, h.run, kHarnessIni);
      EXPECT_EQ(Encoded(e, after), h.host.GetFile(kHarnessIni));
    }
  }
}

// Trailing blanks and empty lines are no change under --keep-layout: no rewrite, no backup.
TEST(KeepLayoutTest, NothingToChangeLeavesTheFileAlone) {
  IniHarness h;
  h.opt.KeepLayout = 1;
  h.opt.Backup = 1;
  const std::string before = "[a]  \nx=1   \n\n\n[b]\n";
  h.host.PutFile(kHarnessIni, before);
  // The first command finds its value already there and is marked done on that line, so
  // FlushSection adds no second x=1; the second finds no such key.
  h.ReadCmd("+[a]x=1\n-[b]nokey\n");
  EditIniFile(h.opt, h.run, kHarnessIni);
  EXPECT_EQ(before, h.host.GetFile(kHarnessIni));
  // Equal content alone would also pass after a rewrite with the same bytes; with Backup on, the
  // absent backup file shows that none took place.
  EXPECT_FALSE(h.host.HasFile("C:\\WIN.bak"));
}

}  // namespace

}  // namespace kovra
