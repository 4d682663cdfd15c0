// The shader mod's configuration: process-wide values a game mod sets before
// it attaches the mod, read without locks by the handlers afterwards; and the
// injection state that attach sets from the game's block.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "host/objects.hpp"
#include "host/types.hpp"

namespace mods::shader {

using LayoutFilter = std::function<bool(host::device* device, std::span<const host::pipeline_layout_param> params)>;
using LayoutInitFilter = std::function<bool(host::device* device, host::pipeline_layout layout,
                                            std::span<const host::pipeline_layout_param> params)>;

// ---- Configuration ------------------------------------------------------------------

// Register of the injected block on the D3D back ends; -1 takes the first free one.
inline std::int32_t injection_register = -1;
// Register space of the block on Direct3D 12 and Vulkan (Direct3D 10 and 11
// take space 0 only: their block is there whatever this says).
inline std::uint32_t injection_space = 0;
// Never put replacement bytecode into the game's pipeline at creation; always
// build a separate replacement pipeline.
inline bool always_clone_pipelines = false;
// Inject into layouts that already have push constants.
inline bool inject_beside_push_constants = false;
// When set, a layout is changed at creation only if it answers true.
inline LayoutFilter layout_filter;
// Leave the game's layouts alone: build an injection clone of each at init
// and mirror the game's bindings onto it.
inline bool clone_layouts = false;
// Do not hand the custom shaders to the shader utility.
inline bool skip_replacement_registration = false;
// Push the block again on the immediate command list at each present.
inline bool push_at_present = false;
// Direct3D 10/11: put the game's constant buffer back into the injection slot after each draw.
// (Direct3D 9 always puts back the game's values in the block's float registers.)
inline bool restore_game_constant_buffer = false;
// Direct3D 12: deliver the block as a constant-buffer view instead of root constants.
inline bool d3d12_buffer_injection = false;
// When the block does not fit the Direct3D 12 root budget, inject the part that fits.
inline bool allow_partial_injection = true;
// Vulkan: the block's offset is aligned up to this many 32-bit values (0: none).
inline std::uint32_t vulkan_push_constant_alignment = 4;
// Vulkan: the stages of the injected push-constant range (pixel and compute).
inline std::uint32_t vulkan_injection_stages = host::shader_stage::pixel | host::shader_stage::compute;
// Vulkan: the game mod targets hosts that keep push-constant range offsets
// (from 2026-01-17). Older hosts hand a range over as binding 0 and a count in
// bytes and rebuild ranges at other offsets, and nothing tells the kinds
// apart: without this, a layout that has push constants is left unchanged.
inline bool vulkan_host_keeps_range_offsets = false;
// Not 0: the first 32-bit value written when pushing, in place of the layout's offset.
inline std::uint32_t injection_offset_override = 0;
// When set, receives before each push the per-resource value of the
// command's first bound render target; attaching also attaches the resource utility.
inline float* swap_chain_value_target = nullptr;
// When set, a layout is recorded at init only if it answers true.
inline LayoutInitFilter layout_init_filter;

// ---- Injection state (set by Attach) -----------------------------------------------------

// The injected block's 32-bit values, null for no injection, and their number.
inline const void* injection_data = nullptr;
inline std::uint32_t injection_count = 0;

}  // namespace mods::shader
