// The Lumen Drift mod's entry point: finds the host, registers the add-on,
// fetches the ImGui table, configures the shader mod and attaches the
// settings, the shader mod and developer mode.
#include <windows.h>

#include "examples/lumen/lumen_mod.hpp"
#include "host/binding.hpp"
#include "mods/developer.hpp"
#include "utils/module_entry.hpp"
#include "utils/settings/settings.hpp"

// The host lists the add-on by these two exported strings.
extern "C" {
__declspec(dllexport) const char* NAME = "Orvane";
__declspec(dllexport) const char* DESCRIPTION = "Orvane for Lumen Drift";
}

namespace {

void ConfigureShaderMod() {
  // The game's pipeline keeps its own shader, and the replacement is built
  // beside it and bound over it: developer mode can then still dump the
  // game's bytecode and swap a live file in at a reload.
  mods::shader::always_clone_pipelines = true;
  mods::shader::vulkan_host_keeps_range_offsets = lumen::kHostKeepsRangeOffsets;
  mods::shader::vulkan_injection_stages = lumen::kInjectionStages;
}

void AttachSettings(unsigned long reason) {
  // Only an attach needs the list, and its first call builds it.
  static const utils::settings::SettingList kNone;
  utils::settings::Attach(reason, reason == 1 ? lumen::ModSettings() : kNone, lumen::OnPresetsOff,
                          /*after_preset=*/nullptr);
}

void AttachShaderMod(unsigned long reason) {
  mods::shader::Attach(reason, lumen::ModShaders(), &lumen::shader_injection);
}

bool AttachProcess(void* module) {
  host::OwnModule(module);
  if (host::HostModule() == nullptr) return false;
  if (!host::RegisterAddon()) return false;
  // A registration that succeeded stays when the table is missing.
  if (host::ImGuiTable(/*fetch=*/true) == nullptr) return false;
  ConfigureShaderMod();
  AttachSettings(DLL_PROCESS_ATTACH);
  AttachShaderMod(DLL_PROCESS_ATTACH);
  // Nothing of it unless the configuration holds [orvane] DeveloperMode=1.
  mods::developer::Attach(DLL_PROCESS_ATTACH);
  return true;
}

void DetachProcess() {
  host::UnregisterAddonIfHostPresent();
  AttachSettings(DLL_PROCESS_DETACH);
  // Out of the pipeline tracking's lists before the shader mod lets it go.
  mods::developer::Attach(DLL_PROCESS_DETACH);
  AttachShaderMod(DLL_PROCESS_DETACH);
}

// Thread notifications: every attach entry ignores these codes.
void ThreadNotice(unsigned long reason) {
  AttachSettings(reason);
  AttachShaderMod(reason);
  mods::developer::Attach(reason);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  return utils::ModuleEntry(module, reason, {&AttachProcess, &DetachProcess, &ThreadNotice});
}
