/*
 * Answers getpid as the unsigned 32-bit id the header declares.
 */
#include "utils/platform/process.hpp"

#include <unistd.h>

namespace utils::platform {

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace utils::platform
