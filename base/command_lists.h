// base/command_lists.h -- the work a CMD file leaves for the INI update.
//
// The CMD reader empties and fills these lists; the INI update consumes and frees them; the next
// CMD file starts them afresh.
#ifndef KOVRA_BASE_COMMAND_LISTS_H_
#define KOVRA_BASE_COMMAND_LISTS_H_

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kovra {

// The stored edit operations. The numbers are those the command dumps print.
enum class Op : uint8_t {
  DelSection = 0,          // -[s]
  DelKey = 1,              // -[s]key
  DelKeyValue = 2,         // -[s]key=value
  DelNumKeyValue = 3,      // ~[s]key=value
  DelNumKey = 4,           // ~[s]key
  DEU = 5,                 // _[s]key=value
  CommentSection = 6,      // #[s]
  CommentKey = 7,          // #[s]key
  CommentKeyValue = 8,     // #[s]key=value
  UncommentSection = 9,    // @[s]
  UncommentKey = 10,       // @[s]key
  UncommentKeyValue = 11,  // @[s]key=value
  MKY = 12,                // >[s]key=value, }[s]key=value
  MKF = 13,                // /[s]key=value
  SKY = 14,                // <[s]key=value, {[s]key=value
  ADN = 16,                // ![s]key=value
  ADD = 17,                // +[s]key=value
  ADS = 18,                // &[s]key=value
  ADU = 19,                // *[s]key=value
};

// One edit command of the CommandList.
struct Command {
  Op op = Op::ADD;
  int16_t done = 0;      // set once the command has taken effect
  int16_t doAlways = 1;  // 0 with the '?' prefix: add only when the key does not exist
  std::string section;   // with its brackets in INI mode, without in NET.CFG modes 1 and 2
  std::string key;
  std::string value;
  int16_t number = 0;       // ADN: the highest key number seen so far
  int16_t withNoEqual = 0;  // write key, blank, value instead of key, delimiter, value
  // 1 for an MKY of --list-add: a key line without a delimiter gets one before its first item,
  // where the CMD line glues the item to the key.
  int16_t oneShot = 0;
  // The separator of --separator=C for MKY and SKY, beside ',', ';' and the blanks; NUL for
  // none (a CMD line's list knows those three alone).
  char listMark = '\0';
};

// One r or R command of the ReplaceList.
struct ReplaceRule {
  std::string section;  // upper-cased; "[]" stands for the whole file
  std::string search;
  std::string replacement;
  int16_t matchCase = 0;  // 1 for R
};

struct CommandLists {
  std::vector<Command> commands;       // CommandList, in the order of the CMD file
  std::deque<ReplaceRule> replaces;    // ReplaceList: each new rule goes to the front
  std::vector<std::string> exec_list;  // ExecList: command lines stored by EA lines, in file order
  bool no_command_stored = true;       // noCommandStored
};

}  // namespace kovra

#endif  // KOVRA_BASE_COMMAND_LISTS_H_
