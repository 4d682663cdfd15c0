// Faults beyond the host's own calls (those are `fault NAME`, cmd_host.cpp):
//
//   fault dxgi_swapchain4 | dxgi_output | dxgi_output6 | dxgi_desc1 [off]
//       each step of the display query fails for every swap chain's native
//       object, whatever its display (intercept.hpp)
//   heap-fault ADDON [after=N] | heap-fault off
//       the process heap, where the shared stores live, runs out for the
//       add-on: once N more of its HeapAlloc calls succeeded (default 0),
//       every one fails, until it is turned off (intercept.hpp). The C
//       runtime's own heap stays.
//   config-file PATH
//       the player edited the configuration file by hand: its bytes become
//       PATH's (relative to the scenario) and the host reads it again
#include <atomic>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/hostsim/intercept.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

// Allocations left before the module's memory runs out; -1: no fault.
std::atomic<long long> g_allowance{-1};
std::atomic<unsigned long long> g_refused{0};

const Addon& LoadedAddon(const std::string& name) {
  for (const Addon& addon : State().addons) {
    if (addon.name == name && addon.loaded()) return addon;
  }
  throw ScenarioError("add-on '" + name + "' is not loaded");
}

}  // namespace

bool HeapRefused() {
  long long left = g_allowance.load();
  while (left >= 0) {
    if (left == 0) {
      g_refused.fetch_add(1);
      return true;
    }
    if (g_allowance.compare_exchange_weak(left, left - 1)) return false;
  }
  return false;
}

HOSTSIM_COMMAND("heap-fault", "heap-fault ADDON [after=N] | heap-fault off   the add-on's HeapAlloc calls fail "
                              "(after N more succeed) until turned off") {
  const std::string what = Word(line, 0);
  if (what == "off") {
    g_allowance = -1;
    Emit("host fault heap off (" + std::to_string(g_refused.exchange(0)) + " allocations refused)");
    return;
  }
  if (!RouteHeap(LoadedAddon(what))) throw ScenarioError("add-on '" + what + "' allocates nothing on the process heap");
  const long long after = static_cast<long long>(Number(OptionOr(line, "after", "0")));
  g_refused = 0;
  g_allowance = after;
  Emit("host fault heap of " + what + " on (after " + std::to_string(after) + " allocations)");
}

HOSTSIM_COMMAND("config-file", "config-file PATH   the configuration file becomes PATH's bytes (as a player left it) "
                               "and the host reads it again") {
  const std::string written = Word(line, 0);
  const std::string path = written.size() > 1 && (written[1] == ':' || written[0] == '/' || written[0] == '\\')
                               ? written
                               : State().scenario_dir + "/" + written;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError("cannot read '" + path + "'");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::lock_guard guard(State().lock);
  {
    std::ofstream out(State().config.path, std::ios::binary | std::ios::trunc);
    if (!out) throw ScenarioError("cannot write the configuration file " + State().config.path);
    out << bytes;
  }
  const std::string config_path = State().config.path;
  State().config = ini::Load(config_path);
  State().config.path = config_path;
  Emit("host configuration file replaced by " + written + " (" + std::to_string(bytes.size()) + " bytes)");
}

}  // namespace hostsim
