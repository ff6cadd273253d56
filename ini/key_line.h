// ini/key_line.h -- what the edit commands do to one key line.
#ifndef KOVRA_INI_KEY_LINE_H_
#define KOVRA_INI_KEY_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/options.h"
#include "ini/command_index.h"

namespace kovra {

struct RunContext;

// Applies the commands of run.cmd, from position first on, to one key line of a section and
// returns the new line; an empty result means the line is deleted. section is upper-cased, as the
// scanner keeps it. The scanner passes first = 0; FlushSection passes the position after the
// command that wrote the line, so that only the commands after it act on the new line.
//
// The commands are tried in list order. The first that applies (its section and key match the
// line's, case-blind; its value condition holds) acts, and the search goes on after it with the
// line it made, so each command acts at most once per call and a later command sees what the
// earlier ones made. ADN, DelNumKey and DelNumKeyValue also match a key with digits after it
// ('~[s]dev' reaches 'Dev12'). Adding commands and list merges are marked done when they act;
// ADN commands record the numbers of the keys they meet. With no commands at all the line comes
// back unchanged. Traces at level 9.
//   '+[Windows]load=x.exe' turns 'LOAD = a.exe' into "load=x.exe".
std::string ProcessLine(const Options& opt, RunContext& run, const CommandIndex& index,
                        std::string_view section, std::string_view line, size_t first = 0);
// The same, given what the index holds for the section (index.Find(section)), which the
// scanner and FlushSection keep at hand.
std::string ProcessLine(const Options& opt, RunContext& run, const CommandIndex& index,
                        const CommandIndex::Section* commands, std::string_view section,
                        std::string_view line, size_t first);

// Whether ProcessLine, from position first on, could change the line or mark a command: false
// when no command of the section (commands, as index.Find gives it) names the line's key, nor
// its key without the digits for the numbered commands. Cheap: nothing is copied or traced, so
// that the scanner passes most lines on without ProcessLine when its traces are off.
[[nodiscard]] bool KeyLineMayChange(const Options& opt, const CommandIndex::Section* commands,
                                    std::string_view line, size_t first);

// The position, counted from 1, at which item stands in list as a whole item, or 0. An item
// starts the list or follows a ',', ';' or blank (blanks after such a separator are skipped) and
// is followed by the end, a blank, ',' or ';'. Both texts come upper-cased.
//   FindListItem("A.EXE NWPOPUP.EXE,C.EXE", "NWPOPUP.EXE") == 7; "POPUP.EXE" gives 0.
// mark, when not NUL, separates items as ',' and ';' do.
[[nodiscard]] size_t FindListItem(std::string_view list, std::string_view item, char mark = '\0');

// Gives number = n to every ADN command that is not done, whose section is section (case-blind)
// and whose key is exactly key, when n is larger than its number.
void RaiseKeyNumbers(RunContext& run, const CommandIndex& index, std::string_view section,
                     std::string_view key, int n);

}  // namespace kovra

#endif  // KOVRA_INI_KEY_LINE_H_
