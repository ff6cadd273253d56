// ini/written_key.h -- a changed key line in the layout its key had (--keep-layout).
#ifndef KOVRA_INI_WRITTEN_KEY_H_
#define KOVRA_INI_WRITTEN_KEY_H_

#include <string>
#include <string_view>

#include "base/options.h"

namespace kovra {

// A command writes the line it changes anew: its own spelling of the key, the indent and the
// separator of a written line. Under --keep-layout the line keeps what it had up to its value
// (indent, key as spelled, the blanks around the delimiter), and only the value is the edited
// one:
//   KeepKeyAsWritten(Options{}, "  Load = a.exe", "load=b.exe") == "  Load = b.exe"
// Where the old line had no value, or the new one has none, the line keeps its indent and key
// and takes the rest from edited. edited is returned as it is when it does not begin with the
// old line's key (a commented line, another key).
[[nodiscard]] std::string KeepKeyAsWritten(const Options& opt, std::string_view original,
                                           std::string edited);

}  // namespace kovra

#endif  // KOVRA_INI_WRITTEN_KEY_H_
