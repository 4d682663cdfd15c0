/*
 * Makes the link buttons and About lines that BuildGameSettings appends after the game's sliders,
 * and holds two actions that work on the finished table. Presets-off hands a fixed list of key and
 * value pairs to UpdateSettings. The swap-chain hook queries the output once, passes the display
 * mode to the status section, then looks for the peak setting under the settings lock and moves
 * its default if the slider can hold the reported value.
 */
#include "addon/game_panel.hpp"

#include <windows.h>
#include <shellapi.h>

#include <mutex>
#include <optional>

#include "addon/build_stamp.hpp"
#include "addon/settings_table.hpp"
#include "addon/status.hpp"
#include "utils/log.hpp"
#include "utils/settings/settings.hpp"
#include "utils/settings/stored_value.hpp"
#include "utils/swapchain/display_peak.hpp"

namespace addon {

namespace {

using utils::settings::Setting;
using utils::settings::SettingKind;

// The shell's execute record as this 64-bit module passes it.
static_assert(sizeof(SHELLEXECUTEINFOA) == 112);

constexpr std::uint32_t kDiscordTint = 0x5865F2;
constexpr std::uint32_t kGithubTint = 0x2B3137;
constexpr std::uint32_t kKofiTint = 0xFF5A16;

Setting* LinkButton(const char* label, const char* line_group, std::uint32_t tint,
                    const char* address) {
  // Handed out as a raw pointer: the list in GameSettings ends up owning it and deletes it when
  // the module goes.
  auto* button = new Setting();
  button->kind = SettingKind::PushButton;
  button->label = label;
  button->section = "Links";
  button->line_group = line_group;
  button->tint = tint;
  // Captures the pointer, not the text, so an address must outlive its button. The links constants
  // are string literals and do.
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

// Each call allocates a fresh set of ten items, which the caller must delete.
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

void OpenAddress(const char* address) {
  // Zeroing leaves the members not set below null, such as the parent window and the parameters.
  // Windows reads cbSize to recognise the record, so it is set before the call.
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.lpVerb = "open";
  info.lpFile = address;
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExA(&info);
}

// Not the same as resetting to defaults: the table starts ToneMapType at 1, ToneMapGammaCorrection
// at 1 and FxBloom at 0, while this list applies 0, 0 and 50. A slider at 50 reaches the shader as
// 50 x 0.02 = 1.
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

void OnInitSwapChain(host::swap_chain* swapchain, bool /*resize*/) {
  // One query serves the peak and the status section's display line.
  const std::optional<DXGI_OUTPUT_DESC1> desc = utils::swapchain::GetDirectXOutputDesc1(swapchain);
  // Comes before the peak checks, so the status line also follows a display whose peak is missing
  // or refused.
  status::NoteDisplay(desc ? utils::status::DisplayFromColorSpace(static_cast<std::uint32_t>(desc->ColorSpace),
                                                                  desc->MaxLuminance)
                           : utils::status::DisplayFacts{utils::status::DisplayMode::unknown});
  const std::optional<float> peak = desc ? utils::swapchain::PeakNitsOf(*desc) : std::nullopt;
  if (!peak) return;
  // NoteDisplay has released the status lock by now, so this function never holds both locks.
  // Default and reset flag change together under this one.
  const std::lock_guard<std::mutex> guard(utils::settings::SettingsLock());
  for (Setting* setting : GameSettings()) {
    // The list also holds buttons and text lines; they are created without a key and are skipped
    // here.
    if (setting->key != "ToneMapPeakNits") continue;
    // A peak the slider cannot hold (inf, nan, 0, negative, beyond its range)
    // is no peak the display knows: the default stays, and the reset button
    // never puts it into the shaders or the presets.
    if (!utils::settings::WithinRange(*setting, *peak)) {
      // Only the first refused peak is logged; later resizes or displays with another unusable
      // value stay silent.
      static std::once_flag said;
      std::call_once(said, [&] {
        utils::log::Warning(utils::log_text::Line("addon::OnInitSwapChain",
                                                  "Display peak brightness not usable, the default stays: ",
                                                  utils::settings::FormatStoredFloat(*peak)));
      });
      continue;
    }
    setting->default_value = *peak;
    setting->resettable = true;
  }
}

}  // namespace addon
