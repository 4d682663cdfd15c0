/*
 * Plays ImGui for the panel without drawing: push and pop calls change a small set of stacks, and
 * each widget call snapshots them into a Widget record. A test queues moves and presses, calls
 * BeginFrame, lets the panel draw through the table, then calls EndFrame, which reports unbalanced
 * stacks and drops unused interactions. The style, widgets, errors and queued interactions live in
 * ImGui(), while the stacks stay private here. ResetImGui has to come before the first frame,
 * since it fills in the base style.
 */
#include "tests/settings/fake_imgui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tools/hostsim/imgui_script.hpp"

namespace fake {

namespace {

using host::imgui::vec2;

// What is in effect between two widget calls. EndFrame expects the stacks and counters to be back
// at empty or zero.
struct Stacks {
  std::vector<std::pair<int, vec4>> colors;  // index, colour before the push
  std::vector<std::pair<int, float>> vars;
  std::vector<float> fonts;
  std::vector<std::string> ids;
  int disabled = 0;
  int trees = 0;
  int children = 0;
  float indent = 0;
  vec2 cursor{};
  // Sum of the vertical cursor moves since the last widget; Add hands it to the next one and
  // zeroes it.
  float moved_down = 0;
  bool same_line = false;
  float rounding = 0;
};

Stacks stacks;

// Swaps the channels until r is the largest, with k keeping track of the hue sector. Pure blue (0,
// 0, 1) becomes r = 1, g = b = 0 with k = 2/3, so the hue is 2/3. The 1e-20 terms keep greys and
// black from dividing by zero; a grey gets hue 0.
void ColorConvertRGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
  float k = 0.0f;
  if (g < b) {
    std::swap(g, b);
    k = -1.0f;
  }
  if (r < g) {
    std::swap(r, g);
    k = -2.0f / 6.0f - k;
  }
  const float chroma = r - (g < b ? g : b);
  h = std::fabs(k + (g - b) / (6.0f * chroma + 1e-20f));
  s = chroma / (r + 1e-20f);
  v = r;
}

void ColorConvertHSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
  if (s == 0.0f) {
    r = g = b = v;
    return;
  }
  // Scales the hue to six sectors, and fmod wraps 1.0 back to 0. Hue 0.6 gives 3.6: sector 3 with
  // f = 0.6, so with s = 0.7 and v = 0.4 the colour is (0.12, 0.232, 0.4).
  h = std::fmod(h, 1.0f) * 6.0f;
  const int i = static_cast<int>(h);
  const float f = h - static_cast<float>(i);
  const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}

// A width of 0 stands for the style's own indent spacing, as in ImGui.
float Spacing(float width) { return width == 0.0f ? ImGui().style.indent_spacing : width; }

// Records a widget with the state in effect and returns it for the caller to complete. The
// reference lasts only until the next Add, which may reallocate the vector.
Widget& Add(const std::string& type, const char* label) {
  Widget w;
  w.type = type;
  w.label = label;
  // Just the innermost pushed ID, not a combination of the whole stack as in ImGui, so tests can
  // look a widget up by a plain string.
  w.id = stacks.ids.empty() ? w.label : stacks.ids.back();
  w.disabled = stacks.disabled > 0;
  w.same_line = stacks.same_line;
  w.indent = stacks.indent;
  w.font_size = stacks.fonts.empty() ? ImGui().style.font_size_base : stacks.fonts.back();
  w.rounding = stacks.rounding;
  w.moved_down = stacks.moved_down;
  for (const auto& [index, before] : stacks.colors) {
    // Reads the current style rather than the saved colour: when an index is pushed twice, the
    // innermost push is the one recorded.
    w.colors[index] = ImGui().style.colors[index];
    (void)before;
  }
  // A same-line request and a cursor move apply to one widget only.
  stacks.same_line = false;
  stacks.moved_down = 0;
  ImGui().widgets.push_back(std::move(w));
  return ImGui().widgets.back();
}

// The queued move for a widget, if it can take one.
bool TakeMove(const std::string& id, float& value) {
  auto found = ImGui().moves.find(id);
  // A move aimed at a disabled widget stays queued and changes nothing; EndFrame then discards it.
  if (found == ImGui().moves.end() || stacks.disabled > 0) return false;
  value = found->second;
  ImGui().moves.erase(found);
  return true;
}

