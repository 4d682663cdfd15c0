// The panel's "Status" section: one live line per custom shader, one for the
// display and one for the injected block, telling a player in plain words
// why the picture does or does not change. The draws note their facts in
// the shader mod (mods/activity.hpp); the present handler here takes them
// once per frame and logs, at info level, each line whose text changed.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "addon/settings_table.hpp"
#include "addon/status_lines.hpp"
#include "host/objects.hpp"
#include "utils/settings/setting.hpp"

namespace addon::status {

inline constexpr const char* kSection = "Status";
// The custom shaders' passes the section reports: the output pass, then the
// scene pass (status.cpp pairs them with their shader hashes).
inline constexpr std::size_t kPassCount = 2;

// 1 (once): register the present handler. 0 (once attached): unregister it.
// Other codes are ignored.
void Attach(unsigned long reason);

// Counts the present, takes the frame's notes, logs the lines that changed.
void OnPresent(host::command_queue* queue, host::swap_chain* swap_chain, const host::rect* source,
               const host::rect* dest, std::uint32_t dirty_rect_count, const host::rect* dirty_rects);

// What the output of the latest swap chain said (from the swap-chain hook).
void NoteDisplay(const DisplayFacts& display);
// The graphics API of the latest swap chain's device ("d3d12", ...).
void NoteDeviceApi(const char* api_name);

// One present with what its frame's draws noted, per pass and for the block:
// counts it and answers the lines whose state changed, to be logged. Kept
// apart from the present handler so that the panel's texts build without the
// shader mod (status_facts.cpp).
std::vector<std::string> NotePresent(const std::array<PassFrame, kPassCount>& passes,
                                     const InjectionFrame& injection);

// The section's items, in drawing order: the lines of the output pass, the
// scene pass, the display and the settings (their texts computed when
// drawn), then the "Copy report" button and the line saying it copied.
utils::settings::SettingList Items();

// The block as it stood at the last present whose frame pushed it: what that
// frame's draws sent, since only the panel (run after the present) and the
// preset loads it makes write the block.
struct PushedBlock {
  std::array<float, kShaderInjectCount> values{};
  std::uint64_t present = 0;         // the present's number, from 1
  std::uint32_t sent = 0;            // values that reached the shaders (13, or fewer when cut)
};

// What the status knows, for a report.
struct Snapshot {
  std::vector<std::string> lines;    // as the section draws them
  DisplayFacts display;
  std::string device_api;            // empty before the first swap chain
  std::uint64_t presents = 0;
  std::optional<PushedBlock> pushed;
};
Snapshot TakeSnapshot();

}  // namespace addon::status
