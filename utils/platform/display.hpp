// The description of the display output that shows a native swap chain: its
// colour space (DXGI_COLOR_SPACE_TYPE's numbers) and its peak luminance. On
// Windows DXGI answers (IDXGISwapChain4, its containing output, IDXGIOutput6,
// GetDesc1; every interface released on every path). Natively no display is
// known, unless the host exports "HostsimDisplayOutput", which answers as
// DXGI would for the native objects it handed out.
#pragma once

#include <cstdint>

namespace utils::platform {

struct OutputDescription {
  std::uint32_t color_space = 0;
  float max_luminance = 0.0f;
};

// DXGI's colour spaces that the peak is read in.
constexpr std::uint32_t kColorSpaceSrgb = 0;    // DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709
constexpr std::uint32_t kColorSpaceScRgb = 1;   // DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709
constexpr std::uint32_t kColorSpaceHdr10 = 12;  // DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020

// Which step answered: the description, or the first step that failed.
enum class OutputQuery : int {
  described = 0,
  no_swap_chain4 = 1,      // the native object is no IDXGISwapChain4
  no_containing_output = 2,
  no_output6 = 3,
  no_description = 4,      // GetDesc1 failed
  unknown = 5,             // nothing to ask (natively, without the host's answer)
};

OutputQuery DescribeOutput(std::uint64_t native_swap_chain, OutputDescription& out);

// The answer a native host may export:
//   int HostsimDisplayOutput(std::uint64_t native, std::uint32_t* color_space, float* max_luminance)
// returning an OutputQuery as int.
constexpr const char* kDisplayOutputSymbol = "HostsimDisplayOutput";
using DisplayOutputFn = int (*)(std::uint64_t native_swap_chain, std::uint32_t* color_space, float* max_luminance);

}  // namespace utils::platform
