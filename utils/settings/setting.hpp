// The setting model: one record per adjustable value, link button or text line,
// the partial record settings are assembled from, the framework's templates
// for the keys it knows, and the operations that read and write values.
// No Windows headers: the rules build and are tested natively too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace utils::settings {

// ---- Records ---------------------------------------------------------------

// Selects the widget and the value field.
enum class SettingKind : std::uint8_t {
  FloatSlider = 0,  // `value`, slider between min and max
  IntChoice = 1,    // `int_value`, integer slider showing the chosen text
  PushButton = 3,   // runs on_press, then on_change
  WrappedText = 6,  // the label as wrapped text
};

using Predicate = std::function<bool()>;
using Conversion = std::function<float(float)>;
using Action = std::function<void()>;
using ValueChange = std::function<void(float old_value, float new_value)>;
using PressAction = std::function<bool()>;
using LiveText = std::function<std::string()>;

inline bool AlwaysTrue() { return true; }
inline float Identity(float value) { return value; }

struct Setting {
  std::string key;            // configuration key; empty for buttons and text lines
  float* target = nullptr;    // receives to_shader(CurrentValue) on every write
  SettingKind kind = SettingKind::FloatSlider;
  float default_value = 0.0f;
  bool resettable = true;
  std::string label;
  std::string section;        // title of the header the setting is drawn under
  std::string line_group;     // equal non-empty groups in a row share a line
  std::string tooltip;
  std::vector<std::string> choices;  // names of the IntChoice values 0, 1, 2, ...
  std::optional<std::uint32_t> tint;  // 0xRRGGBB
  float min = 0.0f;
  float max = 100.0f;
  std::string format = "%.0f";
  Predicate enabled_when = AlwaysTrue;
  Conversion to_shader = Identity;
  Action on_change;           // after the user moved the widget or pressed the button
  ValueChange on_value_change;  // after any slider change in the panel, reset included
  PressAction on_press = AlwaysTrue;  // true counts as a change
  bool global = false;        // stored in the main section instead of the preset's
  Predicate visible_when = AlwaysTrue;
  // WrappedText: when set, the text drawn in place of label, asked each time
  // the line is drawn (label stays its identity). Not part of SettingOverride.
  LiveText live_label;
  // PushButton: drawn enabled under preset Off too, for a button that changes
  // no value (a copy, not a setting). Not part of SettingOverride.
  bool enabled_under_presets_off = false;
  float value = 0.0f;
  std::int32_t int_value = 0;
  // True while the value is the default of the moment: no stored entry gave
  // it and the player has not set it. Loads and the panel keep it; a default
  // that changes at run time carries such a value along (ChangeDefault), and
  // saves leave it out, so what the player never chose is not written.
  bool follows_default = false;
};

// The fields of Setting from key to visible_when, each optional; an empty
// choices list counts as absent. No values: those are loaded at attach.
struct SettingOverride {
  std::optional<std::string> key = {};
  std::optional<float*> target = {};
  std::optional<SettingKind> kind = {};
  std::optional<float> default_value = {};
  std::optional<bool> resettable = {};
  std::optional<std::string> label = {};
  std::optional<std::string> section = {};
  std::optional<std::string> line_group = {};
  std::optional<std::string> tooltip = {};
  std::vector<std::string> choices = {};
  std::optional<std::uint32_t> tint = {};
  std::optional<float> min = {};
  std::optional<float> max = {};
  std::optional<std::string> format = {};
  std::optional<Predicate> enabled_when = {};
  std::optional<Conversion> to_shader = {};
  std::optional<Action> on_change = {};
  std::optional<ValueChange> on_value_change = {};
  std::optional<PressAction> on_press = {};
  std::optional<bool> global = {};
  std::optional<Predicate> visible_when = {};
};

// Drawing, loading and saving order. The settings live until the process ends.
using SettingList = std::vector<Setting*>;
using KeyedOverride = std::pair<std::string, SettingOverride>;
using KeyedValue = std::pair<std::string, float>;

// ---- Templates -------------------------------------------------------------

// The settings-mode value (0 "Simple", 1 "Intermediate", 2 "Advanced"): written
// only by the SettingsMode setting, read only by the templates' visibility rules.
float& SettingsModeValue();

// One override per known key, in matching order; SettingsMode first.
const std::vector<SettingOverride>& Templates();
const SettingOverride* FindTemplate(const std::string& key);

// ---- Building --------------------------------------------------------------

Setting* MergeOverrides(const std::vector<SettingOverride>& overrides);
// The SettingsMode setting, then one setting per pair laid over the template of
// its key. Throws std::runtime_error("Unknown setting key: " + key).
SettingList BuildSettings(const std::vector<KeyedOverride>& pairs);
// Removes every setting of that key from the list and frees it: a game whose
// settings never depend on the settings mode drops "SettingsMode".
void EraseSetting(SettingList& list, const std::string& key);

// A game's list that frees its settings with the module: the host may load
// the add-on again in the same process.
struct OwnedSettingList {
  SettingList list;
  explicit OwnedSettingList(SettingList settings) : list(std::move(settings)) {}
  OwnedSettingList(const OwnedSettingList&) = delete;
  OwnedSettingList& operator=(const OwnedSettingList&) = delete;
  ~OwnedSettingList() {
    for (Setting* setting : list) delete setting;
  }
};

// ---- Values ----------------------------------------------------------------

// Guards the writing of setting values and of their targets.
std::mutex& SettingsLock();

float CurrentValue(const Setting& setting);
float ValueMax(const Setting& setting);
// A finite number from min to ValueMax: a value the setting's widget can
// show and its stored presets can hold.
bool WithinRange(const Setting& setting, float value);
// Truncation toward zero, saturated to the 32-bit range (NaN gives 0).
std::int32_t TruncateToInt(float value);
// Stores to_shader(CurrentValue) into target, if any. The caller holds the
// lock; the store is atomic (relaxed), as ReadTargets' loads.
void WriteTarget(Setting& setting);
// Copies count floats of a block of targets, for a reader that takes no lock
// (the draws): each float is read atomically (relaxed), which costs a plain
// load. Inline: it runs at every replaced draw.
inline void ReadTargets(const void* block, std::size_t count, float* out) {
  // The writers hold the settings lock; the draws read without it, a float
  // at a time, so each float is whole but the block may mix two frames.
  auto* floats = static_cast<float*>(const_cast<void*>(block));
  for (std::size_t i = 0; i < count; ++i) out[i] = std::atomic_ref<float>(floats[i]).load(std::memory_order_relaxed);
}
// A new default at run time: a value that follows the default takes it, and
// so does its target; a stored or chosen value stays. The caller holds the
// lock and gives a value within the setting's range.
void ChangeDefault(Setting& setting, float default_value);
// The name of an IntChoice's value `index`, or null when it has none.
const std::string* ChoiceName(const Setting& setting, std::int32_t index);
// What the setting's slider shows for `value`: an IntChoice's name of that
// value, else the value through `format`.
std::string ShownValue(const Setting& setting, float value);

// First setting whose key equals `key` exactly, or null.
Setting* FindSetting(const SettingList& list, const std::string& key);
// Under the settings lock: value and int_value of each named setting, then its
// target; no callbacks, nothing saved, and the values no longer follow their
// defaults. False when some key was not found.
bool UpdateSettings(const SettingList& list, const std::vector<KeyedValue>& values);

}  // namespace utils::settings
