# Cross-compiles kovra16.exe and tandorf.exe, 64-bit Windows console programs, with Debian's
# g++-mingw-w64-x86-64 (the posix threads variant, whose standard library is complete).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Everything is linked statically, so the programs need no DLL beside them. Tests run under
# wine, and GoogleTest is built from Debian's sources by this same compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's header-only libraries that the programs use (the diff library, libdtl-dev) are seen
# through a folder of their own: /usr/include itself holds the C library of the host.
set(KOVRA_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KOVRA_HOST_HEADERS})
if(EXISTS /usr/include/dtl AND NOT EXISTS ${KOVRA_HOST_HEADERS}/dtl)
  file(CREATE_LINK /usr/include/dtl ${KOVRA_HOST_HEADERS}/dtl SYMBOLIC)
endif()
set(CMAKE_CXX_FLAGS_INIT "-isystem ${KOVRA_HOST_HEADERS}")

# libgcc, libstdc++ and winpthread go into the programs: only Windows' own DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the .exe files under wine, through the runner that tests/CMakeLists.txt writes.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# There is no GoogleTest package for this target: the top CMakeLists builds it from source.
set(KOVRA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
