// Settings attach, presets and persistence: the values live in the host's
// configuration file, one section per numbered preset ("orvane-preset1".."3")
// and "orvane" for global settings. "Off" stores nothing and lets the game
// apply its own look through the presets-off actions.
#pragma once

#include <string>
#include <vector>

#include "utils/settings/setting.hpp"

namespace utils::settings {

inline constexpr const char* kMainSection = "orvane";
inline constexpr const char* kPresetSectionPrefix = "orvane-preset";
inline constexpr int kPresetCount = 3;
// Index 0 is "Off"; 1..3 are the numbered presets.
inline constexpr const char* kPresetNames[kPresetCount + 1] = {"Off", "Preset #1", "Preset #2",
                                                               "Preset #3"};

// Reason 1 (once): keep the list, take the actions (empty: none), load the
// globals and preset 1, register the overlay. Reason 0 (once attached): undo
// all of it. Other reasons do nothing.
void Attach(unsigned long reason, const SettingList& settings, Action presets_off,
            Action after_preset);
bool IsAttached();
// The list handed to the attach; empty while detached.
const SettingList& AttachedSettings();

// Selected preset, bound to the selector: 0 "Off", 1..3. Not stored: every
// start begins on preset 1.
int& SelectedPreset();
// While false the panel draws no preset selector.
bool& PresetsEnabled();
// "orvane-preset" + digit.
std::string PresetSection(int preset);

// One setting's value from a section (defaults and clamping of the stored text).
void LoadSetting(Setting& setting, const char* section);
void LoadGlobals();
void LoadPreset(const std::string& section);
// A save writes only the settings whose values differ from what this module
// last read from the section or wrote there, so that what it did not change
// stays as stored; values that follow their defaults are never written.
void SavePreset(const std::string& section);
void SaveGlobals();

// The selector moved to SelectedPreset(): run the presets-off actions for
// "Off", else load the preset's section; then the after-preset actions.
void ApplyPresetSelection();
// End-of-frame save after a frame with a change: the selected numbered
// preset, then the globals.
void SaveSelection();

// UpdateSettings over the attached list.
bool UpdateSettings(const std::vector<KeyedValue>& values);

}  // namespace utils::settings
