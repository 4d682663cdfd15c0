// The module's entry point: finds the host, registers the add-on, fetches the
// ImGui table and attaches every subsystem in a fixed order.
#include <windows.h>

#include "addon/report.hpp"
#include "addon/subsystems.hpp"
#include "host/binding.hpp"
#include "utils/log.hpp"
#include "utils/module_entry.hpp"

// The host lists the add-on by these two exported strings.
extern "C" {
__declspec(dllexport) const char* NAME = addon::kAddonName;
__declspec(dllexport) const char* DESCRIPTION = addon::kAddonDescription;
}

namespace {

bool AttachProcess(void* module) {
  host::OwnModule(module);
  if (host::HostModule() == nullptr) return false;
  if (!host::RegisterAddon()) return false;
  // A registration that succeeded stays when the table is missing.
  if (host::ImGuiTable(/*fetch=*/true) == nullptr) return false;
  // First, so that a log names the build it came from.
  utils::log::Info(addon::LoadLine());

  addon::AttachSwapChainUtility(DLL_PROCESS_ATTACH);
  addon::ConfigureShaderMod();
  addon::RegisterPeakCallback();
  addon::AttachSettings(DLL_PROCESS_ATTACH);
  addon::AttachShaderMod(DLL_PROCESS_ATTACH);
  addon::AttachDeveloper(DLL_PROCESS_ATTACH);
  addon::AttachStatus(DLL_PROCESS_ATTACH);
  return true;
}

void DetachProcess() {
  addon::AttachSwapChainUtility(DLL_PROCESS_DETACH);
  addon::UnregisterPeakCallback();
  host::UnregisterAddonIfHostPresent();
  addon::AttachSettings(DLL_PROCESS_DETACH);
  // Out of the tracking's lists before the shader mod lets the tracking go.
  addon::AttachDeveloper(DLL_PROCESS_DETACH);
  addon::AttachShaderMod(DLL_PROCESS_DETACH);
  addon::AttachStatus(DLL_PROCESS_DETACH);
}

// Thread notifications: every attach entry ignores these codes.
void ThreadNotice(unsigned long reason) {
  addon::AttachSwapChainUtility(reason);
  addon::AttachSettings(reason);
  addon::AttachShaderMod(reason);
  addon::AttachDeveloper(reason);
  addon::AttachStatus(reason);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  return utils::ModuleEntry(module, reason, {&AttachProcess, &DetachProcess, &ThreadNotice});
}
