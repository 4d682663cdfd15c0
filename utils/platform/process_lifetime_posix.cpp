#include "utils/platform/process_lifetime.hpp"

// LeakSanitizer's, present only in a process that runs it (weak: null otherwise).
extern "C" void __lsan_ignore_object(const void* block) __attribute__((weak));

namespace utils::platform {

void KeepForProcess(const void* block) {
  if (block != nullptr && &__lsan_ignore_object != nullptr) __lsan_ignore_object(block);
}

}  // namespace utils::platform
