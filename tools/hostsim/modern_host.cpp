/*
 * Plays layout creation and push constants for Direct3D 12 and Vulkan devices and checks both
 * against the API's rules. A game's layout is offered to the add-ons through an event, then built
 * either from the game's own description or from what the add-ons left. The result is stored by
 * device and handle, and a later push looks it up there to be judged. Broken rules go to the
 * transcript and raise the shared failure count that decides the exit code. The vulkan-host
 * command selects the host kind used by builds that follow it.
 */
#include "tools/hostsim/modern_host.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tools/hostsim/named.hpp"
#include "tools/hostsim/push_rules_modern.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim::modern {

namespace {

using rebuild::Built;

// The lock guards both the kind and the map. The device's address is part of the key, so the same
// handle value on two devices keeps two separate entries.
struct Store {
  std::mutex lock;
  rebuild::VulkanHost kind = rebuild::VulkanHost::newest;
  std::map<std::pair<const SimDevice*, std::uint64_t>, Built> layouts;
};

Store& Modern() {
  static Store store;
  return store;
}

// Each call adds one failure, which is enough to make the program exit with 1. The line is emitted
// before the lock is taken, so Emit does not run under it.
void HostError(const std::string& what) {
  Emit("host ERROR: " + what);
  std::lock_guard guard(State().lock);
  ++State().failures;
}

// Assignment through the index replaces an earlier entry, so a handle recorded twice keeps its
// latest build.
void Record(const SimDevice& device, std::uint64_t handle, Built built) {
  std::lock_guard guard(Modern().lock);
  Modern().layouts[{&device, handle}] = std::move(built);
}

// Returns a copy, so the caller can go on reading it after the lock is released, even if another
// Record replaces the entry. A handle that was not recorded gives nullopt.
std::optional<Built> Find(const SimDevice& device, std::uint64_t handle) {
  std::lock_guard guard(Modern().lock);
  const auto it = Modern().layouts.find({&device, handle});
  if (it == Modern().layouts.end()) return std::nullopt;
  return it->second;
}

// The rebuilt flag matters for Vulkan only: parameters from an add-on go through the rebuild of
// the current host kind, the game's own do not. Direct3D 12 builds both the same way.
Built BuildFor(const SimDevice& device, std::span<const host::pipeline_layout_param> params, bool rebuilt) {
  if (device.api == host::device_api::d3d12) return rebuild::BuildRootSignature(params);
  return rebuilt ? rebuild::RebuildVulkan(VulkanKind(), params) : rebuild::BuildGameVulkan(params);
}

std::string ObjectWord(host::device_api api) {
  return api == host::device_api::d3d12 ? "root signature" : "pipeline layout";
}

// The rules a build broke: host ERRORs (and the failure), warnings.
void Report(const Built& built, const std::string& what) {
  // Warnings leave the failure count alone. One warning and two errors print three lines and add
  // two failures.
  for (const auto& w : built.warnings) Emit("host warning: " + what + ": " + w);
  for (const auto& e : built.errors) HostError(what + ": " + e);
}

// A null pointer or a count of 0xffffffff is read as no parameters, so neither becomes a span over
// memory that is not there.
std::span<const host::pipeline_layout_param> Span(std::uint32_t count, const host::pipeline_layout_param* params) {
  if (params == nullptr || count == 0xffffffffu) return {};
  return {params, count};
}

// The shader stages of the pipelines bound on a command list, from what the
// host knows of each ("vs=... ps=...").
std::uint32_t BoundShaderStages(SimCommandList& cmd) {
  static const std::pair<const char*, std::uint32_t> kStages[] = {
      {"vs=", host::shader_stage::vertex},   {"hs=", host::shader_stage::hull},
      {"ds=", host::shader_stage::domain},   {"gs=", host::shader_stage::geometry},
      {"ps=", host::shader_stage::pixel},    {"cs=", host::shader_stage::compute},
      {"as=", host::shader_stage::amplification}, {"ms=", host::shader_stage::mesh},
  };
  std::uint32_t stages = 0;
  std::lock_guard guard(cmd.owner->lock);
  for (const auto& [mask, pipeline] : cmd.bound) {
    const auto it = cmd.owner->pipelines.find(pipeline);
    // A bound pipeline the device no longer lists adds no stages.
    if (it == cmd.owner->pipelines.end()) continue;
    for (const auto& [prefix, bit] : kStages) {
      // The prefix counts only at the start of the text or after a space, so "vs=a ps=b" gives
      // vertex and pixel, while "xvs=a" gives nothing.
      const std::size_t at = it->second.find(prefix);
      if (at != std::string::npos && (at == 0 || it->second[at - 1] == ' ')) stages |= bit;
    }
  }
  return stages;
}

}  // namespace

