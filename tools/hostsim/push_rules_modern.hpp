// How the Direct3D 12 and Vulkan hosts take a push_constants call, and the
// API rules it must keep: Direct3D 12 root constants within their parameter,
// set on the graphics or compute root signature, which the host sets first
// when the push's layout is not the one last bound (losing the game's root
// arguments); Vulkan pushes at first x 4 in the whole block, with stages
// that match every range the bytes overlap. Pure: no Windows, no transcript.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/hostsim/layout_rebuild.hpp"

namespace hostsim::push_rules {

// What the host remembers of a Direct3D 12 command list: the root signature
// last set per bind point and the root arguments the game set on it since.
struct RootState {
  static constexpr int kGraphics = 0, kCompute = 1;
  std::uint64_t signature[2] = {0, 0};
  std::set<std::uint32_t> game_arguments[2];
};

struct Verdict {
  std::string where;                // appended to the push's transcript line
  std::vector<std::string> notes;   // what the host did besides
  std::vector<std::string> errors;  // rules broken
};

// A push on Direct3D 12. built is the layout as the host built it (null:
// unknown). The game's pushes set its root signature and arguments.
Verdict D3D12Push(RootState& state, const rebuild::Built* built, std::uint64_t layout, const std::string& layout_name,
                  std::uint32_t stages, std::uint32_t param, std::uint32_t first, std::uint32_t count, bool by_game);
// The game sets a root argument another way (a table, a descriptor).
void D3D12GameArgument(RootState& state, std::uint64_t layout, std::uint32_t stages, std::uint32_t param);
// The game sets a root signature (no event).
void D3D12GameSignature(RootState& state, std::uint64_t layout, bool compute);

// A push on Vulkan; game_values are the values the game pushed since the
// list's reset, which an add-on may not overwrite.
Verdict VulkanPush(const rebuild::Built* built, std::set<std::uint32_t>& game_values, std::uint32_t stages,
                   std::uint32_t first, std::uint32_t count, bool by_game);

}  // namespace hostsim::push_rules
