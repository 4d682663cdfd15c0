#include "addon/settings_table.hpp"

#include <vector>

#include "addon/game_panel.hpp"
#include "addon/status.hpp"

namespace addon {

// The settings keep raw pointers to these fields, so the block needs static storage and a fixed
// address. While it is still all zeros, tone_mapper is 0 and VanillaPlusOnly answers false.
ShaderInjectData shader_injection = {};

namespace {

using utils::settings::AlwaysTrue;
using utils::settings::Identity;
using utils::settings::Setting;
using utils::settings::SettingList;

// The grading settings act only while the add-on's tone mapper is chosen.
bool VanillaPlusOnly() { return shader_injection.tone_mapper > 0.0f; }

SettingList BuildGameSettings() {
  ShaderInjectData& block = shader_injection;
  SettingList list = utils::settings::BuildSettings({
      {"ToneMapType",
       {.target = &block.tone_mapper, .default_value = 1,
        .tooltip = "Vanilla: the game's own HDR, untouched.\n"
                   "Vanilla+: the game's own look, with the settings below.",
        .choices = {"Vanilla", "Vanilla+"}, .to_shader = Identity, .visible_when = AlwaysTrue}},
      {"ToneMapPeakNits",
       {.target = &block.peak_nits,
        .tooltip = "Brightness of the brightest highlights, in nits. Set it to your TV or "
                   "monitor's peak (default: the peak Windows reports).",
        .enabled_when = VanillaPlusOnly}},
      {"ToneMapGameNits",
       {.target = &block.game_nits,
        .tooltip = "Overall brightness of the game picture, in nits (the game itself uses 300).",
        .enabled_when = VanillaPlusOnly}},
      {"ToneMapUINits",
       {.target = &block.ui_nits,
        .tooltip = "Brightness of menus, HUD and map, in nits (the game itself uses 300).",
        .enabled_when = VanillaPlusOnly}},
      {"ToneMapGammaCorrection",
       {.target = &block.gamma_correction, .default_value = 1,
        .tooltip = "2.2: deep blacks, as the game looks in SDR. Highlights are not affected.\n"
                   "Off: the game's own HDR blacks, which are greyish.",
        .choices = {"Off", "2.2", "2.4"}, .visible_when = AlwaysTrue}},
      {"ColorGradeExposure",
       {.target = &block.exposure,
        .tooltip = "Brightness of the whole picture. 1.00 = unchanged.",
        .enabled_when = VanillaPlusOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeHighlights",
       {.target = &block.highlights,
        .tooltip = "Brightens or darkens the bright parts of the picture. 50 = unchanged.",
        .enabled_when = VanillaPlusOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeShadows",
       {.target = &block.shadows,
        .tooltip = "Below 50 darkens the shadows, above 50 brightens them. Mid tones and "
                   "highlights stay. 50 = unchanged.",
        .enabled_when = VanillaPlusOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeContrast",
       {.target = &block.contrast,
        .tooltip = "Higher = darker shadows and brighter highlights, mid tones stay. "
                   "50 = unchanged.",
        .enabled_when = VanillaPlusOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeSaturation",
       {.target = &block.saturation,
        .tooltip = "Colour strength of the whole picture. 50 = unchanged.",
        .enabled_when = VanillaPlusOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeHighlightSaturation",
       {.target = &block.highlight_saturation,
        .tooltip = "Colour strength of the brightest parts, like sunsets, lights and clouds. "
                   "50 = unchanged.",
        .enabled_when = VanillaPlusOnly, .visible_when = AlwaysTrue}},
      {"ColorGradeFlare",
       {.target = &block.flare,
        .tooltip = "Darkens the darkest parts of the picture. Mid tones stay. 0 = off.",
        .enabled_when = VanillaPlusOnly, .visible_when = AlwaysTrue}},
      {"FxBloom",
       {.target = &block.bloom, .default_value = 0,
        .tooltip = "Glow around bright areas. 0 = off (default, gives deeper shadows in "
                   "daylight), 50 = the game's own bloom.",
        .enabled_when = VanillaPlusOnly}},
  });
  // No setting of this game depends on the settings mode, so its selector goes;
  // the mode value stays 0. Removed before any load.
  utils::settings::EraseSetting(list, "SettingsMode");
  for (Setting* item : PanelItems()) list.push_back(item);
  for (Setting* item : status::Items()) list.push_back(item);
  return list;
}

}  // namespace

const SettingList& GameSettings() {
  // Built on first use, by the settings attach: an unknown key throws there,
  // inside the entry point, which fails the load cleanly; during static
  // initialisation it would end the game's process.
  static const utils::settings::OwnedSettingList owned{BuildGameSettings()};
  return owned.list;
}

}  // namespace addon
