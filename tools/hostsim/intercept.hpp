// Where the simulator steps between an add-on and the operating system, so
// that the add-on runs as a player gets it: what it asks the shell to open,
// its process-heap allocations under heap-fault, and the display its swap
// chain's window sits on. On Windows through the add-on's imports and native
// DXGI objects (intercept_win.cpp); natively through the platform layer's
// test hooks (intercept_posix.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "tools/hostsim/sim.hpp"

namespace hostsim {

// Before each overlay frame, where link buttons are pressed: every loaded
// add-on's link openings reach the transcript (`shell open ...`) instead.
void RecordShellOpens();

// heap-fault: the add-on's process-heap allocations ask HeapRefused first.
// False when the add-on has no such allocations to route.
bool RouteHeap(const Addon& addon);
bool HeapRefused();  // cmd_fault.cpp

// The output a swap chain's window sits on, as the operating system reports
// it (cmd_display.cpp). The colour space is DXGI's number for it.
struct Display {
  bool is_swapchain4 = true;  // false: the native swap chain is not an IDXGISwapChain4
  bool has_output = true;     // false: the window is on no output
  bool has_output6 = true;    // false: an older DXGI without IDXGIOutput6
  bool desc_fails = false;    // the output's description answers an error
  std::uint32_t color_space = 0;
  float max_luminance = 270.0f;
};
// The value get_native answers for a swap chain on `display`; the object
// behind it lives for the rest of the session. The steps of the query fail
// on demand through Faulted("dxgi_swapchain4" | "dxgi_output" |
// "dxgi_output6" | "dxgi_desc1").
std::uint64_t NativeSwapChain(const Display& display);

}  // namespace hostsim
