// The ImGui operations the host hands out for ImGui version 19250, as one
// table of function pointers. The panel reaches ImGui only through it.
#pragma once

#include <cstdint>

namespace host::imgui {

constexpr std::uint32_t kVersion = 19250;

struct vec2 {
  float x = 0, y = 0;
};
struct vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Colour indices of this ImGui version that the panel pushes.
namespace col {
constexpr int text = 0, text_disabled = 1, frame_bg = 7, frame_bg_hovered = 8,
              frame_bg_active = 9, slider_grab = 19, slider_grab_active = 20, button = 21,
              button_hovered = 22, button_active = 23, header = 24, header_hovered = 25,
              header_active = 26, tab_selected_overline = 53;
constexpr int count = 60;
}  // namespace col

namespace style_var {
constexpr int frame_rounding = 12;
}

namespace tree_node_flags {
constexpr int default_open = 0x20, span_full_width = 0x1000;
}

namespace slider_flags {
constexpr int no_input = 128;
}

struct style {
  float font_size_base = 13.0f;
  float indent_spacing = 21.0f;
  vec4 colors[col::count] = {};
};

struct font;

struct function_table {
  style* (*GetStyle)();
  const vec4* (*GetStyleColorVec4)(int idx);
  font* (*GetFont)();
  float (*GetFontSize)();
  void (*PushFont)(font* f, float size);
  void (*PopFont)();
  void (*PushStyleColor)(int idx, const vec4& color);
  void (*PopStyleColor)(int count);
  void (*PushStyleVar)(int idx, float value);
  void (*PopStyleVar)(int count);
  vec2 (*GetCursorPos)();
  void (*SetCursorPos)(const vec2& pos);
  void (*SameLine)(float offset_from_start_x, float spacing);
  void (*Indent)(float width);
  void (*Unindent)(float width);
  void (*PushID)(const char* id);
  void (*PopID)();
  bool (*TreeNodeEx)(const char* label, int flags);
  void (*TreePop)();
  void (*TextWrapped)(const char* fmt, ...);
  bool (*Button)(const char* label, const vec2& size);
  bool (*SliderFloat)(const char* label, float* v, float v_min, float v_max, const char* format,
                      int flags);
  bool (*SliderInt)(const char* label, int* v, int v_min, int v_max, const char* format, int flags);
  void (*SetItemTooltip)(const char* fmt, ...);
  void (*BeginDisabled)(bool disabled);
  void (*EndDisabled)();
  void (*ColorConvertRGBtoHSV)(float r, float g, float b, float& h, float& s, float& v);
  void (*ColorConvertHSVtoRGB)(float h, float s, float v, float& r, float& g, float& b);
};

}  // namespace host::imgui
