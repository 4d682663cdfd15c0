// The ImGui function table this host hands out: every member a stub that
// names its index and ends the run, except the ones the panel calls, which
// note what the panel drew so that the session can check it.
#pragma once

#include <cstdint>

#include "host/imgui_table.hpp"
#include "tests/host_e2e/text.hpp"
#include "tests/host_e2e/vec.hpp"

namespace e2e::ui {

const host::imgui::function_table& Table();

// What the panel did during one overlay frame.
struct FrameSeen {
  Vec<const char*> texts;    // TextWrappedV, formatted
  Vec<const char*> headers;  // TreeNodeEx
  Vec<const char*> sliders;  // SliderFloat and SliderInt
  Vec<const char*> buttons;
  int tooltips = 0;
  int cursor_reads = 0;  // GetCursorPos, an ImVec2 result
  int cursor_moves = 0;  // SetCursorPos
  bool cursor_sane = true;  // every position set lay within the window
  // Pushed and not yet popped; a frame must end with all at zero.
  int colors = 0, vars = 0, fonts = 0, ids = 0, disabled = 0, trees = 0;
  float indent = 0;
  bool Drew(const char* text) const;  // a text line equal to text
};

void BeginFrame();
const FrameSeen& Frame();
// The next SliderFloat with this label answers value, as a player's drag would.
void MoveSlider(const char* label, float value);
bool SliderMoveTaken();
// Table members the panel has called so far, by index.
const Vec<int>& MembersCalled();

}  // namespace e2e::ui
