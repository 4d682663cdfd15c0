// Where the injected block goes on the back ends whose slots are fixed
// (Direct3D 9, OpenGL), read from the host's own layout of the device. Pure
// logic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/types.hpp"

namespace mods::fixed_slots {

// Direct3D 9 takes constants as whole float registers of 4 values.
constexpr std::uint32_t D3D9RegisterValues(std::uint32_t values) {
  return values > UINT32_MAX - 3 ? UINT32_MAX & ~3u : (values + 3) / 4 * 4;
}

// The host's layout's parameter of the pixel-shader float registers: its
// first push-constant parameter for the pixel stage alone. -1 when none.
constexpr std::int32_t D3D9PixelFloatParam(std::span<const host::pipeline_layout_param> params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const host::pipeline_layout_param& p = params[i];
    if (p.type == host::pipeline_layout_param_type::push_constants &&
        p.push_constants.visibility == host::shader_stage::pixel) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

// The first float register of a block of `values` (a multiple of 4) in the
// last pixel-shader float registers of the host's layout, 4 values a
// register. 0 when the layout has none that holds the block.
constexpr std::uint32_t D3D9InjectionRegister(std::span<const host::pipeline_layout_param> params,
                                              std::uint32_t values) {
  const std::int32_t at = D3D9PixelFloatParam(params);
  if (at < 0) return 0;
  const std::uint32_t registers = params[static_cast<std::size_t>(at)].push_constants.count / 4;
  return registers >= values / 4 ? registers - values / 4 : 0;
}

// The game's own values in the block's float registers on one command list
// (Direct3D 9), as its pushes on the host's layout set them: the block's
// push overwrites them, and they are put back after the draw.
struct GameRegisters {
  static constexpr std::uint32_t kRegisters = 64;  // a longer block's later registers are not kept
  std::uint32_t values[kRegisters * 4] = {};
  std::uint64_t set = 0;  // bit per register, from the block's first
};

// Keeps what of a game's push (first and count in 32-bit values) falls into
// the block's registers [reg, reg + registers), whole registers as the host
// writes them. False when nothing did.
constexpr bool NoteGamePush(GameRegisters& kept, std::uint32_t reg, std::uint32_t registers, std::uint32_t first,
                            std::uint32_t count, const std::uint32_t* values) {
  if (registers > GameRegisters::kRegisters) registers = GameRegisters::kRegisters;
  const std::uint64_t from = first / 4, to = from + count / 4;  // the host: count / 4 registers from first / 4
  bool any = false;
  for (std::uint64_t r = from < reg ? reg : from; r < to && r < std::uint64_t{reg} + registers; ++r) {
    const auto i = static_cast<std::uint32_t>(r - reg);
    for (std::uint32_t k = 0; k < 4; ++k) kept.values[i * 4 + k] = values[(r - from) * 4 + k];
    kept.set |= std::uint64_t{1} << i;
    any = true;
  }
  return any;
}

// Each run of registers the game set, in order: fn(first register, count,
// their values).
template <typename Fn>
constexpr void ForEachGameRun(const GameRegisters& kept, std::uint32_t reg, Fn&& fn) {
  std::uint32_t i = 0;
  while (i < GameRegisters::kRegisters) {
    if ((kept.set >> i & 1) == 0) {
      ++i;
      continue;
    }
    std::uint32_t end = i;
    while (end < GameRegisters::kRegisters && (kept.set >> end & 1) != 0) ++end;
    fn(reg + i, end - i, &kept.values[i * 4]);
    i = end;
  }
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
