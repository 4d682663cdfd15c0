#include "tools/hostsim/push_rules_modern.hpp"

#include <cstdio>

namespace hostsim::push_rules {

namespace {

constexpr std::uint32_t kComputeStages = host::shader_stage::compute | host::shader_stage::all_ray_tracing;

std::string HexText(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

std::string ListText(const std::set<std::uint32_t>& values) {
  std::string s;
  for (std::uint32_t v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

}  // namespace

Verdict D3D12Push(RootState& state, const rebuild::Built* built, std::uint64_t layout, const std::string& layout_name,
                  std::uint32_t stages, std::uint32_t param, std::uint32_t first, std::uint32_t count, bool by_game) {
  Verdict v;
  const bool points[2] = {(stages & host::shader_stage::all_graphics) != 0, (stages & kComputeStages) != 0};
  const char* names[2] = {"Graphics", "Compute"};
  std::string calls;
  for (int b = 0; b < 2; ++b) {
    if (!points[b]) continue;
    calls += std::string(calls.empty() ? "" : "+") + "Set" + names[b] + "Root32BitConstants";
    if (state.signature[b] != layout) {
      if (!by_game) {
        v.notes.push_back("sets root signature " + layout_name + " (" + names[b] +
                          "), which resets every root argument");
        if (!state.game_arguments[b].empty()) {
          v.errors.push_back("the game's root arguments " + ListText(state.game_arguments[b]) + " (" + names[b] +
                             ") are lost: the push's layout " + layout_name + " is not the bound root signature");
        }
      }
      state.signature[b] = layout;
      state.game_arguments[b].clear();
    }
    if (by_game) state.game_arguments[b].insert(param);
  }
  if (calls.empty()) v.errors.push_back("a push for stages " + HexText(stages) + ", neither graphics nor compute");
  v.where = " d3d12=" + (calls.empty() ? std::string("none") : calls);
  if (built == nullptr) {
    v.errors.push_back("a push to " + layout_name + ", which is no root signature the host built");
    return v;
  }
  if (param >= built->root.size() || built->root[param].kind != rebuild::RootParameter::Kind::constants) {
    v.errors.push_back("a push to " + layout_name + " root parameter " + std::to_string(param) +
                       ", which holds no root constants");
    return v;
  }
  const std::uint32_t held = built->root[param].values;
  if (std::uint64_t{first} + count > held) {
    v.errors.push_back("a push of values " + std::to_string(first) + ".." + std::to_string(first + count - 1) +
                       " past root parameter " + std::to_string(param) + "'s " + std::to_string(held) +
                       " root constants");
  }
  return v;
}

void D3D12GameArgument(RootState& state, std::uint64_t layout, std::uint32_t stages, std::uint32_t param) {
  const bool points[2] = {(stages & host::shader_stage::all_graphics) != 0, (stages & kComputeStages) != 0};
  for (int b = 0; b < 2; ++b) {
    if (!points[b]) continue;
    if (state.signature[b] != layout) {
      state.signature[b] = layout;
      state.game_arguments[b].clear();
    }
    state.game_arguments[b].insert(param);
  }
}

void D3D12GameSignature(RootState& state, std::uint64_t layout, bool compute) {
  const int b = compute ? RootState::kCompute : RootState::kGraphics;
  state.signature[b] = layout;
  state.game_arguments[b].clear();
}

Verdict VulkanPush(const rebuild::Built* built, std::set<std::uint32_t>& game_values, std::uint32_t stages,
                   std::uint32_t first, std::uint32_t count, bool by_game) {
  Verdict v;
  if (count == 0) return v;
  const std::uint64_t begin = std::uint64_t{first} * 4, end = (std::uint64_t{first} + count) * 4;
  v.where = " space=" + std::to_string(first) + ".." + std::to_string(first + count - 1);
  const std::string who = by_game ? "the game's" : "an add-on's";
  const std::string what = who + " push of bytes " + std::to_string(begin) + ".." + std::to_string(end);
  if (built == nullptr) {
    v.errors.push_back(what + " to a layout the host does not know");
    return v;
  }
  // Every byte for every pushed stage lies in a range of that stage, and the
  // push names every stage of each range it overlaps.
  std::uint32_t uncovered = 0;
  for (std::uint64_t byte = begin; byte < end; byte += 4) {
    std::uint32_t covering = 0;
    for (const auto& r : built->ranges) {
      if (byte >= r.offset && byte < std::uint64_t{r.offset} + r.size) covering |= r.stages;
    }
    uncovered |= stages & ~covering;
  }
  if (uncovered != 0) v.errors.push_back(what + " with stages " + HexText(stages) + ": no range holds them for " +
                                         HexText(uncovered));
  for (std::size_t i = 0; i < built->ranges.size(); ++i) {
    const auto& r = built->ranges[i];
    const bool overlaps = begin < std::uint64_t{r.offset} + r.size && end > r.offset;
    if (overlaps && (r.stages & ~stages) != 0) {
      v.errors.push_back(what + " with stages " + HexText(stages) + " overlaps range " + std::to_string(i) +
                         " (bytes " + std::to_string(r.offset) + ".." + std::to_string(r.offset + r.size) +
                         ", stages " + HexText(r.stages) + ") without all of its stages");
    }
  }
  if (by_game) {
    for (std::uint32_t value = first; value < first + count; ++value) game_values.insert(value);
    return v;
  }
  const auto overlap = game_values.lower_bound(first);
  if (overlap != game_values.end() && *overlap < first + count) {
    v.errors.push_back("an add-on's push of values " + std::to_string(first) + ".." +
                       std::to_string(first + count - 1) + " overwrites the game's push constant " +
                       std::to_string(*overlap));
  }
  return v;
}

}  // namespace hostsim::push_rules
