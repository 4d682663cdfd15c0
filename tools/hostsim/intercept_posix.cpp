// The simulator between the add-ons and the platform layer natively
// (intercept.hpp).
#include "tools/hostsim/intercept.hpp"

#include <memory>
#include <vector>

namespace hostsim {

void RecordShellOpens() {}

bool RouteHeap(const Addon&) { return false; }

std::uint64_t NativeSwapChain(const Display& display) {
  static std::vector<std::unique_ptr<Display>> natives;
  natives.push_back(std::make_unique<Display>(display));
  return reinterpret_cast<std::uint64_t>(natives.back().get());
}

}  // namespace hostsim
