// groups/decompile.h -- GRP to GRI: a program group file turned into editable text.
//
// The GRI text is INI-style: a head of comment lines, the section "[Group Info]" with the
// window keys and the group name, then one section per item. Which item property names the
// section is chosen by Options::SwapMode (switch /s):
//   0      [title]          EXEDir + Command split off the command line
//   1      [command line]   IconTitle
//   2      [NAME.EXT]       IconTitle, EXEDir + Command
//   3      [program part]   IconTitle, Command = the whole command line
//   other  []               IconTitle, Command = the whole command line ("Invalid SwapMode")
// compile.h reads this text back.
#ifndef KOVRA_GROUPS_DECOMPILE_H_
#define KOVRA_GROUPS_DECOMPILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/findings.h"
#include "base/log_sink.h"
#include "base/options.h"
#include "platform/host.h"

namespace kovra {

struct RunContext;

// The ModeHandler of switch /d: writes the GRI text of the group file grp_path to gri_path,
// creating or emptying gri_path first. Progress goes to run.log at level 5 (9 for titles);
// format errors of the group file go to the console. Items whose record lies outside the file
// are left out with "Can't read PRG Item Nr. %i". Every other part that cannot be read whole
// (groups/grp_damage.h) is named in a level-1 message "GRP damaged: "; the text then holds what
// could be read, and "GRP damaged, GRI text holds what could be read: " says so. Nothing is
// returned: every failure is reported, and a damaged group file counts as an error.
void DecompileGRP(const Options& opt, RunContext& run, const std::string& grp_path,
                  const std::string& gri_path);

namespace groups {

// How a conversion ended, for the GRP edit, which must not go on from some of these.
enum class DecompileResult : uint8_t {
  kOk,              // the GRI text was written whole, from a sound group file
  kDamaged,         // the GRI text was written whole, but holds only what could be read
  kGriNotCreated,   // the GRI file could not be created; nothing was read
  kGrpNotOpened,    // the GRP file could not be read; the GRI file is empty
  kNotAGroupFile,   // short header or wrong identifier; the GRI file is empty
  kGriWriteFailed,  // writing the GRI text failed part way; the GRI file is incomplete
};

// DecompileGRP with the way the GRI file is created (kExclusive for a temporary file, which
// must not exist yet) and the outcome. It needs the machine and the log, nothing else of a run;
// the findings of a damaged file also go to findings, when not null. It writes no message of
// its own about the GRI text of a damaged file: its caller knows what becomes of it.
DecompileResult DecompileGrpFile(const Options& opt, platform::Host& host, LogSink& log,
                                 const std::string& grp_path, const std::string& gri_path,
                                 platform::CreateMode mode, FindingSink* findings = nullptr);

// Reads the group file grp_path as the decompiler does, without writing any text, and reports
// what it reports of a damaged file (the header's console lines, "Can't read PRG Item Nr. %i",
// "GRP damaged: "). Returns whether the file is damaged. A file that does not exist or cannot be
// read is not (nothing of it is at stake), and neither is one that does not begin with "PMCC":
// it is no group file. One that begins so but is shorter than a header is damaged.
bool GroupFileDamaged(const Options& opt, platform::Host& host, LogSink& log, FindingSink* findings,
                      const std::string& grp_path);

}  // namespace groups

}  // namespace kovra

#endif  // KOVRA_GROUPS_DECOMPILE_H_
