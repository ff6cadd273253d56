// base/run_modes.cc -- which run mode the switches select.
#include "base/run_modes.h"

ModeChoice SelectMode(const Options& opt) {
  if (opt.IcmMode == 1) {
    return {RunMode::kIcm, &ModeHandlers::read_icm_file, 1,
            "Wrong number of parameters for ICM-file"};
  }
  if (opt.GrpEditMode == 1) {
    return {RunMode::kGrpEdit, &ModeHandlers::edit_grp, 2,
            "Wrong number of parameters for GRP-CMD-file"};
  }
  if (opt.CompileMode == 1) {
    return {RunMode::kCompile, &ModeHandlers::compile_gri, 2,
            "Wrong number of parameters for Compile-GRI-file"};
  }
  if (opt.DecompileMode == 1) {
    return {RunMode::kDecompile, &ModeHandlers::decompile_grp, 2,
            "Wrong number of parameters for Decompile-GRP-file"};
  }
  return {RunMode::kIni, &ModeHandlers::update_ini, 2, "Wrong number of parameters for INI-file"};
}
