// The exported host functions, with the types the host exports them with.
#include "tests/host_e2e/registry.hpp"

#include <cstring>

#include "host/exports.hpp"
#include "host/imgui_table.hpp"
#include "tests/host_e2e/imgui.hpp"
#include "tests/host_e2e/text.hpp"

namespace e2e {

// Built on first use. The add-on's first calls arrive while LoadLibrary is still running, and they
// reach the same registry as the session.
Registry& Host() {
  static Registry registry;
  return registry;
}

// A callback registered twice for one event counts twice, so zero means that each registration was
// undone.
size_t Registry::RegisteredCallbacks() const {
  size_t n = 0;
  for (const auto& list : callbacks) n += list.size();
  return n;
}

bool Registry::Logged(int level, const char* part) const {
  for (const auto& line : log) {
    if (line.level == level && Contains(line.text, part)) return true;
  }
  return false;
}

const char* Registry::ConfigValue(const char* section, const char* key) const {
  for (const auto& entry : config) {
    if (Equal(entry.section, section) && Equal(entry.key, key)) return entry.value;
  }
  return nullptr;
}

namespace {

const char* LevelName(int level) {
  static const char* const kNames[] = {"?", "error", "warning", "info", "debug"};
  // Levels outside 1 to 4 read as "?" instead of indexing past the five names.
  return kNames[level >= 1 && level <= 4 ? level : 0];
}

}  // namespace

}  // namespace e2e

using e2e::Host;
using e2e::Print;
using e2e::Text;

