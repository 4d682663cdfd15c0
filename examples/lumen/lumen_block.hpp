// What the Lumen Drift mod feeds its replacement shader, and the shader-mod
// configuration that decides where the block lands. Free of Windows headers:
// the shader's execution test (shader_test.cpp) builds natively from the same
// declarations, so the test and the add-on cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/types.hpp"

namespace lumen {

// The game's final pass (game/tonemap.spv): CRC-32 of its SPIR-V.
inline constexpr std::uint32_t kGameToneMapHash = 0x46D9357A;

// Pushed unchanged as Vulkan push constants before each draw of the replaced
// pass; shaders/lumen_grade.hlsl reads it as LumenInjectData in the same
// field order. Each float is the target of one setting.
struct LumenInjectData {
  float peak_nits;   // ToneMapPeakNits, nits
  float game_nits;   // ToneMapGameNits, nits
  float tone_mapper; // ToneMapType: 0 the game's own picture, 1 the mod's HDR
  float exposure;    // ColorGradeExposure, multiplier, 1 = unchanged
  float contrast;    // ColorGradeContrast, slider x 0.02, 1 = unchanged
  float saturation;  // ColorGradeSaturation, slider x 0.02, 1 = unchanged
};
inline constexpr std::uint32_t kBlockValues = sizeof(LumenInjectData) / 4;
static_assert(sizeof(LumenInjectData) == 24);
static_assert(offsetof(LumenInjectData, saturation) == 20);

// The block's push-constant range is for the pixel stage only: the one stage
// whose shader the mod replaces.
inline constexpr std::uint32_t kInjectionStages = host::shader_stage::pixel;
// Lumen Drift's layouts have no push constants of their own, so the framework
// gives each one new range at value 0, which every kind of Vulkan host builds
// alike. The mod declares no host that keeps range offsets: a layout with
// push constants (a game update could bring one) stays as the game made it,
// and the mod runs on hosts from before 2026-01-17 too.
inline constexpr bool kHostKeepsRangeOffsets = false;

}  // namespace lumen
