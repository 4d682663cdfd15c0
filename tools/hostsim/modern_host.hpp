// The Direct3D 12 and Vulkan host as its code plays layouts and pushes: the
// game's layouts handed over as that host hands them, layouts rebuilt from an
// add-on's parameters and checked against the API (a layout the host cannot
// build fails the game's creation), and pushes taken and checked as the API
// takes them (layout_rebuild.hpp, push_rules_modern.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "host/types.hpp"
#include "tools/hostsim/descriptions.hpp"
#include "tools/hostsim/layout_rebuild.hpp"
#include "tools/hostsim/scenario.hpp"

namespace hostsim {
struct SimDevice;
struct SimCommandList;
}  // namespace hostsim

namespace hostsim::modern {

// Direct3D 12 and Vulkan take layouts and pushes here.
bool Plays(host::device_api api);
// The kind of Vulkan host being played (vulkan-host KIND; newest by default).
rebuild::VulkanHost VulkanKind();

// The game creates a layout (the layout command): the events, the host's
// build of what the add-ons left, and the game's result. handle is the
// layout's if it is created.
void GameCreatesLayout(const Line& line, SimDevice& device, const std::string& name, ParsedLayout& parsed,
                       std::uint64_t handle);
// A layout created through device::create_pipeline_layout by an add-on (or a
// stress run's layout the add-ons changed): built and checked; false when
// the host could not build it. what names it in the transcript.
bool BuildAddonLayout(SimDevice& device, std::uint32_t count, const host::pipeline_layout_param* params,
                      std::uint64_t handle, const std::string& what);
// Records the game's own layout (not changed by any add-on).
void BuildGameLayout(SimDevice& device, std::uint32_t count, const host::pipeline_layout_param* params,
                     std::uint64_t handle);

// A push: checked; returns what the transcript line gets appended.
std::string Push(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                 std::uint32_t first, std::uint32_t count, bool by_game);
// The game binds a table or pushes descriptors (Direct3D 12: a root argument).
void GameArgument(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param);

}  // namespace hostsim::modern
