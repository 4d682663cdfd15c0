// The panel's "Status" section: one live line per custom shader, one for the
// display and one for the injected block, telling a player in plain words
// why the picture does or does not change. The draws note their facts in
// the shader mod (mods/activity.hpp); the present handler here takes them
// once per frame and logs, at info level, each line whose text changed.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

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

// One present with what its frame's draws noted, per pass and for the block:
// counts it and answers the lines whose state changed, to be logged. Kept
// apart from the present handler so that the panel's texts build without the
// shader mod (status_facts.cpp).
std::vector<std::string> NotePresent(const std::array<PassFrame, kPassCount>& passes,
                                     const InjectionFrame& injection);

// The section's text lines, in drawing order: output pass, scene pass,
// display, settings. Their texts are computed when drawn.
utils::settings::SettingList Items();

}  // namespace addon::status
