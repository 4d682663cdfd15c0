// utils::swapchain: per device, the description of the swap chain's current
// back buffer, the device's effect runtimes and the colour space to give
// them (pushed into each runtime as it is created); per command list, the
// bound render-target and depth-stencil views, which the draw-time binding
// reads.
//
// The records hang on the host's objects under fixed private-data keys and
// are read and written in place by whichever module handles the event, so
// their layouts are binary interfaces between separately built modules and
// their memory is on the process heap. The handlers are claimed through the
// shared type {852928F5-3C73-4C9D-9D1A-F572B35FBF80} (its payload is one zero
// byte); only the present handler, which uses module state, is registered
// with the host directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/compact_table.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/srw_lock.hpp"

namespace utils::swapchain {

// ---- Records ------------------------------------------------------------------------

// FNV-1a 64 over the handle's 8 bytes, low byte first: the hash of the
// runtime set, the same in every module.
struct fnv1a_hash {
  constexpr std::uint64_t operator()(std::uint64_t handle) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; ++i) {
      h ^= (handle >> (8 * i)) & 0xff;
      h *= 0x100000001b3ull;
    }
    return h;
  }
};
static_assert(fnv1a_hash{}(0) == 0xa8c7f832281a39c5ull);
static_assert(fnv1a_hash{}(0x0123456789abcdefull) == 0x37eb3f3347761c55ull);

// The effect runtimes of a device, by handle: a hash set of 64 bytes.
struct RuntimeSet {
  struct member {};
  compact_table<std::uint64_t, member, table_storage::flat, process_heap_allocator<std::byte>, fnv1a_hash> table;
  std::uint64_t reserved[2] = {};
};
static_assert(sizeof(RuntimeSet) == 64);

// On each device under kDeviceKey.
struct DeviceRecord {
  srw_lock lock;  // guards runtimes and back_buffer_desc
  RuntimeSet runtimes;
  host::resource_desc back_buffer_desc;  // all zero while no swap chain is live
  host::color_space color_space = host::color_space::unknown;  // given to each new runtime
  std::uint32_t reserved = 0;
};
static_assert(sizeof(DeviceRecord) == 128);
static_assert(offsetof(DeviceRecord, runtimes) == 8);
static_assert(offsetof(DeviceRecord, back_buffer_desc) == 72);
static_assert(offsetof(DeviceRecord, color_space) == 120);

// On each command list under kCommandListKey. Only the list's recording
// thread touches it, so it has no lock.
struct CommandListTargets {
  heap_list<host::resource_view> render_targets;  // bound render-target views, in slot order
  host::resource_view depth_stencil = {};  // 0 for none
  std::uint8_t changed = 1;  // set whenever the bound targets are replaced
  std::uint8_t zero0 = 0;
  std::uint8_t render_pass_depth = 0;  // nesting of begin_render_pass
  std::uint8_t zero1[5] = {};
};
static_assert(sizeof(CommandListTargets) == 40);
static_assert(offsetof(CommandListTargets, depth_stencil) == 24);
static_assert(offsetof(CommandListTargets, changed) == 32);
static_assert(offsetof(CommandListTargets, render_pass_depth) == 34);

constexpr host::guid kDeviceKey{0x4721e307, 0x0cf3, 0x4293, {0xb4, 0xa5, 0x40, 0xd0, 0xa4, 0xe6, 0x25, 0x44}};
constexpr host::guid kCommandListKey{0x3cf9a628, 0x8518, 0x4509, {0x84, 0xc3, 0x9f, 0xbe, 0x9a, 0x29, 0x52, 0x12}};

// The frame limiter's target in frames per second; at 0 or below the present
// handler does nothing. Never set in this add-on.
inline float target_frame_rate = 0.0f;

// ---- Attach -------------------------------------------------------------------------

// Passes the reason to the resource utility first, always. Then 1 (once):
// log, join the shared type, claim the device, swap-chain, effect-runtime
// and command-list events, register the present handler. 0 (once attached):
// unregister the present handler, withdraw the claims, leave. Other codes
// are ignored.
void Attach(unsigned long reason);

// ---- Handlers ------------------------------------------------------------------------

void OnInitDevice(host::device* device);
void OnDestroyDevice(host::device* device);
// resize is not looked at: after a resize the current back buffer is described anew.
void OnInitSwapChain(host::swap_chain* swap_chain, bool resize);
void OnDestroySwapChain(host::swap_chain* swap_chain, bool resize);
void OnInitEffectRuntime(host::effect_runtime* runtime);
void OnDestroyEffectRuntime(host::effect_runtime* runtime);
void OnInitCommandList(host::command_list* cmd_list);
void OnDestroyCommandList(host::command_list* cmd_list);
void OnBindRenderTargetsAndDepthStencil(host::command_list* cmd_list, std::uint32_t count,
                                        const host::resource_view* rtvs, host::resource_view dsv);
void OnBeginRenderPass(host::command_list* cmd_list, std::uint32_t count,
                       const host::render_pass_render_target_desc* rts,
                       const host::render_pass_depth_stencil_desc* ds);
void OnEndRenderPass(host::command_list* cmd_list);
void OnPresent(host::command_queue* queue, host::swap_chain* swap_chain, const host::rect* source,
               const host::rect* dest, std::uint32_t dirty_rect_count, const host::rect* dirty_rects);

// ---- For other subsystems ---------------------------------------------------------------

// The records, or null when the object has none (it existed before the
// leader claimed the events).
DeviceRecord* GetDeviceRecord(const host::device* device);
CommandListTargets* GetCommandListTargets(const host::command_list* cmd_list);

// The per-resource value (utils::resource) of the first bound render-target
// view; -1.0 when none is bound.
float FirstRenderTargetValue(const CommandListTargets& targets);

// "srgb_nonlinear", ...; "unknown" outside 1 to 4.
const char* ColorSpaceName(host::color_space space);

}  // namespace utils::swapchain
