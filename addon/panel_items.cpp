// The panel items of the game mod and the presets-off values: plain setting
// records, no Windows headers, so the panel also builds natively. Opening an
// address (game_panel.cpp) is the one call that reaches the system.
#include "addon/game_panel.hpp"

#include <string>
#include <utility>
#include <vector>

#include "addon/build_stamp.hpp"
#include "utils/settings/settings.hpp"

namespace addon {

namespace {

using utils::settings::Setting;
using utils::settings::SettingKind;

constexpr std::uint32_t kDiscordTint = 0x5865F2;
constexpr std::uint32_t kGithubTint = 0x2B3137;
constexpr std::uint32_t kKofiTint = 0xFF5A16;

Setting* LinkButton(const char* label, const char* line_group, std::uint32_t tint,
                    const char* address) {
  auto* button = new Setting();
  button->kind = SettingKind::PushButton;
  button->label = label;
  button->section = "Links";
  button->line_group = line_group;
  button->tint = tint;
  button->on_change = [address] { OpenAddress(address); };
  return button;
}

Setting* AboutLine(std::string text) {
  auto* line = new Setting();
  line->kind = SettingKind::WrappedText;
  line->label = std::move(text);
  line->section = "About";
  return line;
}

}  // namespace

utils::settings::SettingList PanelItems() {
  return {
      LinkButton("Orvane Discord", "button-line-1", kDiscordTint, links::kOrvaneDiscord),
      LinkButton("Brightvault Discord", "button-line-1", kDiscordTint, links::kBrightvaultDiscord),
      LinkButton("More Mods", "button-line-1", kGithubTint, links::kMoreMods),
      LinkButton("Github", "button-line-1", kGithubTint, links::kGithub),
      LinkButton("Quillon's Ko-Fi", "button-line-2", kKofiTint, links::kKofi),
      AboutLine("Cindral Orvane HDR mod by Merrow"),
      AboutLine("Orvane framework by Quillon"),
      AboutLine("Requires HDR enabled in Windows before the game starts (the game picks HDR or "
                "SDR at startup)."),
      AboutLine("Preset Off or Tone Mapper Vanilla: the game's own picture, untouched."),
      AboutLine(std::string("Build: ") + kBuildStamp),
  };
}

const std::vector<utils::settings::KeyedValue>& PresetsOffValues() {
  // The brightness settings keep what the last preset had.
  static const std::vector<utils::settings::KeyedValue> values = {
      {"ToneMapType", 0},           // "Vanilla": the game's own HDR
      {"ToneMapGammaCorrection", 0},  // "Off": sRGB decoding
      {"ColorGradeExposure", 1},
      {"ColorGradeHighlights", 50},
      {"ColorGradeShadows", 50},
      {"ColorGradeContrast", 50},
      {"ColorGradeSaturation", 50},
      {"FxBloom", 50},              // the game's own bloom
      {"ColorGradeFlare", 0},
      {"ColorGradeHighlightSaturation", 50},
  };
  return values;
}

void OnPresetsOff() { utils::settings::UpdateSettings(PresetsOffValues()); }

}  // namespace addon
