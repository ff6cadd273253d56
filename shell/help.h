// shell/help.h -- the banner line and the help screen.
#ifndef KOVRA_SHELL_HELP_H_
#define KOVRA_SHELL_HELP_H_

#include <string>

#include "platform/host.h"

namespace kovra {

// The banner: a notice, then "V2.51  1996.02.27". Printed to the console, never to the log.
std::string BannerText();

// The help screen: the banner to standard output, every other line to standard error. It is the
// only documentation inside the program, so its lines are fixed text (typos included).
void ShowHelp(platform::Host& host);

// The usage text of --help, all on standard output: every switch and long option, the exit
// statuses and where the manual is.
void ShowUsage(platform::Host& host);

}  // namespace kovra

#endif  // KOVRA_SHELL_HELP_H_