host::imgui::style& GetStyle() { return ImGui().style; }
const vec4& GetStyleColorVec4(int index) { return ImGui().style.colors[index]; }
// An opaque handle that is not null. PushFont ignores the font it is given, so nothing here reads
// through the pointer.
host::imgui::font* GetFont() { return reinterpret_cast<host::imgui::font*>(&stacks); }
float GetFontSize() { return stacks.fonts.empty() ? ImGui().style.font_size_base : stacks.fonts.back(); }
// A size of 0 or less repeats the size in effect, yet still takes an entry so that the matching
// pop has one to remove.
void PushFont(host::imgui::font*, float size) { stacks.fonts.push_back(size > 0 ? size : GetFontSize()); }
void PopFont() {
  // An unmatched pop is noted as an error and otherwise ignored, so the frame runs on and the test
  // can report it.
  if (stacks.fonts.empty()) return ImGui().errors.push_back("PopFont without push");
  stacks.fonts.pop_back();
}
void PushStyleColor2(int index, const vec4& color) {
  // Saves the colour being replaced, so nested pushes of one index unwind a level at a time.
  stacks.colors.emplace_back(index, ImGui().style.colors[index]);
  ImGui().style.colors[index] = color;
}
void PopStyleColor(int count) {
  for (int i = 0; i < count; ++i) {
    if (stacks.colors.empty()) return ImGui().errors.push_back("PopStyleColor without push");
    ImGui().style.colors[stacks.colors.back().first] = stacks.colors.back().second;
    stacks.colors.pop_back();
  }
}
void PushStyleVar(int index, float value) {
  // Each variable gets an entry to keep pop counts right, but only frame rounding has an effect
  // that is tracked.
  stacks.vars.emplace_back(index, stacks.rounding);
  if (index == host::imgui::style_var::frame_rounding) stacks.rounding = value;
}
void PopStyleVar(int count) {
  for (int i = 0; i < count; ++i) {
    if (stacks.vars.empty()) return ImGui().errors.push_back("PopStyleVar without push");
    if (stacks.vars.back().first == host::imgui::style_var::frame_rounding) {
      stacks.rounding = stacks.vars.back().second;
    }
    stacks.vars.pop_back();
  }
}
vec2* GetCursorPos(vec2* out) {
  *out = stacks.cursor;
  return out;
}
void SetCursorPos(const vec2& pos) {
  // Only the vertical difference counts: moving from y = 0 to y = 1.625 adds 1.625, and moving
  // back up subtracts.
  stacks.moved_down += pos.y - stacks.cursor.y;
  stacks.cursor = pos;
}
void SameLine(float, float) { stacks.same_line = true; }
void Indent(float width) { stacks.indent += Spacing(width); }
void Unindent(float width) { stacks.indent -= Spacing(width); }
void PushID(const char* id) { stacks.ids.emplace_back(id); }
void PopID() {
  if (stacks.ids.empty()) return ImGui().errors.push_back("PopID without push");
  stacks.ids.pop_back();
}
bool TreeNodeEx(const char* label, int flags) {
  // Recorded before the collapsed check and before the indent, so a closed header still shows up,
  // at its outer indentation. A closed header opens no node and must get no TreePop.
  Add("header", label).flags = flags;
  if (ImGui().closed_headers.count(label) != 0) return false;
  ++stacks.trees;
  stacks.indent += Spacing(0);  // an open node indents what follows, as ImGui's does
  return true;
}
void TreePop() {
  if (stacks.trees == 0) return ImGui().errors.push_back("TreePop without node");
  --stacks.trees;
  stacks.indent -= Spacing(0);
}
bool BeginChild(const char* id, const vec2&, int, int) {
  Add("child", id);
  ++stacks.children;
  return true;
}
void EndChild() {
  if (stacks.children == 0) return ImGui().errors.push_back("EndChild without child");
  --stacks.children;
}
std::string Format(const char* format, va_list args) {
  char text[2048];
  // Text beyond 2047 characters is cut off.
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}
void TextWrappedV(const char* format, va_list args) {
  // Added with an empty label, so without a pushed ID the id stays empty. The raw format goes into
  // shown, where a test can see that the text was passed as an argument to "%s".
  Widget& w = Add("text", "");
  w.shown = format;
  w.label = Format(format, args);
}
bool Button(const char* label, const vec2&) {
  Widget& w = Add("button", label);
  // The disabled check comes first, so a disabled button does not use up the press.
  const bool pressed = stacks.disabled == 0 && ImGui().presses.erase(w.id) != 0;
  return pressed;
}
void SetClipboardText(const char* text) { ImGui().clipboard = text != nullptr ? text : ""; }
bool SliderFloat(const char* label, float* v, float lo, float hi, const char* format, int flags) {
  const std::string id = stacks.ids.empty() ? label : stacks.ids.back();
  float moved = 0;
  bool changed = false;
  // The move is applied before the widget is recorded, so the record holds the new value. Moving
  // to the current value, or to one that clamps to it, reports no change.
  if (TakeMove(id, moved)) {
    const float before = *v;
    *v = std::clamp(moved, lo, hi);
    changed = *v != before;
  }
  Widget& w = Add("slider", label);
  w.value = *v, w.min = lo, w.max = hi, w.shown = format, w.flags = flags;
  return changed;
}
bool SliderInt(const char* label, int* v, int lo, int hi, const char* format, int flags) {
  const std::string id = stacks.ids.empty() ? label : stacks.ids.back();
  float moved = 0;
  bool changed = false;
  // Queued moves are floats; the cast drops the fraction before clamping, so 1.9 picks index 1.
  if (TakeMove(id, moved)) {
    const int before = *v;
    *v = std::clamp(static_cast<int>(moved), lo, hi);
    changed = *v != before;
  }
  Widget& w = Add("choice", label);
  w.int_value = *v, w.int_min = lo, w.int_max = hi, w.shown = format, w.flags = flags;
  return changed;
}
void SetItemTooltipV(const char* format, va_list args) {
  if (ImGui().widgets.empty()) return ImGui().errors.push_back("tooltip without item");
  // Belongs to the widget drawn last, but takes the font and disabled state of this moment, which
  // differ from the widget's own if pops came in between.
  Widget& item = ImGui().widgets.back();
  item.tooltip = Format(format, args);
  item.tooltip_font_size = GetFontSize();
  item.tooltip_disabled = stacks.disabled > 0;
}
void BeginDisabled(bool disabled) { stacks.disabled += disabled ? 1 : 0; }
void EndDisabled() {
  if (stacks.disabled == 0) return ImGui().errors.push_back("EndDisabled without begin");
  --stacks.disabled;
}

