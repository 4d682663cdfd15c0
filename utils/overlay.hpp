// The add-on's panel in the host's overlay: walks the settings list once per
// frame and draws each visible setting through the host's ImGui function table
// (headers, sliders, buttons, text, tooltips, reset buttons), then saves the
// selected preset when something changed.
#pragma once

#include "host/objects.hpp"
#include "utils/portable/setting.hpp"

namespace utils::overlay {

inline constexpr const char* kTitle = "Orvane";
// U+F0E2, a private-use glyph the overlay's icon font draws as "undo".
inline constexpr const char* kResetCaption = "\xEF\x83\xA2";
inline constexpr float kResetFontScale = 0.75f;

// Colour indices a tint replaces, by kind.
inline constexpr int kTextTintColors[] = {0, 1};
inline constexpr int kWidgetTintColors[] = {7, 8, 9, 19, 20, 21, 23, 22, 53, 24, 25, 26};
// A reset button at its default: button, hovered, active as greys.
inline constexpr int kResetGreyColors[] = {21, 22, 23};
inline constexpr float kResetGreyValues[] = {0.6f, 0.7f, 0.8f};

// Headers start open while this is true.
bool& SectionsStartOpen();

// The host's overlay callback; the runtime is not used.
void OnOverlay(host::effect_runtime* runtime);
// One frame of the panel over a settings list.
void DrawPanel(const settings::SettingList& settings);
// The "Preset" slider; true when the user changed the selection this frame.
bool DrawPresetSelector();

}  // namespace utils::overlay
