// The current process's id, as the names of the shared types carry it.
#pragma once

#include <cstdint>

namespace utils::platform {

std::uint32_t CurrentProcessId();

}  // namespace utils::platform
