// conditions/values.h -- the user variables of a run.
//
// One table of NAME -> value, live from InitValues to DestroyValueList: variables assigned while
// one file of a wildcard run or one ICM line is processed are still set for the next.
#ifndef KOVRA_CONDITIONS_VALUES_H_
#define KOVRA_CONDITIONS_VALUES_H_

#include <cstdint>
#include <map>
#include <string>

#include "shell/log_sink.h"
#include "shell/options.h"

struct ValueList {
  std::map<std::string, std::string> entries;  // key: the name upper-cased
  int16_t users = 0;                           // InitValues calls not yet ended
};

// Opens a use of the list; returns the new count of users. Logs "InitValues called" (level 10).
int16_t InitValues(const Options& opt, LogSink& log, ValueList* values);
// Ends a use: the last user empties the table ("ValueList destroyed", level 9); with no user
// left, "Values already disposed" (level 3).
void DestroyValueList(const Options& opt, LogSink& log, ValueList* values);

#endif  // KOVRA_CONDITIONS_VALUES_H_
