// Allocation from the process heap. Stores shared between add-on modules use
// it so that any module can free what another allocated, also after that
// module has unloaded. Stateless: it adds no bytes to shared layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "utils/platform/heap.hpp"

namespace utils {

// Zero-filled block, or null when the heap is exhausted.
inline void* ProcessHeapAllocZeroed(std::size_t bytes) {
  return platform::HeapAllocateZeroed(bytes);
}
inline void ProcessHeapFree(void* block) { platform::HeapRelease(block); }

template <typename T>
struct process_heap_allocator {
  using value_type = T;

  process_heap_allocator() = default;
  template <typename U>
  constexpr process_heap_allocator(const process_heap_allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= platform::kHeapAlignment, "the process heap aligns to 16 bytes");
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = platform::HeapAllocate(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { ProcessHeapFree(block); }

  template <typename U>
  friend constexpr bool operator==(process_heap_allocator, process_heap_allocator<U>) {
    return true;
  }
};

// A list of a shared record: three pointers (first, end, end of reserved).
template <typename T>
using heap_list = std::vector<T, process_heap_allocator<T>>;
static_assert(sizeof(heap_list<int>) == 24);

}  // namespace utils
