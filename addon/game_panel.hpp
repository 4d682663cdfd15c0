// The game mod's pieces around its setting table: the link buttons and About
// lines at the end of the panel, the presets-off action that restores the
// game's own look, and the swap-chain hook that makes the display's peak the
// default of the peak-brightness setting.
#pragma once

#include <string>
#include <vector>

#include "host/objects.hpp"
#include "utils/settings/setting.hpp"

namespace addon {

// Web addresses of the link buttons, the one place they are kept. The project
// has no pages of its own yet: these sit under the reserved example.org
// domain until it does.
namespace links {
inline constexpr const char* kOrvaneDiscord = "https://example.org/orvane/discord";
inline constexpr const char* kBrightvaultDiscord = "https://example.org/brightvault/discord";
inline constexpr const char* kMoreMods = "https://example.org/orvane/mods";
inline constexpr const char* kGithub = "https://example.org/orvane/source";
inline constexpr const char* kKofi = "https://example.org/quillon/ko-fi";
}  // namespace links

// The five link buttons, then the five About lines, in drawing order.
utils::settings::SettingList PanelItems();

// Opens an address in the user's browser; a failure is ignored.
void OpenAddress(const char* address);

// The (key, value) pairs "Off" applies, in order.
const std::vector<utils::settings::KeyedValue>& PresetsOffValues();
// Presets-off action: the game's own look, applied without saving.
void OnPresetsOff();

// init_swapchain: a known display peak becomes the peak setting's default
// (and reset target). A value that follows the default takes it, target
// included; a stored value or one the player set stays, and the stored
// presets are not touched. A resize asks again: the window may have moved
// to another display.
void OnInitSwapChain(host::swap_chain* swapchain, bool resize);

}  // namespace addon
