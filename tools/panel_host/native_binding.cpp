/*
 * Plays the host and the system for the panel, in memory: what the panel logs, configures,
 * registers or opens lands in process-wide containers that the session code and other callers read
 * or clear. Nothing is written to disk, and events are dropped, so no event callback is ever run
 * from here.
 */
#include "tools/panel_host/native_binding.hpp"

#include <cstring>

#include "addon/game_panel.hpp"
#include "host/binding.hpp"
#include "tools/panel_host/imgui_adapter.hpp"

namespace panel_host {

namespace {

struct Overlay {
  std::string title;
  host::overlay_callback callback = nullptr;
};

std::vector<Overlay>& Overlays() {
  static std::vector<Overlay> overlays;
  return overlays;
}

}  // namespace

ConfigFile& Config() {
  static ConfigFile config;
  return config;
}

std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

std::vector<std::string>& OpenedAddresses() {
  static std::vector<std::string> opened;
  return opened;
}

host::overlay_callback RegisteredOverlay() {
  // The latest registration still in place wins; when it is removed, the one before it answers
  // again.
  return Overlays().empty() ? nullptr : Overlays().back().callback;
}

}  // namespace panel_host

namespace host {

namespace {
int own_module;  // only its address: the module handle the panel passes around
}

module_handle OwnModule(module_handle) { return &own_module; }
module_handle HostModule() { return &own_module; }
module_handle FindHostModule() { return &own_module; }
void* FindHostFunction(const char*) { return nullptr; }

bool RegisterAddon() { return true; }
void UnregisterAddonIfHostPresent() {}
const imgui::function_table* ImGuiTable(bool) { return &panel_host::Table(); }

// Stored as the level's number, a space and the text: level 1 with "ready" becomes "1 ready".
void LogMessage(log_level level, std::string_view text) {
  panel_host::LogLines().push_back(std::to_string(static_cast<int>(level)) + " " + std::string(text));
}

// Building the line can throw, and an exception leaving a noexcept function would end the program,
// so the line is dropped instead.
void LogMessageRaw(log_level level, const char* text) noexcept {
  try {
    if (text != nullptr) LogMessage(level, text);
  } catch (...) {
  }
}

// As the host answers: true with the text when the key exists; a buffer too
// small gets the start of it, and the size says how much was needed.
bool GetConfigValue(const char* section, const char* key, char* value, std::size_t* size) {
  const auto found = panel_host::Config().find({section, key});
  if (found == panel_host::Config().end()) return false;
  const std::string& text = found->second;
  if (value != nullptr && size != nullptr && *size > 0) {
    // One byte is kept for the terminator. "hello" with a size of 4 copies "hel", and the size
    // becomes 6.
    const std::size_t n = std::min(text.size(), *size - 1);
    std::memcpy(value, text.data(), n);
    value[n] = '\0';
  }
  // A null value with a size asks for the length alone. A missing key leaves the size untouched.
  if (size != nullptr) *size = text.size() + 1;
  return true;
}

void SetConfigValue(const char* section, const char* key, const char* value) {
  // A null is stored as empty text, so the key exists afterwards.
  panel_host::Config()[{section, key}] = value != nullptr ? value : "";
}

void RegisterOverlay(const char* title, overlay_callback callback) {
  panel_host::Overlays().push_back({title, callback});
}

void UnregisterOverlay(const char* title, overlay_callback callback) {
  // Title text and callback must both match.
  std::erase_if(panel_host::Overlays(), [&](const panel_host::Overlay& o) {
    return o.title == title && o.callback == callback;
  });
}

void RegisterEventRaw(event, void*) {}
void UnregisterEventRaw(event, void*) {}

}  // namespace host

namespace addon {
void OpenAddress(const char* address) { panel_host::OpenedAddresses().emplace_back(address); }
}  // namespace addon
