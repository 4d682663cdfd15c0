// A host module named d3d9.dll, as when the host is loaded as a Direct3D 9
// proxy: it exports the registration functions and counts what it is given.
#include <windows.h>

#include <cstdint>

namespace {
int g_registered[128];
}

extern "C" {
__declspec(dllexport) bool ReShadeRegisterAddon(void*, std::uint32_t) { return true; }
__declspec(dllexport) void ReShadeUnregisterAddon(void*) {}
__declspec(dllexport) void ReShadeLogMessage(void*, int, const char*) {}
__declspec(dllexport) void ReShadeRegisterEvent(std::uint32_t event, void*) {
  if (event < 128) ++g_registered[event];
}
__declspec(dllexport) void ReShadeUnregisterEvent(std::uint32_t event, void*) {
  if (event < 128) --g_registered[event];
}
// Registrations of the event in force now.
__declspec(dllexport) int FakeHostRegistered(std::uint32_t event) { return event < 128 ? g_registered[event] : 0; }
}
