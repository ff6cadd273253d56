// ini/update.h -- the INI run mode: one INI or NET.CFG file edited by one CMD file.
#ifndef KOVRA_INI_UPDATE_H_
#define KOVRA_INI_UPDATE_H_

#include <string>

#include "shell/options.h"

struct RunContext;

// Reads the CMD file, applies its commands to the INI file through a temporary file, rewrites
// the INI file only when something changed (with a backup under /b), and starts the programs the
// CMD file stored for the end. The ModeHandler of the INI run mode; also used by the GRP edit.
void UpdateIni(const Options& opt, RunContext& run, const std::string& ini_path,
               const std::string& cmd_path);

#endif  // KOVRA_INI_UPDATE_H_
