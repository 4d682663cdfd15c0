// What the game mod feeds its custom shaders: the injected constant block and
// the game's settings list, whose values are converted into that block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utils/settings/setting.hpp"

namespace addon {

// Copied unchanged into 13 root constants at b13, space 50, where the custom
// shaders read it as the constant buffer `shader_injection`: the field order
// is a binary contract with shaders/. Each float is the target of one setting.
struct ShaderInjectData {
  float peak_nits;             // ToneMapPeakNits, nits
  float game_nits;             // ToneMapGameNits, nits
  float ui_nits;               // ToneMapUINits, nits
  float gamma_correction;      // 0 sRGB, 1 power 2.2, 2 power 2.4
  float tone_mapper;           // 0 the game's own HDR, above 0 the add-on's grading
  float exposure;              // multiplier, 1 = unchanged
  float highlights;            // slider x 0.02
  float shadows;               // slider x 0.02
  float contrast;              // slider x 0.02
  float saturation;            // slider x 0.02
  float bloom;                 // slider x 0.02, 1 = the game's bloom
  float flare;                 // slider x 0.02, 0 = off
  float highlight_saturation;  // slider x 0.02
};
inline constexpr std::uint32_t kShaderInjectCount = 13;
static_assert(sizeof(ShaderInjectData) == kShaderInjectCount * sizeof(float));
static_assert(sizeof(ShaderInjectData) == 52);
static_assert(offsetof(ShaderInjectData, peak_nits) == 0);
static_assert(offsetof(ShaderInjectData, game_nits) == 4);
static_assert(offsetof(ShaderInjectData, ui_nits) == 8);
static_assert(offsetof(ShaderInjectData, gamma_correction) == 12);
static_assert(offsetof(ShaderInjectData, tone_mapper) == 16);
static_assert(offsetof(ShaderInjectData, exposure) == 20);
static_assert(offsetof(ShaderInjectData, highlights) == 24);
static_assert(offsetof(ShaderInjectData, shadows) == 28);
static_assert(offsetof(ShaderInjectData, contrast) == 32);
static_assert(offsetof(ShaderInjectData, saturation) == 36);
static_assert(offsetof(ShaderInjectData, bloom) == 40);
static_assert(offsetof(ShaderInjectData, flare) == 44);
static_assert(offsetof(ShaderInjectData, highlight_saturation) == 48);

// The process-wide block: zeros until the settings attach loads the values.
extern ShaderInjectData shader_injection;

// The game's settings in drawing order: the thirteen settings, then the link
// buttons and About lines. Built by the first call, which the settings attach
// makes; an unknown key throws std::runtime_error("Unknown setting key: ...").
const utils::settings::SettingList& GameSettings();

}  // namespace addon
