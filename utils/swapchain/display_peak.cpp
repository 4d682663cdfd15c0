/*
 * Walks from a host swap chain to the DXGI output that contains it, one COM interface at a time,
 * and takes a peak brightness from the output's description. GetPeakNits chains the two halves:
 * the walk in GetDirectXOutputDesc1, then the colour-space rule in PeakNitsOf. Nothing is cached
 * and no interface outlives a call; a missing answer is an empty optional rather than a zero.
 */
#include "utils/swapchain/display_peak.hpp"

#include <charconv>
#include <string>

#include "utils/log.hpp"

namespace utils::swapchain {

namespace {

// Guards the cast of the native handle to IUnknown, which is meaningful only for these three APIs.
bool IsDxgiApi(host::device_api api) {
  return api == host::device_api::d3d10 || api == host::device_api::d3d11 ||
         api == host::device_api::d3d12;
}

// to_chars writes no terminator, so the text is built from the range it filled: 1000.0f gives
// "1000".
std::string FloatText(float value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

std::optional<DXGI_OUTPUT_DESC1> GetDirectXOutputDesc1(host::swap_chain* swapchain) {
  if (swapchain == nullptr) return std::nullopt;
  host::device* device = swapchain->get_device();
  if (device == nullptr || !IsDxgiApi(device->get_api())) return std::nullopt;

  auto* native = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(swapchain->get_native()));
  IDXGISwapChain4* swapchain4 = nullptr;
  if (native == nullptr ||
      FAILED(native->QueryInterface(__uuidof(IDXGISwapChain4),
                                    reinterpret_cast<void**>(&swapchain4))) ||
      swapchain4 == nullptr) {
    log::Error("GetDirectXOutputDesc1(Failed to get native swap chain)");
    return std::nullopt;
  }

  IDXGIOutput* output = nullptr;
  const HRESULT containing = swapchain4->GetContainingOutput(&output);
  // Each interface is released before the call that used it is judged, so the early returns below
  // have nothing left to free.
  swapchain4->Release();
  if (FAILED(containing) || output == nullptr) {
    if (output != nullptr) output->Release();
    log::Error("GetDirectXOutputDesc1(Failed to get containing output)");
    return std::nullopt;
  }

  IDXGIOutput6* output6 = nullptr;
  const HRESULT queried =
      output->QueryInterface(__uuidof(IDXGIOutput6), reinterpret_cast<void**>(&output6));
  output->Release();
  if (FAILED(queried) || output6 == nullptr) {
    if (output6 != nullptr) output6->Release();
    log::Error("GetDirectXOutputDesc1(Failed to query output6)");
    return std::nullopt;
  }

  DXGI_OUTPUT_DESC1 desc = {};
  const HRESULT described = output6->GetDesc1(&desc);
  output6->Release();
  if (FAILED(described)) {
    log::Error("GetDirectXOutputDesc1(Failed to get output desc)");
    return std::nullopt;
  }
  return desc;
}

std::optional<float> GetPeakNits(host::swap_chain* swapchain) {
  const std::optional<DXGI_OUTPUT_DESC1> desc = GetDirectXOutputDesc1(swapchain);
  if (!desc) return std::nullopt;
  return PeakNitsOf(*desc);
}

// An ST 2084 output with MaxLuminance 1000 yields 1000; an ordinary sRGB output with the same
// figure yields nothing and leaves a debug line.
std::optional<float> PeakNitsOf(const DXGI_OUTPUT_DESC1& desc) {
  if (desc.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 ||
      desc.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709) {
    return desc.MaxLuminance;
  }
  log::Debug(log_text::Line("GetPeakNits", "Not HDR Color Space: ", static_cast<int>(desc.ColorSpace),
                            ", Peak Nits: ", FloatText(desc.MaxLuminance)));
  return std::nullopt;
}

}  // namespace utils::swapchain