extern "C" {

// The module, version and count are kept even when the version is refused. The answer is true for
// the one exact version, not for older or newer ones.
__declspec(dllexport) bool ReShadeRegisterAddon(void* module, uint32_t api_version) {
  Print(Text("host ReShadeRegisterAddon(module, ") << api_version << ")");
  Host().addon_module = module;
  Host().addon_version = api_version;
  ++Host().addon_registrations;
  return api_version == host::kAddonApiVersion;
}

__declspec(dllexport) void ReShadeUnregisterAddon(void* module) {
  Print("host ReShadeUnregisterAddon(module)");
  e2e::Check(module == Host().addon_module, Text("ReShadeUnregisterAddon gets the module that registered"));
  ++Host().addon_unregistrations;
}

__declspec(dllexport) void ReShadeRegisterEvent(host::event ev, void* callback) {
  const auto id = static_cast<uint32_t>(ev);
  // The id indexes the callback lists, so it has to be tested before the push.
  if (id >= host::kMaxEventId) e2e::Fatal("an event id out of range");
  Host().callbacks[id].push(callback);
  ++Host().event_registrations;
}

__declspec(dllexport) void ReShadeUnregisterEvent(host::event ev, void* callback) {
  const auto id = static_cast<uint32_t>(ev);
  ++Host().event_unregistrations;
  // An id out of range borrows list 0 just to have something to refer to; the loop condition then
  // keeps that list from being searched, and the call ends as a stray one.
  auto& list = Host().callbacks[id < host::kMaxEventId ? id : 0];
  for (size_t i = 0; id < host::kMaxEventId && i < list.size(); ++i) {
    if (list[i] == callback) {
      // One call removes one entry, so a callback registered twice must be unregistered twice.
      // Returning at once also keeps the loop off the shortened list.
      list.erase(i);
      return;
    }
  }
  // A stray call is counted and printed but is not a failed check; the session reports the number
  // at the end.
  ++Host().stray_unregistrations;
  Print(Text("host ReShadeUnregisterEvent of a callback not registered for event ") << id);
}

__declspec(dllexport) void ReShadeRegisterOverlay(const char* title, void (*callback)(host::effect_runtime*)) {
  Print(Text("host ReShadeRegisterOverlay(\"") << title << "\")");
  Host().overlays.push({e2e::Copy(title), callback});
  ++Host().overlay_registrations;
}

__declspec(dllexport) void ReShadeUnregisterOverlay(const char* title, void (*callback)(host::effect_runtime*)) {
  Print(Text("host ReShadeUnregisterOverlay(\"") << title << "\")");
  ++Host().overlay_unregistrations;
  auto& list = Host().overlays;
  for (size_t i = 0; i < list.size(); ++i) {
    // Title and callback must both match; a known title with another function leaves the overlay
    // in place and ends in the failed check below.
    if (e2e::Equal(list[i].title, title) && list[i].callback == callback) {
      list.erase(i);
      return;
    }
  }
  e2e::Check(false, Text("ReShadeUnregisterOverlay of an overlay that was registered"));
}

__declspec(dllexport) bool ReShadeGetConfigValue(void*, host::effect_runtime*, const char* section, const char* key,
                                                 char* value, size_t* value_size) {
  const char* stored = Host().ConfigValue(section, key);
  // An absent key leaves the buffer and the size as the caller set them.
  if (stored == nullptr || value_size == nullptr) return false;
  // The size includes the terminator. For "250" it is 4: a null buffer just learns the 4, while a
  // buffer of 3 receives "25" and its terminator, and the size still comes back as 4.
  const size_t needed = strlen(stored) + 1;
  if (value != nullptr && *value_size > 0) {
    const size_t n = needed < *value_size ? needed : *value_size;
    memcpy(value, stored, n);
    value[n - 1] = 0;
  }
  *value_size = needed;
  return true;
}

__declspec(dllexport) void ReShadeSetConfigValue(void*, host::effect_runtime*, const char* section, const char* key,
                                                 const char* value) {
  Print(Text("host config [") << section << "] " << key << "=" << value);
  const e2e::ConfigEntry entry{e2e::Copy(section), e2e::Copy(key), e2e::Copy(value)};
  // This list keeps the writes in order, repeated keys included, whereas config below holds the
  // latest value per key.
  Host().config_writes.push(entry);
  for (auto& stored : Host().config) {
    if (e2e::Equal(stored.section, section) && e2e::Equal(stored.key, key)) {
      stored.value = entry.value;
      return;
    }
  }
  Host().config.push(entry);
}

__declspec(dllexport) void ReShadeLogMessage(void*, int level, const char* message) {
  Print(Text("log ") << e2e::LevelName(level) << " " << message);
  Host().log.push({level, e2e::Copy(message)});
}

__declspec(dllexport) const host::imgui::function_table* ReShadeGetImGuiFunctionTable(uint32_t version) {
  Print(Text("host ReShadeGetImGuiFunctionTable(") << version << ")");
  Host().imgui_version_asked = version;
  return version == host::imgui::kVersion ? &e2e::ui::Table() : nullptr;
}

}  // extern "C"

// Each export has the type the host exports it with.
static_assert(__is_same(decltype(&ReShadeRegisterAddon), host::exports::RegisterAddon));
// Comparing whole function types turns a changed parameter or result into a build error instead of
// a wrong call at run time.
static_assert(__is_same(decltype(&ReShadeUnregisterAddon), host::exports::UnregisterAddon));
static_assert(__is_same(decltype(&ReShadeRegisterEvent), host::exports::RegisterEvent));
static_assert(__is_same(decltype(&ReShadeUnregisterEvent), host::exports::UnregisterEvent));
static_assert(__is_same(decltype(&ReShadeRegisterOverlay), host::exports::RegisterOverlay));
static_assert(__is_same(decltype(&ReShadeUnregisterOverlay), host::exports::UnregisterOverlay));
static_assert(__is_same(decltype(&ReShadeGetConfigValue), host::exports::GetConfigValue));
static_assert(__is_same(decltype(&ReShadeSetConfigValue), host::exports::SetConfigValue));
static_assert(__is_same(decltype(&ReShadeLogMessage), host::exports::LogMessage));
static_assert(__is_same(decltype(&ReShadeGetImGuiFunctionTable), host::exports::GetImGuiFunctionTable));
