// A map shared between the test program and a DLL of its own, to show that
// blocks one module allocated another frees, also after the first unloaded.
#pragma once

#include <cstdint>

#include "utils/sharded_map.hpp"

namespace heap_module {

using Map = utils::sharded_map<std::uint64_t, utils::heap_list<std::uint64_t>, utils::table_storage::node>;

// Exported by the DLL: inserts keys [first, first + count), each value the
// list {key, key + 1, key + 2}, and erases the keys in erase_keys.
using FillFn = void (*)(Map* map, std::uint64_t first, std::uint64_t count, const std::uint64_t* erase_keys,
                        std::uint64_t erase_count);

}  // namespace heap_module
