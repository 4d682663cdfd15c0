#include "utils/platform/process_lifetime.hpp"

namespace utils::platform {

// No leak checker runs in the game's process.
void KeepForProcess(const void*) {}

}  // namespace utils::platform
