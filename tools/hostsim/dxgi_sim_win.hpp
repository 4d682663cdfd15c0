// Native swap chains that answer the DXGI queries the add-on makes about the
// display (IDXGISwapChain4 -> GetContainingOutput -> IDXGIOutput6::GetDesc1),
// with a reference count on every object so that a leak shows. Everything
// else they are asked answers E_NOTIMPL. No dependency on the rest of the
// simulator: the Windows test programs use them too.
#pragma once

#include <dxgi1_6.h>

namespace hostsim::dxgi {

// The output a swap chain's window sits on, as the operating system reports it.
struct Display {
  bool has_output = true;    // false: the window is on no output
  bool has_output6 = true;   // false: an older DXGI without IDXGIOutput6
  bool desc_fails = false;   // GetDesc1 answers an error
  DXGI_COLOR_SPACE_TYPE color_space = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
  float max_luminance = 270.0f;
};

struct SwapChainOptions {
  bool is_swapchain4 = true;  // false: QueryInterface refuses IDXGISwapChain4
  Display display;
};

// A swap chain with one reference, owned by the caller.
IUnknown* CreateSwapChain(const SwapChainOptions& options);

// Steps that fail on demand, whatever the display says: asked with
// "dxgi_swapchain4" (QueryInterface for IDXGISwapChain4), "dxgi_output"
// (GetContainingOutput), "dxgi_output6" (QueryInterface for IDXGIOutput6)
// and "dxgi_desc1" (GetDesc1). Unset (the test programs): none fails.
using FaultProbe = bool (*)(const char* step);
void SetFaultProbe(FaultProbe probe);

// Sum of the reference counts of every fake DXGI object alive: unchanged
// across a query that released everything it obtained.
long LiveReferences();

}  // namespace hostsim::dxgi
