/*
 * Follows host events to keep one record on each device and one on each command list, and paces
 * presents. The init handlers create the records, later handlers find them again through the
 * host's private data, and the destroy handlers free them; an object without a record is passed
 * over. The device record links two event families: swap-chain events maintain the back-buffer
 * description, while effect-runtime events list the runtimes and hand them the recorded colour
 * space. Command-list records follow binds and render passes. Attach connects all of this to the
 * host and takes it down again.
 */
#include "utils/swapchain/swapchain.hpp"

#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/resource/resource.hpp"
#include "utils/shared/cross_addon.hpp"

namespace utils::swapchain {

namespace {

// The shared type exists only so that the claims have a registry: a single
// zero byte.
// No payload of its own: one zero byte, built by nobody.
cross_addon::SharedType<void> g_shared{cross_addon::TypeInfo{cross_addon::type_id::swapchain, 1, nullptr}};

// The process heap is used because another module may free the record, which rules out a module's
// own allocator. Null when the heap has no memory; the object then simply stays without a record.
template <typename Record>
Record* NewRecord() {
  void* block = ProcessHeapAllocZeroed(sizeof(Record));
  return block != nullptr ? ::new (block) Record() : nullptr;
}

// Counterpart of NewRecord only. The destructor runs first, since the record's containers own
// memory of their own; record must not be null.
template <typename Record>
void DeleteRecord(Record* record) {
  record->~Record();
  ProcessHeapFree(record);
}

// One number serves as private-data value, key in the runtime set and text in the log. Null
// becomes 0.
std::uint64_t HandleOf(const void* object) { return reinterpret_cast<std::uintptr_t>(object); }

// The frame limiter's clock: when the last limited frame was let through.
std::chrono::steady_clock::time_point& LastFrame() {
  // Starts at the clock's epoch, so the first limited frame normally finds its due time long past
  // and goes straight through.
  static std::chrono::steady_clock::time_point last;
  return last;
}

}  // namespace

const char* ColorSpaceName(host::color_space space) {
  switch (space) {
    case host::color_space::srgb_nonlinear: return "srgb_nonlinear";
    case host::color_space::extended_srgb_linear: return "extended_srgb_linear";
    case host::color_space::hdr10_st2084: return "hdr10_st2084";
    case host::color_space::hdr10_hlg: return "hdr10_hlg";
    default: return "unknown";
  }
}

DeviceRecord* GetDeviceRecord(const host::device* device) {
  // The stored number is the record's address, so the 0 written by OnDestroyDevice reads back as
  // null, the same as no record.
  return device != nullptr ? reinterpret_cast<DeviceRecord*>(device->get_private_data(kDeviceKey)) : nullptr;
}

CommandListTargets* GetCommandListTargets(const host::command_list* cmd_list) {
  return cmd_list != nullptr ? reinterpret_cast<CommandListTargets*>(cmd_list->get_private_data(kCommandListKey))
                             : nullptr;
}

float FirstRenderTargetValue(const CommandListTargets& targets) {
  if (targets.render_targets.empty()) return -1.0f;
  return resource::GetResourceValue(targets.render_targets.front());
}

namespace {

using Claim = cross_addon::ClaimRow<cross_addon::NoSwitches>;
using host::event;

// Attach passes this one table both to ClaimAll and to Detach, so a handler added here is also
// withdrawn. OnPresent is absent because it depends on this module's own clock and rate.
constexpr Claim kClaims[] = {
    Claim::Of<event::init_device, &OnInitDevice>(),
    Claim::Of<event::destroy_device, &OnDestroyDevice>(),
    Claim::Of<event::init_swapchain, &OnInitSwapChain>(),
    Claim::Of<event::destroy_swapchain, &OnDestroySwapChain>(),
    Claim::Of<event::init_effect_runtime, &OnInitEffectRuntime>(),
    Claim::Of<event::destroy_effect_runtime, &OnDestroyEffectRuntime>(),
    Claim::Of<event::init_command_list, &OnInitCommandList>(),
    Claim::Of<event::destroy_command_list, &OnDestroyCommandList>(),
    Claim::Of<event::bind_render_targets_and_depth_stencil, &OnBindRenderTargetsAndDepthStencil>(),
    Claim::Of<event::begin_render_pass, &OnBeginRenderPass>(),
    Claim::Of<event::end_render_pass, &OnEndRenderPass>(),
};

}  // namespace

void Attach(unsigned long reason) {
  namespace ca = cross_addon;
  // The resource utility attaches before this one and detaches before it,
  // whatever this utility's own flag says.
  resource::Attach(reason);
  if (reason == 1) {
    // A repeated attach must stop here, or it would join, claim and register the present handler a
    // second time.
    if (g_shared.attached) return;
    g_shared.attached = true;
    log::Info("utils::swapchain attached.");
    ca::Join(g_shared);
    ca::ClaimAll(g_shared, kClaims, ca::NoSwitches{});
    // Module state (the limiter's clock): this module's own, never through the registry.
    host::RegisterEvent<event::present>(boundary::Guarded<&OnPresent>);
  } else if (reason == 0) {
    if (!g_shared.attached) return;
    // Must name the same Guarded wrapper as the registration, since that is the function the host
    // was given.
    host::UnregisterEvent<event::present>(boundary::Guarded<&OnPresent>);
    ca::Detach(g_shared, kClaims);
  }
}

// ---- Devices and swap chains ------------------------------------------------------------

void OnInitDevice(host::device* device) {
  if (device == nullptr) return;
  if (DeviceRecord* record = NewRecord<DeviceRecord>(); record != nullptr) {
    // Stored, then read back through the getter the other handlers use: a record the device did
    // not take could never be found again and would leak.
    device->set_private_data(kDeviceKey, HandleOf(record));
    if (GetDeviceRecord(device) != record) DeleteRecord(record);  // the host kept nothing
  }
}

void OnDestroyDevice(host::device* device) {
  DeviceRecord* record = GetDeviceRecord(device);
  if (record == nullptr) return;
  DeleteRecord(record);
  device->set_private_data(kDeviceKey, 0);
}

void OnInitSwapChain(host::swap_chain* swap_chain, bool /*resize*/) {
  if (swap_chain == nullptr) return;
  host::device* device = swap_chain->get_device();
  // GetDeviceRecord accepts null, so a swap chain without a device also ends at the check below,
  // before device is used.
  DeviceRecord* record = GetDeviceRecord(device);
  if (record == nullptr) return;
  exclusive_guard guard(record->lock);
  // There is one description per device, so with several swap chains on a device the one
  // initialised last is described.
  const host::resource buffer = swap_chain->get_back_buffer(swap_chain->get_current_back_buffer_index());
  record->back_buffer_desc = device->get_resource_desc(buffer);
}

void OnDestroySwapChain(host::swap_chain* swap_chain, bool /*resize*/) {
  if (swap_chain == nullptr) return;
  DeviceRecord* record = GetDeviceRecord(swap_chain->get_device());
  if (record == nullptr) return;
  std::memset(static_cast<void*>(&record->back_buffer_desc), 0, sizeof record->back_buffer_desc);
}

// ---- Effect runtimes ------------------------------------------------------------------------

void OnInitEffectRuntime(host::effect_runtime* runtime) {
  if (runtime == nullptr) return;
  host::device* device = runtime->get_device();
  DeviceRecord* record = GetDeviceRecord(device);
  if (record == nullptr) {
    log::Warning(log_text::Line("utils::swapchain::OnInitEffectRuntime", "No device data: ", HandleOf(device)));
    return;
  }
  host::color_space space;
  bool added = false;
  {
    // The lock covers the table and the copy of the colour space. Logging the result and
    // set_color_space come after its release, so host code run by that call does not run under
    // this lock.
    exclusive_guard guard(record->lock);
    try {
      // second is false when the handle was already listed, and the log line then lacks "(new)".
      // Running out of memory costs only the entry: the runtime is still given its colour space
      // below.
      added = record->runtimes.table.try_emplace(HandleOf(runtime)).second;
    } catch (const std::bad_alloc&) {
      log::Error(log_text::Line("utils::swapchain::OnInitEffectRuntime", "Out of memory recording runtime: ",
                                HandleOf(runtime)));
    }
    space = record->color_space;
  }
  // An unknown space is named "unknown" too; only the level tells it apart.
  const std::string line = log_text::Line("utils::swapchain::OnInitEffectRuntime", "Runtime: ", HandleOf(runtime),
                                          added ? " (new) " : "", ", colorspace: ", ColorSpaceName(space));
  // A fresh record starts at unknown; the runtime then keeps whatever colour space it has.
  if (space != host::color_space::unknown) {
    runtime->set_color_space(space);
    log::Info(line);
  } else {
    log::Warning(line);
  }
}

void OnDestroyEffectRuntime(host::effect_runtime* runtime) {
  if (runtime == nullptr) return;
  DeviceRecord* record = GetDeviceRecord(runtime->get_device());
  if (record == nullptr) return;
  exclusive_guard guard(record->lock);
  // Handles are addresses: one left behind could match a later runtime at the same address, which
  // would then not be logged as new.
  record->runtimes.table.erase(HandleOf(runtime));
}

// ---- Command lists ------------------------------------------------------------------------

void OnInitCommandList(host::command_list* cmd_list) {
  if (cmd_list == nullptr) return;
  if (CommandListTargets* record = NewRecord<CommandListTargets>(); record != nullptr) {
    cmd_list->set_private_data(kCommandListKey, HandleOf(record));
    if (GetCommandListTargets(cmd_list) != record) DeleteRecord(record);  // the host kept nothing
  }
}

void OnDestroyCommandList(host::command_list* cmd_list) {
  CommandListTargets* record = GetCommandListTargets(cmd_list);
  if (record == nullptr) return;
  DeleteRecord(record);
  cmd_list->set_private_data(kCommandListKey, 0);
}

void OnBindRenderTargetsAndDepthStencil(host::command_list* cmd_list, std::uint32_t count,
                                        const host::resource_view* rtvs, host::resource_view dsv) {
  CommandListTargets* record = GetCommandListTargets(cmd_list);
  if (record == nullptr) return;
  // A depth-only bind (no render targets) keeps the listed render targets.
  if (count > 0 && rtvs != nullptr) {
    try {
      // Replaces the whole list: after three views, a bind of one leaves one.
      record->render_targets.assign(rtvs, rtvs + count);
    } catch (const std::bad_alloc&) {
      // An empty list is preferred to the previous views, which are no longer bound;
      // FirstRenderTargetValue then reports -1.
      record->render_targets.clear();
      log::Error(log_text::Line("utils::swapchain::OnBindRenderTargetsAndDepthStencil",
                                "Out of memory listing render targets: ", count));
    }
    record->changed = 1;
  }
  // Taken from each bind, including a depth-only one; a null view means no depth target.
  record->depth_stencil = dsv;
}

void OnBeginRenderPass(host::command_list* cmd_list, std::uint32_t count,
                       const host::render_pass_render_target_desc* rts,
                       const host::render_pass_depth_stencil_desc* ds) {
  CommandListTargets* record = GetCommandListTargets(cmd_list);
  if (record == nullptr) return;
  if (record->render_pass_depth++ != 0) return;  // nested: the outermost pass's targets stay
  // Appended after whatever an earlier bind listed; that list is not emptied.
  if (rts != nullptr) {
    try {
      // Growing once for the whole pass means the pushes below need no further memory, so a
      // failure adds none of this pass's views rather than some. With one view listed and a count
      // of 2, room is made for 3.
      record->render_targets.reserve(record->render_targets.size() + count);
      for (std::uint32_t i = 0; i < count; ++i) record->render_targets.push_back(rts[i].view);
    } catch (const std::bad_alloc&) {
      log::Error(log_text::Line("utils::swapchain::OnBeginRenderPass", "Out of memory listing render targets: ",
                                count));
    }
  }
  // A pass without a depth target drops the view an earlier bind left.
  record->depth_stencil = ds != nullptr ? ds->view : host::resource_view{};
  record->changed = 1;
}

void OnEndRenderPass(host::command_list* cmd_list) {
  CommandListTargets* record = GetCommandListTargets(cmd_list);
  if (record == nullptr) return;
  // An end without its begin (begun before the handler was registered) must
  // not wrap the depth round, which would take every later pass for nested.
  if (record->render_pass_depth == 0) return;
  // Compares the depth before the decrement. For two nested passes the first end takes 2 to 1 and
  // returns; the second takes 1 to 0 and goes on to clear.
  if (record->render_pass_depth-- != 1) return;
  // Views from a bind made before the pass go too, so nothing counts as bound until the next bind
  // or pass.
  record->render_targets.clear();
  record->depth_stencil = {};
  record->changed = 1;
}

// ---- Present ------------------------------------------------------------------------------------

void OnPresent(host::command_queue*, host::swap_chain*, const host::rect*, const host::rect*, std::uint32_t,
               const host::rect*) {
  const float rate = target_frame_rate;
  // Written as a negation so that NaN is refused along with 0 and negative rates; past this point
  // the division is by a positive number.
  if (!(rate > 0.0f)) return;
  using clock = std::chrono::steady_clock;
  // A rate of 60 gives about 16.67 ms, cut down to whole clock ticks.
  const auto interval = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate));
  auto& last = LastFrame();
  const auto due = last + interval;
  auto now = clock::now();
  if (now < due) {
    std::this_thread::sleep_until(due);
    // Records the due time, not the later wake-up, so oversleeping does not add up. With a 10 ms
    // interval and last at 100, a frame at 104 waits for 110; even if it wakes at 111, the next is
    // due at 120.
    now = due;
  }
  // A late frame restarts the rhythm from its own time: due at 110 but arriving at 125, it passes
  // at once and the next is due at 135, with no burst to catch up.
  last = now;
}

}  // namespace utils::swapchain
