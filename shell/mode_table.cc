#include "shell/mode_table.h"

#include "ini/update.h"

ModeHandlers KovraModeHandlers() {
  ModeHandlers handlers;
  handlers.update_ini = UpdateIni;
  return handlers;
}
