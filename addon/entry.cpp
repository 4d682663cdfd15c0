// The module's entry point: finds the host, registers the add-on, fetches the
// ImGui table and attaches every subsystem in a fixed order.
#include "addon/report.hpp"
#include "addon/subsystems.hpp"
#include "host/binding.hpp"
#include "utils/log.hpp"
#include "utils/module_entry.hpp"
#include "utils/platform/export.hpp"
#include "utils/platform/module_entry.hpp"

// The host lists the add-on by these two exported strings.
extern "C" {
ORVANE_EXPORT const char* NAME = addon::kAddonName;
ORVANE_EXPORT const char* DESCRIPTION = addon::kAddonDescription;
}

namespace {

using utils::platform::kProcessAttach;
using utils::platform::kProcessDetach;

bool AttachProcess(void* module) {
  host::OwnModule(module);
  if (host::HostModule() == nullptr) return false;
  if (!host::RegisterAddon()) return false;
  // A registration that succeeded stays when the table is missing.
  if (host::ImGuiTable(/*fetch=*/true) == nullptr) return false;
  // First, so that a log names the build it came from.
  utils::log::Info(addon::LoadLine());

  addon::AttachSwapChainUtility(kProcessAttach);
  addon::ConfigureShaderMod();
  addon::RegisterPeakCallback();
  addon::AttachSettings(kProcessAttach);
  addon::AttachShaderMod(kProcessAttach);
  addon::AttachDeveloper(kProcessAttach);
  addon::AttachStatus(kProcessAttach);
  return true;
}

void DetachProcess() {
  addon::AttachSwapChainUtility(kProcessDetach);
  addon::UnregisterPeakCallback();
  host::UnregisterAddonIfHostPresent();
  addon::AttachSettings(kProcessDetach);
  // Out of the tracking's lists before the shader mod lets the tracking go.
  addon::AttachDeveloper(kProcessDetach);
  addon::AttachShaderMod(kProcessDetach);
  addon::AttachStatus(kProcessDetach);
}

// Thread notifications: every attach entry ignores these codes.
void ThreadNotice(unsigned long reason) {
  addon::AttachSwapChainUtility(reason);
  addon::AttachSettings(reason);
  addon::AttachShaderMod(reason);
  addon::AttachDeveloper(reason);
  addon::AttachStatus(reason);
}

int Entry(void* module, unsigned long reason) {
  return utils::ModuleEntry(module, reason, {&AttachProcess, &DetachProcess, &ThreadNotice});
}

}  // namespace

ORVANE_MODULE_ENTRY(Entry)
