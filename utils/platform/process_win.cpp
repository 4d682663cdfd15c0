/*
 * Answers the Win32 process id, already an unsigned 32-bit value.
 */
#include "utils/platform/process.hpp"

#include <windows.h>

namespace utils::platform {

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace utils::platform
