// The simulated host module. It exports the host's functions under their
// names and forwards each to the simulator. Variants built with
// HOSTSIM_OMIT_<Name> leave one export out, to play a host that lacks it.
#include "tools/hostsim/host_api.hpp"

namespace {
// Every exported function tests one shared table pointer and passes its arguments through it
// unchanged, so no simulator logic lives in this module. HostsimBind has to run before the other
// exports do anything. Until then the void functions do nothing, the bool ones return false and
// the table getter returns null. With HOSTSIM_DECOY defined, only the binding function and
// ReShadeRegisterAddon can remain.
const hostsim::HostApi* api = nullptr;
}

// C linkage keeps the exported names free of C++ mangling, so a lookup by plain name finds them.
#define HOSTSIM_EXPORT extern "C" __declspec(dllexport)

// Keeps the address, not a copy, so the table must stay alive while calls can still arrive.
// Binding null puts the module back into its unbound state.
HOSTSIM_EXPORT void HostsimBind(const hostsim::HostApi* table) { api = table; }

#ifndef HOSTSIM_OMIT_ReShadeRegisterAddon
HOSTSIM_EXPORT bool ReShadeRegisterAddon(void* module, std::uint32_t api_version) {
  return api != nullptr && api->RegisterAddon(module, api_version);
}
#endif
#if !defined(HOSTSIM_OMIT_ReShadeUnregisterAddon) && !defined(HOSTSIM_DECOY)
HOSTSIM_EXPORT void ReShadeUnregisterAddon(void* module) {
  if (api != nullptr) api->UnregisterAddon(module);
}
#endif
#ifndef HOSTSIM_DECOY
#ifndef HOSTSIM_OMIT_ReShadeRegisterEvent
HOSTSIM_EXPORT void ReShadeRegisterEvent(host::event ev, void* callback) {
  if (api != nullptr) api->RegisterEvent(ev, callback);
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeUnregisterEvent
HOSTSIM_EXPORT void ReShadeUnregisterEvent(host::event ev, void* callback) {
  if (api != nullptr) api->UnregisterEvent(ev, callback);
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeRegisterOverlay
HOSTSIM_EXPORT void ReShadeRegisterOverlay(const char* title, host::overlay_callback callback) {
  if (api != nullptr) api->RegisterOverlay(title, callback);
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeUnregisterOverlay
HOSTSIM_EXPORT void ReShadeUnregisterOverlay(const char* title, host::overlay_callback callback) {
  if (api != nullptr) api->UnregisterOverlay(title, callback);
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeGetConfigValue
HOSTSIM_EXPORT bool ReShadeGetConfigValue(void* module, host::effect_runtime* runtime,
                                          const char* section, const char* key, char* value,
                                          std::size_t* size) {
  // Unbound, this returns false and leaves both value and size untouched, so a caller must not
  // read them after a false result.
  return api != nullptr && api->GetConfigValue(module, runtime, section, key, value, size);
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeSetConfigValue
HOSTSIM_EXPORT void ReShadeSetConfigValue(void* module, host::effect_runtime* runtime,
                                          const char* section, const char* key, const char* value) {
  if (api != nullptr) api->SetConfigValue(module, runtime, section, key, value);
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeLogMessage
HOSTSIM_EXPORT void ReShadeLogMessage(void* module, int level, const char* message) {
  if (api != nullptr) api->LogMessage(module, level, message);
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeGetImGuiFunctionTable
HOSTSIM_EXPORT const host::imgui::function_table* ReShadeGetImGuiFunctionTable(unsigned version) {
  return api != nullptr ? api->GetImGuiFunctionTable(version) : nullptr;
}
#endif
#ifndef HOSTSIM_OMIT_ReShadeGetBasePath
HOSTSIM_EXPORT void ReShadeGetBasePath(char* path, std::size_t* size) {
  // There is no result to test here: an unbound call leaves path and size as the caller set them.
  if (api != nullptr) api->GetBasePath(path, size);
}
#endif
#endif  // HOSTSIM_DECOY
