/*
 * Runs a test add-on's steps in list order for each reason code, and gives those steps two text
 * helpers for reading and splitting configuration values. A failed attach returns before the first
 * step has run.
 */
#include "tests/support/test_addon_entry.hpp"

#include "host/binding.hpp"
#include "utils/module_exit.hpp"
#include "utils/platform/module_entry.hpp"

namespace test_addon {

using utils::platform::kProcessAttach;
using utils::platform::kProcessDetach;

bool Main(void* module, unsigned long reason, std::initializer_list<Step> attach, std::initializer_list<Step> detach) {
  switch (reason) {
    case kProcessAttach:
      host::OwnModule(module);
      if (host::HostModule() == nullptr) return false;
      if (!host::RegisterAddon()) return false;
      for (Step step : attach) step(kProcessAttach);
      return true;
    case kProcessDetach:
      for (Step step : detach) step(kProcessDetach);
      utils::ReleaseRuntimeReserves();
      return true;
    default:
      for (Step step : attach) step(reason);
      return true;
  }
}

void Unregister(unsigned long reason) {
  if (reason == kProcessDetach) host::UnregisterAddonIfHostPresent();
}

std::string Config(const char* section, const char* key) {
  char value[1024] = {};
  std::size_t size = sizeof value;
  // The size goes in as the buffer's 1024 bytes; a failed lookup gives the same empty string as an
  // empty value.
  if (!host::GetConfigValue(section, key, value, &size)) return {};
  return value;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto at = text.find(separator, start);
    // At the last part npos - start exceeds what is left, and substr stops at the end. "a,,b,"
    // gives a and b.
    const std::string part = text.substr(start, at - start);
    if (!part.empty()) parts.push_back(part);
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace test_addon
