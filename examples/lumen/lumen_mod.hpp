// The Lumen Drift mod's pieces that the entry point hands to the framework:
// the injected block, the settings list with its presets-off action, and the
// custom shader table.
#pragma once

#include <vector>

#include "examples/lumen/lumen_block.hpp"
#include "mods/shader_mod.hpp"
#include "utils/settings/setting.hpp"

namespace lumen {

// The process-wide block: zeros until the settings attach loads the values.
extern LumenInjectData shader_injection;

// The settings in drawing order, then the About lines. Built by the first
// call, which the settings attach makes inside the entry point, so that an
// unknown key fails the load instead of ending the game.
const utils::settings::SettingList& ModSettings();
// The (key, value) pairs the preset "Off" applies, in order.
const std::vector<utils::settings::KeyedValue>& PresetsOffValues();
void OnPresetsOff();

// The one custom shader: the game's final pass, replaced by
// shaders/lumen_grade.hlsl compiled to SPIR-V.
const mods::shader::ReplacementShaderMap& ModShaders();

}  // namespace lumen
