/*
 * Wraps the Win32 process heap, asking for one byte when zero are requested and ignoring the
 * release of a null block.
 */
#pragma once

#include <windows.h>

#include <cstddef>

namespace utils::platform {

constexpr std::size_t kHeapAlignment = MEMORY_ALLOCATION_ALIGNMENT;

inline void* HeapAllocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes); }
inline void* HeapAllocateZeroed(std::size_t bytes) {
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
}
inline void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace utils::platform
