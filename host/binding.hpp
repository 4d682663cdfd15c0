// How the add-on finds and calls its host. Each host function is looked up by
// name in the host module on first use and kept; a missing one makes the call
// do nothing (or answer false / null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/events.hpp"
#include "host/exports.hpp"

namespace host {

// The add-on's own module: the first call (from the entry point) sets it.
module_handle OwnModule(module_handle first = nullptr);
// The first loaded module exporting both ReShadeRegisterAddon and
// ReShadeUnregisterAddon; cached once found, searched again while not found.
module_handle HostModule();
// The search itself, over the first 1024 modules of the process.
module_handle FindHostModule();
// An export of the host module, or null.
void* FindHostFunction(const char* name);

bool RegisterAddon();
void UnregisterAddonIfHostPresent();
const imgui::function_table* ImGuiTable(bool fetch = false);

void LogMessage(log_level level, std::string_view text);
// The same without allocating: for lines written while memory may be short.
void LogMessageRaw(log_level level, const char* text) noexcept;

bool GetConfigValue(const char* section, const char* key, char* value, std::size_t* size);
void SetConfigValue(const char* section, const char* key, const char* value);
// The folder of the host's configuration (UTF-8); false when the host has none to give.
bool GetBasePath(std::string* path);

// Registering does nothing unless the host can also unregister: a callback it
// could not drop would be called after this module unloads.
void RegisterOverlay(const char* title, overlay_callback callback);
void UnregisterOverlay(const char* title, overlay_callback callback);

void RegisterEventRaw(event id, void* callback);
void UnregisterEventRaw(event id, void* callback);

template <event E>
void RegisterEvent(event_fn<E> callback) {
  RegisterEventRaw(E, reinterpret_cast<void*>(callback));
}
template <event E>
void UnregisterEvent(event_fn<E> callback) {
  UnregisterEventRaw(E, reinterpret_cast<void*>(callback));
}

}  // namespace host
