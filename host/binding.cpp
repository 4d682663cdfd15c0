/*
 * Reaches the ReShade host without linking to it: the host is recognised among the loaded modules
 * by its exports, and the wrappers look up its functions by name, doing nothing or returning false
 * or null when one is absent. Apart from UnregisterAddonIfHostPresent, they keep the result of
 * their first lookup, null included, so the host has to be loaded before their first call. Calls
 * made in the add-on's name pass the handle held by OwnModule.
 */
#include "host/binding.hpp"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/imgui_table.hpp"

namespace host {

namespace {

constexpr DWORD kModuleArrayBytes = 8192;  // 1024 handles

// The cast is unchecked, so Fn must be the export's real signature. A missing host or export comes
// out as null, which the callers test.
template <typename Fn>
Fn Lookup(const char* name) {
  return reinterpret_cast<Fn>(FindHostFunction(name));
}

}  // namespace

// The first call alone sets the handle; later arguments are ignored. AttachProcess therefore calls
// this with the module's handle before anything else.
module_handle OwnModule(module_handle first) {
  static const module_handle own = first;
  return own;
}

module_handle FindHostModule() {
  HMODULE modules[kModuleArrayBytes / sizeof(HMODULE)];
  DWORD needed = 0;
  if (!K32EnumProcessModules(GetCurrentProcess(), modules, kModuleArrayBytes, &needed)) {
    return nullptr;
  }
  // The size reported covers all modules, even those that did not fit. With 8-byte handles, 1200
  // modules report 9600 bytes; cut to 8192, count is 1024 and the loop stays inside the array.
  if (needed > kModuleArrayBytes) needed = kModuleArrayBytes;
  if (needed < sizeof(HMODULE)) return nullptr;
  const DWORD count = needed / sizeof(HMODULE);
  for (DWORD i = 0; i < count; ++i) {
    // Matched by exports and not by file name, because ReShade can be loaded under names such as
    // dxgi.dll.
    if (GetProcAddress(modules[i], "ReShadeRegisterAddon") != nullptr &&
        GetProcAddress(modules[i], "ReShadeUnregisterAddon") != nullptr) {
      return modules[i];
    }
  }
  return nullptr;
}

module_handle HostModule() {
  // A failed search is not cached: the next query searches again.
  static std::atomic<module_handle> cached{nullptr};
  module_handle found = cached.load(std::memory_order_acquire);
  if (found == nullptr) {
    found = FindHostModule();
    if (found != nullptr) cached.store(found, std::memory_order_release);
  }
  return found;
}

void* FindHostFunction(const char* name) {
  module_handle module = HostModule();
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool RegisterAddon() {
  static const auto fn = Lookup<exports::RegisterAddon>("ReShadeRegisterAddon");
  return fn != nullptr && fn(OwnModule(), kAddonApiVersion);
}

void UnregisterAddonIfHostPresent() {
  // Looked up afresh: at unload the host may already be gone.
  const auto fn = Lookup<exports::UnregisterAddon>("ReShadeUnregisterAddon");
  if (fn != nullptr) fn(OwnModule());
}

const imgui::function_table* ImGuiTable(bool fetch) {
  static const imgui::function_table* table = nullptr;
  // Without fetch, the answer is what the last fetch brought, or null before the first one.
  if (fetch) {
    static const auto fn = Lookup<exports::GetImGuiFunctionTable>("ReShadeGetImGuiFunctionTable");
    table = fn != nullptr ? fn(imgui::kVersion) : nullptr;
  }
  return table;
}

void LogMessage(log_level level, std::string_view text) {
  static const auto fn = Lookup<exports::LogMessage>("ReShadeLogMessage");
  if (fn == nullptr) return;
  // A string_view need not end in a terminator; the copy supplies the one the host reads up to.
  const std::string line(text);
  fn(OwnModule(), static_cast<int>(level), line.c_str());
}

void LogMessageRaw(log_level level, const char* text) noexcept {
  static const auto fn = Lookup<exports::LogMessage>("ReShadeLogMessage");
  if (fn != nullptr && text != nullptr) fn(OwnModule(), static_cast<int>(level), text);
}

bool GetConfigValue(const char* section, const char* key, char* value, std::size_t* size) {
  static const auto fn = Lookup<exports::GetConfigValue>("ReShadeGetConfigValue");
  // The null argument names no effect runtime, which selects the host's global configuration.
  // False can also mean that the host or the export is missing.
  return fn != nullptr && fn(OwnModule(), nullptr, section, key, value, size);
}

bool GetBasePath(std::string* path) {
  static const auto fn = Lookup<exports::GetBasePath>("ReShadeGetBasePath");
  if (fn == nullptr || path == nullptr) return false;
  // Called as declared, answer unread. One call with room for the longest
  // Windows path; the text ends at its terminator or at the size given back.
  std::vector<char> buffer(32768, '\0');
  std::size_t size = buffer.size();
  fn(buffer.data(), &size);
  // A size of 20 lets the scan read at most 20 characters; a size left at 32768 lets it read
  // 32767. If the host writes nothing, the zero-filled buffer gives length 0, so path is emptied
  // and the result is false.
  const std::size_t limit = size < buffer.size() ? size : buffer.size() - 1;
  std::size_t length = 0;
  while (length < limit && buffer[length] != '\0') ++length;
  path->assign(buffer.data(), length);
  return length != 0;
}

void SetConfigValue(const char* section, const char* key, const char* value) {
  static const auto fn = Lookup<exports::SetConfigValue>("ReShadeSetConfigValue");
  if (fn != nullptr) fn(OwnModule(), nullptr, section, key, value);
}

void RegisterOverlay(const char* title, overlay_callback callback) {
  static const auto fn = Lookup<exports::RegisterOverlay>("ReShadeRegisterOverlay");
  // A host that could not be told to drop the panel would call it after this
  // module unloads: without the unregistration nothing is registered.
  static const bool can_unregister = FindHostFunction("ReShadeUnregisterOverlay") != nullptr;
  if (fn != nullptr && can_unregister) fn(title, callback);
}

void UnregisterOverlay(const char* title, overlay_callback callback) {
  static const auto fn = Lookup<exports::UnregisterOverlay>("ReShadeUnregisterOverlay");
  if (fn != nullptr) fn(title, callback);
}

// The callback arrives untyped, so the caller must make sure its signature fits the event id.
void RegisterEventRaw(event id, void* callback) {
  static const auto fn = Lookup<exports::RegisterEvent>("ReShadeRegisterEvent");
  // As for the panel: a callback the host could never drop outlives the module.
  static const bool can_unregister = FindHostFunction("ReShadeUnregisterEvent") != nullptr;
  if (fn != nullptr && can_unregister) fn(id, callback);
}

void UnregisterEventRaw(event id, void* callback) {
  static const auto fn = Lookup<exports::UnregisterEvent>("ReShadeUnregisterEvent");
  // Without this export RegisterEventRaw registers nothing, so there is nothing to drop.
  if (fn != nullptr) fn(id, callback);
}

}  // namespace host
