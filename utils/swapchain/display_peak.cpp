/*
 * Answers how bright the display holding a swap chain can get, as an optional that is empty
 * whenever there is no HDR answer. GetPeakNits chains the two other public functions:
 * GetDirectXOutputDesc1 turns away foreign device APIs and asks the platform layer, then
 * PeakNitsOf applies the colour-space rule. A caller that already holds a description can start at
 * PeakNitsOf and save the query.
 */
#include "utils/swapchain/display_peak.hpp"

#include <charconv>
#include <string>

#include "utils/log.hpp"

namespace utils::swapchain {

namespace {

bool IsDxgiApi(host::device_api api) {
  return api == host::device_api::d3d10 || api == host::device_api::d3d11 ||
         api == host::device_api::d3d12;
}

// Shortest text that reads back as the same float, independent of locale: 1000.0f gives "1000".
// to_chars writes no terminator, so the string is built from the end pointer.
std::string FloatText(float value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

std::optional<platform::OutputDescription> GetDirectXOutputDesc1(host::swap_chain* swapchain) {
  if (swapchain == nullptr) return std::nullopt;
  host::device* device = swapchain->get_device();
  if (device == nullptr || !IsDxgiApi(device->get_api())) return std::nullopt;
  platform::OutputDescription desc;
  switch (platform::DescribeOutput(swapchain->get_native(), desc)) {
    case platform::OutputQuery::described: return desc;
    case platform::OutputQuery::no_swap_chain4: log::Error("GetDirectXOutputDesc1(Failed to get native swap chain)"); break;
    case platform::OutputQuery::no_containing_output:
      log::Error("GetDirectXOutputDesc1(Failed to get containing output)");
      break;
    case platform::OutputQuery::no_output6: log::Error("GetDirectXOutputDesc1(Failed to query output6)"); break;
    case platform::OutputQuery::no_description: log::Error("GetDirectXOutputDesc1(Failed to get output desc)"); break;
    // Gives the same empty result as the failures above, but without a log line.
    case platform::OutputQuery::unknown: break;
  }
  return std::nullopt;
}

std::optional<float> GetPeakNits(host::swap_chain* swapchain) {
  const std::optional<platform::OutputDescription> desc = GetDirectXOutputDesc1(swapchain);
  if (!desc) return std::nullopt;
  return PeakNitsOf(*desc);
}

std::optional<float> PeakNitsOf(const platform::OutputDescription& desc) {
  // An HDR10 output with a maximum of 1000 yields 1000; an output in another colour space with 400
  // yields nothing, and the 400 appears only in the debug line.
  if (desc.color_space == platform::kColorSpaceHdr10 || desc.color_space == platform::kColorSpaceScRgb) {
    return desc.max_luminance;
  }
  log::Debug(log_text::Line("GetPeakNits", "Not HDR Color Space: ", static_cast<int>(desc.color_space),
                            ", Peak Nits: ", FloatText(desc.max_luminance)));
  return std::nullopt;
}

}  // namespace utils::swapchain
