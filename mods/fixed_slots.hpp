// Where the injected block goes on the back ends whose slots are fixed
// (Direct3D 9, OpenGL), read from the host's own layout of the device. Pure
// logic.
#pragma once

#include <cstdint>
#include <span>

#include "host/types.hpp"

namespace mods::fixed_slots {

// Direct3D 9 takes constants as whole float registers of 4 values.
constexpr std::uint32_t D3D9RegisterValues(std::uint32_t values) {
  return values > UINT32_MAX - 3 ? UINT32_MAX & ~3u : (values + 3) / 4 * 4;
}

// The first float register of a block of `values` (a multiple of 4) in the
// last pixel-shader float registers of the host's layout: its first
// push-constant parameter for the pixel stage alone holds them, 4 values a
// register. 0 when the layout has none that holds the block.
constexpr std::uint32_t D3D9InjectionRegister(std::span<const host::pipeline_layout_param> params,
                                              std::uint32_t values) {
  for (const host::pipeline_layout_param& p : params) {
    if (p.type != host::pipeline_layout_param_type::push_constants ||
        p.push_constants.visibility != host::shader_stage::pixel) {
      continue;
    }
    const std::uint32_t registers = p.push_constants.count / 4;
    return registers >= values / 4 ? registers - values / 4 : 0;
  }
  return 0;
}

// OpenGL: the last uniform-buffer binding of the host's layout (its
// constant-buffer parameter holds every binding of the driver); 0 when it
// has none.
constexpr std::uint32_t GlInjectionBinding(std::span<const host::pipeline_layout_param> params) {
  for (const host::pipeline_layout_param& p : params) {
    if (p.type == host::pipeline_layout_param_type::push_descriptors &&
        p.push_descriptors.type == host::descriptor_type::constant_buffer && p.push_descriptors.count != 0) {
      return p.push_descriptors.dx_register_index + p.push_descriptors.count - 1;
    }
  }
  return 0;
}

}  // namespace mods::fixed_slots
