#include "base/findings.h"

#include <cstddef>

namespace kovra {

namespace {

using C = FindingCode;

// One row per code, in the order of the enum. The labels are the messages' own, byte for byte.
constexpr FindingInfo kFindings[] = {
    {C::kUnbalancedPercent, 3, "Unbalanced % found in: ", false},
    {C::kMissingDollarParen, 3, "Missing ) in line", true},
    {C::kNotUserVariable, 3, "User-variables must be text", true},
    {C::kIfMissingParen, 1, "Missing ) in if line : ", true},
    {C::kIfTooManyParens, 1, "Too many ( or NOT in if line : ", true},
    // Written as a position message: the label, the line, and the label again over a pointer.
    {C::kConditionNotImplemented, 1, "---NOT IMPLEMENTED CONDITION  ", true},
    {C::kUnknownExistKind, 3, "Unknown EXIST - Value : ", true},
    {C::kUnknownNexistKind, 3, "Unknown NEXIST - Value : ", true},
    {C::kUnknownContainsForm, 3, "Unknown INFILE CONTAINS / ININI CONTAINS - Value : ", true},
    {C::kUnknownLookupForm, 3, "Unknown INFILE / ININI - Value : ", true},
    {C::kMemberNeverTrue, 3, "IF MEMBER OF found : ", false},
    // The two lines of a rejected command name its kind: "Ignoring CMD ADD, Section :" and the
    // section, then "No key-name to ADD...." (or the value it lacks). The text is the section.
    {C::kCommandWithoutKey, 3, "Ignoring CMD ", true},
    {C::kCommandWithoutValue, 3, "Ignoring CMD ", true},
    {C::kExecStarted, 1, "Execute processing :", false},
    {C::kExecStored, 1, "Execute after processing stored : ", false},
    {C::kCmdFileNotOpened, 1, "CMDFile not opened correctly :", true},
    {C::kInvalidSwitch, 1, "Invalid Option ", true},
    {C::kInvalidVerboseDigit, 1, "Invalid Verbosemode ", true},
    // Console lines: the label, the switch as written, and "> found".
    {C::kInvalidSwapMode, 0, "Invalid Swapmode <", true},
    {C::kInvalidCfgMode, 0, "Invalid CFG-mode <", true},
    {C::kDelimiterWithoutEquals, 1, "-E option found with no = sign", true},
    {C::kBaseFileWithoutName, 1, "-N= option with no filename found", true},
    {C::kHelpInIcmLine, 3, "ICM-Help Option found", true},
    // A line of its own, without a text (the wrong_count of each ModeChoice).
    {C::kWrongFileCountIcm, 1, "Wrong number of parameters for ICM-file", true},
    {C::kWrongFileCountGrpEdit, 1, "Wrong number of parameters for GRP-CMD-file", true},
    {C::kWrongFileCountCompile, 1, "Wrong number of parameters for Compile-GRI-file", true},
    {C::kWrongFileCountDecompile, 1, "Wrong number of parameters for Decompile-GRP-file", true},
    {C::kWrongFileCountIni, 1, "Wrong number of parameters for INI-file", true},
    // With /n a missing INI file is no error: an empty one is used.
    {C::kInputFileMissing, 1, "Can't open input file ", false},
    {C::kEmptyFileUsed, 1, "Empty file is used", false},
    {C::kIniFileNotFound, 1, "INI File not found, CreateFile not specified", true},
    // The reader's console lines; the item's is followed by the slot number.
    {C::kGrpHeaderShort, 0, "Inputfile error reading GRP Header", true},
    {C::kGrpNotGroupFile, 0, "Invalid GRP file", true},
    {C::kGrpItemUnreadable, 0, "Can't read PRG Item Nr. ", true},
    // The text names the file, the item or the group, and the reason (groups/grp_damage.h).
    {C::kGrpStringWithoutEnd, 1, "GRP damaged: ", true},
    {C::kGrpStringTooLong, 1, "GRP damaged: ", true},
    {C::kGrpStringBeyondEnd, 1, "GRP damaged: ", true},
    {C::kGrpGroupSizeBeyondEnd, 1, "GRP damaged: ", true},
    {C::kGrpNoFirstTag, 1, "GRP damaged: ", true},
    {C::kGrpTagShorterThanHead, 1, "GRP damaged: ", true},
    {C::kGrpTagBeyondEnd, 1, "GRP damaged: ", true},
    {C::kGrpTagWithoutData, 1, "GRP damaged: ", true},
    {C::kGrpTagOfEmptySlot, 1, "GRP damaged: ", true},
    {C::kGrpTagBeyondSlotCount, 1, "GRP damaged: ", true},
    {C::kGrpStrayBytes, 1, "GRP damaged: ", true},
    {C::kGrpNoEndTag, 1, "GRP damaged: ", true},
    {C::kGrpBytesAfterEndTag, 1, "GRP damaged: ", true},
    // The damage is the error; these tell what became of the file. Their text is its name.
    {C::kGrpPartialText, 1, "GRP damaged, GRI text holds what could be read: ", false},
    {C::kGrpNotRewritten, 1, "GRP damaged, not rewritten: ", true},
    {C::kGrpRewritten, 1, "GRP damaged, rewritten: ", false},
};

// InfoOf indexes the table by the code.
constexpr bool RowsInCodeOrder() {
  size_t i = 0;
  for (const FindingInfo& info : kFindings) {
    if (static_cast<size_t>(info.code) != i++) return false;
  }
  return i == static_cast<size_t>(C::kGrpRewritten) + 1;
}
static_assert(RowsInCodeOrder(), "one row per FindingCode, in the order of the enum");
// LogSink keeps the codes reported in a 64-bit mask.
static_assert(static_cast<unsigned>(C::kGrpRewritten) < 64, "more codes than the mask holds");

}  // namespace

const FindingInfo& InfoOf(FindingCode code) { return kFindings[static_cast<size_t>(code)]; }

const Finding* FindingList::Find(FindingCode code) const {
  for (const Finding& f : findings) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

void LocatingSink::Report(const Finding& finding) {
  Finding located = finding;
  if (located.file.empty()) located.file = file_;
  if (located.line == 0) located.line = line_;
  next_.Report(located);
}

void ReportFinding(int16_t verbose, LogSink& log, FindingSink* sink, FindingCode code,
                   std::string_view text, std::string_view file, int line) {
  const FindingInfo& info = InfoOf(code);
  log.NoteFinding(static_cast<unsigned>(code));
  log.LogLabeledAs(verbose, info.level, info.label, text, info.error);
  HandFinding(verbose, sink, code, text, file, line);
}

void HandFinding(int16_t verbose, FindingSink* sink, FindingCode code, std::string_view text,
                 std::string_view file, int line) {
  if (sink == nullptr || verbose < InfoOf(code).level) return;
  sink->Report(Finding{code, std::string(file), line, std::string(text)});
}

}  // namespace kovra