bool Plays(host::device_api api) { return api == host::device_api::d3d12 || api == host::device_api::vulkan; }

rebuild::VulkanHost VulkanKind() {
  std::lock_guard guard(Modern().lock);
  return Modern().kind;
}

void GameCreatesLayout(const Line& line, SimDevice& device, const std::string& name, ParsedLayout& parsed,
                       std::uint64_t handle) {
  const bool d3d12 = device.api == host::device_api::d3d12;
  if (d3d12) {
    // The sampler parameter is appended last, so the indices of the game's own parameters stay as
    // they were.
    if (const auto samplers = Option(line, "samplers")) {
      rebuild::StaticSamplers s;
      rebuild::DescribeStaticSamplers(static_cast<std::uint32_t>(Number(*samplers)),
                                      static_cast<std::uint32_t>(Number(OptionOr(line, "sampler_register", "0"))), s);
      // Moved vectors keep their elements where they are: the ranges still
      // point at their samplers.
      parsed.params.push_back(rebuild::StaticSamplerParam(s));
      parsed.samplers.push_back(std::move(s.samplers));
      parsed.sampler_ranges.push_back(std::move(s.ranges));
    }
    // Tested after the samplers were added: a signature with static samplers alone still goes on
    // to raise the events.
    if (parsed.params.empty()) {
      NameHandle(name, handle);
      Record(device, handle, rebuild::BuildRootSignature({}));
      Emit("game CreateRootSignature " + name + " on " + device.name +
           ": no parameters and no static samplers, so the host raises no layout event; created " + Hex(handle));
      return;
    }
  }
  // The game's own description, and what the host hands the add-ons.
  const std::vector<host::pipeline_layout_param> game = parsed.params;
  if (!d3d12) {
    parsed.params = rebuild::HandOver(VulkanKind(), game);
    if (VulkanKind() != rebuild::VulkanHost::newest) {
      Emit(std::string("host is the ") + rebuild::VulkanHostName(VulkanKind()) + " kind of Vulkan host");
    }
  }
  auto count = static_cast<std::uint32_t>(parsed.params.size());
  host::pipeline_layout_param* params = parsed.params.empty() ? nullptr : parsed.params.data();
  Emit("game create_pipeline_layout " + name + " on " + device.name + ": " + ParamsText(count, params));
  const bool replaced = Raise<host::event::create_pipeline_layout>(static_cast<host::device*>(&device), count, params);
  // Made again after the event, so that it describes the parameters as the add-ons left them.
  const std::string text = ParamsText(count, params);
  Built built = replaced ? BuildFor(device, Span(count, params), true) : BuildFor(device, game, false);
  const std::string what = "the " + ObjectWord(device.api) + " the host " + (replaced ? "rebuilt" : "built") +
                           " for " + name;
  // Leaves before the name, the device's layout entry and the record are made, so a refused layout
  // leaves none of them behind.
  if (!built.created) {
    Report(built, what + " from the add-on's description");
    Emit("game " + std::string(d3d12 ? "CreateRootSignature " : "vkCreatePipelineLayout ") + name + " failed: " +
         (d3d12 ? "E_FAIL" : "VK_ERROR_OUT_OF_HOST_MEMORY") + " (no layout, no init_pipeline_layout)");
    return;
  }
  NameHandle(name, handle);
  {
    std::lock_guard guard(device.lock);
    // With a null pointer zero is added instead of count, which gives an empty vector.
    device.layouts[handle] = {std::vector<host::pipeline_layout_param>(params, params + (params != nullptr ? count : 0)),
                              text};
  }
  Emit("host created layout " + name + "=" + Hex(handle) + (replaced ? " from the add-on's description" : "") +
       " params=" + std::to_string(count) + (replaced ? ": " + text : ""));
  Emit("host " + ObjectWord(device.api) + " " + name + ": " + built.summary);
  // A layout that was created can still have broken rules, so they are reported here too. This has
  // to come before the move into Record.
  Report(built, what);
  Record(device, handle, std::move(built));
  // Raised last, when the handle is already named, listed on the device and recorded.
  Raise<host::event::init_pipeline_layout>(static_cast<host::device*>(&device), count,
                                           static_cast<const host::pipeline_layout_param*>(params),
                                           host::pipeline_layout{handle});
}

