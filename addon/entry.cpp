// The module's entry point: finds the host, registers the add-on, fetches the
// ImGui table and attaches every subsystem in a fixed order.
#include <windows.h>

#include "addon/report.hpp"
#include "addon/subsystems.hpp"
#include "host/binding.hpp"
#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/module_exit.hpp"

// The host lists the add-on by these two exported strings.
extern "C" {
__declspec(dllexport) const char* NAME = addon::kAddonName;
__declspec(dllexport) const char* DESCRIPTION = addon::kAddonDescription;
}

namespace {

BOOL AttachProcess(HMODULE module) {
  host::OwnModule(module);
  if (host::HostModule() == nullptr) return FALSE;
  if (!host::RegisterAddon()) return FALSE;
  // A registration that succeeded stays when the table is missing.
  if (host::ImGuiTable(/*fetch=*/true) == nullptr) return FALSE;
  // First, so that a log names the build it came from.
  utils::log::Info(addon::LoadLine());

  addon::AttachSwapChainUtility(DLL_PROCESS_ATTACH);
  addon::ConfigureShaderMod();
  addon::RegisterPeakCallback();
  addon::AttachSettings(DLL_PROCESS_ATTACH);
  addon::AttachShaderMod(DLL_PROCESS_ATTACH);
  addon::AttachDeveloper(DLL_PROCESS_ATTACH);
  addon::AttachStatus(DLL_PROCESS_ATTACH);
  return TRUE;
}

BOOL DetachProcess() {
  addon::AttachSwapChainUtility(DLL_PROCESS_DETACH);
  addon::UnregisterPeakCallback();
  host::UnregisterAddonIfHostPresent();
  addon::AttachSettings(DLL_PROCESS_DETACH);
  // Out of the tracking's lists before the shader mod lets the tracking go.
  addon::AttachDeveloper(DLL_PROCESS_DETACH);
  addon::AttachShaderMod(DLL_PROCESS_DETACH);
  addon::AttachStatus(DLL_PROCESS_DETACH);
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      // Nothing may leave the entry point: an exception here (an unknown key
      // in the game's setting table, memory running out) fails the load
      // instead. The detach notification the loader sends after a failed
      // attach undoes the steps taken, as for any other refused load.
      BOOL loaded = FALSE;
      return utils::boundary::Run("DllMain", [&] { loaded = AttachProcess(module); }) ? loaded : FALSE;
    }
    case DLL_PROCESS_DETACH: {
      BOOL unloaded = TRUE;
      utils::boundary::Run("DllMain", [&] { unloaded = DetachProcess(); });
      // The host may load the add-on again in this process: what the
      // module's runtime kept goes back, so that reloads leave nothing.
      utils::ReleaseRuntimeReserves();
      return unloaded;
    }
    default:
      // Thread notifications: every attach entry ignores these codes.
      addon::AttachSwapChainUtility(reason);
      addon::AttachSettings(reason);
      addon::AttachShaderMod(reason);
      addon::AttachDeveloper(reason);
      addon::AttachStatus(reason);
      return TRUE;
  }
}
