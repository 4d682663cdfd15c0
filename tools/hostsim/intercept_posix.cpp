// The simulator between the add-ons and the platform layer natively
// (intercept.hpp). The platform layer looks for the host's answers among the
// process's exports: this program exports HostsimOpenLink and
// HostsimDisplayOutput and HostsimHeapRefused (and nothing else, see
// CMakeLists.txt).
#include "tools/hostsim/intercept.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "tools/hostsim/os.hpp"
#include "utils/platform/display.hpp"
#include "utils/platform/link.hpp"

namespace hostsim {

namespace {

using utils::platform::OutputQuery;

struct Displays {
  std::mutex lock;
  std::set<std::unique_ptr<Display>> kept;  // for the rest of the session
  std::set<std::uint64_t> natives;
};
Displays& Known() {
  static Displays displays;
  return displays;
}

}  // namespace

// Nothing to redirect: the recorder below is what the platform layer calls.
void RecordShellOpens() {}

namespace {
// The image whose process-heap allocations heap-fault starves (one at a time).
std::atomic<std::uintptr_t> g_starved_base{0}, g_starved_end{0};
}  // namespace

bool RouteHeap(const Addon& addon) {
  g_starved_end = 0;
  g_starved_base = addon.module.base;
  g_starved_end = addon.module.end;
  return true;
}

std::uint64_t NativeSwapChain(const Display& display) {
  Displays& d = Known();
  const std::lock_guard guard(d.lock);
  auto kept = std::make_unique<Display>(display);
  const auto native = reinterpret_cast<std::uint64_t>(kept.get());
  d.kept.insert(std::move(kept));
  d.natives.insert(native);
  return native;
}

}  // namespace hostsim

// The platform layer's link opening: the address reaches the transcript. The
// shell's record (verb, size, flags) exists on Windows only.
extern "C" __attribute__((visibility("default"))) void HostsimOpenLink(const char* address) {
  using namespace hostsim;
  const std::uintptr_t caller = os::ModuleAt(__builtin_return_address(0));
  Emit("shell open " + (address != nullptr ? "\"" + std::string(address) + "\"" : std::string("none")) + " by " +
       ModuleName(caller) + " (through the platform layer)");
}

// The platform layer's process heap asks before each allocation; only the
// add-on heap-fault names is refused.
extern "C" __attribute__((visibility("default"))) int HostsimHeapRefused() {
  using namespace hostsim;
  const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  if (caller < g_starved_base.load() || caller >= g_starved_end.load()) return 0;
  return HeapRefused() ? 1 : 0;
}

// The platform layer's display query, answered step by step as the native
// DXGI objects answer on Windows.
extern "C" __attribute__((visibility("default"))) int HostsimDisplayOutput(std::uint64_t native,
                                                                           std::uint32_t* color_space,
                                                                           float* max_luminance) {
  using namespace hostsim;
  const Display* display = nullptr;
  {
    Displays& d = Known();
    const std::lock_guard guard(d.lock);
    if (d.natives.count(native) != 0) display = reinterpret_cast<const Display*>(native);
  }
  if (display == nullptr || !display->is_swapchain4 || Faulted("dxgi_swapchain4")) {
    return static_cast<int>(OutputQuery::no_swap_chain4);
  }
  if (!display->has_output || Faulted("dxgi_output")) return static_cast<int>(OutputQuery::no_containing_output);
  if (!display->has_output6 || Faulted("dxgi_output6")) return static_cast<int>(OutputQuery::no_output6);
  if (display->desc_fails || Faulted("dxgi_desc1")) return static_cast<int>(OutputQuery::no_description);
  if (color_space != nullptr) *color_space = display->color_space;
  if (max_luminance != nullptr) *max_luminance = display->max_luminance;
  return static_cast<int>(OutputQuery::described);
}
