// The add-on's panel in the host's overlay: walks the settings list once per
// frame and draws each visible setting through the host's ImGui function table
// (headers, sliders, buttons, text, tooltips, reset buttons), then saves the
// selected preset when something changed.
#pragma once

#include "host/imgui_table.hpp"
#include "host/objects.hpp"
#include "utils/settings/setting.hpp"

namespace utils::overlay {

inline constexpr const char* kTitle = "Orvane";
// U+F0E2, a private-use glyph the overlay's icon font draws as "undo".
inline constexpr const char* kResetCaption = "\xEF\x83\xA2";
inline constexpr float kResetFontScale = 0.75f;
// A reset button's tooltip: this, then the default as the slider shows it.
inline constexpr const char* kResetTooltipPrefix = "Reset to default: ";
// The preset selector's tooltip. The attach selects preset 1 at every start,
// and nothing stores the selection.
inline constexpr const char* kPresetTooltip =
    "Your changes are saved on their own, in the selected preset.\n"
    "The game always starts with Preset #1.";

// Colour indices a tint replaces, by kind, in the order they are pushed.
inline constexpr int kTextTintColors[] = {host::imgui::col::text, host::imgui::col::text_disabled};
inline constexpr int kWidgetTintColors[] = {
    host::imgui::col::frame_bg,       host::imgui::col::frame_bg_hovered, host::imgui::col::frame_bg_active,
    host::imgui::col::slider_grab,    host::imgui::col::slider_grab_active,
    host::imgui::col::button,         host::imgui::col::button_active,    host::imgui::col::button_hovered,
    host::imgui::col::text_selected_bg,
    host::imgui::col::header,         host::imgui::col::header_hovered,   host::imgui::col::header_active};
// A reset button at its default: button, hovered, active as greys.
inline constexpr int kResetGreyColors[] = {host::imgui::col::button, host::imgui::col::button_hovered,
                                           host::imgui::col::button_active};
inline constexpr float kResetGreyValues[] = {0.6f, 0.7f, 0.8f};

// Headers start open while this is true.
bool& SectionsStartOpen();

// The host's overlay callback; the runtime is not used.
void OnOverlay(host::effect_runtime* runtime);
// A section drawn after the settings' own, each frame (null: none); for
// what a settings list cannot hold, such as developer mode's list.
using ExtraSection = void (*)();
void SetExtraSection(ExtraSection section);
// One frame of the panel over a settings list.
void DrawPanel(const settings::SettingList& settings);
// The "Preset" slider; true when the user changed the selection this frame.
bool DrawPresetSelector();

}  // namespace utils::overlay
