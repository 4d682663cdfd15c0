/*
 * Answers the add-on's host calls inside the test program and keeps what they pass in one shared
 * record. The exported functions read and write that record, tests inspect it through State(), and
 * ResetHost swaps its contents for an empty one. From the first ResetHost on, shell opens through
 * the patched import are recorded and launch nothing.
 */
#include "tests/settings/fake_host.hpp"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "host/binding.hpp"
#include "tests/settings/fake_imgui.hpp"
#include "tools/hostsim/import_patch_win.hpp"

namespace fake {

namespace {

// The binding remembers the first module it is told is its own.
const bool own_module_set = (host::OwnModule(GetModuleHandleW(nullptr)), true);

BOOL WINAPI RecordShellExecute(SHELLEXECUTEINFOA* info) {
  State().opened.push_back({info->cbSize, info->fMask, info->lpVerb ? info->lpVerb : "",
                            info->lpFile ? info->lpFile : "", info->lpParameters != nullptr,
                            info->lpDirectory != nullptr, info->hwnd != nullptr, info->nShow});
  return TRUE;
}

}  // namespace

Host& State() {
  static Host state;
  return state;
}

void ResetHost() {
  (void)own_module_set;
  // Assigning over the object keeps references to State() valid, but it also forgets the
  // registered overlay and events, so a test has to attach again before it draws.
  State() = Host{};
  // A static local, so the import is patched on the first call only; later calls just clear the
  // record.
  static const int patched = hostsim::PatchImport(GetModuleHandleW(nullptr), "shell32.dll",
                                                  "ShellExecuteExA",
                                                  reinterpret_cast<void*>(&RecordShellExecute));
  (void)patched;
}

std::map<std::string, std::string> Section(const std::string& name) {
  std::map<std::string, std::string> entries;
  for (const auto& [where, value] : State().config) {
    if (where.first == name) entries[where.second] = value;
  }
  return entries;
}

}  // namespace fake

extern "C" {

__declspec(dllexport) bool ReShadeRegisterAddon(void*, std::uint32_t) { return true; }
__declspec(dllexport) void ReShadeUnregisterAddon(void*) {}

__declspec(dllexport) void ReShadeRegisterEvent(std::uint32_t id, void* callback) {
  fake::State().events[id].push_back(callback);
}

__declspec(dllexport) void ReShadeUnregisterEvent(std::uint32_t id, void* callback) {
  auto& list = fake::State().events[id];
  // Drops each copy of the callback, since registering twice stores it twice.
  list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}

__declspec(dllexport) void ReShadeRegisterOverlay(const char* title, host::overlay_callback callback) {
  fake::State().overlay_title = title;
  fake::State().overlay = callback;
}

__declspec(dllexport) void ReShadeUnregisterOverlay(const char* title, host::overlay_callback callback) {
  // Title and callback must both match, so a late unregister cannot remove an overlay that has
  // replaced its own.
  if (fake::State().overlay_title == title && fake::State().overlay == callback) {
    fake::State().overlay_title.clear();
    fake::State().overlay = nullptr;
  }
}

__declspec(dllexport) bool ReShadeGetConfigValue(void*, void*, const char* section, const char* key,
                                                 char* value, std::size_t* size) {
  const auto found = fake::State().config.find({section, key});
  if (found == fake::State().config.end()) return false;
  const std::string& text = found->second;
  // Without room for a value the call only reports the size needed, terminator included: 4 for
  // "203".
  if (value == nullptr || *size == 0) {
    *size = text.size() + 1;
    return true;
  }
  if (fake::State().long_values == fake::LongValues::truncate) {
    // "812" with a size of 3 gives "81" and a terminator, and the size comes back as 3.
    const std::size_t count = std::min(text.size(), *size - 1);
    std::memcpy(value, text.data(), count);
    value[count] = '\0';
    *size = count + 1;
  } else {
    // "812" with a size of 3 fills all three bytes and reports 4; a size above the buffer's is the
    // caller's sign that the terminator did not fit.
    const std::size_t count = std::min(text.size() + 1, *size);
    std::memcpy(value, text.c_str(), count);
    *size = text.size() + 1;
  }
  return true;
}

__declspec(dllexport) void ReShadeSetConfigValue(void*, void*, const char* section, const char* key,
                                                 const char* value) {
  fake::State().config[{section, key}] = value;
  // Logged even when the value is unchanged, so tests can count saves that the config map would
  // hide.
  fake::State().writes.push_back({section, key, value});
}

__declspec(dllexport) void ReShadeLogMessage(void*, int level, const char* message) {
  fake::State().log.push_back({level, message});
}

__declspec(dllexport) const host::imgui::function_table* ReShadeGetImGuiFunctionTable(std::uint32_t version) {
  return version == host::imgui::kVersion ? &fake::ImGuiTable() : nullptr;
}

}  // extern "C"
