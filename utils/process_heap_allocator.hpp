// Allocation from the process heap. Stores shared between add-on modules use
// it so that any module can free what another allocated, also after that
// module has unloaded. Stateless: it adds no bytes to shared layouts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace utils {

// Zero-filled block, or null when the heap is exhausted.
inline void* ProcessHeapAllocZeroed(std::size_t bytes) {
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
}
inline void ProcessHeapFree(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

template <typename T>
struct process_heap_allocator {
  using value_type = T;

  process_heap_allocator() = default;
  template <typename U>
  constexpr process_heap_allocator(const process_heap_allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= MEMORY_ALLOCATION_ALIGNMENT, "the process heap aligns to 16 bytes");
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = HeapAlloc(GetProcessHeap(), 0, n == 0 ? 1 : n * sizeof(T));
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
