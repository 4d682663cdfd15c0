/*
 * Walks the process's module handles for the pair of exports and answers export and path lookups
 * through the Windows loader. The enumeration adds no reference to a module, so the search has
 * none to give back.
 */
#include "utils/platform/modules.hpp"

#include <windows.h>
#include <psapi.h>

namespace utils::platform {

namespace {
constexpr DWORD kModuleArrayBytes = 8192;  // 1024 handles
}  // namespace

void* FirstModuleExporting(const char* first, const char* second) {
  HMODULE modules[kModuleArrayBytes / sizeof(HMODULE)];
  DWORD needed = 0;
  if (!K32EnumProcessModules(GetCurrentProcess(), modules, kModuleArrayBytes, &needed)) {
    return nullptr;
  }
  // needed is the size of the whole list: with 1500 modules it says 12000 bytes though 8192 were
  // filled, and the cap keeps the loop inside the array.
  if (needed > kModuleArrayBytes) needed = kModuleArrayBytes;
  if (needed < sizeof(HMODULE)) return nullptr;
  const DWORD count = needed / sizeof(HMODULE);
  for (DWORD i = 0; i < count; ++i) {
    if (GetProcAddress(modules[i], first) != nullptr && GetProcAddress(modules[i], second) != nullptr) {
      return modules[i];
    }
  }
  return nullptr;
}

void* FindExport(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

std::string ModuleFileName(void* module) {
  wchar_t wide[MAX_PATH];
  const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), wide, MAX_PATH);
  // A path too long for the buffer comes back cut, with MAX_PATH as its length, so it counts as
  // unknown.
  if (length == 0 || length >= MAX_PATH) return {};
  // Only ASCII is kept as it is; a file name compared with an ASCII name
  // cannot match through anything else.
  std::string path(length, '?');
  for (DWORD i = 0; i < length; ++i) {
    if (wide[i] < 0x80) path[i] = static_cast<char>(wide[i]);
  }
  return path;
}

}  // namespace utils::platform
