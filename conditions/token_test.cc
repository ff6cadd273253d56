/*
 * Runs whole IF lines against a small made-up machine and checks both the 0 or 1 they give and the
 * messages they log. SetUpMachine fills a TestRun with files and environment variables, and If
 * hands a line to EvalIfStatement, so brackets and AND can be tested along with single conditions.
 * Result tables go through CheckCases, while message tables go through TestRun::ExpectLevel with
 * the machine set up inside the callback. One test calls EvalToken directly, because If drops the
 * position at which reading stopped.
 */
#include "conditions/token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditions/expr.h"
#include "conditions/test_run.h"

namespace kovra {

namespace {

constexpr const char* kIni = "C:\\WINDOWS\\WIN.INI";

// The INI file of the run, and a machine around it.
void SetUpMachine(TestRun& t) {
  // The layout matters to the look-up cases. [386Enh] has two device lines to tell "first line"
  // from "any line", [A] is directly followed by [B] and so is empty, and [Last] has blanks around
  // its header and around '=' that a look-up must ignore. Adding a line to [A] or reordering the
  // device lines changes expected results below.
  t.host.PutFile(kIni,
                 "[Boot]\r\n"
                 "shell=progman.exe\r\n"
                 "[386Enh]\r\n"
                 "device=vtda.386\r\n"
                 "device=*vpicd\r\n"
                 ";Key=1\r\n"
                 "[A]\r\n"
                 "[B]\r\n"
                 "x=1\r\n"
                 "  [Last]  \r\n"
                 "key = Some Value\r\n");
  // This file ends its lines with a bare line feed, so the INFILE cases also cover files without
  // carriage returns.
  t.host.PutFile("D:\\NET\\NET.INI", "[Login]\nUser=jdoe\n");
  // Only existence counts here, hence the empty content. Cases below also expect the directory
  // C:\TOOLS to exist, and this function provides it only through the file under it.
  t.host.PutFile("C:\\TOOLS\\RUN.BAT", "");
  t.host.SetEnv("OS", "Dos");
  t.host.SetEnv("X", "1");
  // Defined but empty, unlike NOPE, which is not set here at all. EXIST ENV has to give 0 for
  // both.
  t.host.SetEnv("EMPTY", "");
}

// Evaluates an IF line, with the INI file of the run.
int16_t If(TestRun& t, const std::string& line, const std::string& ini = kIni) {
  // Evaluation starts at the word IF. The final position is discarded, so cases run through here
  // say nothing about how much of the line was read.
  size_t pos = 0;
  return EvalIfStatement(t.opt, t.run, line, &pos, ini);
}

struct TokenCase {
  const char* line;
  int16_t result;
};

void CheckCases(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A new run for each line keeps log text and variables of one case out of the next.
    TestRun t;
    SetUpMachine(t);
    // EXPECT rather than ASSERT lets the remaining lines run after a failure; the trace above
    // names the line that failed.
    EXPECT_EQ(c.result, If(t, c.line));
  }
}

TEST(EvalTokenTest, EnvExistAndComparisons) {
  // Two rules are easy to break here. An unknown kind such as DRIVE gives 0 for EXIST and for
  // NEXIST alike, so NEXIST is not a plain negation of the result. A single '=' between two words
  // gives 0 even for equal words, whereas after ENV an operator other than '==' is taken as
  // "differs".
  CheckCases({
      {"IF ENV os == dos", 1},
      {"IF ENV OS == WIN", 0},
      {"IF ENV OS != DOS", 0},
      {"IF ENV NOPE != DOS", 1},
      {"IF ENV NOPE == \"\"", 1},
      {"IF ENV OS <> DOS", 0},  // any operator but '==' means "differs"
      {"IF ENV OS <> WIN", 1},
      {"IF EXIST DIR C:\\TOOLS\\RUN.BAT", 1},  // FILE and DIR make the same test
      {"IF EXIST FILE C:\\TOOLS", 1},
      {"IF EXIST FILE c:\\tools\\run.bat", 1},
      {"IF NEXIST FILE C:\\NOPE", 1},
      {"IF NEXIST DIR C:\\TOOLS", 0},
      {"IF EXIST ENV X", 1},
      {"IF EXIST ENV EMPTY", 0},  // defined but empty
      {"IF NEXIST ENV EMPTY", 1},
      {"IF NEXIST ENV NOPE", 1},
      {"IF EXIST DRIVE A:", 0},
      {"IF NEXIST DRIVE A:", 0},
      {"IF abc == ABC", 1},
      {"IF abc != ABC", 0},
      {"IF abc != abd", 1},
      {"IF \"a b\" == \"A B\"", 1},
      {"IF abc = abc", 0},
      {"IF VIDEO", 0},
      {"IF IPXLOADED", 0},
      {"IF NWNET", 0},
      {"IF VLMLOADED", 0},
      {"IF NETX", 0},
  });
}

TEST(EvalTokenTest, Messages) {
  struct Case {
    const char* line;
    int16_t level;
    const char* label;
    const char* text;
  };
  // The message reports what was found, not whether the condition holds: NEXIST FILE on an
  // existing file gives 0 and still logs "File exists". Operands appear upper-cased, but the
  // not-implemented message carries the IF line as it was written. MONITOR shares the message of
  // VIDEO.
  const Case kCases[] = {
      {"IF EXIST FILE c:\\tools\\run.bat", 9, "File exists : ", "C:\\TOOLS\\RUN.BAT"},
      {"IF NEXIST FILE C:\\TOOLS\\RUN.BAT", 9, "File exists : ", "C:\\TOOLS\\RUN.BAT"},
      {"IF EXIST FILE C:\\NOPE", 9, "File not exists : ", "C:\\NOPE"},
      {"IF EXIST DIR C:\\TOOLS", 9, "Directory exists : ", "C:\\TOOLS"},
      {"IF NEXIST DIR C:\\NOPE", 9, "Directory not exists : ", "C:\\NOPE"},
      {"IF EXIST ENV x", 9, "Environment var exists : ", "X"},
      {"IF NEXIST ENV EMPTY", 9, "Environment var not exists : ", "EMPTY"},
      {"IF EXIST DRIVE A:", 3, "Unknown EXIST - Value : ", "DRIVE"},
      {"IF NEXIST drive A:", 3, "Unknown NEXIST - Value : ", "DRIVE"},
      {"IF VIDEO == VGA", 3, "IF VIDEO only supported with DOS", ""},
      {"IF MONITOR == VGA", 3, "IF VIDEO only supported with DOS", ""},
      {"IF DEVICE == X", 3, "IF DEVICE only supported with DOS", ""},
      {"IF MEMBER OF ADMINS", 3, "IF MEMBER OF found : ", "Only supported under DOS & OS/2"},
      {"IF VESA", 3, "IF VESA found : ", " only supported in plain DOS"},
      {"IF abc = abc", 1, "---NOT IMPLEMENTED CONDITION  ", "IF abc = abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // The callback receives the run to be checked, so the machine has to be set up inside it and
    // not before the call.
    TestRun::ExpectLevel(c.level, c.label, c.text, [&](TestRun& t) {
      SetUpMachine(t);
      (void)If(t, c.line);
    });
  }
}

TEST(EvalTokenTest, TracesWhereItStartsAndWhereAComparisonFails) {
  TestRun t;
  const std::string line = "IF abc = abc";
  // Skips "IF " and points at the first 'a', since EvalToken expects to start at the condition
  // itself.
  size_t pos = 3;
  EXPECT_EQ(0, EvalToken(t.opt, t.run, line, &pos, "", false));
  EXPECT_EQ(9u, pos);  // past the operator; the second word is not read
  // Both messages log the line together with a pointer: 3 is where evaluation began, 9 is where it
  // gave up, after '=' at index 7 and the blank at 8.
  const std::vector<std::string> positions = {
      TestRun::Labeled("EvalToken from : ", line),
      TestRun::Pointer("EvalToken from : ", 3),
      TestRun::Labeled("---NOT IMPLEMENTED CONDITION  ", line),
      TestRun::Pointer("---NOT IMPLEMENTED CONDITION  ", 9),
  };
  for (const std::string& l : positions) EXPECT_TRUE(t.Has(l)) << l << "\n" << t.log.Text();
}

TEST(EvalTokenTest, IniLookups) {
  // VALUE needs the whole value, so 'progman' does not match progman.exe, while CONTAINS accepts a
  // part of it. In the case of [A] and B, the section has no lines of its own and the text is
  // found in the header "[B]" that follows.
  CheckCases({
      {"IF ININI SECTION [boot]", 1},
      {"IF ININI SECTION Boot", 0},  // sections keep their brackets
      {"IF ININI SECTION [Last]", 1},
      {"IF ININI KEY [boot] SHELL", 1},
      {"IF ININI KEY [Boot] device", 0},
      {"IF ININI KEY [386Enh] Key", 0},  // ';Key=1' has the key ';KEY'
      {"IF ININI KEY [386Enh] ;key", 1},
      {"IF ININI KEY [A] x", 0},  // empty section
      {"IF ININI KEY [None] x", 0},
      {"IF ININI VALUE [Boot] shell PROGMAN.EXE", 1},
      {"IF ININI VALUE [Boot] shell progman", 0},
      {"IF ININI VALUE [386Enh] device *VPICD", 1},  // any line of the key may match
      {"IF ININI VALUE [Last] KEY \"some value\"", 1},
      {"IF ININI CONTAINS KEY [Boot] shell prog", 1},
      {"IF ININI CONTAINS KEY [386Enh] device VPICD", 0},  // only the first line counts
      {"IF ININI CONTAINS KEY [Boot] nokey x", 0},
      {"IF ININI CONTAINS KEY [Boot] shell \"\"", 0},  // an empty text is never found
      {"IF ININI CONTAINS SECTION [386Enh] VPICD", 1},
      {"IF ININI CONTAINS SECTION [A] B", 1},        // the next header is searched too
      {"IF ININI CONTAINS SECTION [Boot] VTDA", 0},  // ... and ends the scan
      {"IF ININI CONTAINS SECTION [Last] B", 0},
      {"IF ININI CONTAINS SECTION [None] B", 0},
      {"IF ININI CONTAINS BOGUS x", 0},
      {"IF ININI BOGUS", 0},
      {"IF INFILE d:\\net\\net.ini SECTION [Login]", 1},
      {"IF INFILE D:\\NET\\NET.INI KEY [Login] user", 1},
      {"IF INFILE D:\\NO\\SUCH.INI SECTION [X]", 0},
      {"IF (ININI KEY [Boot] shell) AND ININI SECTION [A]", 1},
  });
}

TEST(EvalTokenTest, IniLookupMessages) {
  struct Case {
    const char* line;
    int16_t level;
    const char* label;
    const char* text;  // nullptr: the IF line
  };
  // One condition can log several messages, which is why some lines occur twice with different
  // labels: KEY first reports the section and then the key. For [A] the look-up stops at "Empty
  // section found".
  const Case kCases[] = {
      {"IF ININI SECTION [boot]", 9, "Found <[BOOT]> in ", nullptr},
      {"IF ININI SECTION Boot", 9, "NOT found <BOOT> in ", nullptr},
      {"IF ININI KEY [boot] shell", 9, "Found Section <[BOOT]>", ""},
      {"IF ININI KEY [boot] shell", 9, "Key <SHELL> found", ""},
      {"IF ININI KEY [boot] nope", 9, "Key <NOPE> not found", ""},
      {"IF ININI KEY [a] x", 9, "Empty section found", ""},
      {"IF ININI KEY [none] x", 9, "NOT found Section <[NONE]> in ", nullptr},
      {"IF ININI VALUE [Boot] shell progman.exe", 9, "Key <SHELL> found", " value <PROGMAN.EXE>"},
      {"IF ININI VALUE [Boot] shell x", 9, "Key <SHELL> not found", " with value <X>"},
      {"IF ININI CONTAINS SECTION [a] b", 9, "Found section <[A]> in ", nullptr},
      {"IF ININI CONTAINS SECTION [a] b", 9, "Found <B> in section <[A]> in line :", nullptr},
      {"IF ININI CONTAINS SECTION [a] q", 9, "Not found <Q> in section <[A]> in line :", nullptr},
      {"IF ININI CONTAINS SECTION [none] q", 9, "NOT found <[NONE]> in ", nullptr},
      {"IF ININI CONTAINS KEY [Boot] shell prog", 9, "Value found in Key <SHELL> ", "PROG"},
      {"IF ININI CONTAINS KEY [Boot] shell xyz", 9, "Value NOT found in Key <SHELL> ", "XYZ"},
      {"IF ININI CONTAINS KEY [Boot] nope xyz", 9, "Key <NOPE> not found", ""},
      {"IF ININI CONTAINS bogus x", 3,
       "Unknown INFILE CONTAINS / ININI CONTAINS - Value : ", "BOGUS"},
      {"IF ININI bogus", 3, "Unknown INFILE / ININI - Value : ", "BOGUS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TestRun::ExpectLevel(c.level, c.label, c.text == nullptr ? c.line : c.text, [&](TestRun& t) {
      SetUpMachine(t);
      (void)If(t, c.line);
    });
  }
}

TEST(EvalTokenTest, FileThatCannotBeOpened) {
  struct Case {
    const char* line;
    const char* ini;
    const char* label;
    const char* text;
  };
  // The text names the kind of look-up: CONTAINS SECTION shares the one of SECTION, and CONTAINS
  // KEY the one of KEY. An INFILE name is a word of the condition and is therefore shown
  // upper-cased.
  const Case kCases[] = {
      {"IF INFILE d:\\no\\such.ini SECTION [X]", kIni, "Can't open <D:\\NO\\SUCH.INI> for reading ",
       " INFILE / ININI SECTION"},
      {"IF INFILE D:\\NO\\SUCH.INI CONTAINS SECTION [X] y", kIni,
       "Can't open <D:\\NO\\SUCH.INI> for reading ", " INFILE / ININI SECTION"},
      {"IF INFILE D:\\NO\\SUCH.INI KEY [X] y", kIni, "Can't open <D:\\NO\\SUCH.INI> for reading ",
       " INFILE / ININI KEY"},
      {"IF INFILE D:\\NO\\SUCH.INI CONTAINS KEY [X] y z", kIni,
       "Can't open <D:\\NO\\SUCH.INI> for reading ", " INFILE / ININI KEY"},
      {"IF INFILE D:\\NO\\SUCH.INI VALUE [X] y z", kIni,
       "Can't open <D:\\NO\\SUCH.INI> for reading ", " INFILE / ININI VALUE"},
      // The INI name is passed as it is; an ICM file passes none.
      {"IF ININI SECTION [X]", "c:\\no\\such.ini", "Can't open <c:\\no\\such.ini> for reading ",
       " INFILE / ININI SECTION"},
      {"IF ININI SECTION [Boot]", "", "Can't open <> for reading ", " INFILE / ININI SECTION"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TestRun::ExpectLevel(2, c.label, c.text, [&](TestRun& t) {
      SetUpMachine(t);
      // A file that can't be opened must make the condition 0 as well as log the message at level
      // 2.
      EXPECT_EQ(0, If(t, c.line, c.ini));
    });
  }
}

TEST(EvalTokenTest, ScanStopsAtALineTooLongForTheBuffer) {
  struct Case {
    const char* header;
    size_t long_line;
    int16_t result;
  };
  // With 510 characters the line before [B] is still read and key k is found; with 511 the scan
  // ends there and [B] is never reached. The last case has a short line but no [B] header, so its
  // 0 comes from the header and not from the length.
  const Case kCases[] = {
      {"[B]", 510, 1},
      {"[B]", 511, 0},
      {"[B]", 600, 0},
      {"[Boot] ; main", 10, 0},  // a header with a comment is no header of [Boot]
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.long_line);
    TestRun t;
    t.host.PutFile(kIni, "[A]\r\n" + std::string(c.long_line, 'y') + "\r\n" + c.header +
                             "\r\nk=1\r\n[Boot] ; main\r\n");
    EXPECT_EQ(c.result, If(t, "IF ININI KEY [B] k"));
    // The last line of the file is "[Boot] ; main". Where the scan gets that far, the comment
    // after the bracket keeps it from matching; after a line that is too long, it is not read at
    // all.
    EXPECT_EQ(0, If(t, "IF ININI SECTION [Boot]"));
  }
}

}  // namespace

}  // namespace kovra
