// commands/command_lists.h -- the work a CMD file leaves for the INI update.
//
// The CMD reader empties and fills these lists; the INI update consumes and frees them; the next
// CMD file starts them afresh.
#ifndef KOVRA_COMMANDS_COMMAND_LISTS_H_
#define KOVRA_COMMANDS_COMMAND_LISTS_H_

#include <string>
#include <vector>

struct CommandLists {
  std::vector<std::string> exec_list;  // ExecList: command lines stored by EA lines, in file order
  bool no_command_stored = true;       // noCommandStored
};

#endif  // KOVRA_COMMANDS_COMMAND_LISTS_H_
