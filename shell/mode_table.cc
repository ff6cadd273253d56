#include "shell/mode_table.h"

ModeHandlers KovraModeHandlers() {
  ModeHandlers handlers;
  return handlers;
}
