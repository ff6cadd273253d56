// platform/native_host.h -- the Host of the machine the program is built for: WinHost on
// Windows, PosixHost elsewhere. Only the programs' entry points name it.
#ifndef KOVRA_PLATFORM_NATIVE_HOST_H_
#define KOVRA_PLATFORM_NATIVE_HOST_H_

#ifdef _WIN32
#include "platform/win_host.h"
#else
#include "platform/posix_host.h"
#endif

namespace platform {

#ifdef _WIN32
using NativeHost = WinHost;
#else
using NativeHost = PosixHost;
#endif

}  // namespace platform

#endif  // KOVRA_PLATFORM_NATIVE_HOST_H_
