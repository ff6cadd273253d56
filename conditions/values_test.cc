/*
 * Checks the variable table, assignments, references, number parsing and system variables by
 * running them on a TestRun, whose host, client, log and run state the tests fill in first.
 * Assignments go in through ProcessVarline and are judged by the returned text and by
 * run.values.entries; look-ups are judged by the value they return. Messages are checked either by
 * searching the log or through ExpectLevel, which hands a TestRun to a callback. Table-driven
 * tests build a new TestRun inside the loop, so a variable, file or log line from one case cannot
 * affect the next.
 */
#include "conditions/values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditions/subst.h"
#include "conditions/test_run.h"

namespace kovra {

namespace {

// Assigns through ProcessVarline, as the readers do.
std::string Assign(TestRun& t, const std::string& line, int16_t do_it = 1) {
  // An empty result means the line was consumed as an assignment; a rejected line comes back as it
  // was, so callers can tell the two apart by comparing with the input.
  return ProcessVarline(t.opt, t.run, line, do_it);
}

// Operands and operators are whole words, and the operator decides whether text is joined or read
// as numbers. In '7x + -2y' the leading digits give 7 and -2, so A becomes 5.
TEST(AssignmentTest, ComputesTheValue) {
  struct Case {
    const char* line;
    const char* var;
    const char* value;
  };
  // The wrapping cases follow 32-bit two's complement: 2147483647 + 1 gives -2147483648, and
  // 4294967297 is 2^32 + 1, so it reads as 1. In '5+3' there is no blank, so the whole word is one
  // text operand and no sum is made.
  const Case kCases[] = {
      {"$(COUNT) := $(count) + 1", "COUNT", "6"},  // COUNT holds 5
      {"$(A) := abc & def", "A", "abcdef"},
      {"$(A) := 5+3", "A", "5+3"},  // operators need blanks around them
      {"$(A):= 5", "A", "5"},
      {"$(a) := 10 - 15", "A", "-5"},
      {"$(A) := 2147483647 + 1", "A", "-2147483648"},
      {"$(A) := -2147483648 - 1", "A", "2147483647"},
      {"$(A) := 4294967297 + 0", "A", "1"},  // digits beyond 32 bits wrap too
      {"$(A) := x + 1", "A", "1"},
      {"$(A) := 7x + -2y", "A", "5"},
      {"$(A) := $(%HOME) & /bin", "A", "/home/j/bin"},
      {"$(A) := pre & $(B)", "A", "preX"},
      // Nothing inside an operand is expanded or reduced: the '$' pass does that on use.
      {"$(A) := lit$(B) & a$$", "A", "lit$(B)a$$"},
      {"$(A) := \"a b\" & \" c\"", "A", "a b c"},
      {"$(A) :=", "A", ""},
      {"$(COUNT := 3", "COUNT", "3"},  // a token without ')' still names COUNT
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TestRun t;
    // Keys are written in upper case because look-ups upper-case the name before searching:
    // '$(count)' finds COUNT, while a key stored in lower case would be missed.
    t.run.values.entries = {{"COUNT", "5"}, {"B", "X"}};
    t.host.SetEnv("HOME", "/home/j");
    EXPECT_EQ("", Assign(t, c.line));
    EXPECT_EQ(c.value, t.run.values.entries[c.var]);
  }
}

TEST(AssignmentTest, NewAndReplacedVariablesAreTraced) {
  TestRun t;
  EXPECT_EQ("", Assign(t, "$(Count) := 5"));
  EXPECT_EQ("", Assign(t, "$(COUNT) := $(count) + 1"));
  // The first assignment logs the new name and value; the second finds COUNT already there and
  // logs the old value 5 beside the new value 6. The lines are looked up one by one, so their
  // order is not checked here.
  const std::vector<std::string> wanted = {
      TestRun::Labeled("New variable ", "COUNT"),     TestRun::Labeled("New value    ", "5"),
      TestRun::Labeled("Replace variable ", "COUNT"), TestRun::Labeled("Old value        ", "5"),
      TestRun::Labeled("New value        ", "6"),
  };
  for (const std::string& line : wanted) EXPECT_TRUE(t.Has(line)) << line;
  // Count and COUNT must share one entry; a second entry would mean the name was stored without
  // upper-casing.
  EXPECT_EQ(1u, t.run.values.entries.size());
}

TEST(AssignmentTest, RejectedLinesComeBackUnchanged) {
  struct Case {
    const char* line;
    int16_t level;
    const char* label;
    const char* text;
  };
  // The first three fail on the character after '$(', which must be a letter. The last two have a
  // valid name, but the next word is not exactly ':=': in ':=5' the missing blank makes the 5 part
  // of the word.
  const Case kCases[] = {
      {"$(_X) := 1", 3, "User-variables must be text", "$(_X)"},
      {"$(%PATH) := 1", 3, "User-variables must be text", "$(%PATH)"},
      {"$(1A) := 1", 3, "User-variables must be text", "$(1A)"},
      {"$(A) :=5", 1, "Token found  : ", ":=5"},
      {"$(A) = 5", 1, "Token found  : ", "="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TestRun::ExpectLevel(c.level, c.label, c.text, [&](TestRun& t) {
      EXPECT_EQ(c.line, Assign(t, c.line));
      // A rejected line must leave the table empty, not even holding the name with an empty value.
      EXPECT_TRUE(t.run.values.entries.empty());
    });
  }
}

// Comparing the whole log fixes the order of the three messages and rules out extra ones. Counting
// from 0, the word ':=5' fills positions 5 to 7 and a blank is at 8, so 9 is where 'x' starts.
TEST(AssignmentTest, SyntaxErrorPointsPastTheWord) {
  TestRun t;
  t.opt.Verbose = 1;
  EXPECT_EQ("$(A) :=5 x", Assign(t, "$(A) :=5 x"));
  const std::vector<std::string> expected = {
      TestRun::Labeled("Syntax error : ", "$(A) :=5 x"),
      TestRun::Pointer(":= expected at ", 9),
      TestRun::Labeled("Token found  : ", ":=5"),
  };
  EXPECT_EQ(expected, t.log.lines);
}

// The word 'def' stands where an operator belongs, so it is reported and its operand 'x' is
// dropped with it. The value stays 'abc', and the scan goes on to '& y', which gives 'abcy'.
TEST(AssignmentTest, UnknownOperatorKeepsTheValueSoFar) {
  TestRun::ExpectLevel(1, "Unknown operator : ", "def", [](TestRun& t) {
    EXPECT_EQ("", Assign(t, "$(A) := abc def x & y"));
    EXPECT_EQ("abcy", t.run.values.entries["A"]);
  });
}

// The line still counts as consumed when do_it is 0. Returning it unchanged would look like a
// rejected assignment to the caller.
TEST(AssignmentTest, SkippedBranchAssignsNothing) {
  TestRun::ExpectLevel(9, "New variable not created, since DoIT == FALSE ", "", [](TestRun& t) {
    t.run.values.entries = {{"A", "old"}};
    EXPECT_EQ("", Assign(t, "$(A) := 1", 0));
    EXPECT_EQ("old", t.run.values.entries["A"]);
  });
}

TEST(VarLookupTest, ResolvesEachKindOfName) {
  struct Case {
    const char* ref;
    const char* value;
  };
  // The closing parenthesis ends the name but is not required for a bare name such as 'NAME'.
  // Environment names keep their case, so '%home' misses HOME, while user names are found in
  // either case.
  const Case kCases[] = {
      {"name)", "user value"},
      {"$(Name)", "user value"},
      {"NAME", "user value"},
      {"%HOME)", "/home/j"},
      {"%home)", ""},
      {"%UNSET)", ""},
      {"_VESA)", "Only implemented in plain DOS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ref);
    TestRun t;
    t.run.values.entries = {{"NAME", "user value"}};
    t.host.SetEnv("HOME", "/home/j");
    EXPECT_EQ(c.value, VarLookup(t.opt, t.run, c.ref));
  }
}

TEST(VarLookupTest, Messages) {
  TestRun::ExpectLevel(3, "Variable not found : ", "neverSet",
                       [](TestRun& t) { EXPECT_EQ("", VarLookup(t.opt, t.run, "neverSet)")); });
  TestRun::ExpectLevel(9, "Variable found : ", "v", [](TestRun& t) {
    t.run.values.entries = {{"A", "v"}};
    EXPECT_EQ("v", VarLookup(t.opt, t.run, "a)"));
  });
  // The missing parenthesis is reported, yet the look-up still goes ahead with the name A and
  // returns its value.
  TestRun::ExpectLevel(3, "Missing ) in variable", "$(A", [](TestRun& t) {
    t.run.values.entries = {{"A", "v"}};
    EXPECT_EQ("v", VarLookup(t.opt, t.run, "$(A"));
  });
}

TEST(ParseInt32Test, ReadsLeadingNumber) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // 2147483648 is 2^31 and wraps to INT32_MIN; 4294967296 is 2^32 and wraps to 0. A tab counts as
  // a leading blank but a newline does not, so the text starting with a newline has no leading
  // digits and gives 0.
  const Case kCases[] = {
      {"12", 12}, {" \t-12ab", -12},         {"+7", 7},         {"x1", 0}, {"", 0},
      {"-", 0},   {"2147483648", INT32_MIN}, {"4294967296", 0}, {"\n5", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, ParseInt32(c.text));
  }
}

TEST(EVALSysvarTest, FileNamesAndFixedValues) {
  struct Case {
    const char* ini;
    const char* cmd;
    const char* name;
    const char* value;
  };
  // The name is split after the last backslash, slash or drive colon, and the directory part keeps
  // that character. So 'D:SYSTEM.INI' gives 'D:', and a bare file name gives an empty directory.
  const Case kCases[] = {
      {"D:\\WINDOWS\\SYSTEM.INI", "", "_INIFILE", "SYSTEM.INI"},
      {"D:\\WINDOWS\\SYSTEM.INI", "", "_INIPATH", "D:\\WINDOWS\\"},
      {"SYSTEM.INI", "", "_INIPATH", ""},
      {"SYSTEM.INI", "", "_INIFILE", "SYSTEM.INI"},
      {"D:SYSTEM.INI", "", "_INIPATH", "D:"},
      {"/etc/app/win.ini", "", "_INIPATH", "/etc/app/"},
      {"", "F:\\LOGIN\\LOGIN.CMD", "_CMDFILE", "LOGIN.CMD"},
      {"", "F:\\LOGIN\\LOGIN.CMD", "_CMDPATH", "F:\\LOGIN\\"},
      {"", "", "_INIFILE", ""},
      {"", "", "_VESA", "Only implemented in plain DOS"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " of " + c.ini + c.cmd);
    TestRun t;
    t.run.ini_name = c.ini;
    t.run.cmd_name = c.cmd;
    EXPECT_EQ(c.value, EVALSysvar(t.opt, t.run, c.name));
  }
}

TEST(EVALSysvarTest, ErrorCodeIsSignedDecimal) {
  TestRun t;
  EXPECT_EQ("0", EVALSysvar(t.opt, t.run, "_ERRORCODE"));
  t.run.last_exec_result = -5;
  EXPECT_EQ("-5", EVALSysvar(t.opt, t.run, "_ERRORCODE"));
}

TEST(EVALSysvarTest, UnknownNamesGiveThemselves) {
  for (const char* name : {"_inifile", "_NOSUCH", "_"}) {
    SCOPED_TRACE(name);
    TestRun::ExpectLevel(3, "EVALSysvar currently not implemented : ", name, [&](TestRun& t) {
      // With a real INI name set, matching '_inifile' without regard to case would return WIN.INI;
      // getting the name itself back proves that case counts.
      t.run.ini_name = "C:\\WIN.INI";
      EXPECT_EQ(name, EVALSysvar(t.opt, t.run, name));
    });
  }
}

// Values must not be cached: once the client stops being usable, the same variable that gave 5
// gives the failure text. Three look-ups make three NWCallsInit calls, the failed one included.
TEST(EVALSysvarTest, NetWareVariablesAskTheClientEveryTime) {
  TestRun t;
  t.client.state.connection = netware::Connection{5, 1, "GUEST", 1, 0x12AB};
  EXPECT_EQ("GUEST", EVALSysvar(t.opt, t.run, "_NW_LOGINNAME"));
  EXPECT_EQ("5", EVALSysvar(t.opt, t.run, "_NW_CONNECTION"));
  t.client.state.usable = false;  // the station has logged out
  EXPECT_EQ("GET_INFO_FAILED", EVALSysvar(t.opt, t.run, "_NW_CONNECTION"));
  EXPECT_EQ(3u, t.client.CallCount(netware::Call::NWCallsInit));
}

// The INI file of the run for the INI forms.
constexpr const char* kWinIni =
    "[Boot]\r\n"
    "shell=progman.exe\r\n"
    ";Key=comment\r\n"
    "  Spaced Key  =  Value With Case  \r\n"
    "[Drivers]\r\n"
    "Device1=a\r\n"
    "Device7=b\r\n"
    "device12=c\r\n"
    "DeviceHigh=99\r\n"
    "Device 30=d\r\n"
    "[Plain]\r\n"
    "Device=w\r\n"
    "[Empty]\r\n"
    "[Next]\r\n"
    "shell=after empty\r\n";

TEST(EVALSysvarTest, IniForms) {
  struct Case {
    const char* name;
    const char* value;
  };
  // Section and key names match without regard to case, and blanks around the key are dropped. For
  // Device in [Drivers] the numbers found are 1, 7, 12 and 30, so the result is 30; the Device key
  // in [Plain] belongs to another section and does not affect it.
  const Case kCases[] = {
      {"_INIVALUE[boot]SHELL", "progman.exe"},
      {"_INIVALUE[Boot]Shell2", ""},
      {"_INIVALUE[Boot]spaced key", "Value With Case"},
      {"_INIVALUE[Boot] ;key  ", "comment"},  // comment lines are not skipped
      {"_INIVALUE[Boot]Device1", ""},         // the section ends at the next header
      {"_INIVALUE[Empty]shell", ""},
      {"_INIVALUE[NoSuch]shell", ""},
      {"_INIVALUE[Next]shell", "after empty"},
      {"_MAXNUMKEY[Drivers]Device", "30"},  // 'Device 30' counts; DeviceHigh does not
      {"_MAXNUMKEY[Plain]Device", "0"},     // a key without digits counts as 0
      {"_MAXNUMKEY[Boot]Device", "0"},
      {"_MAXNUMKEY[Empty]Device", "0"},
      {"_FILEINIVALUED:\\NET\\NET.INI[Login]User", "jdoe"},
      {"_FILEMAXNUMKEYD:\\NET\\NET.INI[Login]Drive", "3"},
      {"_FILEINIVALUEno bracket", ""},
      {"_FILEMAXNUMKEYno bracket", "0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    t.host.PutFile("C:\\WINDOWS\\WIN.INI", kWinIni);
    t.host.PutFile("D:\\NET\\NET.INI", "[Login]\nUser = jdoe\nDrive1=F\nDrive3=H\n");
    // The spelling differs in case from the path the file was stored under, so these cases also
    // rely on the host finding files regardless of case.
    t.run.ini_name = "c:\\windows\\win.ini";
    EXPECT_EQ(c.value, EVALSysvar(t.opt, t.run, c.name));
  }
}

// The highest number wins by value, so 12 beats 7, which a comparison as text would get wrong. One
// trace line is logged for each of the three matching keys, and the summary shows the key as the
// caller spelled it.
TEST(EVALSysvarTest, MaxNumKeyOfTheSpecExample) {
  TestRun t;
  t.host.PutFile("C:\\WIN.INI", "[Drivers]\nDevice1=a\nDevice7=b\ndevice12=c\n");
  t.run.ini_name = "C:\\WIN.INI";
  EXPECT_EQ("12", EVALSysvar(t.opt, t.run, "_MAXNUMKEY[Drivers]Device"));
  EXPECT_TRUE(t.Logged("Key <Device> found", " highest value <12>"));
  EXPECT_EQ(3u, t.CountStarting("Section/Key found:"));
}

TEST(EVALSysvarTest, IniFormMessages) {
  struct Case {
    const char* name;
    int16_t level;
    const char* label;
    const char* text;
  };
  // The not-found messages carry the last line the scan had read: 'Value With Case' ends [Boot],
  // and 'shell=after empty' ends the file. The remaining line is what follows the '_INIVALUE'
  // prefix.
  const Case kCases[] = {
      {"_INIVALUE[boot]SHELL", 9, "Key <SHELL> found", " value <progman.exe>"},
      {"_INIVALUE[Boot]Shell2", 9, "Key <Shell2> not found", " with value <Value With Case>"},
      {"_INIVALUE[NoSuch]x", 9, "NOT found Section <[NoSuch]> in ", "shell=after empty"},
      {"_INIVALUE[Empty]x", 9, "Empty section found", ""},
      {"_INIVALUE[Boot]x", 9, "Found Section <[Boot]>", ""},
      {"_INIVALUE[Boot]x", 9, "INI Files searched is : ", "C:\\WIN.INI"},
      {"_INIVALUE[Boot]x", 10, "Remaining line is     : ", "[Boot]x"},
      {"_MAXNUMKEY[Boot]Device", 9, "Key <Device> not found", "returning 0"},
      {"_FILEINIVALUEC:\\NO\\SUCH.INI[a]b", 2, "Can't open <C:\\NO\\SUCH.INI> for reading ",
       " INFILE / ININI VALUE"},
      {"_FILEMAXNUMKEYC:\\NO\\SUCH.INI[a]b", 2, "Can't open <C:\\NO\\SUCH.INI> for reading ",
       " INFILE / ININI VALUE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRun::ExpectLevel(c.level, c.label, c.text, [&](TestRun& t) {
      t.host.PutFile("C:\\WIN.INI", kWinIni);
      t.run.ini_name = "C:\\WIN.INI";
      (void)EVALSysvar(t.opt, t.run, c.name);
    });
  }
}

// With an empty ini_name both forms still try to open the file and log the failure with an empty
// name. The value form falls back to an empty text, the number form to 0.
TEST(EVALSysvarTest, NoIniFileYetCannotBeOpened) {
  TestRun t;
  EXPECT_EQ("", EVALSysvar(t.opt, t.run, "_INIVALUE[a]b"));
  EXPECT_EQ("0", EVALSysvar(t.opt, t.run, "_MAXNUMKEY[a]b"));
  EXPECT_EQ(2u, t.CountStarting("Can't open <> for reading "));
}

TEST(EVALSysvarTest, LineTooLongForTheBufferEndsTheScan) {
  struct Case {
    size_t long_line;
    const char* value;
  };
  // 510 characters fit the look-up buffer; 511 do not, and the section after them is not seen.
  const Case kCases[] = {{510, "found"}, {511, ""}, {600, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.long_line);
    TestRun t;
    // The two characters of 'x=' count towards the line length, so the filler is long_line - 2
    // characters; 510 means 508 times 'y'.
    t.host.PutFile("C:\\WIN.INI",
                   "[A]\r\nx=" + std::string(c.long_line - 2, 'y') + "\r\n[B]\r\nk=found\r\n");
    t.run.ini_name = "C:\\WIN.INI";
    EXPECT_EQ(c.value, EVALSysvar(t.opt, t.run, "_INIVALUE[B]k"));
  }
}

// The table is shared by counted users. Two InitValues calls need two DestroyValueList calls: the
// first leaves A in place, the second brings the count to 0 and clears the entries.
TEST(ValueListTest, ReferenceCountedLife) {
  TestRun t;
  EXPECT_EQ(1, InitValues(t.opt, t.log, &t.run.values));
  EXPECT_EQ(2, InitValues(t.opt, t.log, &t.run.values));
  t.run.values.entries["A"] = "1";
  DestroyValueList(t.opt, t.log, &t.run.values);
  EXPECT_EQ(1u, t.run.values.entries.size());  // another user is left
  DestroyValueList(t.opt, t.log, &t.run.values);
  EXPECT_TRUE(t.run.values.entries.empty());
  EXPECT_TRUE(t.Logged("ValueList destroyed", ""));
  // The callback uses its own run, on which InitValues was not called, so the count is already 0
  // and the call reports that instead of destroying a list.
  TestRun::ExpectLevel(3, "Values already disposed", "",
                       [](TestRun& u) { DestroyValueList(u.opt, u.log, &u.run.values); });
  TestRun::ExpectLevel(10, "InitValues called", "",
                       [](TestRun& u) { (void)InitValues(u.opt, u.log, &u.run.values); });
}

}  // namespace

}  // namespace kovra
