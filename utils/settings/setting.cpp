/*
 * Builds a game's settings by laying its partial records over a fixed table of templates, then
 * converts, prints and updates their values. BuildSettings looks each key up with FindTemplate and
 * has MergeOverrides make a heap record that the list's holder must free. The records start with
 * value 0, and a later write puts a number in both value fields before WriteTarget passes it
 * through to_shader into the target float. WriteTarget and ChangeDefault expect the settings lock
 * to be held already, while UpdateSettings takes it itself. The settings mode is one shared float
 * that the templates' visibility rules read again at each call.
 */
#include "utils/settings/setting.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace utils::settings {

namespace {

// Short names that keep the template rows below compact.
constexpr auto F = SettingKind::FloatSlider;
constexpr auto I = SettingKind::IntChoice;

// The returned predicate captures the threshold but reads the mode when it is called, so a row
// appears or disappears as soon as the mode changes. ModeAtLeast(1) is false at mode 0 and true at
// 1 and 2.
Predicate ModeAtLeast(float mode) {
  return [mode] { return SettingsModeValue() >= mode; };
}
// Turns a slider number into the shader's unit: Scale(0.02f) maps 0, 50 and 100 to 0, 1 and 2, and
// Scale(3) maps the choices 0 and 1 to 0 and 3.
Conversion Scale(float factor) {
  return [factor](float value) { return value * factor; };
}
// Offset(-1) lets a list whose first entry is "None" send -1 for it, while the entries after it
// count from 0.
Conversion Offset(float delta) {
  return [delta](float value) { return value + delta; };
}

// Whether the first field of a printf format converts an integer.
bool IntegerConversion(const std::string& format) {
  // Resuming at `at + 2` steps over both characters of "%%", so the second one is not taken for
  // the start of a field.
  for (std::size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 2)) {
    if (at + 1 < format.size() && format[at + 1] == '%') continue;  // a literal percent sign
    // Skips flags, width and precision to reach the conversion letter: "%02d" stops at 'd' and
    // gives true, "%.0f" stops at 'f' and gives false.
    const std::size_t letter = format.find_first_not_of("-+ #0123456789.", at + 1);
    return letter != std::string::npos && std::string_view("diuxXo").find(format[letter]) != std::string_view::npos;
  }
  // Text without a field, or with literal percent signs alone, lands here.
  return false;
}

// The position is the value: through Offset(-1) these send -1, 0, 1 and 2, so reordering the names
// changes what each one means to the shader.
const std::vector<std::string> kClampChoices = {"None", "BT709", "BT2020", "AP1"};