host::imgui::style BaseStyle() {
  host::imgui::style style{};
  style.font_size_base = 13.0f;
  style.indent_spacing = 21.0f;
  // A saturated blue everywhere, with brightness by index, so hue swaps show.
  for (int i = 0; i < host::imgui::col::count; ++i) {
    vec4& c = style.colors[i];
    // Brightness rises by 0.01 per index, so index 21 gets 0.61 and neighbouring colours can be
    // told apart.
    ColorConvertHSVtoRGB(0.6f, 0.7f, 0.4f + 0.01f * static_cast<float>(i), c.x, c.y, c.z);
    c.w = 0.9f;
  }
  return style;
}

[[noreturn]] void ReportUnscripted(int index) {
  std::fprintf(stderr, "the panel called ImGui table member %d, which the fake does not script\n", index);
  std::abort();
}

}  // namespace

Ui& ImGui() {
  static Ui ui;
  return ui;
}

const host::imgui::function_table& ImGuiTable() {
  static const host::imgui::function_table table = [] {
    // The stubs go in first and the scripted members over them; in the other order the stubs would
    // replace the script.
    host::imgui::function_table t = hostsim::ui::UnscriptedTable<ReportUnscripted>();
    HOSTSIM_IMGUI_SCRIPT(t);
    return t;
  }();
  return table;
}

void ResetImGui() {
  ImGui() = Ui{};
  ImGui().style = BaseStyle();
  stacks = Stacks{};
}

void BeginFrame() {
  // Leaves the queued moves and presses alone, as they were meant for the frame now starting.
  // Pointers from FindWidget end here.
  ImGui().widgets.clear();
  stacks.cursor = {};
}

void EndFrame() {
  Ui& ui = ImGui();
  if (!stacks.colors.empty()) ui.errors.push_back("colours left pushed");
  if (!stacks.vars.empty()) ui.errors.push_back("style variables left pushed");
  if (!stacks.fonts.empty()) ui.errors.push_back("fonts left pushed");
  if (!stacks.ids.empty()) ui.errors.push_back("IDs left pushed");
  if (stacks.disabled != 0) ui.errors.push_back("disabled block left open");
  if (stacks.trees != 0) ui.errors.push_back("tree node left open");
  if (stacks.children != 0) ui.errors.push_back("child window left open");
  // An exact comparison works because the same spacing is added and taken away: 0 + 21 - 21 is
  // exactly 0.
  if (stacks.indent != 0) ui.errors.push_back("indent not restored");
  ui.moves.clear();
  ui.presses.clear();
  // Starts the next frame balanced, so one missing pop is not reported again in later frames.
  stacks = Stacks{};
}

std::vector<Widget> WidgetsOfType(const std::string& type) {
  std::vector<Widget> found;
  for (const Widget& w : ImGui().widgets) {
    if (w.type == type) found.push_back(w);
  }
  return found;
}

const Widget* FindWidget(const std::string& id) {
  for (const Widget& w : ImGui().widgets) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

float Hue(const vec4& color) {
  float h, s, v;
  ColorConvertRGBtoHSV(color.x, color.y, color.z, h, s, v);
  return h;
}

float Hue(unsigned rgb) {
  // Takes 0xRRGGBB: 0x5865F2 splits into 88, 101 and 242, a hue of about 0.653.
  return Hue(vec4{static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                  static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                  static_cast<float>(rgb & 0xff) / 255.0f, 1.0f});
}

}  // namespace fake
