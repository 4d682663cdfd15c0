#include "utils/settings/settings.hpp"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "host/binding.hpp"
#include "utils/boundary.hpp"
#include "utils/settings/overlay.hpp"
#include "utils/settings/stored_value.hpp"

namespace utils::settings {

namespace {

struct State {
  bool attached = false;
  SettingList settings;
  std::vector<Action> presets_off_actions;
  std::vector<Action> after_preset_actions;
  // Per setting, the text its section holds as far as this module knows:
  // what it read there (as its value reads back) or last wrote; none when the
  // section gave the setting no value. A save writes only the settings whose
  // text differs: another copy of the add-on may have stored a value
  // meanwhile, and an entry that reads as something else (out of range,
  // unreadable) stays as the player left it. A value that follows its
  // default is not written at all: the default may still move (the
  // display's peak), and the value with it.
  std::map<const Setting*, std::string> known;
};

State& Current() {
  static State state;
  return state;
}

void LoadMatching(bool global, const char* section) {
  State& state = Current();
  for (Setting* setting : state.settings) {
    if (setting->global != global) continue;
    const std::lock_guard<std::mutex> guard(SettingsLock());
    LoadSetting(*setting, section);
    WriteTarget(*setting);
    const std::optional<std::string> text = StoredText(*setting);
    if (text && !setting->follows_default) {
      state.known[setting] = *text;
    } else {
      // Once the player sets it, even to the default's text, it is written.
      state.known.erase(setting);
    }
  }
}

void SaveMatching(bool global, const char* section) {
  State& state = Current();
  for (const Setting* setting : state.settings) {
    std::optional<std::string> text;
    {
      // A value that follows its default moves when a swap chain brings the
      // display's peak, on the thread that created it.
      const std::lock_guard<std::mutex> guard(SettingsLock());
      if (setting->global != global || setting->follows_default) continue;
      text = StoredText(*setting);
    }
    if (!text) continue;
    const auto known = state.known.find(setting);
    if (known != state.known.end() && known->second == *text) continue;
    host::SetConfigValue(section, setting->key.c_str(), text->c_str());
    state.known[setting] = *text;
  }
}

}  // namespace

void Attach(unsigned long reason, const SettingList& settings, Action presets_off,
            Action after_preset) {
  State& state = Current();
  if (reason == 1) {
    if (state.attached) return;
    state.attached = true;
    state.settings = settings;
    // Preset 1 is what the load below brings in, so that is what is selected.
    SelectedPreset() = 1;
    if (presets_off) state.presets_off_actions.push_back(std::move(presets_off));
    if (after_preset) state.after_preset_actions.push_back(std::move(after_preset));
    LoadGlobals();
    LoadPreset(PresetSection(1));
    host::RegisterOverlay(overlay::kTitle, boundary::Guarded<&overlay::OnOverlay>);
  } else if (reason == 0) {
    if (!state.attached) return;
    state.attached = false;
    host::UnregisterOverlay(overlay::kTitle, boundary::Guarded<&overlay::OnOverlay>);
    state.presets_off_actions.clear();
    state.after_preset_actions.clear();
    state.settings.clear();
    state.known.clear();
  }
}

bool IsAttached() { return Current().attached; }

const SettingList& AttachedSettings() { return Current().settings; }

int& SelectedPreset() {
  static int selected = 1;
  return selected;
}

bool& PresetsEnabled() {
  static bool enabled = true;
  return enabled;
}

std::string PresetSection(int preset) { return kPresetSectionPrefix + std::to_string(preset); }

void LoadSetting(Setting& setting, const char* section) {
  if (setting.kind != SettingKind::FloatSlider && setting.kind != SettingKind::IntChoice) return;
  std::optional<std::string_view> text;
  char buffer[kStoredValueBufferSize] = {};
  std::size_t size = sizeof buffer;
  if (!setting.key.empty() && host::GetConfigValue(section, setting.key.c_str(), buffer, &size)) {
    // Whatever the host did with a longer entry, read at most 31 characters.
    buffer[sizeof buffer - 1] = '\0';
    text = std::string_view(buffer, std::strlen(buffer));
  }
  ApplyStoredText(setting, text);
}

void LoadGlobals() { LoadMatching(/*global=*/true, kMainSection); }

void LoadPreset(const std::string& section) { LoadMatching(/*global=*/false, section.c_str()); }

void SavePreset(const std::string& section) { SaveMatching(/*global=*/false, section.c_str()); }

void SaveGlobals() { SaveMatching(/*global=*/true, kMainSection); }

void ApplyPresetSelection() {
  State& state = Current();
  const int preset = SelectedPreset();
  if (preset == 0) {
    for (const Action& action : state.presets_off_actions) action();
  } else if (preset >= 1 && preset <= kPresetCount) {
    LoadPreset(PresetSection(preset));
  }
  for (const Action& action : state.after_preset_actions) action();
}

void SaveSelection() {
  const int preset = SelectedPreset();
  if (preset >= 1 && preset <= kPresetCount) SavePreset(PresetSection(preset));
  SaveGlobals();
}

bool UpdateSettings(const std::vector<KeyedValue>& values) {
  return utils::settings::UpdateSettings(Current().settings, values);
}

}  // namespace utils::settings
