/*
 * Keeps one record per pipeline layout handle in a store shared across the process's modules. The
 * event handlers create, refresh and erase records, and the update functions let other code edit
 * the injection facts under the store's lock. A layout's description is copied before the store
 * call that takes it, then moved in. Each record also carries a tag of its device, which tells a
 * reused handle from a layout seen before. Callers check Store() for null, since the shared type
 * may be unavailable.
 */
#include "utils/pipeline_layout/pipeline_layout.hpp"

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/pipeline_layout/layout_description.hpp"
#include "utils/shared/cross_addon.hpp"

namespace utils::pipeline_layout {

namespace {

cross_addon::SharedType<PipelineLayoutStore> g_shared{cross_addon::type_id::pipeline_layout};

// A description copied outside any lock; moved into the record afterwards,
// which cannot fail and keeps every range and sampler where it was copied.
using Description = layout_description::Description<process_heap_allocator>;

Description CopyDescription(std::uint32_t count, const host::pipeline_layout_param* params) {
  return layout_description::Copy<process_heap_allocator>(count, params);
}

// All four lists must move together: params points into table_ranges and ranges_with_samplers, and
// the latter points into static_samplers.
void Assign(PipelineLayoutData& data, Description&& d) noexcept {
  data.params = std::move(d.params);
  data.table_ranges = std::move(d.table_ranges);
  data.static_samplers = std::move(d.static_samplers);
  data.ranges_with_samplers = std::move(d.ranges_with_samplers);
}

constexpr std::size_t kDeviceBytes = sizeof(PipelineLayoutData::device);

void SetDevice(PipelineLayoutData& data, const host::device* device) {
  // Lowest byte first: tag 0x1234 gives device[0] = 0x34, device[1] = 0x12 and zeros in the rest.
  std::uint64_t tag = DeviceTag(device);
  for (std::uint8_t& byte : data.device) {
    byte = static_cast<std::uint8_t>(tag & 0xff);
    tag >>= 8;
  }
}

// Recorded for a device, and not for this one: the handle was the layout of
// a device that went, and is now another layout's.
bool OfAnotherDevice(const PipelineLayoutData& data, const host::device* device) {
  // A recorded tag of 0 means the device is unknown, so such a record counts as this device's and
  // keeps its facts.
  const std::uint64_t recorded = DeviceTagOf(data);
  return recorded != 0 && recorded != DeviceTag(device);
}

// A new layout under a reused handle: the facts go back to their initial
// values, as for a record made now.
void StartOver(PipelineLayoutData& data, host::pipeline_layout layout, const host::device* device) {
  // The description lists are left as they are, so both callers follow this with Assign.
  data.layout = layout;
  data.replacement_layout = {};
  data.injection_layout = {};
  data.injection_index = -1;
  data.cbv_index = -1;
  data.injection_offset = 0;
  data.injected_count = 0;
  data.view_locations.clear();
  data.reserved = 0;
  SetDevice(data, device);
}

std::string NotFound(std::string_view where, host::pipeline_layout layout) {
  return log_text::Line(where, "Pipeline layout not found: ", log_text::Handle(layout.handle));
}

}  // namespace

PipelineLayoutStore* Store() { return cross_addon::PayloadOf(g_shared); }

void StoreFacts(const InjectionFacts& facts, PipelineLayoutData& data) {
  // One layout fills both fields: pipelines are built with the same layout the constants are
  // pushed through.
  data.replacement_layout = facts.injection_layout;
  data.injection_layout = facts.injection_layout;
  data.injection_index = facts.injection_index;
  // The fact is 64 bits wide and the record's field 32, so the value has to fit an int32.
  data.cbv_index = static_cast<std::int32_t>(facts.cbv_index);
  data.injection_offset = facts.injection_offset;
  data.injected_count = facts.injected_count;
}

std::uint64_t DeviceTag(const host::device* device) {
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(device));
  // Shifting by 56 leaves just the top byte. 0x00007FF612345678 gives 0 there and is kept whole;
  // 0x0100000000000000 gives 1, so the tag is 0, unknown. Cutting the byte off instead could give
  // two devices the same tag.
  return address >> (kDeviceBytes * 8) == 0 ? address : 0;
}

std::uint64_t DeviceTagOf(const PipelineLayoutData& data) {
  std::uint64_t tag = 0;
  // Goes from the last byte down to undo SetDevice: bytes 34 12 00 and so on read back as 0x1234.
  for (std::size_t i = kDeviceBytes; i-- > 0;) tag = (tag << 8) | data.device[i];
  return tag;
}

void CopyParams(PipelineLayoutData& data, std::uint32_t param_count,
                const host::pipeline_layout_param* params) {
  // The copy is complete before the first list is replaced, so a throw comes while the record is
  // still untouched.
  Assign(data, CopyDescription(param_count, params));
}

namespace {

using Claim = cross_addon::ClaimRow<cross_addon::NoSwitches>;

// Attach passes this one table both to claim and to detach, so an event added here takes part in
// both.
constexpr Claim kClaims[] = {
    Claim::Of<host::event::init_pipeline_layout, &OnInitPipelineLayout>(),
    Claim::Of<host::event::destroy_pipeline_layout, &OnDestroyPipelineLayout>(),
    Claim::Of<host::event::destroy_device, &OnDestroyDevice>(),
};

}  // namespace

