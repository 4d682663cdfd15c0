#include "examples/lumen/lumen_mod.hpp"
#include "utils/settings/settings.hpp"

namespace lumen {

LumenInjectData shader_injection = {};

namespace {

using utils::settings::AlwaysTrue;
using utils::settings::Identity;
using utils::settings::Setting;
using utils::settings::SettingKind;
using utils::settings::SettingList;

// The grading settings act only while the mod's tone mapper is chosen.
bool LumenHdrOnly() { return shader_injection.tone_mapper > 0.0f; }

Setting* AboutLine(const char* text) {
  auto* line = new Setting();
  line->kind = SettingKind::WrappedText;
  line->label = text;
  line->section = "About";
  return line;
}

SettingList BuildModSettings() {
  LumenInjectData& block = shader_injection;
  // Each key picks the framework's template of that name (label, section,
  // range, conversion); the override sets what differs in this game.
  SettingList list = utils::settings::BuildSettings({
      {"ToneMapType",
       {.target = &block.tone_mapper, .default_value = 1,
        .tooltip = "Vanilla: the game's own picture.\nLumen HDR: the mod's HDR picture, with the settings below.",
        .choices = {"Vanilla", "Lumen HDR"}, .to_shader = Identity, .visible_when = AlwaysTrue}},
      {"ToneMapPeakNits",
       {.target = &block.peak_nits, .default_value = 1000, .resettable = true,
        .tooltip = "Brightness of the brightest highlights, in nits: your display's peak.",
        .enabled_when = LumenHdrOnly}},
      {"ToneMapGameNits",
       {.target = &block.game_nits, .tooltip = "Brightness of scene white, in nits.",
        .enabled_when = LumenHdrOnly}},
      {"ColorGradeExposure",
       {.target = &block.exposure, .tooltip = "Brightness of the whole picture. 1.00 = unchanged.",
        .enabled_when = LumenHdrOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeContrast",
       {.target = &block.contrast, .tooltip = "Around mid grey. 50 = unchanged.",
        .enabled_when = LumenHdrOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeSaturation",
       {.target = &block.saturation, .tooltip = "Colour strength. 50 = unchanged.",
        .enabled_when = LumenHdrOnly, .visible_when = AlwaysTrue}},
  });
  // No setting here depends on the settings mode: its selector goes before
  // any load, and the mode stays "Simple".
  utils::settings::EraseSetting(list, "SettingsMode");
  list.push_back(AboutLine("Lumen Drift HDR, the Orvane framework's worked example"));
  list.push_back(AboutLine("Preset Off or Tone Mapper Vanilla: the game's own picture."));
  return list;
}

}  // namespace

const SettingList& ModSettings() {
  static const utils::settings::OwnedSettingList owned{BuildModSettings()};
  return owned.list;
}

const std::vector<utils::settings::KeyedValue>& PresetsOffValues() {
  // The brightness settings keep what the last preset had.
  static const std::vector<utils::settings::KeyedValue> values = {
      {"ToneMapType", 0},
      {"ColorGradeExposure", 1},
      {"ColorGradeContrast", 50},
      {"ColorGradeSaturation", 50},
  };
  return values;
}

void OnPresetsOff() { utils::settings::UpdateSettings(PresetsOffValues()); }

}  // namespace lumen
