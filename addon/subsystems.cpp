#include "addon/subsystems.hpp"

#include "addon/game_panel.hpp"
#include "addon/settings_table.hpp"
#include "host/binding.hpp"
#include "utils/settings.hpp"
#include "utils/swapchain.hpp"

// Slots the entry point calls; each subsystem fills its own as it lands.
namespace addon {

void AttachSwapChainUtility(unsigned long reason) { utils::swapchain::Attach(reason); }
void ConfigureShaderMod() {}
void RegisterPeakCallback() { host::RegisterEvent<host::event::init_swapchain>(OnInitSwapChain); }
void UnregisterPeakCallback() { host::UnregisterEvent<host::event::init_swapchain>(OnInitSwapChain); }
void AttachSettings(unsigned long reason) {
  utils::settings::Attach(reason, GameSettings(), OnPresetsOff, /*after_preset=*/nullptr);
}
void AttachShaderMod(unsigned long /*reason*/) {}

}  // namespace addon
