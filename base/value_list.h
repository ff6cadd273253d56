// base/value_list.h -- the table of user variables that a run carries.
//
// One table of NAME -> value, live from InitValues to DestroyValueList (conditions/values.h):
// variables assigned while one file of a wildcard run or one ICM line is processed are still set
// for the next.
#ifndef KOVRA_BASE_VALUE_LIST_H_
#define KOVRA_BASE_VALUE_LIST_H_

#include <cstdint>
#include <map>
#include <string>

namespace kovra {

struct ValueList {
  std::map<std::string, std::string> entries;  // key: the name upper-cased, starting with a letter
  int16_t users = 0;                           // InitValues calls not yet ended
};

}  // namespace kovra

#endif  // KOVRA_BASE_VALUE_LIST_H_
