// The native swap chain behind this host's swap chain, as a Direct3D 12 game
// has one: a COM object that answers IDXGISwapChain4, whose containing output
// answers IDXGIOutput6 and describes an HDR10 display. The add-on reads the
// display's peak brightness and colour space from it.
#pragma once

#include <cstdint>

namespace e2e::dxgi {

struct Display {
  uint32_t color_space;  // DXGI_COLOR_SPACE_TYPE
  float max_luminance;   // nits
};

// A new swap chain object holding one reference, the host's.
void* NewSwapChain(const Display& display);
void Release(void* object);
// Objects not yet released to zero: swap chains and the outputs handed out.
int LiveObjects();

constexpr uint32_t kHdr10ColorSpace = 12;  // DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020

}  // namespace e2e::dxgi