void Attach(unsigned long reason) {
  if (reason == 1) {
    // A repeated attach does nothing. The flag is set only after the claims, so when no
    // participant was obtained a later call with 1 tries to join again.
    if (g_shared.attached) return;
    if (cross_addon::Join(g_shared)) log::Info("PipelineLayoutUtil attached.");
    if (g_shared.participant == nullptr) return;  // type unavailable: no store, no claims
    cross_addon::ClaimAll(g_shared, kClaims, cross_addon::NoSwitches{});
    g_shared.attached = true;
  } else if (reason == 0) {
    cross_addon::Detach(g_shared, kClaims);
  }
}

void OnInitPipelineLayout(host::device* device, std::uint32_t param_count,
                          const host::pipeline_layout_param* params, host::pipeline_layout layout) {
  if (!layout) return;
  PipelineLayoutStore* store = Store();
  if (store == nullptr) return;
  try {
    // Copied ahead of the upsert, so running out of memory here leaves the store unchanged.
    Description copy = CopyDescription(param_count, params);
    store->upsert(layout, [&](PipelineLayoutData& data, bool inserted) {
      // A new record or another device's starts from initial facts. One with an unknown device
      // adopts this device, and one already tagged with it just gets a fresh description; both
      // keep their injection facts.
      if (inserted || OfAnotherDevice(data, device)) StartOver(data, layout, device);
      else if (DeviceTagOf(data) == 0) SetDevice(data, device);
      Assign(data, std::move(copy));
    });
  } catch (const std::bad_alloc&) {
    // Never into the host: the layout stays as it was recorded (or unknown).
    log::Error(log_text::Line("utils::pipeline_layout::OnInitPipelineLayout", "Out of memory copying layout: ",
                              log_text::Handle(layout.handle)));
  }
}

void OnDestroyPipelineLayout(host::device* /*device*/, host::pipeline_layout layout) {
  PipelineLayoutStore* store = Store();
  // Goes by the handle alone; a layout without a record is passed over without a log line.
  if (store == nullptr || !store->contains(layout)) return;
  store->erase(layout);
}

void OnDestroyDevice(host::device* device) {
  PipelineLayoutStore* store = Store();
  const std::uint64_t tag = DeviceTag(device);
  // Tag 0 stands for an unknown device. Without this check, a device with no usable tag would
  // erase every record whose device is unknown.
  if (store == nullptr || tag == 0) return;
  store->erase_all_if([&](const PipelineLayoutStore::entry& e) { return DeviceTagOf(e.value) == tag; });
}

PipelineLayoutData* GetPipelineLayout(host::pipeline_layout layout) {
  PipelineLayoutStore* store = Store();
  // The pointer stays good after the lookup because each record has a node of its own. A missing
  // store and a missing handle both end in the same logged null.
  PipelineLayoutData* data = store != nullptr ? store->find_stable(layout) : nullptr;
  if (data == nullptr) log::Error(NotFound("utils::pipeline_layout::GetPipelineLayout", layout));
  return data;
}

bool UpdatePipelineLayoutData(host::pipeline_layout layout,
                              void (*update)(void* context, PipelineLayoutData& data), void* context) {
  PipelineLayoutStore* store = Store();
  const bool found = store != nullptr && store->modify_if(layout, [&](PipelineLayoutData& data) {
    update(context, data);
    // Set after the callback, so nothing it writes to this byte stays.
    data.reserved = 0;
  });
  if (!found) log::Error(NotFound("utils::pipeline_layout::UpdatePipelineLayoutData", layout));
  return found;
}

bool RecordAndUpdatePipelineLayoutData(host::device* device, host::pipeline_layout layout, std::uint32_t param_count,
                                       const host::pipeline_layout_param* params,
                                       void (*update)(void* context, PipelineLayoutData& data), void* context) {
  PipelineLayoutStore* store = Store();
  if (store == nullptr || !layout) {
    log::Error(NotFound("utils::pipeline_layout::RecordAndUpdatePipelineLayoutData", layout));
    return false;
  }
  auto apply = [&](PipelineLayoutData& data) {
    update(context, data);
    data.reserved = 0;
  };
  // Usually the registry's handler ran first: no copy is made then.
  bool stale = false;
  // First try, on an existing record. A record of another device is only flagged here and update
  // is not run on it, so the facts go to the fresh record below instead.
  const bool found = store->modify_if(layout, [&](PipelineLayoutData& data) {
    stale = OfAnotherDevice(data, device);
    if (stale) return;
    if (DeviceTagOf(data) == 0) SetDevice(data, device);
    apply(data);
  });
  if (found && !stale) return true;
  try {
    Description copy = CopyDescription(param_count, params);
    store->upsert(layout, [&](PipelineLayoutData& data, bool inserted) {
      // Checked again because the record may have changed since the first try. If another thread
      // has recorded this layout meanwhile, the copy is dropped and only the update is applied.
      if (inserted || OfAnotherDevice(data, device)) {
        StartOver(data, layout, device);
        Assign(data, std::move(copy));
      }
      apply(data);
    });
    return true;
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("utils::pipeline_layout::RecordAndUpdatePipelineLayoutData",
                              "Out of memory copying layout: ", log_text::Handle(layout.handle)));
    return false;
  }
}

}  // namespace utils::pipeline_layout
