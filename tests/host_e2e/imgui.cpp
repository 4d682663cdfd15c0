/*
 * Stands in for the ImGui function table: it draws nothing and records the calls it gets in the
 * current FrameSeen. Pushes raise a counter and pops lower it, so a balanced frame leaves each
 * counter where it began. BeginFrame starts a new record, the add-on then draws through Table, and
 * Frame gives the result. MoveSlider, called before the drawing, makes one slider report a change.
 * Members without an implementation here end in Fatal with their index.
 */
#include "tests/host_e2e/imgui.hpp"

#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace e2e::ui {

namespace {

using host::imgui::function_table;
using host::imgui::vec2;
using host::imgui::vec4;

FrameSeen* g_frame = new FrameSeen;
vec2 g_cursor{8, 8};
float g_font_stack[16];
int g_font_depth = 0;
// The label is held by pointer, so the caller's string must stay valid until the slider is drawn
// or another move replaces it.
const char* g_move_label = nullptr;
float g_move_value = 0;
bool g_move_taken = false;

Vec<int>& Called() {
  static Vec<int> called;
  return called;
}

void Note(size_t offset) {
  // Turns a byte offset into a member index: with 8-byte pointers, offset 16 is member 2.
  // Unscripted reports the same numbering.
  const int index = static_cast<int>(offset / sizeof(void*));
  for (int seen : Called()) {
    if (seen == index) return;
  }
  Called().push(index);
}
#define E2E_NOTE(member) Note(offsetof(function_table, member))

// One style lives for the whole process and is handed out by reference, so a change made through
// GetStyle carries over into later frames.
host::imgui::style& Style() {
  static host::imgui::style style = [] {
    host::imgui::style s{};
    s.font_size_base = 13.0f;
    s.indent_spacing = 21.0f;
    for (auto& c : s.colors) c = {0.26f, 0.59f, 0.98f, 0.40f};
    s.colors[host::imgui::col::text] = {1, 1, 1, 1};
    return s;
  }();
  return style;
}

// The panel formats only with %s; %d and %% are here for good measure.
const char* Format(const char* fmt, va_list args) {
  Text out;
  for (const char* p = fmt; *p != 0; ++p) {
    if (*p != '%') {
      out << *p;
    } else if (p[1] == 's') {
      out << va_arg(args, const char*);
      ++p;
    } else if (p[1] == 'd') {
      out << va_arg(args, int);
      ++p;
    } else if (p[1] == '%') {
      out << '%';
      ++p;
    } else {
      // An argument of unknown type cannot be skipped in a va_list, so formatting stops here. A
      // width such as %5d, or a lone % at the end, also lands here.
      out << "<unsupported format>";
      break;
    }
  }
  return Copy(out.c_str());
}

// ---- The members the panel calls, as the host's ImGui implements them ------------------

host::imgui::style& GetStyle() {
  E2E_NOTE(GetStyle);
  return Style();
}
void PushFont(host::imgui::font*, float size) {
  E2E_NOTE(PushFont);
  ++g_frame->fonts;
  if (g_font_depth < 16) g_font_stack[g_font_depth++] = size;
}
void PopFont() {
  E2E_NOTE(PopFont);
  --g_frame->fonts;
  if (g_font_depth > 0) --g_font_depth;
}
host::imgui::font* GetFont() {
  E2E_NOTE(GetFont);
  static int font;  // only its identity matters
  return reinterpret_cast<host::imgui::font*>(&font);
}
float GetFontSize() {
  E2E_NOTE(GetFontSize);
  // A pushed size of zero or less falls back to the base size, 13 unless the style was changed.
  return g_font_depth > 0 && g_font_stack[g_font_depth - 1] > 0 ? g_font_stack[g_font_depth - 1]
                                                                  : Style().font_size_base;
}
void PushStyleColor2(int, const vec4&) {
  E2E_NOTE(PushStyleColor2);
  ++g_frame->colors;
}
void PopStyleColor(int count) {
  E2E_NOTE(PopStyleColor);
  g_frame->colors -= count;
}
void PushStyleVar(int, float) {
  E2E_NOTE(PushStyleVar);
  ++g_frame->vars;
}
void PopStyleVar(int count) {
  E2E_NOTE(PopStyleVar);
  g_frame->vars -= count;
}
const vec4& GetStyleColorVec4(int idx) {
  E2E_NOTE(GetStyleColorVec4);
  // An index outside the colour array gives colour 0 instead of reading past it.
  return Style().colors[idx >= 0 && idx < host::imgui::col::count ? idx : 0];
}

// ImGui's ImVec2 has constructors, so the host's compiler returns it through a
// hidden result pointer; this is how the host's GetCursorPos is built.
struct HostVec2 {
  float x, y;
  HostVec2() : x(0), y(0) {}
  HostVec2(float a, float b) : x(a), y(b) {}
};
HostVec2 GetCursorPos() {
  E2E_NOTE(GetCursorPos);
  ++g_frame->cursor_reads;
  return HostVec2(g_cursor.x, g_cursor.y);
}
void SetCursorPos(const vec2& pos) {
  E2E_NOTE(SetCursorPos);
  ++g_frame->cursor_moves;
  // The panel moves the cursor relative to where GetCursorPos put it; a
  // result read from the wrong place would land anywhere.
  g_frame->cursor_sane = g_frame->cursor_sane && pos.x >= 0 && pos.x < 4096 && pos.y >= 0 && pos.y < 4096;
  // The position is taken even when it is out of range, but cursor_sane then stays false for the
  // rest of the frame.
  g_cursor = pos;
}
void SameLine(float, float) { E2E_NOTE(SameLine); }
void Indent(float width) {
  E2E_NOTE(Indent);
  // A width of zero stands for the style's spacing, here and in Unindent, so Indent(0) and
  // Unindent(0) cancel out.
  g_frame->indent += width != 0 ? width : Style().indent_spacing;
}
void Unindent(float width) {
  E2E_NOTE(Unindent);
  g_frame->indent -= width != 0 ? width : Style().indent_spacing;
}
void PushID(const char*) {
  E2E_NOTE(PushID);
  ++g_frame->ids;
}
void PopID() {
  E2E_NOTE(PopID);
  --g_frame->ids;
}
void TextWrappedV(const char* fmt, va_list args) {
  E2E_NOTE(TextWrappedV);
  g_frame->texts.push(Format(fmt, args));
  // The cursor moves down a fixed step per item, however long the text is, so later reads of it
  // differ as they would in a real panel.
  g_cursor.y += 17;
}
bool Button(const char* label, const vec2&) {
  E2E_NOTE(Button);
  g_frame->buttons.push(Copy(label));
  g_cursor.y += 19;
  // No button is ever pressed.
  return false;
}
bool SliderFloat(const char* label, float* v, float v_min, float v_max, const char*, int) {
  E2E_NOTE(SliderFloat);
  g_frame->sliders.push(Copy(label));
  g_cursor.y += 19;
  // Only the slider whose label matches the pending move goes on; the rest report no change and
  // leave their value alone.
  if (g_move_label == nullptr || !Equal(label, g_move_label)) return false;
  // The move is used up here, so it acts once even if the label is drawn again.
  g_move_label = nullptr;
  g_move_taken = true;
  *v = g_move_value < v_min ? v_min : g_move_value > v_max ? v_max : g_move_value;
  // The value was clamped to the slider's range first: a move to 120 on a slider from 0 to 100
  // stores 100.
  return true;
}
bool SliderInt(const char* label, int*, int, int, const char*, int) {
  E2E_NOTE(SliderInt);
  g_frame->sliders.push(Copy(label));
  g_cursor.y += 19;
  return false;
}
bool TreeNodeEx(const char* label, int) {
  E2E_NOTE(TreeNodeEx);
  g_frame->headers.push(Copy(label));
  ++g_frame->trees;  // every section open
  return true;
}
void TreePop() {
  E2E_NOTE(TreePop);
  --g_frame->trees;
}
void SetItemTooltipV(const char* fmt, va_list args) {
  E2E_NOTE(SetItemTooltipV);
  // The text is formatted and then dropped; the frame keeps only the number of tooltips.
  Format(fmt, args);
  ++g_frame->tooltips;
}
void BeginDisabled(bool disabled) {
  E2E_NOTE(BeginDisabled);
  (void)disabled;
  // Counted whatever the flag says, because EndDisabled is paired with both kinds of call.
  ++g_frame->disabled;
}
void EndDisabled() {
  E2E_NOTE(EndDisabled);
  --g_frame->disabled;
}
// Hue, saturation and value all run from 0 to 1. Orange (1, 0.5, 0) has chroma 1 and red as its
// largest channel, so its hue is 0.5 / 6, about 0.083.
void ColorConvertRGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
  E2E_NOTE(ColorConvertRGBtoHSV);
  const float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const float chroma = max - min;
  v = max;
  s = max > 0 ? chroma / max : 0;
  // A grey has no hue, and the divisions below would be by zero.
  if (chroma == 0) {
    h = 0;
  } else if (max == r) {
    h = (g - b) / chroma / 6.0f;
    // Reds that lean to blue come out negative: (1, 0, 0.5) gives about -0.083, which wraps to
    // 0.917.
    if (h < 0) h += 1.0f;
  } else if (max == g) {
    h = ((b - r) / chroma + 2.0f) / 6.0f;
  } else {
    h = ((r - g) / chroma + 4.0f) / 6.0f;
  }
}
void ColorConvertHSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
  E2E_NOTE(ColorConvertHSVtoRGB);
  if (s == 0.0f) {
    r = g = b = v;
    return;
  }
  // Dropping the whole part makes hue 1 the same as hue 0. Hue 0.5 with full saturation and value
  // becomes 3.0: sixth 3 and fraction 0, which picks 0, 1, 1, cyan.
  h = (h - static_cast<float>(static_cast<int>(h))) * 6.0f;
  const int sixth = static_cast<int>(h) % 6;
  const float f = h - static_cast<float>(static_cast<int>(h));
  // Which of v, the rising, the low and the falling value each channel takes
  // in each sixth of the hue circle.
  const float parts[4] = {v, v * (1.0f - s * (1.0f - f)), v * (1.0f - s), v * (1.0f - s * f)};
  static const int kPick[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1}, {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
  r = parts[kPick[sixth][0]];
  g = parts[kPick[sixth][1]];
  b = parts[kPick[sixth][2]];
}

