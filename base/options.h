// base/options.h -- the switches of one run.
//
// Filled once from the command line and only read afterwards; the ICM reader gives each of its
// lines a changed copy. The field names and order are those the switches are documented with.
#ifndef KOVRA_BASE_OPTIONS_H_
#define KOVRA_BASE_OPTIONS_H_

#include <cstdint>
#include <string>

#include "base/backup_name.h"

namespace kovra {

struct Options {
  int16_t Help = 0;           // /h, /?: show the help screen and do nothing else
  int16_t NoBanner = 0;       // /!: no banner line
  int16_t Verbose = 4;        // /v, /vN, /vNM: messages of this level and below are written
  int16_t CreateMode = 0;     // /n: 1 a missing INI file is empty; /n=F: 2 it is made from F
  int16_t IcmMode = 0;        // /c with one file name: read an ICM file
  int16_t CompileMode = 0;    // /c with two file names: compile GRI into GRP
  int16_t DecompileMode = 0;  // /d: decompile GRP into GRI
  int16_t SwapMode = 0;       // /s, /sN: swap mode of the group conversions
  int16_t OptionO = 0;        // /o: accepted, read by nothing
  int16_t Backup = 0;         // /b: keep a backup before a file is rewritten
  int16_t GrpEditMode = 0;    // /g: edit a GRP file with a CMD file
  int16_t LogRequested = 0;   // /l was given
  int16_t CfgMode = 0;        // /w, /wN: 0 INI file, 1 and 2 the NET.CFG modes (0-9 stored)
  int16_t Delimiter = '=';    // /e=C: key/value delimiter, in the low byte
  int16_t KeepLayout = 0;     // --keep-layout: an INI update changes only the lines it must
  int16_t Repair = 0;         // --repair: a damaged group file is rewritten from what was read
  // --backup[=CONTROL], --suffix=SUFFIX: how the backup of /b or --backup is named (/b alone:
  // the DOS name) and the suffix of a simple backup.
  BackupNaming BackupNames = BackupNaming::kDos;
  std::string BackupSuffix = "~";
  std::string FileName[2];  // the first two file names, after QualifyPath on the command line

  // The delimiter as the byte it is.
  char DelimiterChar() const { return static_cast<char>(Delimiter & 0xFF); }
};

}  // namespace kovra

#endif  // KOVRA_BASE_OPTIONS_H_
