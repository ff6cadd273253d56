// ini/flush.h -- the key lines a section is still owed at its end.
#ifndef KOVRA_INI_FLUSH_H_
#define KOVRA_INI_FLUSH_H_

#include <cstddef>
#include <string_view>

#include "base/options.h"
#include "ini/command_index.h"
#include "platform/host.h"

namespace kovra {

struct RunContext;

// Writes to out, in list order from the command at position first on, one line for every adding
// command of the section (ADD, ADS, ADU, MKY, MKF, ADN) that is not done: 'key=value' in the
// layout of the mode, an ADN key with the next free number. Each is marked done and its line goes
// through ProcessLine first, so that the commands after it in the list act on it as on a line of
// the file ('+[s]k=1' then '-[s]k' leaves an empty line; '-[s]k' then '+[s]k=2' writes 'k=2').
// section is upper-cased, as the scanner keeps it. When the section was being deleted or
// commented out, a fresh header (an empty line, then the section as the command wrote it) goes
// before the first line. Sets *changed for every line written.
void FlushSection(const Options& opt, RunContext& run, const CommandIndex& index,
                  platform::LineWriter& out, size_t first, std::string_view section, bool deleted,
                  bool commented, bool* changed);
// The same, given what the index holds for the section (index.Find(section)), which the
// scanner keeps at hand.
void FlushSection(const Options& opt, RunContext& run, const CommandIndex& index,
                  const CommandIndex::Section* commands, platform::LineWriter& out, size_t first,
                  std::string_view section, bool deleted, bool commented, bool* changed);

}  // namespace kovra

#endif  // KOVRA_INI_FLUSH_H_
