#include "conditions/values.h"

int16_t InitValues(const Options& opt, LogSink& log, ValueList* values) {
  log.LogLabeled(opt.Verbose, 10, "InitValues called", "");
  return ++values->users;
}

void DestroyValueList(const Options& opt, LogSink& log, ValueList* values) {
  if (values->users == 0) {
    log.LogLabeled(opt.Verbose, 3, "Values already disposed", "");
    return;
  }
  if (--values->users == 0) {
    values->entries.clear();
    log.LogLabeled(opt.Verbose, 9, "ValueList destroyed", "");
  }
}
