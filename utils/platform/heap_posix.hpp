// The C library's heap is the process's: one allocator for every module.
// A host that plays memory running out (the simulator's heap-fault) exports
// "HostsimHeapRefused", asked before each allocation (heap_posix.cpp).
#pragma once

#include <cstddef>

namespace utils::platform {

constexpr std::size_t kHeapAlignment = alignof(std::max_align_t);

void* HeapAllocate(std::size_t bytes);
void* HeapAllocateZeroed(std::size_t bytes);
void HeapRelease(void* block);

// int HostsimHeapRefused(void): non-zero when this allocation is to fail.
constexpr const char* kHeapRefusedSymbol = "HostsimHeapRefused";
using HeapRefusedFn = int (*)();

}  // namespace utils::platform