// ---- Every other member ------------------------------------------------------------------

template <int Index>
void Unscripted() {
  Fatal((Text("the add-on called ImGui table member ") << Index << ", which this host does not implement").c_str());
}

template <typename T, T... I>
struct Sequence {};

template <int... Index>
void FillUnscripted(void (**slots)(), Sequence<int, Index...>) {
  void (*const stubs[])() = {&Unscripted<Index>...};
  memcpy(slots, stubs, sizeof stubs);
}

function_table BuildTable() {
  // Relies on the table being made up of function pointers alone, so that its size gives the
  // member count and slot n is member n.
  constexpr int kMembers = sizeof(function_table) / sizeof(void (*)());
  void (*slots[kMembers])();
  // Every slot is filled before the known members are assigned, so a member left out below still
  // leads to a named error and not to a wild jump.
  FillUnscripted(slots, __make_integer_seq<Sequence, int, kMembers>{});
  function_table table;
  memcpy(&table, slots, sizeof table);
  table.GetStyle = GetStyle;
  table.PushFont = PushFont;
  table.PopFont = PopFont;
  table.GetFont = GetFont;
  table.GetFontSize = GetFontSize;
  table.PushStyleColor2 = PushStyleColor2;
  table.PopStyleColor = PopStyleColor;
  table.PushStyleVar = PushStyleVar;
  table.PopStyleVar = PopStyleVar;
  table.GetStyleColorVec4 = GetStyleColorVec4;
  // The table's declaration spells out the result pointer that the host's
  // compiler passes for this by-value function.
  table.GetCursorPos = reinterpret_cast<vec2* (*)(vec2*)>(&GetCursorPos);
  table.SetCursorPos = SetCursorPos;
  table.SameLine = SameLine;
  table.Indent = Indent;
  table.Unindent = Unindent;
  table.PushID = PushID;
  table.PopID = PopID;
  table.TextWrappedV = TextWrappedV;
  table.Button = Button;
  table.SliderFloat = SliderFloat;
  table.SliderInt = SliderInt;
  table.TreeNodeEx = TreeNodeEx;
  table.TreePop = TreePop;
  table.SetItemTooltipV = SetItemTooltipV;
  table.BeginDisabled = BeginDisabled;
  table.EndDisabled = EndDisabled;
  table.ColorConvertRGBtoHSV = ColorConvertRGBtoHSV;
  table.ColorConvertHSVtoRGB = ColorConvertHSVtoRGB;
  return table;
}

}  // namespace

const function_table& Table() {
  static const function_table table = BuildTable();
  return table;
}

bool FrameSeen::Drew(const char* text) const {
  // Matches a whole formatted text, not a part of one, and does not look at button, slider or
  // header labels.
  for (const char* line : texts) {
    if (Equal(line, text)) return true;
  }
  return false;
}

void BeginFrame() {
  // The earlier record is not deleted, so a reference obtained from Frame stays readable after the
  // next frame starts.
  g_frame = new FrameSeen;
  g_cursor = {8, 8};
  // A pending slider move, the style and the list of members called are left as they are and carry
  // over between frames.
  g_font_depth = 0;
}

const FrameSeen& Frame() { return *g_frame; }

void MoveSlider(const char* label, float value) {
  g_move_label = label;
  g_move_value = value;
  // Cleared for each new request, so SliderMoveTaken answers for the latest one only.
  g_move_taken = false;
}

bool SliderMoveTaken() { return g_move_taken; }

// Holds each index once, in order of first call, gathered over all frames.
const Vec<int>& MembersCalled() { return Called(); }

}  // namespace e2e::ui
