// The ImGui table the simulator hands to add-ons: every widget drawn becomes
// one "ui" line of the transcript; interactions are not scripted yet.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

using host::imgui::vec2;
using host::imgui::vec4;

host::imgui::style& Style() {
  static host::imgui::style style = [] {
    host::imgui::style s;
    for (auto& c : s.colors) c = {0.2f, 0.4f, 0.8f, 1.0f};
    return s;
  }();
  return style;
}

float font_size = 13.0f;
vec2 cursor;

std::string Format(const char* fmt, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, args);
  return text;
}

void Ui(const std::string& text) { Emit("ui " + text); }

host::imgui::style* GetStyle() { return &Style(); }
const vec4* GetStyleColorVec4(int idx) { return &Style().colors[idx >= 0 && idx < host::imgui::col::count ? idx : 0]; }
host::imgui::font* GetFont() { return nullptr; }
float GetFontSize() { return font_size; }
void PushFont(host::imgui::font*, float size) { font_size = size; }
void PopFont() { font_size = Style().font_size_base; }
void PushStyleColor(int, const vec4&) {}
void PopStyleColor(int) {}
void PushStyleVar(int, float) {}
void PopStyleVar(int) {}
vec2 GetCursorPos() { return cursor; }
void SetCursorPos(const vec2& pos) { cursor = pos; }
void SameLine(float, float) {}
void Indent(float) {}
void Unindent(float) {}
void PushID(const char*) {}
void PopID() {}
bool TreeNodeEx(const char* label, int) {
  Ui(std::string("header \"") + label + "\"");
  return true;
}
void TreePop() {}
void TextWrapped(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Ui("text \"" + Format(fmt, args) + "\"");
  va_end(args);
}
bool Button(const char* label, const vec2&) {
  Ui(std::string("button \"") + label + "\"");
  return false;
}
bool SliderFloat(const char* label, float* v, float lo, float hi, const char* format, int) {
  char value[64];
  std::snprintf(value, sizeof value, format != nullptr ? format : "%g", static_cast<double>(*v));
  Ui(std::string("slider \"") + label + "\" " + value + " [" + std::to_string(lo) + ".." + std::to_string(hi) + "]");
  return false;
}
bool SliderInt(const char* label, int* v, int lo, int hi, const char* format, int) {
  Ui(std::string("choice \"") + label + "\" " + std::to_string(*v) + " \"" + (format ? format : "") + "\" [" +
     std::to_string(lo) + ".." + std::to_string(hi) + "]");
  return false;
}
void SetItemTooltip(const char*, ...) {}
void BeginDisabled(bool) {}
void EndDisabled() {}
void RGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
  float k = 0.0f;
  if (g < b) { std::swap(g, b); k = -1.0f; }
  if (r < g) { std::swap(r, g); k = -2.0f / 6.0f - k; }
  const float chroma = r - (g < b ? g : b);
  h = std::fabs(k + (g - b) / (6.0f * chroma + 1e-20f));
  s = chroma / (r + 1e-20f);
  v = r;
}
void HSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
  if (s == 0.0f) { r = g = b = v; return; }
  h = std::fmod(h, 1.0f) / (60.0f / 360.0f);
  const int i = static_cast<int>(h);
  const float f = h - static_cast<float>(i);
  const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
}

}  // namespace

const host::imgui::function_table* ImGuiTable() {
  static const host::imgui::function_table table = {
      GetStyle, GetStyleColorVec4, GetFont,   GetFontSize, PushFont,      PopFont,      PushStyleColor,
      PopStyleColor, PushStyleVar, PopStyleVar, GetCursorPos, SetCursorPos, SameLine,   Indent,
      Unindent,  PushID,           PopID,     TreeNodeEx,  TreePop,       TextWrapped,  Button,
      SliderFloat, SliderInt,      SetItemTooltip, BeginDisabled, EndDisabled, RGBtoHSV, HSVtoRGB,
  };
  return &table;
}

void BeginOverlayFrame(const Line&) { font_size = Style().font_size_base; }
void EndOverlayFrame() {}

}  // namespace hostsim
