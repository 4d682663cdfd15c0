#include "utils/platform/heap.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace utils::platform {

namespace {

// Looked up once per module; a process without the export allocates freely.
bool Refused() {
  static const auto refused = reinterpret_cast<HeapRefusedFn>(dlsym(RTLD_DEFAULT, kHeapRefusedSymbol));
  return refused != nullptr && refused() != 0;
}

}  // namespace

void* HeapAllocate(std::size_t bytes) { return Refused() ? nullptr : std::malloc(bytes == 0 ? 1 : bytes); }
void* HeapAllocateZeroed(std::size_t bytes) { return Refused() ? nullptr : std::calloc(1, bytes == 0 ? 1 : bytes); }
void HeapRelease(void* block) { std::free(block); }

}  // namespace utils::platform