// Rows in matching order; omitted fields keep the record's defaults
// (format "%.0f", min 0, max 100, resettable, always enabled and visible).
std::vector<SettingOverride> MakeTemplates() {
  // SettingsMode alone has a target here; another key gets its target from the override laid over
  // its row, and without one WriteTarget does nothing. Choice rows give no max because ValueMax
  // derives it from the number of choices. Designated initializers must follow the field order of
  // SettingOverride.
  return {
      {.key = "SettingsMode", .target = &SettingsModeValue(), .kind = I, .default_value = 0,
       .resettable = false, .label = "Settings Mode",
       .choices = {"Simple", "Intermediate", "Advanced"}, .global = true},
      {.key = "ToneMapType", .kind = I, .default_value = 1, .label = "Tone Mapper",
       .section = "Tone Mapping", .tooltip = "Sets the tone mapper type",
       .choices = {"Vanilla", "OrvaneDRT"}, .to_shader = Scale(3),
       .visible_when = ModeAtLeast(1)},
      {.key = "ToneMapPeakNits", .kind = F, .default_value = 1000, .resettable = false,
       .label = "Peak Brightness", .section = "Tone Mapping",
       .tooltip = "Sets the value of peak white in nits", .min = 48, .max = 4000},
      {.key = "ToneMapGameNits", .kind = F, .default_value = 203, .label = "Game Brightness",
       .section = "Tone Mapping", .tooltip = "Sets the value of 100% white in nits", .min = 48,
       .max = 500},
      {.key = "ToneMapUINits", .kind = F, .default_value = 203, .label = "UI Brightness",
       .section = "Tone Mapping", .tooltip = "Sets the brightness of UI and HUD elements in nits",
       .min = 48, .max = 500},
      {.key = "ToneMapGammaCorrection", .kind = I, .default_value = 1, .label = "Gamma Correction",
       .section = "Tone Mapping", .tooltip = "Emulates a display EOTF.",
       .choices = {"Off", "2.2", "BT.1886"}, .visible_when = ModeAtLeast(1)},
      {.key = "ToneMapScaling", .kind = I, .default_value = 0, .label = "Scaling",
       .section = "Tone Mapping",
       .tooltip = "Luminance scales colors consistently while per-channel saturates and blows "
                  "out sooner",
       .choices = {"Luminance", "Per Channel"}, .visible_when = ModeAtLeast(2)},
      {.key = "ToneMapWorkingColorSpace", .kind = I, .default_value = 0,
       .label = "Working Color Space", .section = "Tone Mapping",
       .choices = {"BT709", "BT2020", "AP1"}, .visible_when = ModeAtLeast(2)},
      {.key = "ToneMapHueProcessor", .kind = I, .default_value = 0, .label = "Hue Processor",
       .section = "Tone Mapping", .tooltip = "Selects hue processor",
       .choices = {"OKLab", "ICtCp", "darkTable UCS"}, .visible_when = ModeAtLeast(2)},
      {.key = "ToneMapWhiteClip", .kind = F, .default_value = 100, .label = "White Clip",
       .section = "Tone Mapping", .min = 0, .max = 100, .visible_when = ModeAtLeast(2)},
      {.key = "ToneMapHueCorrection", .kind = F, .default_value = 100, .label = "Hue Correction",
       .section = "Tone Mapping", .tooltip = "Hue retention strength.", .min = 0, .max = 100,
       .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(1)},
      {.key = "ToneMapHueShift", .kind = F, .default_value = 50, .label = "Hue Shift",
       .section = "Tone Mapping", .tooltip = "Hue-shift emulation strength.", .min = 0,
       .max = 100, .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(1)},
      {.key = "ToneMapClampColorSpace", .kind = I, .default_value = 0,
       .label = "Clamp Color Space", .section = "Tone Mapping", .choices = kClampChoices,
       .to_shader = Offset(-1), .visible_when = ModeAtLeast(2)},
      {.key = "ToneMapClampPeak", .kind = I, .default_value = 0, .label = "Clamp Peak",
       .section = "Tone Mapping", .choices = kClampChoices, .to_shader = Offset(-1),
       .visible_when = ModeAtLeast(2)},
      {.key = "SceneGradeStrength", .kind = F, .default_value = 100, .label = "Strength",
       .section = "Scene Grading", .tooltip = "Scene grading as applied by the game", .min = 0,
       .max = 100, .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(2)},
      {.key = "SceneGradeHueCorrection", .kind = F, .default_value = 100,
       .label = "Hue Correction", .section = "Scene Grading",
       .tooltip = "Corrects per-channel hue shifts from per-channel grading.", .min = 0,
       .max = 100, .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(2)},
      {.key = "SceneGradeSaturationCorrection", .kind = F, .default_value = 100,
       .label = "Saturation Correction", .section = "Scene Grading",
       .tooltip = "Corrects unbalanced saturation from per-channel grading.", .min = 0,
       .max = 100, .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(2)},
      {.key = "SceneGradeBlowoutRestoration", .kind = F, .default_value = 50,
       .label = "Blowout Restoration", .section = "Scene Grading",
       .tooltip = "Restores color from blowout from per-channel grading.", .min = 0, .max = 100,
       .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(2)},
      {.key = "SceneGradeHueShift", .kind = F, .default_value = 50, .label = "Hue Shift",
       .section = "Scene Grading",
       .tooltip = "Selects strength of hue shifts from per-channel grading.", .min = 0,
       .max = 100, .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(2)},
      {.key = "ColorGradeExposure", .kind = F, .default_value = 1, .label = "Exposure",
       .section = "Color Grading", .min = 0, .max = 2, .format = "%.2f",
       .visible_when = ModeAtLeast(1)},
      {.key = "ColorGradeHighlights", .kind = F, .default_value = 50, .label = "Highlights",
       .section = "Color Grading", .min = 0, .max = 100, .to_shader = Scale(0.02f),
       .visible_when = ModeAtLeast(1)},
      {.key = "ColorGradeShadows", .kind = F, .default_value = 50, .label = "Shadows",
       .section = "Color Grading", .min = 0, .max = 100, .to_shader = Scale(0.02f),
       .visible_when = ModeAtLeast(1)},
      {.key = "ColorGradeContrast", .kind = F, .default_value = 50, .label = "Contrast",
       .section = "Color Grading", .min = 0, .max = 100, .to_shader = Scale(0.02f)},
      {.key = "ColorGradeSaturation", .kind = F, .default_value = 50, .label = "Saturation",
       .section = "Color Grading", .min = 0, .max = 100, .to_shader = Scale(0.02f)},
      {.key = "ColorGradeHighlightSaturation", .kind = F, .default_value = 50,
       .label = "Highlight Saturation", .section = "Color Grading",
       .tooltip = "Adds or removes highlight color.", .min = 0, .max = 100,
       .to_shader = Scale(0.02f), .visible_when = ModeAtLeast(1)},
      {.key = "ColorGradeBlowout", .kind = F, .default_value = 0, .label = "Blowout",
       .section = "Color Grading",
       .tooltip = "Controls highlight desaturation due to overexposure.", .min = 0, .max = 100,
       .to_shader = Scale(0.01f), .visible_when = ModeAtLeast(1)},
      {.key = "ColorGradeFlare", .kind = F, .default_value = 0, .label = "Flare",
       .section = "Color Grading", .tooltip = "Flare/Glare Compensation", .min = 0, .max = 100,
       .to_shader = Scale(0.02f), .visible_when = ModeAtLeast(1)},
      {.key = "FxBloom", .kind = F, .default_value = 50, .label = "Bloom", .section = "Effects",
       .min = 0, .max = 100, .to_shader = Scale(0.02f)},
  };
}

