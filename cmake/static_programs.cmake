# kovra_static_program(target): links the C++ runtime into the program where the toolchain can,
# so that a run spends little time in the dynamic loader (a small edit spent about a third of
# its CPU there, most of it on the C++ library's symbols). The C library stays shared, as a
# Debian package's programs have it (the package depends on libc6). Not under the sanitizers,
# whose runtimes need the dynamic one; the Windows toolchain file links everything statically.
include(CheckCXXSourceCompiles)
if(NOT KOVRA_SANITIZE AND NOT KOVRA_FUZZ AND NOT WIN32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
  check_cxx_source_compiles("#include <string>
int main() { return static_cast<int>(std::string(\"x\").size()) - 1; }" KOVRA_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

function(kovra_static_program target)
  if(KOVRA_CAN_LINK_STATIC)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
