// The table through which the host module (the DLL that exports the host's
// functions) forwards every call into the simulator.
#pragma once

#include "host/exports.hpp"

namespace hostsim {

struct HostApi {
  host::exports::RegisterAddon RegisterAddon;
  host::exports::UnregisterAddon UnregisterAddon;
  host::exports::RegisterEvent RegisterEvent;
  host::exports::UnregisterEvent UnregisterEvent;
  host::exports::RegisterOverlay RegisterOverlay;
  host::exports::UnregisterOverlay UnregisterOverlay;
  host::exports::GetConfigValue GetConfigValue;
  host::exports::SetConfigValue SetConfigValue;
  host::exports::LogMessage LogMessage;
  host::exports::GetImGuiFunctionTable GetImGuiFunctionTable;
  host::exports::GetBasePath GetBasePath;
};

using BindFn = void (*)(const HostApi* api);

}  // namespace hostsim
