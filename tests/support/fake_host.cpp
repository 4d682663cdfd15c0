/*
 * Plays the host's side of the add-on interface by exporting its entry points and recording what
 * arrives through them. Registering and unregistering edit the list of live registrations and also
 * append to a call history, so a test can check both the end state and the order. The lists are
 * function-local statics shared by the whole program, so state carries over between tests until
 * Reset empties it.
 */
#include "tests/support/fake_host.hpp"

#include <algorithm>
#include <mutex>

namespace fake_host {

namespace {
std::mutex g_mutex;
}

std::vector<LogLine>& Log() {
  static std::vector<LogLine> log;
  return log;
}
std::vector<Registration>& Registered() {
  static std::vector<Registration> registered;
  return registered;
}
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void Reset() {
  Log().clear();
  Registered().clear();
  Calls().clear();
}

int CountRegistered(std::uint32_t event, const void* callback) {
  return static_cast<int>(std::count_if(Registered().begin(), Registered().end(), [&](const Registration& r) {
    return r.event == event && r.callback == callback;
  }));
}

}  // namespace fake_host

extern "C" {

__declspec(dllexport) bool ReShadeRegisterAddon(void*, std::uint32_t) { return true; }
__declspec(dllexport) void ReShadeUnregisterAddon(void*) {}

__declspec(dllexport) void ReShadeLogMessage(void*, int level, const char* message) {
  std::lock_guard lock(fake_host::g_mutex);
  fake_host::Log().push_back({level, message});
}

__declspec(dllexport) void ReShadeRegisterEvent(std::uint32_t event, void* callback) {
  fake_host::Registered().push_back({event, callback});
  fake_host::Calls().push_back("+" + std::to_string(event));
}

__declspec(dllexport) void ReShadeUnregisterEvent(std::uint32_t event, void* callback) {
  auto& registered = fake_host::Registered();
  auto it = std::find_if(registered.begin(), registered.end(), [&](const fake_host::Registration& r) {
    return r.event == event && r.callback == callback;
  });
  // Only the first match goes: a pair registered twice still counts 1 afterwards. With no match
  // nothing is erased, yet the call is recorded.
  if (it != registered.end()) registered.erase(it);
  fake_host::Calls().push_back("-" + std::to_string(event));
}

}  // extern "C"