// An absent field leaves what an earlier layer or the record's default put there. A present one
// replaces it even when it holds an empty string or zero.
template <typename T>
void Take(T& field, const std::optional<T>& override_field) {
  if (override_field) field = *override_field;
}

}  // namespace

// The static gives the float one address for the whole run, which the SettingsMode template stores
// as its target. It starts at 0, so rows that need a higher mode are hidden until the setting is
// written.
float& SettingsModeValue() {
  static float mode = 0.0f;
  return mode;
}

// Built on the first call and not changed afterwards, which is what keeps the pointers from
// FindTemplate valid.
const std::vector<SettingOverride>& Templates() {
  static const std::vector<SettingOverride> templates = MakeTemplates();
  return templates;
}

// The match is exact and case-sensitive. The result points into the shared table, so callers must
// not free it; an unknown key gives null.
const SettingOverride* FindTemplate(const std::string& key) {
  for (const SettingOverride& entry : Templates()) {
    if (entry.key && *entry.key == key) return &entry;
  }
  return nullptr;
}

// Applies the records in order, so a later one wins field by field: a FxBloom override that sets
// just default_value to 30 keeps the label "Bloom" and the 0.02 scale. The caller owns the result,
// whose value and int_value are still 0 whatever the default is.
Setting* MergeOverrides(const std::vector<SettingOverride>& overrides) {
  auto* setting = new Setting();
  for (const SettingOverride& o : overrides) {
    Take(setting->key, o.key);
    Take(setting->target, o.target);
    Take(setting->kind, o.kind);
    Take(setting->default_value, o.default_value);
    Take(setting->resettable, o.resettable);
    Take(setting->label, o.label);
    Take(setting->section, o.section);
    Take(setting->line_group, o.line_group);
    Take(setting->tooltip, o.tooltip);
    // choices is a plain vector, so emptiness stands for "absent": an override can replace a
    // template's names but cannot clear them.
    if (!o.choices.empty()) setting->choices = o.choices;
    // tint stays optional in the record too, so it is copied whole instead of going through Take.
    if (o.tint) setting->tint = o.tint;
    Take(setting->min, o.min);
    Take(setting->max, o.max);
    Take(setting->format, o.format);
    Take(setting->enabled_when, o.enabled_when);
    Take(setting->to_shader, o.to_shader);
    Take(setting->on_change, o.on_change);
    Take(setting->on_value_change, o.on_value_change);
    Take(setting->on_press, o.on_press);
    Take(setting->global, o.global);
    Take(setting->visible_when, o.visible_when);
  }
  return setting;
}

SettingList BuildSettings(const std::vector<KeyedOverride>& pairs) {
  SettingList list;
  try {
    // Dereferenced without a check because the table's first row has this key; renaming that row
    // would break this line.
    list.push_back(MergeOverrides({*FindTemplate("SettingsMode")}));
    for (const auto& [key, override_fields] : pairs) {
      const SettingOverride* found = FindTemplate(key);
      // Thrown inside the try block, so the settings already in the list are freed on the way out.
      if (found == nullptr) throw std::runtime_error("Unknown setting key: " + key);
      list.push_back(MergeOverrides({*found, override_fields}));
    }
  } catch (...) {
    // The caller never sees the settings built before the failure.
    for (Setting* setting : list) delete setting;
    // A bare throw passes on the same exception, so the caller still sees its original type and
    // message.
    throw;
  }
  return list;
}

// Deletes inside the predicate, which erase_if runs once per element; after that the pointers are
// moved or dropped but not followed. `key` must not refer to the key of a setting in the list,
// because it would be freed while later elements are still compared with it.
void EraseSetting(SettingList& list, const std::string& key) {
  std::erase_if(list, [&](Setting* setting) {
    if (setting->key != key) return false;
    delete setting;
    return true;
  });
}

// The mutex is not recursive: code that already holds it must not call UpdateSettings, which would
// lock it again.
std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