bool BuildAddonLayout(SimDevice& device, std::uint32_t count, const host::pipeline_layout_param* params,
                      std::uint64_t handle, const std::string& what) {
  Built built = BuildFor(device, Span(count, params), true);
  const std::string object = "the " + ObjectWord(device.api) + " the host built for " + what;
  // Reported before the created test, so the reason for a refusal reaches the transcript. On false
  // nothing is recorded under the handle.
  Report(built, object);
  if (!built.created) return false;
  Emit("host " + ObjectWord(device.api) + " " + HandleName(handle) + ": " + built.summary);
  Record(device, handle, std::move(built));
  return true;
}

void BuildGameLayout(SimDevice& device, std::uint32_t count, const host::pipeline_layout_param* params,
                     std::uint64_t handle) {
  // Writes nothing to the transcript; the build is kept for Push to check against.
  Record(device, handle, BuildFor(device, Span(count, params), false));
}

// Returns an empty text for a list without an owner or for another API. Otherwise the rules give
// the verdict, whose notes are only printed while its errors count as failures.
std::string Push(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                 std::uint32_t first, std::uint32_t count, bool by_game) {
  if (cmd.owner == nullptr || !Plays(cmd.owner->api)) return "";
  // An unrecorded layout is passed on to the rules as a null pointer.
  const std::optional<Built> built = Find(*cmd.owner, layout.handle);
  const push_rules::Verdict v =
      cmd.owner->api == host::device_api::d3d12
          ? push_rules::D3D12Push(cmd.root, built ? &*built : nullptr, layout.handle, HandleName(layout.handle),
                                  stages, param, first, count, by_game)
          : push_rules::VulkanPush(built ? &*built : nullptr, cmd.game_push_values, stages, first, count, by_game);
  for (const auto& note : v.notes) Emit("host " + cmd.name + ": " + note);
  for (const auto& error : v.errors) HostError(error);
  // An add-on's push serves the shaders bound for the next draw: one for
  // stages none of them has reaches nothing.
  if (!by_game && cmd.owner->api == host::device_api::vulkan) {
    const std::uint32_t shaders = BoundShaderStages(cmd);
    // Zero means no shader stage is known, so nothing can be concluded and no error is raised.
    // With vertex and pixel bound, a push for compute alone fails, and one for pixel and compute
    // passes.
    if (shaders != 0 && (shaders & stages) == 0) {
      HostError("an add-on's push for stages " + Hex(stages) + " reaches none of the bound shaders (stages " +
                Hex(shaders) + ")");
    }
  }
  return v.where;
}

void GameArgument(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param) {
  // Only Direct3D 12 tracks root arguments on the list; for other APIs the call does nothing.
  if (cmd.owner != nullptr && cmd.owner->api == host::device_api::d3d12) {
    push_rules::D3D12GameArgument(cmd.root, layout.handle, stages, param);
  }
}

}  // namespace hostsim::modern

namespace hostsim {

HOSTSIM_COMMAND("vulkan-host", "vulkan-host newest|interim|oldest   the kind of Vulkan host played from here on: "
                               "newest (from 2026-01-17, the default), interim (2025-12-01 to 2026-01-17), "
                               "oldest (before 2025-12-01)") {
  rebuild::VulkanHost kind;
  // An unknown word throws before the store is touched, so the earlier kind stays. Layouts already
  // recorded keep the build they have.
  if (!rebuild::ParseVulkanHost(Word(line, 0), &kind)) throw ScenarioError("vulkan-host takes newest, interim or oldest");
  {
    std::lock_guard guard(modern::Modern().lock);
    modern::Modern().kind = kind;
  }
  Emit(std::string("host plays the ") + rebuild::VulkanHostName(kind) + " kind of Vulkan host");
}

HOSTSIM_COMMAND("root-signature", "root-signature CMD LAYOUT [compute=1]   Direct3D 12: the game sets its graphics "
                                  "(or compute) root signature; the host raises no event") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  const std::uint64_t layout = LookupHandle(Word(line, 1));
  const bool compute = OptionOr(line, "compute", "0") == "1";
  // Updates the list's root state, the same one that Push and GameArgument hand to the rules.
  push_rules::D3D12GameSignature(cmd.root, layout, compute);
  Emit("game " + cmd.name + ".Set" + (compute ? "Compute" : "Graphics") + "RootSignature " + HandleName(layout) +
       " (no event)");
}

}  // namespace hostsim
