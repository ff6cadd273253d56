// shell/mode_table.h -- the run-mode handlers this build of kovra16 has.
#ifndef KOVRA_SHELL_MODE_TABLE_H_
#define KOVRA_SHELL_MODE_TABLE_H_

#include "base/run_modes.h"

namespace kovra {

ModeHandlers KovraModeHandlers();

}  // namespace kovra

#endif  // KOVRA_SHELL_MODE_TABLE_H_
