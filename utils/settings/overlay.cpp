#include "utils/settings/overlay.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "host/binding.hpp"
#include "host/imgui_table.hpp"
#include "utils/settings/settings.hpp"

namespace utils::overlay {

namespace {

using host::imgui::function_table;
using host::imgui::vec2;
using host::imgui::vec4;
using settings::Setting;
using settings::SettingKind;

// What the panel remembers while it walks the list in one frame.
struct Frame {
  std::string last_section;
  bool section_open = false;
  bool section_drawn = true;  // settings before any header are drawn
  std::string last_line_group;
  bool selector_drawn = false;
  bool value_changed = false;
  bool selection_changed = false;
};

std::atomic<ExtraSection> g_extra_section{nullptr};

// ImGui's convention: an indent of 0 is the style's default amount.
constexpr float kDefaultIndent = 0.0f;
constexpr float kDefaultSpacing = -1.0f;
constexpr vec2 kAutoSize = {0.0f, 0.0f};

static_assert(std::string_view(settings::kPresetNames[1]) == "Preset #1",
              "kPresetTooltip names the preset every start begins with");

bool IsSlider(const Setting& setting) {
  return setting.kind == SettingKind::FloatSlider || setting.kind == SettingKind::IntChoice;
}

// Pushes the tint's colours; returns how many were pushed.
int PushTint(const function_table& ui, const Setting& setting) {
  if (!setting.tint) return 0;
  const float red = static_cast<float>((*setting.tint >> 16) & 0xff) / 255.0f;
  const float green = static_cast<float>((*setting.tint >> 8) & 0xff) / 255.0f;
  const float blue = static_cast<float>(*setting.tint & 0xff) / 255.0f;
  float hue = 0, saturation = 0, value = 0;
  ui.ColorConvertRGBtoHSV(red, green, blue, hue, saturation, value);

  int pushed = 0;
  if (setting.kind == SettingKind::WrappedText) {
    for (const int index : kTextTintColors) {
      const vec4 style_color = ui.GetStyleColorVec4(index);
      ui.PushStyleColor2(index, vec4{red, green, blue, style_color.w});
      ++pushed;
    }
    return pushed;
  }
  // Widgets keep the style's saturation and brightness and take only the hue,
  // so a tinted button still reads as hovered or active.
  for (const int index : kWidgetTintColors) {
    const vec4 style_color = ui.GetStyleColorVec4(index);
    float h = 0, s = 0, v = 0;
    ui.ColorConvertRGBtoHSV(style_color.x, style_color.y, style_color.z, h, s, v);
    vec4 tinted{0, 0, 0, style_color.w};
    ui.ColorConvertHSVtoRGB(hue, s, v, tinted.x, tinted.y, tinted.z);
    ui.PushStyleColor2(index, tinted);
    ++pushed;
  }
  return pushed;
}

void DrawSection(const function_table& ui, const Setting& setting, Frame& frame) {
  if (setting.section == frame.last_section) return;
  if (frame.section_open) {
    ui.Indent(kDefaultIndent);
    ui.TreePop();
  }
  int flags = host::imgui::tree_node_flags::span_full_width;
  if (SectionsStartOpen()) flags |= host::imgui::tree_node_flags::default_open;
  frame.section_open = ui.TreeNodeEx(setting.section.c_str(), flags);
  frame.last_section = setting.section;
  frame.section_drawn = frame.section_open;
  // Settings sit at the header's own indentation.
  if (frame.section_open) ui.Unindent(kDefaultIndent);
}

// The widget of the kind; true when it reports a change.
bool DrawWidget(const function_table& ui, Setting& setting) {
  switch (setting.kind) {
    case SettingKind::FloatSlider:
      return ui.SliderFloat(setting.label.c_str(), &setting.value, setting.min, setting.max,
                            setting.format.c_str(), 0);
    case SettingKind::IntChoice: {
      const std::string* name = settings::ChoiceName(setting, setting.int_value);
      const char* shown = name != nullptr ? name->c_str() : setting.format.c_str();
      return ui.SliderInt(setting.label.c_str(), &setting.int_value,
                          settings::TruncateToInt(setting.min),
                          settings::TruncateToInt(settings::ValueMax(setting)), shown,
                          host::imgui::slider_flags::no_input);
    }
    case SettingKind::PushButton:
      if (!ui.Button(setting.label.c_str(), kAutoSize)) return false;
      return setting.on_press ? setting.on_press() : true;
    case SettingKind::WrappedText:
      if (setting.live_label) {
        host::imgui::TextWrapped(ui, "%s", setting.live_label().c_str());
      } else {
        host::imgui::TextWrapped(ui, "%s", setting.label.c_str());
      }
      return false;
  }
  return false;
}

// The small button after a slider that puts its default back; true if pressed.
bool DrawResetButton(const function_table& ui, Setting& setting, const std::string& id) {
  ui.SameLine(0.0f, kDefaultSpacing);
  const bool at_default = settings::CurrentValue(setting) == setting.default_value;
  if (at_default) {
    ui.BeginDisabled(true);
    for (int i = 0; i < 3; ++i) {
      const float grey = kResetGreyValues[i];
      ui.PushStyleColor2(kResetGreyColors[i], vec4{grey, grey, grey, 1.0f});
    }
  }
  const float font_size = ui.GetFontSize();
  ui.PushFont(ui.GetFont(), ui.GetStyle().font_size_base * kResetFontScale);
  const float small_size = ui.GetFontSize();
  ui.PushStyleVar(host::imgui::style_var::frame_rounding, 2.0f * small_size);
  // Centre the smaller button on the slider's line.
  vec2 cursor = host::imgui::GetCursorPos(ui);
  cursor.y += (font_size - small_size) * 0.5f;
  ui.SetCursorPos(cursor);

  ui.PushID(("##Reset" + id).c_str());
  const bool pressed = ui.Button(kResetCaption, kAutoSize);
  if (pressed) {
    setting.value = setting.default_value;
    setting.int_value = settings::TruncateToInt(setting.default_value);
  }
  ui.PopID();

  if (at_default) ui.PopStyleColor(3);
  ui.PopStyleVar(1);
  ui.PopFont();
  if (at_default) ui.EndDisabled();
  // Set after the pops, so the tooltip shows in the panel's own font and at
  // full strength; the button is still the last item, and a greyed one
  // still shows it.
  const std::string tooltip = kResetTooltipPrefix + settings::ShownValue(setting, setting.default_value);
  host::imgui::SetItemTooltip(ui, "%s", tooltip.c_str());
  return pressed;
}

void DrawSetting(const function_table& ui, Setting& setting, Frame& frame) {
  if (setting.visible_when && !setting.visible_when()) return;
  if (!frame.selector_drawn) {
    frame.selection_changed = DrawPresetSelector();
    frame.selector_drawn = true;
  }
  // Pushed before the header, so a header opened by a tinted setting takes its tint.
  const int tint_colors = PushTint(ui, setting);
  DrawSection(ui, setting, frame);

  bool disabled = false;
  if (frame.section_drawn) {
    if (!frame.last_line_group.empty() && frame.last_line_group == setting.line_group) {
      ui.SameLine(0.0f, kDefaultSpacing);
    }
    frame.last_line_group = setting.line_group;

    const bool presets_off = settings::SelectedPreset() == 0;
    disabled = (presets_off && !setting.enabled_under_presets_off) ||
               (setting.enabled_when && !setting.enabled_when());
    if (disabled) ui.BeginDisabled(true);

    const float old_value = settings::CurrentValue(setting);
    const std::string& id = setting.key.empty() ? setting.label : setting.key;
    ui.PushID(("##Key" + id).c_str());
    bool changed = DrawWidget(ui, setting);
    ui.PopID();
    if (changed && setting.on_change) setting.on_change();

    if (!setting.tooltip.empty()) host::imgui::SetItemTooltip(ui, "%s", setting.tooltip.c_str());

    // A reset is a change, but not the user's own move: on_change does not run.
    if (!presets_off && setting.resettable && IsSlider(setting)) {
      changed = DrawResetButton(ui, setting, id) || changed;
    }

    if (changed) {
      const std::lock_guard<std::mutex> guard(settings::SettingsLock());
      // Moved or reset, the value is the player's now: a later default
      // leaves it, and saves write it.
      if (IsSlider(setting)) setting.follows_default = false;
      settings::WriteTarget(setting);
      frame.value_changed = true;
      if (IsSlider(setting) && setting.on_value_change) {
        setting.on_value_change(old_value, settings::CurrentValue(setting));
      }
    }
  }
  if (disabled) ui.EndDisabled();
  if (tint_colors > 0) ui.PopStyleColor(tint_colors);
}

}  // namespace

bool& SectionsStartOpen() {
  static bool open = true;
  return open;
}

bool DrawPresetSelector() {
  const function_table* ui = host::ImGuiTable();
  if (ui == nullptr) return false;
  int& selected = settings::SelectedPreset();
  const int shown = selected < 0 ? 0 : (selected > settings::kPresetCount ? settings::kPresetCount : selected);
  const bool changed = ui->SliderInt("Preset", &selected, 0, settings::kPresetCount,
                                     settings::kPresetNames[shown],
                                     host::imgui::slider_flags::no_input);
  host::imgui::SetItemTooltip(*ui, "%s", kPresetTooltip);
  if (changed) settings::ApplyPresetSelection();
  return changed;
}

void DrawPanel(const settings::SettingList& list) {
  const function_table* ui = host::ImGuiTable();
  if (ui == nullptr) return;
  Frame frame;
  frame.selector_drawn = !settings::PresetsEnabled();
  for (Setting* setting : list) DrawSetting(*ui, *setting, frame);
  if (frame.section_open) {
    ui->Indent(kDefaultIndent);
    ui->TreePop();
  }
  if (!frame.selector_drawn) frame.selection_changed = DrawPresetSelector();
  if (const ExtraSection extra = g_extra_section.load()) extra();
  // A frame that changed the selection loaded (or left) a preset: nothing to save.
  if (!frame.selection_changed && frame.value_changed) settings::SaveSelection();
}

void SetExtraSection(ExtraSection section) { g_extra_section.store(section); }

void OnOverlay(host::effect_runtime* /*runtime*/) { DrawPanel(settings::AttachedSettings()); }

}  // namespace utils::overlay
