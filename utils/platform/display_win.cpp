/*
 * Walks from the swap chain to its containing output and that output's description, returning at
 * the first step that fails. Each interface obtained is released as soon as the next call has used
 * it, before the result is checked, so no early return leaks one.
 */
#include "utils/platform/display.hpp"

#include <dxgi1_6.h>

namespace utils::platform {

// Ties the header's plain numbers to the SDK's enum, so a mismatch stops the build.
static_assert(kColorSpaceSrgb == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
static_assert(kColorSpaceScRgb == DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709);
static_assert(kColorSpaceHdr10 == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);

OutputQuery DescribeOutput(std::uint64_t native_swap_chain, OutputDescription& out) {
  // Borrowed from the caller: no reference is added, so none is released.
  auto* native = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(native_swap_chain));
  IDXGISwapChain4* swapchain4 = nullptr;
  if (native == nullptr ||
      FAILED(native->QueryInterface(__uuidof(IDXGISwapChain4), reinterpret_cast<void**>(&swapchain4))) ||
      swapchain4 == nullptr) {
    return OutputQuery::no_swap_chain4;
  }

  IDXGIOutput* output = nullptr;
  const HRESULT containing = swapchain4->GetContainingOutput(&output);
  swapchain4->Release();
  if (FAILED(containing) || output == nullptr) {
    if (output != nullptr) output->Release();
    return OutputQuery::no_containing_output;
  }

  IDXGIOutput6* output6 = nullptr;
  const HRESULT queried = output->QueryInterface(__uuidof(IDXGIOutput6), reinterpret_cast<void**>(&output6));
  output->Release();
  if (FAILED(queried) || output6 == nullptr) {
    if (output6 != nullptr) output6->Release();
    return OutputQuery::no_output6;
  }

  DXGI_OUTPUT_DESC1 desc = {};
  const HRESULT described = output6->GetDesc1(&desc);
  output6->Release();
  if (FAILED(described)) return OutputQuery::no_description;
  // Reached only on success; every failure leaves out unchanged.
  out.color_space = static_cast<std::uint32_t>(desc.ColorSpace);
  out.max_luminance = desc.MaxLuminance;
  return OutputQuery::described;
}

}  // namespace utils::platform
