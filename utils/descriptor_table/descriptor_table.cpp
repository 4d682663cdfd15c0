/*
 * Caches the descriptor tables allocated per pipeline layout and mirrors descriptor writes per
 * device. Attach joins the shared store and claims the host events; from then on init_device gives
 * each device its mirror, update and copy events fill it, and the destroy events release tables
 * and mirror. The table cache lives in the shared store, while a mirror hangs off its device as
 * private data and is changed under its own lock. GetOrAllocateDescriptorTable is called directly
 * rather than from an event, and works only while Store() answers a store.
 */
#include "utils/descriptor_table/descriptor_table.hpp"

#include <cstring>
#include <new>
#include <vector>

#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/shared/cross_addon.hpp"

namespace utils::descriptor_table {

namespace {

cross_addon::SharedType<DescriptorStore> g_shared{cross_addon::type_id::descriptor_table};

// Where a table's binding lives: its heap and the slot in it. The host
// answers nothing, so a heap still 0 afterwards means it placed the table in
// none (a table it does not know).
bool HeapOffset(const host::device* device, host::descriptor_table table, std::uint32_t binding,
                std::uint32_t array_offset, host::descriptor_heap* heap, std::uint32_t* offset) {
  *heap = {};
  *offset = 0;
  // Both outputs were zeroed first because the result is judged by the heap handle alone, not by a
  // status from the call.
  device->get_descriptor_heap_offset(table, binding, array_offset, heap, offset);
  return static_cast<bool>(*heap);
}

// What the mirror keeps of a descriptor: the view of a view or of a sampler
// with its view, the whole range of a buffer, nothing of a sampler.
DescriptorSlot SlotOf(host::descriptor_type type, const void* descriptors, std::uint32_t index) {
  using T = host::descriptor_type;
  // Starts with zeroed data, so a sampler, or a type the switch does not list, yields a slot that
  // carries its type and no payload.
  DescriptorSlot slot;
  slot.type = static_cast<std::uint32_t>(type);
  static_assert(sizeof(host::buffer_range) <= sizeof slot.data && sizeof(host::resource_view) <= sizeof slot.data);
  switch (type) {
    case T::texture_shader_resource_view:
    case T::texture_unordered_access_view:
    case T::buffer_shader_resource_view:
    case T::buffer_unordered_access_view:
    case T::acceleration_structure: {
      const host::resource_view view = static_cast<const host::resource_view*>(descriptors)[index];
      std::memcpy(&slot.data[0], &view, sizeof view);
      break;
    }
    // Only the view half of the pair is kept; the slot's type still says it came from a pair.
    case T::sampler_with_resource_view: {
      const host::resource_view view = static_cast<const host::sampler_with_resource_view*>(descriptors)[index].view;
      std::memcpy(&slot.data[0], &view, sizeof view);
      break;
    }
    case T::constant_buffer:
    case T::shader_storage_buffer: {
      const host::buffer_range range = static_cast<const host::buffer_range*>(descriptors)[index];
      std::memcpy(&slot.data[0], &range, sizeof range);
      break;
    }
    case T::sampler:
      break;
  }
  return slot;
}

// Frees the non-zero tables of one key layout in one call.
void FreeTables(const LayoutTables& entry) {
  // An entry without a device has nobody to free its tables through.
  if (entry.device == nullptr) return;
  std::vector<host::descriptor_table> live;
  for (host::descriptor_table t : entry.tables) {
    // Parameters that never got a table are 0 in the list, so tables {0, A, 0, B} become one call
    // with {A, B}.
    if (t) live.push_back(t);
  }
  if (!live.empty()) entry.device->free_descriptor_tables(static_cast<std::uint32_t>(live.size()), live.data());
}

// The mirror was built by placement new in a process heap block, so it is torn down in two steps,
// destructor then free, never with delete. Setting the private data to 0 makes later MirrorOf
// calls on this device answer null.
void DestroyMirror(host::device* device) {
  DescriptorMirror* mirror = MirrorOf(device);
  if (mirror == nullptr) return;
  mirror->~DescriptorMirror();
  ProcessHeapFree(mirror);
  device->set_private_data(kMirrorKey, 0);
}

}  // namespace

DescriptorStore* Store() { return cross_addon::PayloadOf(g_shared); }

// The private data is a plain 64-bit value holding the mirror's address; 0 comes back as null, so
// callers must test the result.
DescriptorMirror* MirrorOf(const host::device* device) {
  if (device == nullptr) return nullptr;
  return reinterpret_cast<DescriptorMirror*>(device->get_private_data(kMirrorKey));
}

namespace {

struct Switches {
  bool track_descriptors;
};
using Claim = cross_addon::ClaimRow<Switches>;
using host::event;

// Judges this module's own switch when claiming. The handlers test the store's switch instead,
// which another module may have turned on.
bool Tracks(const Switches& s) { return s.track_descriptors; }

constexpr Claim kClaims[] = {
    Claim::Of<event::init_device, &OnInitDevice>(),
    Claim::Of<event::destroy_device, &OnDestroyDevice>(),
    Claim::Of<event::destroy_pipeline_layout, &OnDestroyPipelineLayout>(),
    Claim::Of<event::update_descriptor_tables, &OnUpdateDescriptorTables>(&Tracks),
    Claim::Of<event::copy_descriptor_tables, &OnCopyDescriptorTables>(&Tracks),
};

}  // namespace

void Attach(unsigned long reason) {
  if (reason == 1) {
    if (g_shared.attached) return;
    const bool activated = cross_addon::JoinFolding(g_shared, [](DescriptorStore& store) {
      // Only ever turns the shared switch on. Copying the module's value outright would let a
      // module with the switch off cancel another's request.
      if (track_descriptors) store.track_descriptors = true;
    });
    if (g_shared.participant == nullptr) return;  // type unavailable: no store, no claims
    if (activated) log::Info("DescriptorTableUtil attached.");
    cross_addon::ClaimAll(g_shared, kClaims, Switches{track_descriptors});
    g_shared.attached = true;
  } else if (reason == 0) {
    cross_addon::Detach(g_shared, kClaims);
  }
}

// Looks in the cache, allocates on a miss, then looks again while storing. The allocation happens
// before the entry is touched, so a thread that loses the race holds a table no other caller has
// been given and can free it at once. False means out_table was left unwritten.
bool GetOrAllocateDescriptorTable(host::device* device, host::pipeline_layout key_layout,
                                  host::pipeline_layout allocation_layout, std::uint32_t param_index,
                                  host::descriptor_table* out_table) {
  if (device == nullptr || !key_layout || !allocation_layout || out_table == nullptr) return false;
  DescriptorStore* store = Store();
  if (store == nullptr) return false;

  host::descriptor_table cached{};
  store->layout_tables.if_contains(key_layout, [&](const LayoutTables& entry) {
    if (param_index < entry.tables.size()) cached = entry.tables[param_index];
  });
  if (cached) {
    *out_table = cached;
    return true;
  }

  host::descriptor_table fresh{};
  // A call that reports success but hands back a zero handle counts as failure, since 0 marks an
  // empty place in the list.
  if (!device->allocate_descriptor_tables(1, allocation_layout, param_index, &fresh) || !fresh) return false;

  host::descriptor_table winner{};
  try {
    store->layout_tables.upsert(key_layout, [&](LayoutTables& entry, bool inserted) {
      // The device is recorded with the entry because freeing needs it later, and OnDestroyDevice
      // picks entries by it.
      if (inserted) entry.device = device;
      if (param_index < entry.tables.size() && entry.tables[param_index]) {
        winner = entry.tables[param_index];  // another thread stored one meanwhile
        return;
      }
      // Grows just far enough: param_index 2 on an empty list gives three places, with 0 and 1
      // left empty for later requests.
      if (entry.tables.size() <= param_index) entry.tables.resize(std::size_t{param_index} + 1);
      entry.tables[param_index] = fresh;
    });
  } catch (const std::bad_alloc&) {
    // Nothing cached: the request fails and the caller falls back.
    device->free_descriptor_tables(1, &fresh);
    return false;
  }
  if (winner) {
    device->free_descriptor_tables(1, &fresh);
    *out_table = winner;
    return true;
  }
  *out_table = fresh;
  return true;
}

void OnDestroyPipelineLayout(host::device* /*device*/, host::pipeline_layout layout) {
  DescriptorStore* store = Store();
  if (store == nullptr || !layout) return;
  // The tables are freed inside the callback, while the entry still exists; returning true then
  // drops the entry.
  store->layout_tables.erase_if(layout, [](LayoutTables& entry) {
    FreeTables(entry);
    return true;
  });
}

// Gives every device a mirror whatever the tracking switch says, so the update and copy handlers
// find one if the switch is on. Without memory the device simply has none, and those handlers
// return early.
void OnInitDevice(host::device* device) {
  if (device == nullptr) return;
  void* block = ProcessHeapAllocZeroed(sizeof(DescriptorMirror));
  if (block == nullptr) return;
  auto* mirror = ::new (block) DescriptorMirror();
  device->set_private_data(kMirrorKey, reinterpret_cast<std::uint64_t>(mirror));
  // Reading the value back is the only test that it was stored. If it was not, nothing else refers
  // to the mirror, and it is released here.
  if (MirrorOf(device) != mirror) {  // the host kept nothing
    mirror->~DescriptorMirror();
    ProcessHeapFree(mirror);
  }
}

// Frees the device's cached tables through the device itself, so this has to run while the device
// can still take calls. Entries of other devices stay.
void OnDestroyDevice(host::device* device) {
  if (device == nullptr) return;
  if (DescriptorStore* store = Store(); store != nullptr) {
    store->layout_tables.erase_all_if([device](LayoutTableMap::entry& e) {
      if (e.value.device != device) return false;
      FreeTables(e.value);
      return true;
    });
  }
  DestroyMirror(device);
}

// Writes each update into the slot list of the heap its table lives in. With offset 10 and count 4
// the list grows to at least 14 slots, and slots 10 to 13 are filled.
bool OnUpdateDescriptorTables(host::device* device, std::uint32_t count,
                              const host::descriptor_table_update* updates) {
  DescriptorStore* store = Store();
  if (store == nullptr || !store->track_descriptors || count == 0 || updates == nullptr) return false;
  DescriptorMirror* mirror = MirrorOf(device);
  if (mirror == nullptr) return false;
  try {
    // Held over the whole batch, so the lists cannot be resized by another event halfway through.
    exclusive_guard guard(mirror->lock);
    for (std::uint32_t i = 0; i < count; ++i) {
      const host::descriptor_table_update& update = updates[i];
      host::descriptor_heap heap{};
      std::uint32_t offset = 0;
      if (!HeapOffset(device, update.table, update.binding, update.array_offset, &heap, &offset)) continue;
      auto& slots = mirror->heaps.try_emplace(heap).first->value;
      const std::size_t end = std::size_t{offset} + update.count;
      if (slots.size() < end) slots.resize(end);
      // Without descriptor data the list has been grown, but existing slots keep their contents.
      if (update.descriptors == nullptr) continue;
      for (std::uint32_t j = 0; j < update.count; ++j) {
        slots[std::size_t{offset} + j] = SlotOf(update.type, update.descriptors, j);
      }
    }
  } catch (const std::bad_alloc&) {
    // Updates mirrored before the failure stay; the rest of the batch is missing from the mirror,
    // while the host's own call is unaffected.
    log::Error("utils::descriptor_table::OnUpdateDescriptorTables(Out of memory mirroring descriptors)");
  }
  return false;
}

// Repeats the host's copies inside the mirror, in order, so a later copy sees what an earlier one
// in the same batch wrote.
bool OnCopyDescriptorTables(host::device* device, std::uint32_t count,
                            const host::descriptor_table_copy* copies) {
  DescriptorStore* store = Store();
  if (store == nullptr || !store->track_descriptors || count == 0 || copies == nullptr) return false;
  DescriptorMirror* mirror = MirrorOf(device);
  if (mirror == nullptr) return false;
  try {
    exclusive_guard guard(mirror->lock);
    for (std::uint32_t i = 0; i < count; ++i) {
      const host::descriptor_table_copy& copy = copies[i];
      if (copy.count == 0) continue;
      host::descriptor_heap source_heap{}, dest_heap{};
      std::uint32_t source_offset = 0, dest_offset = 0;
      if (!HeapOffset(device, copy.source_table, copy.source_binding, copy.source_array_offset, &source_heap,
                      &source_offset) ||
          !HeapOffset(device, copy.dest_table, copy.dest_binding, copy.dest_array_offset, &dest_heap, &dest_offset)) {
        continue;
      }
      const auto* source = mirror->heaps.find(source_heap);
      // The source must be known in full: offset 6 with count 4 needs 10 slots. Otherwise the copy
      // is skipped and the destination keeps its earlier slots.
      if (source == nullptr || source->value.size() < std::size_t{source_offset} + copy.count) continue;
      auto& dest = mirror->heaps.try_emplace(dest_heap).first->value;
      if (dest.size() < std::size_t{dest_offset} + copy.count) dest.resize(std::size_t{dest_offset} + copy.count);
      // Found again: the insertion may have moved the entries, and source and
      // destination may be the same list.
      const auto& from = mirror->heaps.find(source_heap)->value;
      // memmove because the ranges may overlap: copying 4 slots from 0 to 2 in one heap shares
      // slots 2 and 3.
      std::memmove(static_cast<void*>(dest.data() + dest_offset), from.data() + source_offset,
                   sizeof(DescriptorSlot) * copy.count);
    }
  } catch (const std::bad_alloc&) {
    log::Error("utils::descriptor_table::OnCopyDescriptorTables(Out of memory mirroring descriptors)");
  }
  return false;
}

}  // namespace utils::descriptor_table
