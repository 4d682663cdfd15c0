// The host's ImGui table (host/imgui_table.hpp) filled from a real Dear ImGui,
// Debian's 1.86, with small adapters where the table's version names what 1.86
// lacks or spells differently: the item tooltip, the font push with a size,
// the style record's layout, and the colour, style-variable and flag numbers,
// which are translated by name. Only the members the panel calls are filled;
// a call of any other names its slot and stops the program.
//
// Beside the table, what ImGui 1.86 does not check by itself: every frame of
// the panel must leave ImGui's stacks as it found them, and no two widgets of
// a frame may have one ID. Both show as faults of the frame.
#pragma once

#include <string>
#include <vector>

#include "host/imgui_table.hpp"

namespace panel_host {

// A widget the panel drew in the last frame, in drawing order, in screen pixels.
struct Item {
  enum class Kind { header, slider, button, text };
  Kind kind = Kind::text;
  std::string label;
  std::string scope;  // the ID string the panel pushed around it, if any
  unsigned id = 0;    // ImGui's ID of the widget (0 for text)
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the whole item
  float frame_x1 = 0;                    // a slider's frame ends here, its label after
  bool disabled = false;
};

// The table, filled on first use. A 1.86 context must be current when the
// panel calls through it.
const host::imgui::function_table& Table();

// Around one frame of the panel inside its window (after Begin, before End):
// the second answers the frame's faults (stack left unbalanced, one ID given
// to two widgets) and puts ImGui's stacks back as they were, so that ImGui's
// own end-of-window checks see a sound frame and the run goes on.
void BeginPanelFrame();
std::vector<std::string> EndPanelFrame();

// The widgets of the last panel frame.
const std::vector<Item>& Items();

}  // namespace panel_host
