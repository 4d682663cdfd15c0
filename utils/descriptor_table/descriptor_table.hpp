// DescriptorTableUtil: the descriptor tables the draw-time binding allocates
// per pipeline layout and set, freed with the layout or its device, and, when
// some module asks for it, a mirror of what the game writes into descriptor
// heaps. The store is the payload of the shared type
// {9C947E94-C631-4BAF-B0E8-044D2CDF7426}, seen by every add-on of the
// framework; only the leading module's handlers are registered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/compact_table.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/sharded_map.hpp"
#include "utils/shared/shared_layouts.hpp"
#include "utils/srw_lock.hpp"

namespace utils::descriptor_table {

// ---- Records ------------------------------------------------------------------------

// The module's switch, set before attach: mirror descriptor writes. Off in
// this add-on. Once any module turned the store's switch on it stays on.
inline bool track_descriptors = false;

// Per key layout: the device and the tables allocated per layout parameter
// (set), 0 where none.
struct LayoutTables {
  host::device* device = nullptr;
  heap_list<host::descriptor_table> tables;
};
using LayoutTableMap = sharded_map<host::pipeline_layout, LayoutTables, table_storage::node>;
static_assert(sizeof(LayoutTableMap::entry) == 40);

struct DescriptorStore {
  bool track_descriptors = false;
  std::uint8_t zero[63] = {};
  LayoutTableMap layout_tables;
};
static_assert(sizeof(DescriptorStore) == 1088);
static_assert(offsetof(DescriptorStore, track_descriptors) == 0);
static_assert(offsetof(DescriptorStore, layout_tables) == cross_addon::layout::descriptor_store::layout_tables);

// One descriptor as the game last wrote it: a view handle (types 2 to 5 and
// 10, and the view of a sampler-with-view pair), or buffer, offset and size
// (types 6 and 7), or nothing (samplers).
struct DescriptorSlot {
  std::uint32_t type = 0;  // host::descriptor_type
  std::uint32_t zero = 0;
  std::uint64_t data[3] = {};
};
static_assert(sizeof(DescriptorSlot) == 32);
static_assert(offsetof(DescriptorSlot, data) == 8);

using HeapSlots = compact_table<host::descriptor_heap, heap_list<DescriptorSlot>, table_storage::flat,
                                process_heap_allocator<std::byte>>;

// Attached to each device as private data under kMirrorKey; process heap.
struct DescriptorMirror {
  HeapSlots heaps;
  srw_lock lock;  // guards heaps for a whole update or copy event
  std::uint8_t reserved[80] = {};
};
static_assert(sizeof(DescriptorMirror) == 136);
static_assert(offsetof(DescriptorMirror, lock) == 48);

constexpr host::guid kMirrorKey{0x018fa2c9, 0x7a8b, 0x76dc, {0xbc, 0x84, 0x87, 0xc5, 0x35, 0x74, 0x22, 0x3f}};

// ---- Attach -------------------------------------------------------------------------

// 1: join the shared type, claim init_device, destroy_device and
// destroy_pipeline_layout, and update/copy_descriptor_tables (wanted only
// with track_descriptors); 0: withdraw them and leave.
void Attach(unsigned long reason);

// ---- Handlers ------------------------------------------------------------------------

void OnInitDevice(host::device* device);
void OnDestroyDevice(host::device* device);
void OnDestroyPipelineLayout(host::device* device, host::pipeline_layout layout);
// Both return false: the host's call always goes ahead.
bool OnUpdateDescriptorTables(host::device* device, std::uint32_t count,
                              const host::descriptor_table_update* updates);
bool OnCopyDescriptorTables(host::device* device, std::uint32_t count,
                            const host::descriptor_table_copy* copies);

// ---- For other subsystems ---------------------------------------------------------------

// The table cached under key_layout for param_index, or one allocated from
// allocation_layout and cached. Of two threads racing for the same slot the
// first to store wins; the other frees its table and answers the winner's.
bool GetOrAllocateDescriptorTable(host::device* device, host::pipeline_layout key_layout,
                                  host::pipeline_layout allocation_layout, std::uint32_t param_index,
                                  host::descriptor_table* out_table);

// The shared store, or null when the shared type is unavailable.
DescriptorStore* Store();
// The device's mirror, or null.
DescriptorMirror* MirrorOf(const host::device* device);

}  // namespace utils::descriptor_table
