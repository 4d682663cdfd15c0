/*
 * Drives a test add-on's load and unload by running caller-supplied steps around host
 * registration, and offers helpers to read a host setting and cut it into a list.
 */
#include "tests/support/test_addon_entry.hpp"

#include "host/binding.hpp"
#include "utils/module_exit.hpp"

namespace test_addon {

BOOL Main(HINSTANCE module, DWORD reason, std::initializer_list<Step> attach, std::initializer_list<Step> detach) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      host::OwnModule(module);
      if (host::HostModule() == nullptr) return FALSE;
      if (!host::RegisterAddon()) return FALSE;
      for (Step step : attach) step(DLL_PROCESS_ATTACH);
      return TRUE;
    case DLL_PROCESS_DETACH:
      for (Step step : detach) step(DLL_PROCESS_DETACH);
      utils::ReleaseRuntimeReserves();
      return TRUE;
    default:
      for (Step step : attach) step(reason);
      return TRUE;
  }
}

void Unregister(unsigned long reason) {
  if (reason == DLL_PROCESS_DETACH) host::UnregisterAddonIfHostPresent();
}

std::string Config(const char* section, const char* key) {
  char value[1024] = {};
  std::size_t size = sizeof value;
  if (!host::GetConfigValue(section, key, value, &size)) return {};
  return value;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto at = text.find(separator, start);
    // With no separator left, at is npos and substr clamps the huge count to the end of the text.
    // For "a,,b" split at ',' the starts are 0, 2 and 3, and the empty part at 2 is dropped.
    const std::string part = text.substr(start, at - start);
    if (!part.empty()) parts.push_back(part);
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace test_addon
