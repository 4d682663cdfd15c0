// The simulator's state: loaded add-ons, the host's registrations, the
// configuration file, the host objects a scenario created, and the transcript.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/events.hpp"
#include "host/exports.hpp"
#include "host/imgui_table.hpp"
#include "tools/hostsim/host_api.hpp"
#include "tools/hostsim/ini_file.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {


struct Addon {
  std::string name;
  std::string path;
  HMODULE module = nullptr;
  std::uintptr_t base = 0, end = 0;  // address range while loaded
  bool registered = false;          // through ReShadeRegisterAddon
};

struct Registration {
  std::uint32_t event_id = 0;
  void* callback = nullptr;
  HMODULE owner = nullptr;
};

struct Overlay {
  std::string title;
  host::overlay_callback callback = nullptr;
  HMODULE owner = nullptr;
};

struct Sim {
  // Add-ons by scenario name, in load order.
  std::vector<Addon> addons;
  std::map<std::string, std::string> addon_paths;  // from --addon NAME=PATH

  std::recursive_mutex lock;  // guards the registration lists and the transcript
  std::vector<Registration> registrations;
  std::vector<Overlay> overlays;

  ini::File config;
  std::set<std::string> faults;  // names of host calls made to fail

  HMODULE host_module = nullptr;
  bool host_loaded = false;
  std::string host_variant;  // "" or the omitted export's name

  std::vector<std::string> transcript;
  std::size_t mark = 0;  // expectations look at the transcript from here
  bool quiet = false;
  int failures = 0;
  // While set (a stress run), only lines that report trouble are kept: errors
  // and warnings in the log, host errors and failures. The rest are counted.
  std::atomic<bool> muted{false};
  std::atomic<std::uint64_t> muted_lines{0};

  // Host objects the scenario created, by name.
  std::map<std::string, std::unique_ptr<SimDevice>> devices;
  std::map<std::string, std::unique_ptr<SimCommandList>> command_lists;
  // Destroyed lists whose memory is kept, so that a new list can be made at
  // the same address (cmdlist NAME DEVICE reuse=OLD).
  std::map<std::string, std::unique_ptr<SimCommandList>> destroyed_command_lists;
  std::map<std::string, std::unique_ptr<SimCommandQueue>> queues;
  std::map<std::string, std::unique_ptr<SimSwapChain>> swap_chains;
  std::map<std::string, std::unique_ptr<SimEffectRuntime>> runtimes;
  // Names of handles (layouts, pipelines, resources, views) and back.
  std::map<std::string, std::uint64_t> handles;
  std::map<std::uint64_t, std::string> handle_names;
  std::uint64_t next_handle = 0x10000;

  // Where the scenario files live, for relative paths.
  std::string scenario_dir;
  // What ReShadeGetBasePath answers: the configuration's folder unless a
  // scenario set another (base-path); files commands take paths under it.
  std::string base_path;
  bool base_path_set = false;
};

Sim& State();

// Appends one line to the transcript and prints it.
void Emit(const std::string& line);
bool Faulted(const std::string& name);

// The scenario name of a loaded module, or "?" for the simulator itself.
std::string ModuleName(HMODULE module);
std::string CallerName(const void* address);

std::uint64_t NewHandle();
std::string HandleName(std::uint64_t handle);  // its scenario name, or 0x... when unnamed
void NameHandle(const std::string& name, std::uint64_t handle);
std::uint64_t LookupHandle(const std::string& name_or_number);

const HostApi& HostFunctions();
// The folder ReShadeGetBasePath names, as an absolute path.
std::string BasePath();
void LoadHostModule();
bool LoadAddon(const std::string& name);
void UnloadAddon(const std::string& name);

// Raises an event to every registered callback, in registration order.
// Bool events answer true when any callback did.
template <host::event E, typename... Args>
bool Raise(Args&&... args) {
  std::vector<void*> callbacks;
  {
    std::lock_guard guard(State().lock);
    for (const auto& r : State().registrations) {
      if (r.event_id == static_cast<std::uint32_t>(E)) callbacks.push_back(r.callback);
    }
  }
  bool any = false;
  for (void* cb : callbacks) {
    auto fn = reinterpret_cast<host::event_fn<E>>(cb);
    if constexpr (std::is_same_v<decltype(fn(args...)), bool>) {
      any = fn(args...) || any;
    } else {
      fn(args...);
    }
  }
  return any;
}

// Extension points for the files that simulate more of the host.
struct Line;
// Run on each new swap chain before init_swapchain (for example to give it a
// native DXGI object answering for its output).
using SwapChainDecorator = void (*)(const Line& line, SimSwapChain& chain);
std::vector<SwapChainDecorator>& SwapChainDecorators();
// The ImGui table handed to add-ons, and the bracket around one overlay frame.
const host::imgui::function_table* ImGuiTable();
void BeginOverlayFrame(const Line& line);
void EndOverlayFrame();

std::string Hex(std::uint64_t value);
std::string Hex8(std::uint32_t value);

}  // namespace hostsim
