// The simulator between the add-ons and Windows (intercept.hpp): the add-on
// calls the real ShellExecuteExA and HeapAlloc, and the simulator points those
// imports of each loaded add-on at its own recorders (import_patch_win), so the
// add-on runs as a player gets it; a swap chain's native object is a DXGI
// object answering for its output (dxgi_sim_win).
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "tools/hostsim/dxgi_sim_win.hpp"
#include "tools/hostsim/import_patch_win.hpp"
#include "tools/hostsim/intercept.hpp"
#include "tools/hostsim/os.hpp"

namespace hostsim {

namespace {

std::string Text(const char* s) { return s != nullptr ? std::string("\"") + s + "\"" : "none"; }

BOOL WINAPI RecordShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (info == nullptr) return FALSE;
  const std::uintptr_t caller = os::ModuleAt(__builtin_return_address(0));
  Emit("shell open " + Text(info->lpFile) + " verb=" + Text(info->lpVerb) + " by " + ModuleName(caller) +
       " (size " + std::to_string(info->cbSize) + ", mask " + std::to_string(info->fMask) + ", show " +
       std::to_string(info->nShow) + ", parameters " + Text(info->lpParameters) + ", directory " +
       Text(info->lpDirectory) + ", window " + (info->hwnd != nullptr ? "given" : "none") + ")");
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // above 32: success
  return TRUE;
}

using HeapAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);

// The function the modules imported; every patched module imports the same.
std::atomic<HeapAllocFn> g_heap_alloc{nullptr};

LPVOID WINAPI StarvedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  return HeapRefused() ? nullptr : g_heap_alloc.load()(heap, flags, bytes);
}

[[maybe_unused]] const bool dxgi_faults = (dxgi::SetFaultProbe([](const char* step) { return Faulted(step); }), true);

}  // namespace

// Every loaded add-on is patched each time (a reloaded one may sit at the same
// address); a slot that holds the recorder already just gets it again.
void RecordShellOpens() {
  for (const Addon& addon : State().addons) {
    if (!addon.loaded()) continue;
    PatchImport(static_cast<HMODULE>(addon.module.handle), "shell32.dll", "ShellExecuteExA",
                reinterpret_cast<void*>(&RecordShellExecuteExA));
  }
}

// Redirected once and for good: while the fault is off the calls go straight
// through. The C runtime's own heap stays: a module built with mingw-w64's
// thread library cannot throw once malloc fails (the exception's emergency
// pool takes a lazily created mutex, which needs malloc), so that fault would
// only show the runtime's end, not the add-on's.
bool RouteHeap(const Addon& addon) {
  void* was = nullptr;
  const int slots = PatchImport(static_cast<HMODULE>(addon.module.handle), "kernel32.dll", "HeapAlloc",
                                reinterpret_cast<void*>(&StarvedHeapAlloc), &was);
  if (slots > 0 && was != reinterpret_cast<void*>(&StarvedHeapAlloc) && g_heap_alloc.load() == nullptr) {
    g_heap_alloc.store(reinterpret_cast<HeapAllocFn>(was));
  }
  return slots > 0;
}

std::uint64_t NativeSwapChain(const Display& display) {
  dxgi::SwapChainOptions options;
  options.is_swapchain4 = display.is_swapchain4;
  options.display.has_output = display.has_output;
  options.display.has_output6 = display.has_output6;
  options.display.desc_fails = display.desc_fails;
  options.display.color_space = static_cast<DXGI_COLOR_SPACE_TYPE>(display.color_space);
  options.display.max_luminance = display.max_luminance;
  static std::vector<IUnknown*> natives;
  natives.push_back(dxgi::CreateSwapChain(options));
  return reinterpret_cast<std::uint64_t>(natives.back());
}

}  // namespace hostsim
