// The host as far as the boundary tests need it: this program exports the
// functions by which the add-on's binding finds its host and writes its log.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/binding.hpp"
#include "tests/reliability/fake_host.hpp"

namespace fake {

namespace {
// The binding remembers the first module it is told is its own.
const bool own_module_set = (host::OwnModule(GetModuleHandleW(nullptr)), true);
}  // namespace

std::vector<LogLine>& Log() {
  (void)own_module_set;
  static std::vector<LogLine> lines;
  return lines;
}

}  // namespace fake

extern "C" {
__declspec(dllexport) bool ReShadeRegisterAddon(void*, std::uint32_t) { return true; }
__declspec(dllexport) void ReShadeUnregisterAddon(void*) {}
__declspec(dllexport) void ReShadeLogMessage(void*, int level, const char* message) {
  fake::Log().push_back({level, message != nullptr ? message : ""});
}
}
