// The host's side of the exported functions: the add-on's registration, its
// event callbacks and overlays, the configuration and the log, kept so that
// the session can raise events and check what the add-on did.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/events.hpp"
#include "tests/host_e2e/vec.hpp"

namespace e2e {

struct Overlay {
  const char* title;
  void (*callback)(host::effect_runtime* runtime);
};

struct LogLine {
  int level;
  const char* text;
};

struct ConfigEntry {
  const char* section;
  const char* key;
  const char* value;
};

struct Registry {
  void* addon_module = nullptr;  // as given to ReShadeRegisterAddon
  uint32_t addon_version = 0;
  int addon_registrations = 0;
  int addon_unregistrations = 0;
  uint32_t imgui_version_asked = 0;
  Vec<void*> callbacks[host::kMaxEventId];
  int event_registrations = 0;
  int event_unregistrations = 0;
  int stray_unregistrations = 0;  // of a callback that was not registered
  Vec<Overlay> overlays;
  int overlay_registrations = 0;
  int overlay_unregistrations = 0;
  Vec<LogLine> log;
  Vec<ConfigEntry> config;
  Vec<ConfigEntry> config_writes;

  size_t RegisteredCallbacks() const;
  bool Logged(int level, const char* part) const;  // some line at that level contains part
  const char* ConfigValue(const char* section, const char* key) const;
};

Registry& Host();

// Calls every callback registered for E, in order; true when a bool callback
// answered true.
template <host::event E, typename... Args>
bool Raise(Args&&... args) {
  bool any = false;
  const auto& list = Host().callbacks[static_cast<uint32_t>(E)];
  for (size_t i = 0; i < list.size(); ++i) {
    auto callback = reinterpret_cast<host::event_fn<E>>(list[i]);
    if constexpr (__is_same(decltype(callback(args...)), bool)) {
      any = callback(args...) || any;
    } else {
      callback(args...);
    }
  }
  return any;
}

}  // namespace e2e
