// commands/switches.h -- the switches that the command line and an ICM line read alike.
//
// Both readers take a switch by its second character; these are the ones whose rules and
// messages they share. Where they differ (how a bad /v digit is reported, /l, /!) each reader
// keeps its own code.
#ifndef KOVRA_COMMANDS_SWITCHES_H_
#define KOVRA_COMMANDS_SWITCHES_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/findings.h"
#include "base/options.h"

namespace platform {
class Host;
}  // namespace platform

namespace kovra {

struct RunContext;

// A console line what + arg + "> found" ("Invalid Swapmode </sx> found"): written whatever the
// verbose level, also while a log is open.
void ConsoleSwitchError(RunContext& run, std::string_view what, std::string_view arg);

// /s and /w: *mode is 1, or the digit of a three-character arg; any other third character is
// reported on the console with message; a longer arg keeps 1 silently.
void ReadDigitModeSwitch(RunContext& run, std::string_view arg, std::string_view message,
                         int16_t* mode);

// The same for the switches that are findings (kInvalidSwapMode, kInvalidCfgMode): the console
// line starts with the finding's label, and the finding's text is arg.
void ReadDigitModeSwitch(RunContext& run, std::string_view arg, FindingCode code, int16_t* mode);

// /v: Verbose is 1; a third-character digit sets it; a fourth character multiplies it by ten and
// adds its digit. A character that is not a digit adds nothing and calls on_bad_digit, after the
// level so far is set (so a message is filtered by it). '/v3x' gives 30, '/vx' gives 1.
void ReadVerboseSwitch(std::string_view arg, Options* opt,
                       const std::function<void()>& on_bad_digit);

// /e=C: the delimiter becomes C (NUL when arg ends after the '='); without the '=' it stays and
// "-E option found with no = sign" is logged at level 1 (kDelimiterWithoutEquals).
void ReadDelimiterSwitch(RunContext& run, std::string_view arg, Options* opt);

// /n: CreateMode 1 ("-N option found with no = sign", level 9). /n=F: CreateMode 2 and
// run.base_file_name = QualifyPath(F); /n= alone logs "-N= option with no filename found"
// (level 1, kBaseFileWithoutName) and leaves the base file as it was.
void ReadBaseFileSwitch(RunContext& run, std::string_view arg, Options* opt);

// Where the host lets '/' begin a path (POSIX), a word that begins with '/' is a file name and
// no switch when it holds a second '/' before any '=' ('/srv/app/base.ini'; no switch has that
// form, while '/n=/srv/base.ini' stays the switch /n=), or when its second character selects no
// switch and it names an existing file ('/x.ini'). Everywhere else a word that begins with '/'
// or '-' is a switch.
//   NamesFileNotSwitch(posix_host, "/etc/win.ini") == true
//   NamesFileNotSwitch(posix_host, "/b") == false
[[nodiscard]] bool NamesFileNotSwitch(platform::Host& host, std::string_view word);

}  // namespace kovra

#endif  // KOVRA_COMMANDS_SWITCHES_H_
