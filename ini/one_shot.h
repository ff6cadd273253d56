// ini/one_shot.h -- one key at a time from the command line, without a CMD file.
//
// 'kovra16 --set WIN.INI windows load nwpopup.exe' is the CMD line '+[windows]load=nwpopup.exe':
// the request becomes the one Command that line would store, and the INI update runs on it as
// it runs after a CMD file (lock, /b, the safe rewrite, --dry-run, --keep-layout). Only the
// texts differ: they are taken as the shell passed them, with no %VAR% or $(...) substitution
// and no change of case. --get reads the file and changes nothing.
#ifndef KOVRA_INI_ONE_SHOT_H_
#define KOVRA_INI_ONE_SHOT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_lists.h"
#include "base/options.h"

namespace kovra {

struct RunContext;

enum class OneShotOp : uint8_t {
  kGet,        // --get FILE [SECTION [KEY]]
  kSet,        // --set FILE SECTION KEY VALUE       +[SECTION]KEY=VALUE
  kDel,        // --del FILE SECTION [KEY]           -[SECTION]KEY, -[SECTION]
               //   with --value=V                   -[SECTION]KEY=V
  kAdd,        // --add FILE SECTION KEY VALUE       &[SECTION]KEY=VALUE
  kListAdd,    // --list-add FILE SECTION KEY ITEM   >[SECTION]KEY=ITEM
  kListDel,    // --list-del FILE SECTION KEY ITEM   <[SECTION]KEY=ITEM
  kComment,    // --comment FILE SECTION [KEY]       #[SECTION]KEY, #[SECTION]
  kUncomment,  // --uncomment FILE SECTION [KEY]     @[SECTION]KEY, @[SECTION]
};

// The operation an option word names ("--get", ...); nothing for any other word.
[[nodiscard]] std::optional<OneShotOp> OneShotOpNamed(std::string_view word);

struct OneShotRequest {
  OneShotOp op = OneShotOp::kGet;
  std::string file;           // the INI file, qualified as the first name of an update is
  std::string section;        // as written: 'windows' or '[windows]'; NET.CFG: 'Link Driver NE2000'
  bool section_given = true;  // false for --get FILE alone, which lists the sections
  std::string key;            // empty: the whole section (--get, --del)
  std::string value;          // the value of --set and --add, the item of the list operations,
                              // the value of --del --value=V
  char separator = ' ';       // --list-add: what goes between the old items and the new one
};

// Fills *request from the words after the option (FILE first, then SECTION, KEY, VALUE or
// ITEM). Returns false when their number does not fit the operation. --del takes its value
// from --value=V (del_value), which needs a KEY; no other operation takes one.
[[nodiscard]] bool ReadOneShotWords(OneShotOp op, const std::vector<std::string>& words,
                                    const std::optional<std::string>& del_value,
                                    OneShotRequest* request);

// The usage line of an operation, for a wrong number of words.
[[nodiscard]] std::string OneShotUsage(OneShotOp op);

// The section as a Command keeps it before ApplySectionForm: in INI mode with its brackets,
// which a name given without them gets; in the NET.CFG modes as written ('[]' is the part
// before the first header, and the whole of a flat file).
//   CommandSection(Options{}, "windows") == "[windows]"
[[nodiscard]] std::string CommandSection(const Options& opt, std::string_view section);

// Runs one request. --get writes the value (or, without KEY, every key line of the section as
// the file holds it; without SECTION the name of every section, one a line) to standard output; a
// missing file, section or key is named on standard error and counts as an error (exit status 1). A
// repeated key gives its first line's value, as the S command reads it. The edits store their
// Command and run EditIniFile.
void RunOneShot(const Options& opt, RunContext& run, const OneShotRequest& request);

}  // namespace kovra

#endif  // KOVRA_INI_ONE_SHOT_H_
