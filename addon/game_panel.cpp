#include "addon/game_panel.hpp"

#include <windows.h>
#include <shellapi.h>

#include <mutex>
#include <optional>

#include "addon/settings_table.hpp"
#include "addon/status.hpp"
#include "host/type_helpers.hpp"
#include "utils/log.hpp"
#include "utils/settings/settings.hpp"
#include "utils/settings/stored_value.hpp"
#include "utils/swapchain/display_peak.hpp"

namespace addon {

namespace {

using utils::settings::Setting;

// The shell's execute record as this 64-bit module passes it.
static_assert(sizeof(SHELLEXECUTEINFOA) == 112);

}  // namespace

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

void OnInitSwapChain(host::swap_chain* swapchain, bool /*resize*/) {
  if (host::device* device = swapchain->get_device(); device != nullptr) {
    status::NoteDeviceApi(host::DeviceApiName(device->get_api()));
  }
  // One query serves the peak and the status section's display line.
  const std::optional<DXGI_OUTPUT_DESC1> desc = utils::swapchain::GetDirectXOutputDesc1(swapchain);
  status::NoteDisplay(desc ? status::DisplayFromColorSpace(static_cast<std::uint32_t>(desc->ColorSpace),
                                                                  desc->MaxLuminance)
                           : status::DisplayFacts{status::DisplayMode::unknown});
  const std::optional<float> peak = desc ? utils::swapchain::PeakNitsOf(*desc) : std::nullopt;
  if (!peak) return;
  const std::lock_guard<std::mutex> guard(utils::settings::SettingsLock());
  for (Setting* setting : GameSettings()) {
    if (setting->key != "ToneMapPeakNits") continue;
    // A peak the slider cannot hold (inf, nan, 0, negative, beyond its range)
    // is no peak the display knows: the default stays, and the reset button
    // never puts it into the shaders or the presets.
    if (!utils::settings::WithinRange(*setting, *peak)) {
      static std::once_flag said;
      std::call_once(said, [&] {
        utils::log::Warning(utils::log_text::Line("addon::OnInitSwapChain",
                                                  "Display peak brightness not usable, the default stays: ",
                                                  utils::settings::FormatStoredFloat(*peak)));
      });
      continue;
    }
    // A peak that no stored entry gave and the player did not set follows
    // the display, in the shaders too: out of the box the tone curve aims
    // at what the screen shows.
    utils::settings::ChangeDefault(*setting, *peak);
    setting->resettable = true;
  }
}

}  // namespace addon
