#include "addon/subsystems.hpp"

#include "addon/game_panel.hpp"
#include "addon/settings_table.hpp"
#include "addon/shader_table.hpp"
#include "addon/status.hpp"
#include "host/binding.hpp"
#include "mods/developer.hpp"
#include "mods/shader_mod.hpp"
#include "utils/boundary.hpp"
#include "utils/settings/settings.hpp"
#include "utils/swapchain/swapchain.hpp"

// Slots the entry point calls; each subsystem fills its own as it lands.
namespace addon {

void AttachSwapChainUtility(unsigned long reason) { utils::swapchain::Attach(reason); }
void ConfigureShaderMod() {
  mods::shader::always_clone_pipelines = true;
  mods::shader::inject_beside_push_constants = true;
  // Only the game's large root signatures are those of the replaced passes.
  mods::shader::layout_filter = [](host::device*, std::span<const host::pipeline_layout_param> params) {
    return params.size() >= 20;
  };
  mods::shader::injection_register = 13;
  mods::shader::injection_space = 50;
}
void RegisterPeakCallback() { host::RegisterEvent<host::event::init_swapchain>(utils::boundary::Guarded<&OnInitSwapChain>); }
void UnregisterPeakCallback() { host::UnregisterEvent<host::event::init_swapchain>(utils::boundary::Guarded<&OnInitSwapChain>); }
void AttachSettings(unsigned long reason) {
  // Only an attach needs the list, and its first call builds it.
  static const utils::settings::SettingList kNone;
  utils::settings::Attach(reason, reason == 1 ? GameSettings() : kNone, OnPresetsOff, /*after_preset=*/nullptr);
}
void AttachShaderMod(unsigned long reason) { mods::shader::Attach(reason, GameShaders(), &shader_injection); }
void AttachDeveloper(unsigned long reason) { mods::developer::Attach(reason); }
void AttachStatus(unsigned long reason) { status::Attach(reason); }

}  // namespace addon
