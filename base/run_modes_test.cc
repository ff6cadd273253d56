/*
 * Runs a table of Options through SelectMode and checks the mode, file count and message for each
 * switch alone, for none and for several together. The message is reached from the finding code
 * through InfoOf, so a changed label in the findings table fails here too.
 */
#include "base/run_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace kovra {

namespace {

// The first rule that applies wins, and each mode names its own count and message: the command
// line and the ICM reader both take them from here.
TEST(SelectModeTest, FirstRuleThatAppliesWins) {
  struct Case {
    const char* name;
    Options opt;
    RunMode mode;
    int file_count;
    const char* message;
  };
  Options icm, grp, compile, decompile, all;
  icm.IcmMode = 1;
  grp.GrpEditMode = 1;
  compile.CompileMode = 1;
  decompile.DecompileMode = 1;
  all.IcmMode = all.GrpEditMode = all.CompileMode = all.DecompileMode = 1;
  Options grp_and_decompile = decompile;
  grp_and_decompile.GrpEditMode = 1;
  const Case kCases[] = {
      {"ini", Options{}, RunMode::kIni, 2, "Wrong number of parameters for INI-file"},
      {"icm", icm, RunMode::kIcm, 1, "Wrong number of parameters for ICM-file"},
      {"grp", grp, RunMode::kGrpEdit, 2, "Wrong number of parameters for GRP-CMD-file"},
      {"compile", compile, RunMode::kCompile, 2, "Wrong number of parameters for Compile-GRI-file"},
      {"decompile", decompile, RunMode::kDecompile, 2,
       "Wrong number of parameters for Decompile-GRP-file"},
      {"all", all, RunMode::kIcm, 1, "Wrong number of parameters for ICM-file"},
      {"grp before decompile", grp_and_decompile, RunMode::kGrpEdit, 2,
       "Wrong number of parameters for GRP-CMD-file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ModeChoice choice = SelectMode(c.opt);
    EXPECT_EQ(c.mode, choice.mode);
    EXPECT_EQ(c.file_count, choice.file_count);
    // Made a std::string so that the characters are compared, not two pointers.
    EXPECT_EQ(std::string(c.message), InfoOf(choice.wrong_count).label);
  }
  // Pointers to members are equal when they name the same member, so no ModeHandlers object has to
  // be built.
  EXPECT_EQ(&ModeHandlers::update_ini, SelectMode(Options{}).handler);
  EXPECT_EQ(&ModeHandlers::read_icm_file, SelectMode(icm).handler);
}

}  // namespace

}  // namespace kovra
