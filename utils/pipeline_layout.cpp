/*
 * Keeps a deep copy of each pipeline layout description the host reports, in a store shared
 * through the cross-addon type, so the data can be read after the caller's arrays are gone. The
 * init handler builds the whole copy first, then moves it into the record for that handle; the
 * destroy handler erases the record. Inside a copy the parameters point into sibling lists at the
 * same index, so these lists must be replaced together. Lookups and updates find nothing until
 * Attach has joined the type.
 */
#include "utils/pipeline_layout.hpp"

#include <new>
#include <string>
#include <utility>

#include "utils/cross_addon.hpp"
#include "utils/log.hpp"

namespace utils::pipeline_layout {

namespace {

using host::pipeline_layout_param_type;

constexpr cross_addon::TypeInfo kType = cross_addon::MakeType<PipelineLayoutStore>(cross_addon::type_id::pipeline_layout);
cross_addon::Handle g_shared{&kType};
// Set only once both events are claimed, so an attach that found the type unavailable can be tried
// again.
bool g_attached = false;

constexpr std::uint32_t kUnbounded = 0xffffffff;

// A description copied outside any lock; moved into the record afterwards,
// which cannot fail and keeps every range and sampler where it was copied.
struct Description {
  // The pointers inside these entries lead into the lists below, where slot i belongs to parameter
  // i.
  heap_list<host::pipeline_layout_param> params;
  heap_list<heap_list<host::descriptor_range>> table_ranges;
  heap_list<heap_list<host::sampler_desc>> static_samplers;
  heap_list<heap_list<host::descriptor_range_with_static_samplers>> ranges_with_samplers;
};

// Requires table_ranges to have its final size already, since the parameter keeps the address of
// its slot's buffer.
void CopyRanges(Description& d, std::size_t i) {
  auto& table = d.params[i].descriptor_table;
  if (table.count == 0) {
    // Nothing to own; the game's pointer would dangle once it frees it.
    table.ranges = nullptr;
    return;
  }
  auto& ranges = d.table_ranges[i];
  ranges.assign(table.ranges, table.ranges + table.count);
  table.ranges = ranges.data();
}

void CopyRangesWithSamplers(Description& d, std::size_t i) {
  auto& table = d.params[i].descriptor_table_with_static_samplers;
  if (table.count == 0) {
    table.ranges = nullptr;
    return;
  }
  auto& ranges = d.ranges_with_samplers[i];
  ranges.assign(table.ranges, table.ranges + table.count);
  // An unbounded count is no array length, so such a range must neither be summed nor copied from;
  // its sampler pointer becomes null.
  auto has_samplers = [](const host::descriptor_range_with_static_samplers& r) {
    return r.static_samplers != nullptr && r.count != kUnbounded && r.count != 0;
  };
  // Example: three ranges with samplers and counts 2, unbounded and 3 give a total of 5; their
  // pointers end up at element 0, null and element 2.
  std::size_t total = 0;
  for (const auto& r : ranges) {
    if (has_samplers(r)) total += r.count;
  }
  // Reserved up front: the ranges point into this list, which must not move.
  auto& samplers = d.static_samplers[i];
  samplers.reserve(total);
  for (auto& r : ranges) {
    if (!has_samplers(r)) {
      r.static_samplers = nullptr;
      continue;
    }
    // Taken before the insert, while the size is still the offset at which this range's samplers
    // will start.
    const host::sampler_desc* first = samplers.data() + samplers.size();
    samplers.insert(samplers.end(), r.static_samplers, r.static_samplers + r.count);
    r.static_samplers = first;
  }
  table.ranges = ranges.data();
}

// A nonzero count needs a non-null array. The copied parameters first still hold the caller's
// pointers; the loop redirects those of the four table types to owned memory.
Description CopyDescription(std::uint32_t count, const host::pipeline_layout_param* params) {
  Description d;
  if (count != 0) d.params.assign(params, params + count);
  d.table_ranges.resize(count);
  d.static_samplers.resize(count);
  d.ranges_with_samplers.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    switch (d.params[i].type) {
      case pipeline_layout_param_type::descriptor_table:
      case pipeline_layout_param_type::push_descriptors_with_ranges:
        CopyRanges(d, i);
        break;
      case pipeline_layout_param_type::descriptor_table_with_static_samplers:
      case pipeline_layout_param_type::push_descriptors_with_static_samplers:
        CopyRangesWithSamplers(d, i);
        break;
      default:
        break;  // no pointers
    }
  }
  return d;
}

// Frees what the record held before, so range and sampler pointers read from it earlier become
// invalid.
void Assign(PipelineLayoutData& data, Description&& d) noexcept {
  data.params = std::move(d.params);
  data.table_ranges = std::move(d.table_ranges);
  data.static_samplers = std::move(d.static_samplers);
  data.ranges_with_samplers = std::move(d.ranges_with_samplers);
}

std::string NotFound(const char* function, host::pipeline_layout layout) {
  return std::string("utils::pipeline_layout::") + function + "(Pipeline layout not found: " +
         log_text::Handle(layout.handle) + ")";
}

}  // namespace

