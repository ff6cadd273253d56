// base/run_modes.cc -- which run mode the switches select.
#include "base/run_modes.h"

namespace kovra {

ModeChoice SelectMode(const Options& opt) {
  using C = FindingCode;
  if (opt.IcmMode == 1)
    return {RunMode::kIcm, &ModeHandlers::read_icm_file, 1, C::kWrongFileCountIcm};
  if (opt.GrpEditMode == 1) {
    return {RunMode::kGrpEdit, &ModeHandlers::edit_grp, 2, C::kWrongFileCountGrpEdit};
  }
  if (opt.CompileMode == 1) {
    return {RunMode::kCompile, &ModeHandlers::compile_gri, 2, C::kWrongFileCountCompile};
  }
  if (opt.DecompileMode == 1) {
    return {RunMode::kDecompile, &ModeHandlers::decompile_grp, 2, C::kWrongFileCountDecompile};
  }
  return {RunMode::kIni, &ModeHandlers::update_ini, 2, C::kWrongFileCountIni};
}

}  // namespace kovra
