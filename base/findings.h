// base/findings.h -- what the readers find, as values.
//
// The readers of CMD and ICM files, the substitution passes and the IF parser tell what they
// reject or ignore through messages of the log. Each such message is also a Finding: its code,
// where it was found (when the reporter knows) and the message's text. A reporter writes the
// message through the log exactly as before and hands the Finding to RunContext::findings, when
// someone listens there (lint, and later the exit status and a JSON report); nobody has to
// recognise a finding by its message text.
//
// A finding is handed on only when its message is written: it shares its message's level and
// the verbose level that filters it (console findings, level 0, are always written).
#ifndef KOVRA_BASE_FINDINGS_H_
#define KOVRA_BASE_FINDINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log_sink.h"

namespace kovra {

enum class FindingCode : uint8_t {
  // Substitution and assignments
  kUnbalancedPercent,   // a '%' without its partner: the text from it on stays as written
  kMissingDollarParen,  // a '$(' without its ')'
  kNotUserVariable,     // an assignment to a name that does not begin with a letter
  // IF expressions and conditions
  kIfMissingParen,           // a '(' without its ')'
  kIfTooManyParens,          // too many '(' or NOT
  kConditionNotImplemented,  // neither a known test nor a comparison with == or !=
  kUnknownExistKind,         // EXIST with other than FILE, DIR or ENV
  kUnknownNexistKind,        // the same for NEXIST
  kUnknownContainsForm,      // INFILE / ININI CONTAINS with other than SECTION or KEY
  kUnknownLookupForm,        // INFILE / ININI with an unknown form
  kMemberNeverTrue,          // IF MEMBER: never true here
  // Edit commands
  kCommandWithoutKey,    // a command without the key its kind needs: ignored
  kCommandWithoutValue,  // a command without the value its kind needs: ignored
  // CMD lines
  kExecStarted,       // an E line starts its program
  kExecStored,        // an EA line stores its program for the end of the run
  kCmdFileNotOpened,  // the CMD file cannot be opened or read
  // Switches of ICM lines (the last three also of the command line)
  kInvalidSwitch,           // an unknown switch letter
  kInvalidVerboseDigit,     // /v with a character that is no digit
  kInvalidSwapMode,         // /s with a character that is no digit (on the console)
  kInvalidCfgMode,          // /w with a character that is no digit (on the console)
  kDelimiterWithoutEquals,  // /e without '='
  kBaseFileWithoutName,     // /n= without a file name
  kHelpInIcmLine,           // /h in an ICM line
  kWrongFileCountIcm,       // the wrong number of file names for the run selected ...
  kWrongFileCountGrpEdit,
  kWrongFileCountCompile,
  kWrongFileCountDecompile,
  kWrongFileCountIni,
  // The INI file of an update
  kInputFileMissing,  // the INI file cannot be opened (what follows tells whether that is fatal)
  kEmptyFileUsed,     // ... and, with /n, an empty file is used in its place
  kIniFileNotFound,   // ... and, without /n, the update is aborted
  // Group files. The first three are console lines; each marks the file as damaged.
  kGrpHeaderShort,     // fewer bytes than a group header
  kGrpNotGroupFile,    // the identifier is not "PMCC"
  kGrpItemUnreadable,  // an item record (or the item table from it on) lies beyond the end
  // A part of a group file that cannot be read whole, one code per kind of damage
  // (groups/grp_damage.h): "GRP damaged: ", the file, the item or "group", the reason.
  kGrpStringWithoutEnd,    // no NUL before the end of the file (or of its tag)
  kGrpStringTooLong,       // more than the 254 bytes a string is read to
  kGrpStringBeyondEnd,     // the offset of a string lies beyond the end of the file
  kGrpGroupSizeBeyondEnd,  // the tag data would start beyond the end of the file
  kGrpNoFirstTag,          // the tag data does not begin with the 0x8000 tag
  kGrpTagShorterThanHead,  // a tag length below 6: the chain cannot go on
  kGrpTagBeyondEnd,        // a tag whose length runs beyond the end of the file
  kGrpTagWithoutData,      // a hot key tag too short for its code
  kGrpTagOfEmptySlot,      // a tag of a slot that holds no item
  kGrpTagBeyondSlotCount,  // a tag of a slot past the slot count
  kGrpStrayBytes,          // bytes after the last tag, too few for a tag head
  kGrpNoEndTag,            // the tag data ends without its end tag
  kGrpBytesAfterEndTag,    // bytes after the end tag
  // What is done with a damaged group file.
  kGrpPartialText,   // /d: the GRI text holds what could be read
  kGrpNotRewritten,  // /g, /c: the damaged file is left as it was
  kGrpRewritten,     // --repair: the damaged file was rewritten all the same
};

// What each code is: the level of its message, its label (the whole message where it has no
// text), and whether it is an error (the reader rejects or cannot do what the file says) or
// not (a notice of what the run does, or a line taken, maybe not as meant).
struct FindingInfo {
  FindingCode code;
  int16_t level;  // 0: written on the console whatever the verbose level
  const char* label;
  bool error;
};

// The table entry of code.
[[nodiscard]] const FindingInfo& InfoOf(FindingCode code);

// One finding. text is the message's text after its label (the value, the word or the line it
// names; "" for a message that is its label alone).
struct Finding {
  FindingCode code;
  std::string file;  // "" where the reporter does not know it
  int line = 0;      // counted from 1; 0 where the reporter does not know it
  std::string text;
};

// Receives the findings of a run, as they are made.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void Report(const Finding& finding) = 0;
};

// A FindingSink that keeps what it receives, in order.
class FindingList : public FindingSink {
 public:
  void Report(const Finding& finding) override { findings.push_back(finding); }
  // The first finding with code, or nullptr.
  [[nodiscard]] const Finding* Find(FindingCode code) const;

  std::vector<Finding> findings;
};

// Hands findings on to another sink with file and line filled in where the reporter left them
// empty: a reader sets them as it goes from line to line. The sink must outlive it.
class LocatingSink : public FindingSink {
 public:
  LocatingSink(FindingSink& next, std::string file) : next_(next), file_(std::move(file)) {}
  void set_line(int line) { line_ = line; }
  void Report(const Finding& finding) override;

 private:
  FindingSink& next_;
  std::string file_;
  int line_ = 0;
};

// Writes the message of code through log as a labeled line (its label padded, then text) at its
// level, filtered by verbose, and when it is written hands the finding to sink (when not null;
// the readers pass run.log and run.findings). file and line are those the reporter knows.
void ReportFinding(int16_t verbose, LogSink& log, FindingSink* sink, FindingCode code,
                   std::string_view text, std::string_view file = {}, int line = 0);

// Hands the finding to sink (when not null, and when verbose lets its message be written) without
// writing anything: for reporters that write the message themselves, in a form of more than one
// line or on the console.
void HandFinding(int16_t verbose, FindingSink* sink, FindingCode code, std::string_view text,
                 std::string_view file = {}, int line = 0);

}  // namespace kovra

#endif  // KOVRA_BASE_FINDINGS_H_
