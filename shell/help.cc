#include "shell/help.h"

#include <string_view>

namespace kovra {

namespace {

// The version parts sit in the unnamed namespace, so other files can get at them only as part of
// the finished line from BannerText. This one is a number and has to be turned into digits before
// it is appended.
constexpr int kMajorVersion = 2;
// Text, not a number, so that its digits are printed as they stand: a "05" here would give V2.05,
// where an int would give V2.5. It holds no dot of its own, since BannerText puts one before it.
constexpr std::string_view kMinorVersion = "51";
// Fixed text, not taken from the compiler's clock, so building the same source again gives the
// same banner. It changes only when this line is edited.
constexpr std::string_view kBuildDate = "1996.02.27";

// The usage line for both group conversions holds the byte 0xDD (a broken bar in the DOS code
// page) between "{/c" and "/d}".
constexpr char kBrokenBar = static_cast<char>(0xDD);

// Everything after the usage lines, one entry per line; trailing blanks belong to their lines.
constexpr std::string_view kHelpLines[] = {
    "Options:  starts with - or /",
    "/b         Create Backupfile",
    "/c         Compile GRI into GRP file",
    "           When only one filename is specified, a ICM file is used",
    "/d         Decompile a GRP into a GRI file",
    "/e=<char>  Use <char> instead of = for delimiting key & value",
    "/g         GRP & CMD file",
    "/h /?      Display this help-screen",
    "/l=<file>  Log messages to file",
    "/n[=<file>]Creates INI files, if it not already exists",
    "           But based on <file>",
    "/s[0-3]    Swap GRP-Header",
    "/t=<char>  New syntax is used, this is the escape character",
    "/v[0-9]    Verbose mode",
    "       /v0 Display no messages",
    "       /v9 Display all messages",
    "/w[0-2]    Process NET.CFG instead of INI-file",
    "",
    "",
    "+[section]key=value  Lines will be added to the section",
    "&[section]key=value  Same as ADD, but the vaule is always inserted",
    "*[section]key=value  Same as &, but the case must match",
    "-[section]key=value  Deletes the key, only if it has the same value",
    "_[section]key=value  Same as -, but value must match case",
    "-[section]key        Lines with key will be deleted from the section",
    "-[section]           Deletes the entiere section",
    "~[section]key=value  Deletes the numeric key, only if it has the same value",
    "~[section]key        Lines with key+numeric will be deleted from the section",
    "#[section]key=value  Comment the key with ; but only if it has the same value",
    "#[section]key        Lines with key will be commented with ; from the section",
    "#[section]           Comments the complete section with ;",
    "@[section]key=value Uncomment the key, but only if it has the same value",
    "@[section]key       Uncomments the line with key",
    "@[section]          Uncomments the complete section",
    ">[section]key=value  Add value to the existing values of key",
    "/[section]key=value  Same as > but value is inserted in front of other values",
    "<[section]key=value  Remove value from the existing values of key",
    "![section]key=value  Add a key with numeric value",
    "r[section]Txt1=Txt2  Each occurence of Txt1 is replaced with Txt2",
    "R[section]Txt1=Txt2  Same as r-command, but case must match",
    "s[section]Txt1=EVar  Then environment variable EVar is set to the",
    "                     corresponding value of Section/key",
    "------ Conditional execution of commands -----------",
    "IFMEMBER <group> <command>           If User is member of netware group, the",
    "                                     command is excecuted",
    "IFNMEMBER <group> <command>          If User is NOT member of netware group,",
    "                                     the command is excecuted.",
    "",
    "IFEXISTENV <ENVVAR> <command>        If the environment variable",
    "                                     ENVVAR exists, the cmd is excecuted",
    "IFNEXISTENV <ENVVAR> <command>       If the environment variable ENVVAR does",
    "                                     exist, the cmd is excecuted",
    "",
    "IFEXISTFILE <file> <command>         If the file <file> exists,",
    "                                     the cmd is excecuted",
    "IFNEXISTFILE<file> <command>         If the file <file> does not exist,",
    "                                     the cmd is excecuted",
    "",
    "IFENV <%ENVVAR%> <string> <command>  If %ENVVAR% is equal to <string>,",
    "                                     the command is excecuted",
    "IFNENV <%ENVVAR%> <string> <command> If %ENVVAR% is NOT equal to <string>,",
    "                                     the command is excecuted",
    "",
    "Section and Key are not case sensitive, the value is case sensitive",
    "",
    "Lines with ; are comments, when a ? is in front of the command,",
    "then the action is only done if the key does not already exists.",
    "When a string contains %xxx%  then the corresponding environment variable",
    "is inserted. %% Is converted to %, so F:\\%%USER%%\\TEMP gives F:\\%USER%\\TEMP",
    "&[386enh]device=F:\\user\\%USER%\\TEMP\\vtda.386",
    "%USER% is replaced with the value of the environment variable",
    "%..% can be used in the Section, Key and Values of the CMD-File.",
    "",
    "You can use full IF-ELSE-ENDIF constructs.",
    "",
    "IF .....condition.....  ",
    "........normal commands....",
    "ELSE",
    "........normal commands....",
    "ENDIF",
    "",
    "You can nest IF structures",
    "Allowed conditions:",
    "VIDEO and MONITOR not supported for non-DOS operating systems",
    "VESA not supported for non-DOS operating systems",
    "MEMBER OF ...... ",
    "ENV xx == != yyy ",
    "EXIST FILE xxx   ",
    "EXIST DIR  xxx   ",
    "EXIST ENV  xxx   ",
    "NEXIST FILE xxx   ",
    "NEXIST DIR  xxx   ",
    "NEXIST ENV  xxx   ",
    "DEVICE == != xxx  ",
    "ININI SECTION [Section]         Returns true when the section exists",
    "ININI KEY [Section] Key         Returns true when the key exists in the section",
    "ININI VALUE [Section] Key Value Returns true when the value exists",
    "                                in the Section/key",
    "ININI CONTAINS SECTION [Section] <search>   Returns true, when <search> exists",
    "                                            in the section",
    "ININI CONTAINS KEY [Section] Key <search>   Returns true, when <search> exists",
    "                                            in the value of the given key",
    "INFILE <filename> SECTION [Section]         Returns true when the sect. exists",
    "INFILE <filename> KEY [Section] Key         Returns true when the key exists in",
    "                                            the section",
    "INFILE <filename> VALUE [Section] Key Value Returns true when the value exists",
    "                                            in the Section/key",
    "INFILE <fname> CONTAINS SECTION [Section] <search> Returns true, when <search>",
    "                                                   exists in the section",
    "INFILE <fname> CONTAINS KEY [Section] Key <search> Returns true, when <search>",
    "                                                   exists in the value of the",
    "                                                   given key",
    "---------------- Example CMD-File --------------------------",
    "+[miracle]font=Helv : Adds key with value to section",
    "                    : If the section does not exist, it is created",
    "                    : If the key already exists only the value is changed",
    "&[386enh]device=vtda: The key with this value is inserted in the INI-File",
    "                    : regardless if already a key with this name exists",
    "                    : Is used for SYSTEM.INI section [devices]",
    "-[turbo]font=Helv   : The key Font is only deleted if it has the value Helv",
    "                    : Is used for SYSTEM.INI Section [devices]",
    "-[turbo]Font        : Deletes the key Font from the section Turbo",
    "-[Turbo]            : Deletes the complete section [Turbo]",
    "![Section]key=value : Is added in Section, as Key1=value.",
    "                    : If Key1 already exists, Key2 is added.",
    "r[Section]Txt1=Txt2 : In Section, each string Txt1 is replaced with Txt2.",
    "r[]Txt1=Txt2        : In the entiere ini-file Txt1 is replaced with Txt2.",
    "                    : You can even rename sections with this option.",
    ">[Windows]load=nwpopup.exe : Adds nwpopup to the load line, without deleting",
    "                           : the other load-commands",
    "/[Windows]load=nwpopup.exe : Same as above, but the new value is put in front",
    "<[Windows]load=nwpopup.exe : Removes it from the load line"};

// The text of --help: how the program is used today, every switch and long option, on standard
// output so that it can be paged or searched. The old screen of /h stays as it was.
constexpr std::string_view kUsageLines[] = {
    "Usage:",
    "  kovra16 [options] INI-FILE CMD-FILE           edit an INI or NET.CFG file with a CMD file",
    "  kovra16 [options] /g GRP-FILE CMD-FILE        edit a group file with a CMD file",
    "  kovra16 [options] /d GRP-FILE GRI-FILE        group file -> GRI text",
    "  kovra16 [options] /c GRP-FILE GRI-FILE        GRI text -> group file",
    "  kovra16 [options] /c ICM-FILE                 run the command lines of an ICM file",
    "  kovra16 [options] --get FILE [SECTION [KEY]]  print a value, a section's lines, or "
    "the sections",
    "  kovra16 [options] --set FILE SECTION KEY VALUE        as +[SECTION]KEY=VALUE",
    "  kovra16 [options] --add FILE SECTION KEY VALUE        as &[SECTION]KEY=VALUE",
    "  kovra16 [options] --del FILE SECTION [KEY]            as -[SECTION]KEY, or -[SECTION]",
    "  kovra16 [options] --del FILE SECTION KEY --value=V    as -[SECTION]KEY=V",
    "  kovra16 [options] --list-add FILE SECTION KEY ITEM    as >[SECTION]KEY=ITEM",
    "  kovra16 [options] --list-del FILE SECTION KEY ITEM    as <[SECTION]KEY=ITEM",
    "  kovra16 [options] --comment FILE SECTION [KEY]        as #[SECTION]KEY, or #[SECTION]",
    "  kovra16 [options] --uncomment FILE SECTION [KEY]      as @[SECTION]KEY, or @[SECTION]",
    "  kovra16 [options] --restore[=BACKUP] FILE     put the backup of FILE back",
    "  kovra16 --lint [/c] [/wN] [/e=C] FILE...      check CMD or ICM files, run nothing",
    "",
    "Switches (they start with / or -, and may stand anywhere among the names; on POSIX a",
    "word that begins with / and holds a second / before any =, such as /etc/app/win.ini,",
    "is a name, and so is /name when its letter is no switch and the file exists):",
    "  /b          keep a backup before a file is rewritten: WIN.INI -> WIN.bak",
    "  /c          with two names: compile GRI into GRP; with one: run an ICM file",
    "  /d          decompile a GRP file into a GRI file",
    "  /e=C        use the character C instead of = between key and value",
    "  /g          edit a GRP file with a CMD file",
    "  /h, /?      the old help screen of the CMD language",
    "  /l=FILE     write the messages to FILE instead of the console",
    "  /n          a missing INI file counts as empty; /n=FILE: it is made from FILE",
    "  /o          accepted; has no effect",
    "  /sN         swap mode N (0-9) of the group conversions",
    "  /vN         verbose level: /v0 nothing, 4 the default, /v9 a full trace, up to /v99",
    "  /wN         0 INI file, 1 NET.CFG (sections are unindented lines), 2 flat key file",
    "  /!          no banner line",
    "",
    "Long options:",
    "  --get, --set, --add, --del, --list-add, --list-del, --comment, --uncomment",
    "              one key at a time, without a CMD file: texts are taken as written (no %VAR%,",
    "              no $(...), case kept); --set and --del act on every line of a repeated key, as",
    "              the CMD line does; --add adds one more line, --del --value=V deletes the",
    "              lines of the value V. The same update as a CMD file: lock, /b, /w, /e=,",
    "              --dry-run; the layout is kept as --keep-layout keeps it, unless --reflow.",
    "              Standard output carries the value alone; messages go to standard error.",
    "              A name or value that begins with - (or / and is no path) goes after --.",
    "  --separator=C, --list-sep=C",
    "              the list separator of --list-add and --list-del: any character but a",
    "              letter, a digit or a blank (default a blank; , and ; separate items anyway)",
    "  --value=V   with --del FILE SECTION KEY: delete only the lines of KEY whose value is V",
    "  --backup[=CONTROL]  keep a backup named after the whole file name: simple (FILE~),",
    "              numbered (FILE.~N~, one more each time), existing (numbered if there are",
    "              numbered ones, else simple; the default, or VERSION_CONTROL), none",
    "  --suffix=SUFFIX  the suffix of a simple backup (default ~, or SIMPLE_BACKUP_SUFFIX)",
    "  --restore   put the backup of FILE back, through the same safe rewrite; it stays: /b's",
    "              (WIN.bak, MAIN.GRb), or with --backup the newest; a backup of another",
    "              file is refused. --restore=BACKUP names the backup to put back",
    "  --keep-layout  change only the lines a command changes, adds or removes: empty lines,",
    "              blanks, comments, line ends and the spelling of keys stay; new keys go after",
    "              the last key of their section, a new section at the end after one empty line",
    "              (the default of the one-key operations)",
    "  --reflow    a one-key operation writes the file anew, as a CMD file run does",
    "  --repair    /g, /c: rewrite a damaged group file all the same, from what could be read",
    "              (/g) or from the GRI text (/c); with /b or --backup the damaged file is the",
    "              backup",
    "  --dry-run, --check  change nothing on disk, show the changes as unified diffs on",
    "              standard output; the messages go to standard error",
    "  --lint      check CMD and ICM files without running anything",
    "  --json      write one JSON report of the run on standard output instead of the messages",
    "  --lock-timeout=SECONDS  how long to wait for another run's lock (default 30)",
    "  --help      this text",
    "  --version   the banner line",
    "  --          end of the options: every argument after it is a name (/etc/app/win.ini)",
    "",
    "Exit status:",
    "  0  every file was processed and no error was reported (--dry-run: no file would",
    "     change)",
    "  1  an error was reported (a file not updated, an invalid switch, --get found nothing,",
    "     no backup to --restore); --dry-run: some file would change; --lint: an error",
    "  2  nothing could run: a wrong number of names, an unknown long option, a preview",
    "     that could not be made or in which an error was reported",
    "",
    "The manual: man kovra16, and the README (/usr/share/doc/kovra16/README.md)."};

}  // namespace

// The one source of the banner: the help screen, the usage text and the header that OpenLog writes
// at the top of a /l= file all call it, so a change of wording shows in each of them. The log
// header puts a ';' straight before the text to make it a comment line. The result has no line
// end; whoever writes the line supplies it.
std::string BannerText() {
  // The text stops right after the 'V' with no blank, because the version number is to follow it
  // directly.
  std::string banner = "kovra16 - INI, NET.CFG and group file manager V";
  // std::to_string is needed here: appending the int itself would compile, but std::string would
  // take it as a character code, so 2 would add the control character 0x02 instead of the digit
  // '2'.
  banner += std::to_string(kMajorVersion);
  banner += '.';
  banner += kMinorVersion;
  // Two blanks set the version apart from the build date. Anything that splits the banner at
  // single blanks gets an empty field here.
  banner += "  ";
  banner += kBuildDate;
  // With major 2 and minor "51" the line ends in "V2.51", two blanks and kBuildDate. The caller
  // owns the string and may add to it, as nothing here refers to it afterwards.
  return banner;
}

// Writes straight to the host and not through the log sink. The screen therefore stays on the
// console even when /l= has opened a log file, and the verbose level, /v0 included, does not
// silence it. The host must outlive the call only; no reference to it is kept.
void ShowHelp(platform::Host& host) {
  // The banner is the only line of this screen on the output console; the lines below go to the
  // error console. A caller that captures just the output console gets this one line. The
  // temporary string lives until the call returns.
  host.ConsoleOut(BannerText());
  host.ConsoleErr("Usage:");
  // "[options]" stands on both sides of the name because ReadCommandLine takes switches at any
  // position until a lone "--". The /c here goes with one name: IcmMode then stays 1. With two
  // names ReadCommandLine clears IcmMode and sets CompileMode, which is the /c of the last usage
  // line.
  host.ConsoleErr("kovra [options] /c <ICM-file> [options]");
  // The order of the names matters, not their extensions: the first name goes to FileName[0] and
  // the second to FileName[1]. Switches between them are not counted as names.
  host.ConsoleErr("kovra [options] <INI-file> [options] <CMD-file> [options]");
  host.ConsoleErr("kovra [options] /g <GRP-file> [options] <CMD-file> [options]");
  // This line is assembled at run time because its middle byte is a named char constant and not
  // part of a literal. The GRP file comes first for both switches, although /d reads it and /c
  // writes it.
  std::string both = "kovra [options] {/c";
  // Adds exactly one byte, 0xDD, also where char is signed and the constant is negative. The byte
  // stands alone before '/', which is not a UTF-8 sequence, so a test of this line has to compare
  // bytes and not decoded text.
  both += kBrokenBar;
  both += "/d} <GRP-file> [options] <GRI-file> [options]";
  host.ConsoleErr(both);
  // Entries are handed on without any formatting, so "%%USER%%" keeps both of its percent signs
  // and an empty entry gives an empty line. The size of the table comes from its initializer: a
  // line can be added or dropped there with no count to adjust here.
  for (std::string_view line : kHelpLines) host.ConsoleErr(line);
}

// Shares only the banner with ShowHelp; the tables are separate, so a new switch that is to appear
// on both screens must be entered in each. Like ShowHelp it goes past the log sink, so neither /l=
// nor /v0 affects it.
void ShowUsage(platform::Host& host) {
  // Sent to the same console as the lines after it, which keeps the banner at the top when the
  // text is piped or redirected.
  host.ConsoleOut(BannerText());
  // One table entry is one output line, even where the source spreads it over two adjacent
  // literals, as in the --get entry: the compiler joins them. For the same reason, a comma
  // forgotten between two entries would merge them into one line without an error.
  for (std::string_view line : kUsageLines) host.ConsoleOut(line);
}

}  // namespace kovra
