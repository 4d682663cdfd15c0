// The C library's heap is the process's: one allocator for every module.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace utils::platform {

constexpr std::size_t kHeapAlignment = alignof(std::max_align_t);

inline void* HeapAllocate(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
inline void* HeapAllocateZeroed(std::size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }
inline void HeapRelease(void* block) { std::free(block); }

}  // namespace utils::platform
