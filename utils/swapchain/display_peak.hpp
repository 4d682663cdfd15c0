// The peak brightness of the display that shows a swap chain, read from the
// operating system's description of its output. No state: each call asks again,
// so a display switched to HDR after start-up is seen at the next swap chain.
#pragma once

#include <optional>

#include "host/objects.hpp"
#include "utils/platform/display.hpp"

namespace utils::swapchain {

// The DXGI description of the output containing the swap chain; nothing for
// swap chains that are not DXGI's (D3D9, OpenGL, Vulkan) or when a step fails
// (one error line naming the step).
std::optional<platform::OutputDescription> GetDirectXOutputDesc1(host::swap_chain* swapchain);
// The output's MaxLuminance, unchanged, while it is in an HDR colour space
// (ST 2084 / BT.2020 or linear scRGB); nothing otherwise.
std::optional<float> GetPeakNits(host::swap_chain* swapchain);
// The same rule for a description already asked for.
std::optional<float> PeakNitsOf(const platform::OutputDescription& desc);

}  // namespace utils::swapchain
