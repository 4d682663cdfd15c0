// What the add-ons ask the Windows shell to open (a link button's web
// address) is written to the transcript instead of being opened. The add-on
// calls the real ShellExecuteExA; the simulator points that import of each
// loaded add-on at its recorder, so the add-on runs as a player gets it.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "tools/hostsim/import_patch.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {

namespace {

std::string Text(const char* s) { return s != nullptr ? std::string("\"") + s + "\"" : "none"; }

BOOL WINAPI RecordShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (info == nullptr) return FALSE;
  HMODULE caller = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(__builtin_return_address(0)), &caller);
  Emit("shell open " + Text(info->lpFile) + " verb=" + Text(info->lpVerb) + " by " + ModuleName(caller) +
       " (size " + std::to_string(info->cbSize) + ", mask " + std::to_string(info->fMask) + ", show " +
       std::to_string(info->nShow) + ", parameters " + Text(info->lpParameters) + ", directory " +
       Text(info->lpDirectory) + ", window " + (info->hwnd != nullptr ? "given" : "none") + ")");
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // above 32: success
  return TRUE;
}

}  // namespace

// Called before each overlay frame, where link buttons are pressed. Every
// loaded add-on is patched each time (a reloaded one may sit at the same
// address); a slot that holds the recorder already just gets it again.
void RecordShellOpens() {
  for (const Addon& addon : State().addons) {
    if (addon.module == nullptr) continue;
    PatchImport(addon.module, "shell32.dll", "ShellExecuteExA",
                reinterpret_cast<void*>(&RecordShellExecuteExA));
  }
}

}  // namespace hostsim
