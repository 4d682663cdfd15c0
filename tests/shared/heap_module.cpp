/*
 * Fills the caller's map from inside the DLL, then erases the listed keys, so an erase key within
 * the filled range ends up absent.
 */
#include "heap_module.hpp"

extern "C" __declspec(dllexport) void HeapModuleFill(heap_module::Map* map, std::uint64_t first,
                                                     std::uint64_t count, const std::uint64_t* erase_keys,
                                                     std::uint64_t erase_count) {
  for (std::uint64_t k = first; k < first + count; ++k) {
    map->try_emplace(k, utils::heap_list<std::uint64_t>{k, k + 1, k + 2});
  }
  for (std::uint64_t i = 0; i < erase_count; ++i) map->erase(erase_keys[i]);
}