PipelineLayoutStore* Store() { return cross_addon::PayloadOf<PipelineLayoutStore>(g_shared); }

// The copy is complete before the record is touched, so running out of memory leaves the record
// unchanged. Takes no lock itself.
void CopyParams(PipelineLayoutData& data, std::uint32_t param_count,
                const host::pipeline_layout_param* params) {
  Assign(data, CopyDescription(param_count, params));
}

// Joining comes first because claims go through the participant; on detach both events are
// withdrawn before leaving. Other reasons do nothing.
void Attach(unsigned long reason) {
  if (reason == 1) {
    if (g_attached) return;
    if (cross_addon::Join(g_shared)) log::Info("PipelineLayoutUtil attached.");
    if (g_shared.participant == nullptr) return;  // type unavailable: no store, no claims
    cross_addon::ClaimEvent<host::event::init_pipeline_layout>(g_shared, &OnInitPipelineLayout, true);
    cross_addon::ClaimEvent<host::event::destroy_pipeline_layout>(g_shared, &OnDestroyPipelineLayout, true);
    g_attached = true;
  } else if (reason == 0) {
    if (!g_attached) return;
    cross_addon::WithdrawEvent<host::event::init_pipeline_layout>(g_shared, &OnInitPipelineLayout);
    cross_addon::WithdrawEvent<host::event::destroy_pipeline_layout>(g_shared, &OnDestroyPipelineLayout);
    cross_addon::Leave(g_shared);
    g_attached = false;
  }
}

void OnInitPipelineLayout(host::device* /*device*/, std::uint32_t param_count,
                          const host::pipeline_layout_param* params, host::pipeline_layout layout) {
  if (!layout) return;
  PipelineLayoutStore* store = Store();
  if (store == nullptr) return;
  // A count without an array (the host's "wrong count" case) has nothing to copy.
  if (params == nullptr) param_count = 0;
  try {
    Description copy = CopyDescription(param_count, params);
    // A handle initialised again keeps its record, and only the four description lists are
    // replaced.
    store->upsert(layout, [&](PipelineLayoutData& data, bool inserted) {
      if (inserted) data.layout = layout;
      Assign(data, std::move(copy));
    });
  } catch (const std::bad_alloc&) {
    // Never into the host: the layout stays as it was recorded (or unknown).
    log::Error("utils::pipeline_layout::OnInitPipelineLayout(Out of memory copying layout: " +
               log_text::Handle(layout.handle) + ")");
  }
}

void OnDestroyPipelineLayout(host::device* /*device*/, host::pipeline_layout layout) {
  PipelineLayoutStore* store = Store();
  if (store == nullptr || !store->contains(layout)) return;
  store->erase(layout);
}

// Returns the stored record, not a copy: a later init of the same handle rewrites it and a destroy
// erases it. Null, with an error logged, when there is no store or record.
PipelineLayoutData* GetPipelineLayout(host::pipeline_layout layout) {
  PipelineLayoutStore* store = Store();
  PipelineLayoutData* data = store != nullptr ? store->find_stable(layout) : nullptr;
  if (data == nullptr) log::Error(NotFound("GetPipelineLayout", layout));
  return data;
}

// The callback runs inside the map's modify_if, and reserved is zeroed afterwards whatever it
// wrote there. Without a store or record it is not called, and the result is false.
bool UpdatePipelineLayoutData(host::pipeline_layout layout,
                              void (*update)(void* context, PipelineLayoutData& data), void* context) {
  PipelineLayoutStore* store = Store();
  const bool found = store != nullptr && store->modify_if(layout, [&](PipelineLayoutData& data) {
    update(context, data);
    data.reserved = 0;
  });
  if (!found) log::Error(NotFound("UpdatePipelineLayoutData", layout));
  return found;
}

}  // namespace utils::pipeline_layout
