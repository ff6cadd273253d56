// conditions/lookup_file.h -- the line reader of condition and system-variable look-ups.
//
// INFILE, ININI, the INI system variables and the S command read their files with a small line
// buffer: a line of more than kMaxLookupLine characters (base/limits.h) does not fit, and the scan
// ends there as at the end of the file. The INI engine has no such limit; only these look-ups
// keep it.
#ifndef KOVRA_CONDITIONS_LOOKUP_FILE_H_
#define KOVRA_CONDITIONS_LOOKUP_FILE_H_

#include <memory>
#include <string>

#include "base/limits.h"
#include "platform/host.h"

namespace kovra {

class LookupFile {
 public:
  // Opens path through host; ok() tells whether it could be opened.
  LookupFile(platform::Host& host, const std::string& path);

  bool ok() const { return reader_ != nullptr; }
  // Stores the next line, trimmed of blanks, in *line. Returns false at the end of the file, on a
  // read error, and from a line longer than kMaxLookupLine on (that line is not returned).
  bool ReadLine(std::string* line);

 private:
  std::unique_ptr<platform::LineReader> reader_;
  bool ended_ = false;
};

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_LOOKUP_FILE_H_
