// The display each swap chain's window sits on: a swap chain of a DXGI device
// (Direct3D 10, 11, 12) gets a native DXGI object that answers for its output,
// chosen on the swapchain line:
//   display=sdr (default) | hdr10 | scrgb | none (on no output) |
//           old-dxgi (no IDXGIOutput6) | broken (GetDesc1 fails) | not-dxgi
//   peak=NITS (default 270 for sdr, 1000 otherwise)
// and given another by move-window, as when the window moves to another screen.
#include <memory>
#include <string>
#include <vector>

#include "tools/hostsim/intercept.hpp"
#include "tools/hostsim/named.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

// DXGI's colour spaces of the displays a scenario names.
constexpr std::uint32_t kSdr = 0, kScRgb = 1, kHdr10 = 12;

bool IsDxgi(host::device_api api) {
  return api == host::device_api::d3d10 || api == host::device_api::d3d11 || api == host::device_api::d3d12;
}

void GiveDisplay(const Line& line, SimSwapChain& chain) {
  const auto kind = Option(line, "display");
  if (!kind && (chain.owner == nullptr || !IsDxgi(chain.owner->api))) return;
  const std::string display = kind.value_or("sdr");
  Display options;
  std::string described;
  if (display == "sdr") {
    options.color_space = kSdr;
    described = "SDR (colour space 0)";
  } else if (display == "hdr10") {
    options.color_space = kHdr10;
    described = "HDR10 (colour space 12)";
  } else if (display == "scrgb") {
    options.color_space = kScRgb;
    described = "scRGB (colour space 1)";
  } else if (display == "none") {
    options.has_output = false;
    described = "none: the window is on no output";
  } else if (display == "old-dxgi") {
    options.has_output6 = false;
    described = "an output without IDXGIOutput6";
  } else if (display == "broken") {
    options.desc_fails = true;
    described = "an output whose description fails";
  } else if (display == "not-dxgi") {
    options.is_swapchain4 = false;
    described = "a native swap chain without IDXGISwapChain4";
  } else {
    throw ScenarioError("display is sdr, hdr10, scrgb, none, old-dxgi, broken or not-dxgi, not '" + display + "'");
  }
  const std::string fallback = display == "sdr" ? "270" : "1000";
  options.max_luminance = FloatNumber(OptionOr(line, "peak", fallback));
  chain.native = NativeSwapChain(options);
  const bool has_peak = display == "sdr" || display == "hdr10" || display == "scrgb";
  Emit("host display of " + chain.name + ": " + described +
       (has_peak ? ", peak " + OptionOr(line, "peak", fallback) + " nits" : ""));
}

[[maybe_unused]] const bool registered = (SwapChainDecorators().push_back(GiveDisplay), true);

// Raises no event: a game whose window changed displays resizes its swap
// chain next (resize-swapchain), and that init_swapchain asks the new output.
HOSTSIM_COMMAND("move-window", "move-window SWAPCHAIN display=sdr|hdr10|scrgb|none|old-dxgi|broken|not-dxgi "
                               "[peak=NITS]   the swap chain's window moves onto another display") {
  if (!Option(line, "display")) throw ScenarioError("move-window needs display=");
  GiveDisplay(line, SwapChain(Word(line, 0)));
}

}  // namespace
}  // namespace hostsim