// Buttons and text lines have no value and read as 0. An int_value converts exactly up to
// 16777216, far beyond a choice index.
float CurrentValue(const Setting& setting) {
  switch (setting.kind) {
    case SettingKind::FloatSlider: return setting.value;
    case SettingKind::IntChoice: return static_cast<float>(setting.int_value);
    default: return 0.0f;
  }
}

// Three choices give 2, whatever max says. The emptiness check also keeps size() - 1 from wrapping
// around; a choice without names falls back to max.
float ValueMax(const Setting& setting) {
  if (setting.kind == SettingKind::IntChoice && !setting.choices.empty()) {
    return static_cast<float>(setting.choices.size() - 1);
  }
  return setting.max;
}

// Both ends count as inside: the four clamp choices accept 0 to 3. A fraction such as 1.5 passes
// as well, and TruncateToInt later makes it 1.
bool WithinRange(const Setting& setting, float value) {
  return std::isfinite(value) && value >= setting.min && value <= ValueMax(setting);
}

std::int32_t TruncateToInt(float value) {
  // Out-of-range conversions are undefined; values from edited files can be anything.
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because a float cannot hold 2147483647 and would round it up to this number.
  // The next float below, 2147483520, converts normally. Both comparisons catch the infinities
  // too.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

void WriteTarget(Setting& setting) {
  if (setting.target == nullptr) return;
  const float current = CurrentValue(setting);
  // An empty to_shader would throw when called, so it means "store the value unchanged". With the
  // FxBloom template, 50 is stored as 1.0.
  std::atomic_ref<float>(*setting.target).store(setting.to_shader ? setting.to_shader(current) : current,
                                                std::memory_order_relaxed);
}

// The default is replaced even when the value stays. Going from 203 to 250, a setting that follows
// moves to 250, while one the player put at 180 keeps 180. follows_default is left true, so the
// next change carries the value along again.
void ChangeDefault(Setting& setting, float default_value) {
  setting.default_value = default_value;
  if (!setting.follows_default) return;
  setting.value = default_value;
  // Both fields are set because the kind decides which one CurrentValue reads, and WriteTarget
  // must come after them.
  setting.int_value = TruncateToInt(default_value);
  WriteTarget(setting);
}

// The negative test comes before the cast to size_t, which would turn -1 into a huge index. The
// pointer refers to the setting's own list and lasts only while that list is unchanged.
const std::string* ChoiceName(const Setting& setting, std::int32_t index) {
  if (setting.kind != SettingKind::IntChoice || index < 0 ||
      static_cast<std::size_t>(index) >= setting.choices.size()) {
    return nullptr;
  }
  return &setting.choices[static_cast<std::size_t>(index)];
}

std::string ShownValue(const Setting& setting, float value) {
  // snprintf cuts longer output to 63 characters plus the terminator, so a long format cannot
  // overrun the buffer.
  char text[64];
  if (setting.kind == SettingKind::IntChoice) {
    const std::int32_t index = TruncateToInt(value);
    if (const std::string* name = ChoiceName(setting, index)) return *name;
    // An integer slider takes "%d" as well as the record's "%.0f", which
    // ImGui draws as the whole number.
    if (IntegerConversion(setting.format)) {
      // The argument type has to match the conversion letter: an int here, a double in the call at
      // the end. Mixing them is undefined behaviour.
      std::snprintf(text, sizeof text, setting.format.c_str(), static_cast<int>(index));
      return text;
    }
    // Drops the fraction before a floating format can round it: 1.9 prints as "1" with "%.0f", the
    // same number the slider holds, and not as "2".
    value = static_cast<float>(index);
  }
  std::snprintf(text, sizeof text, setting.format.c_str(), static_cast<double>(value));
  return text;
}

// With duplicate keys the earliest entry wins. The list still owns the setting that is returned.
Setting* FindSetting(const SettingList& list, const std::string& key) {
  for (Setting* setting : list) {
    if (setting->key == key) return setting;
  }
  return nullptr;
}

bool UpdateSettings(const SettingList& list, const std::vector<KeyedValue>& values) {
  // Held for the whole batch, so another holder of the lock sees either none or all of these
  // values. Draws that read targets without it may still catch the batch halfway.
  const std::lock_guard<std::mutex> guard(SettingsLock());
  bool all_found = true;
  for (const auto& [key, number] : values) {
    Setting* setting = list.empty() ? nullptr : FindSetting(list, key);
    if (setting == nullptr) {
      // An unknown key does not stop the batch: the remaining pairs are still applied, and only
      // the result reports the miss. If a key appears twice, its last number stands.
      all_found = false;
      continue;
    }
    setting->value = number;
    setting->int_value = TruncateToInt(number);
    // Marks the number as chosen; otherwise the next ChangeDefault would overwrite it.
    setting->follows_default = false;
    WriteTarget(*setting);
  }
  return all_found;
}

}  // namespace utils::settings
