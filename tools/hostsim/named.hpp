// The host objects a scenario created, looked up by the names it gave them;
// a name the scenario never gave fails the line ("no device named 'x'").
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {

template <typename T>
T& Named(std::map<std::string, std::unique_ptr<T>>& objects, const std::string& name, const char* kind) {
  const auto it = objects.find(name);
  if (it == objects.end()) throw ScenarioError(std::string("no ") + kind + " named '" + name + "'");
  return *it->second;
}

inline SimDevice& Device(const std::string& name) { return Named(State().devices, name, "device"); }
inline SimCommandList& CommandList(const std::string& name) {
  return Named(State().command_lists, name, "command list");
}
inline SimSwapChain& SwapChain(const std::string& name) { return Named(State().swap_chains, name, "swap chain"); }
inline SimEffectRuntime& Runtime(const std::string& name) { return Named(State().runtimes, name, "effect runtime"); }

}  // namespace hostsim
