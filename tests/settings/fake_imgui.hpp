// A scripted ImGui table: it records every widget the panel draws in a frame,
// with the state it was drawn in (disabled, pushed colours, font size, ...),
// and answers the interactions a test queues for the next frame.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/imgui_table.hpp"

namespace fake {

using host::imgui::vec4;

struct Widget {
  std::string type;   // "header", "slider", "choice", "button", "text"
  std::string label;
  std::string id;     // innermost pushed ID, or the label when none
  std::string shown;  // format or shown text of a slider
  float value = 0, min = 0, max = 0;
  int int_value = 0, int_min = 0, int_max = 0;
  int flags = 0;
  bool disabled = false;
  bool same_line = false;
  float indent = 0;
  float font_size = 0;
  float rounding = 0;      // frame rounding in effect
  float moved_down = 0;    // cursor moved down since the previous widget
  std::map<int, vec4> colors;  // pushed colours in effect, by index
  std::string tooltip;
  float tooltip_font_size = 0;   // font in effect when the tooltip was set
  bool tooltip_disabled = false;  // ...and whether inside a disabled block
};

struct Ui {
  host::imgui::style style;
  std::vector<Widget> widgets;  // of the current or last frame
  std::vector<std::string> errors;  // unbalanced pushes and pops

  // Interactions for the next frame, by widget id; used once.
  std::map<std::string, float> moves;
  std::set<std::string> presses;
  std::set<std::string> closed_headers;  // headers the user collapsed
  std::string clipboard;                 // what the panel copied last
};

Ui& ImGui();
const host::imgui::function_table& ImGuiTable();
// A fresh style and no widgets, interactions or errors.
void ResetImGui();
void BeginFrame();
// Checks that every push had its pop; records errors otherwise.
void EndFrame();

// Widgets of the last frame that match.
std::vector<Widget> WidgetsOfType(const std::string& type);
const Widget* FindWidget(const std::string& id);
// Hue (0..1) of a colour.
float Hue(const vec4& color);
float Hue(unsigned rgb);

}  // namespace fake
