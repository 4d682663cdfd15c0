// utils::pipeline_layout: for every pipeline layout the game creates, a
// self-contained copy of its description and the injection facts the shader
// mod attaches to it. One store per process, shared by every add-on of the
// framework (shared type {080A74F2-9A2A-4AF6-BB2C-8D083E0A354D}); records are
// binary interfaces between modules and all their memory is on the process
// heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/compact_table.hpp"
#include "utils/hash_mix.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/sharded_map.hpp"

namespace utils::pipeline_layout {

// ---- Records ------------------------------------------------------------------------

// Where one descriptor of the injected view bindings sits in the injection layout.
struct ViewLocationKey {
  std::uint32_t type = 0;  // host::descriptor_type
  std::uint32_t dx_register_index = 0;
  std::uint32_t dx_register_space = 0;
  friend bool operator==(const ViewLocationKey&, const ViewLocationKey&) = default;
};
struct ViewLocation {
  std::uint32_t param_index = 0;
  std::uint32_t binding_offset = 0;
};
inline std::uint64_t HashValue(const ViewLocationKey& key) {
  return hash_mix::Combine(hash_mix::Combine(key.type, key.dx_register_index), key.dx_register_space);
}
using ViewLocations = compact_table<ViewLocationKey, ViewLocation, table_storage::node,
                                    process_heap_allocator<std::byte>>;

struct PipelineLayoutData {
  // The layout's description, owned by the record: the copied parameters'
  // range pointers point into the lists below.
  heap_list<host::pipeline_layout_param> params;
  heap_list<heap_list<host::descriptor_range>> table_ranges;  // types 0 and 3
  heap_list<heap_list<host::sampler_desc>> static_samplers;  // types 4 and 5
  host::pipeline_layout layout = {};
  // Layout replacement pipelines are built with; 0: injection_layout, then
  // the pipeline's own layout.
  host::pipeline_layout replacement_layout = {};
  host::pipeline_layout injection_layout = {};  // where the injected constants are pushed
  std::int32_t injection_index = -1;  // parameter of the constants in injection_layout; -1 none
  std::int32_t cbv_index = -1;  // register (cbuffer slot) of the injected block
  std::uint32_t injection_offset = 0;  // first 32-bit value of the block in its range
  // Values of the block the injected parameter holds from injection_offset,
  // fewer than the block when it was cut to fit the root budget; 0: not
  // recorded (the whole block), which is what modules built before this
  // field leave in these once-zero bytes.
  std::uint32_t injected_count = 0;
  ViewLocations view_locations;
  std::uint8_t reserved = 0;  // 0 at creation and at every update of the facts
  // The device the layout belongs to: the low 56 bits of its address (user
  // addresses of 64-bit Windows have 47), little-endian; all zero when not
  // known, as modules built before this field leave these once-zero bytes.
  // The record goes with its device, and a layout of another device that
  // gets the same handle never takes its facts (see DeviceTag).
  std::uint8_t device[7] = {};
  heap_list<heap_list<host::descriptor_range_with_static_samplers>> ranges_with_samplers;  // types 4, 5
};
static_assert(sizeof(PipelineLayoutData) == 192);
static_assert(offsetof(PipelineLayoutData, params) == 0);
static_assert(offsetof(PipelineLayoutData, table_ranges) == 24);
static_assert(offsetof(PipelineLayoutData, static_samplers) == 48);
static_assert(offsetof(PipelineLayoutData, layout) == 72);
static_assert(offsetof(PipelineLayoutData, replacement_layout) == 80);
static_assert(offsetof(PipelineLayoutData, injection_layout) == 88);
static_assert(offsetof(PipelineLayoutData, injection_index) == 96);
static_assert(offsetof(PipelineLayoutData, cbv_index) == 100);
static_assert(offsetof(PipelineLayoutData, injection_offset) == 104);
static_assert(offsetof(PipelineLayoutData, injected_count) == 108);
static_assert(offsetof(PipelineLayoutData, view_locations) == 112);
static_assert(sizeof(ViewLocations) == 48);
static_assert(offsetof(PipelineLayoutData, reserved) == 160);
static_assert(offsetof(PipelineLayoutData, device) == 161);
static_assert(offsetof(PipelineLayoutData, ranges_with_samplers) == 168);

// Where a module put the injected block for one layout, in the record's own
// names. StoreFacts is the one place that writes them into a record.
struct InjectionFacts {
  host::pipeline_layout injection_layout = {};  // also the replacement layout
  std::int32_t injection_index = -1;
  std::int32_t descriptor_index = -1;  // the injected descriptor parameter; not recorded
  std::int64_t cbv_index = 0;
  std::uint32_t injection_offset = 0;
  std::uint32_t injected_count = 0;  // 0: the whole block
};
void StoreFacts(const InjectionFacts& facts, PipelineLayoutData& data);

// The device field's value for a device (0 for none, or an address the
// field cannot hold), and the record's.
std::uint64_t DeviceTag(const host::device* device);
std::uint64_t DeviceTagOf(const PipelineLayoutData& data);

// The shared payload: layout handle -> record, each record in a node of its
// own (handle then record, 200 bytes) so that it keeps its address.
using PipelineLayoutStore =
    sharded_map<host::pipeline_layout, PipelineLayoutData, table_storage::node>;
static_assert(sizeof(PipelineLayoutStore) == 1024);
static_assert(sizeof(PipelineLayoutStore::entry) == 200);

// ---- Attach -------------------------------------------------------------------------

// 1: join the shared type and claim init_pipeline_layout and
// destroy_pipeline_layout; 0: withdraw and leave. Other codes are ignored.
void Attach(unsigned long reason);

// ---- Handlers ------------------------------------------------------------------------

// A handle recorded for another device is a new layout: its record starts
// over (description and injection facts).
void OnInitPipelineLayout(host::device* device, std::uint32_t param_count,
                          const host::pipeline_layout_param* params, host::pipeline_layout layout);
void OnDestroyPipelineLayout(host::device* device, host::pipeline_layout layout);
// The device's layouts go with it, also those the game never destroyed.
void OnDestroyDevice(host::device* device);

// ---- For other subsystems ---------------------------------------------------------------

// The layout's record, or null (logged) when it is not recorded. Valid until
// the layout is destroyed.
PipelineLayoutData* GetPipelineLayout(host::pipeline_layout layout);

// Runs update(record) under the sub-map's writer lock. False (logged) when
// the layout is not recorded.
bool UpdatePipelineLayoutData(host::pipeline_layout layout,
                              void (*update)(void* context, PipelineLayoutData& data), void* context);
template <typename Fn>
bool UpdatePipelineLayoutData(host::pipeline_layout layout, Fn&& update) {
  return UpdatePipelineLayoutData(
      layout,
      [](void* context, PipelineLayoutData& data) { (*static_cast<std::remove_reference_t<Fn>*>(context))(data); },
      const_cast<void*>(static_cast<const void*>(std::addressof(update))));
}

// The same, recording the layout from its description first when it is not
// recorded yet. For a module's own init_pipeline_layout handler: the host
// calls the handlers of an event in the order they were registered, and after
// a change of leader the registry's handler (the new leader's) is registered
// after the handlers the modules registered themselves, so it may not have
// run yet. When it runs, it only refreshes the description. A record of the
// same handle for another device is a new layout's: it starts over first.
// False (logged) when the store is unavailable or memory runs out.
bool RecordAndUpdatePipelineLayoutData(host::device* device, host::pipeline_layout layout, std::uint32_t param_count,
                                       const host::pipeline_layout_param* params,
                                       void (*update)(void* context, PipelineLayoutData& data), void* context);
template <typename Fn>
bool RecordAndUpdatePipelineLayoutData(host::device* device, host::pipeline_layout layout, std::uint32_t param_count,
                                       const host::pipeline_layout_param* params, Fn&& update) {
  return RecordAndUpdatePipelineLayoutData(
      device, layout, param_count, params,
      [](void* context, PipelineLayoutData& data) { (*static_cast<std::remove_reference_t<Fn>*>(context))(data); },
      const_cast<void*>(static_cast<const void*>(std::addressof(update))));
}

// Replaces the record's description with a deep copy of params, the lists
// resized to param_count; the injection facts are not touched. On allocation
// failure it throws std::bad_alloc and leaves the record as it was.
void CopyParams(PipelineLayoutData& data, std::uint32_t param_count,
                const host::pipeline_layout_param* params);

// The shared store, or null when the shared type is unavailable.
PipelineLayoutStore* Store();

}  // namespace utils::pipeline_layout
