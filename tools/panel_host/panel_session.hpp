// The panel in a real Dear ImGui, as the host's overlay shows it: the add-on's
// settings attached over a configuration of their own, the overlay the attach
// registered drawn in a window titled as the panel, frame after frame, with
// the player's pointer given to ImGui as its input, and each frame pictured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "addon/status_lines.hpp"
#include "tools/panel_host/imgui_adapter.hpp"
#include "tools/panel_host/raster.hpp"

namespace panel_host {

// The host's overlay: ImGui's default font (ProggyClean) at 13 pixels, the
// dark style, a window 520 pixels wide as tall as the panel.
struct Options {
  float window_width = 520;
  float font_size = 13;
  // The canvas: room beside and below the window for a tooltip.
  int canvas_width = 760;
  int canvas_height = 1400;
  std::uint32_t backdrop = 0x1E2430;  // stands in for the game's picture
};

// The player's pointer in one frame: where it is and whether the left button is down.
struct Pointer {
  float x = -1000, y = -1000;  // away from the window
  bool down = false;
};

// 1: a fresh ImGui context, the game's settings attached with an empty
// configuration (preset 1, defaults). 0: the settings detached, the context gone.
void Open(const Options& options = {});
void Close();

// One frame with the pointer as given. Its faults (ImGui's stacks left
// unbalanced, one ID on two widgets) are added to Faults(), each after
// "frame N: " (counted from Open).
void PlayFrame(const Pointer& pointer);
// Frames with the same pointer until two in a row draw the same (at most 30,
// at least 2); answers how many were played.
int Settle(const Pointer& pointer);
std::vector<std::string>& Faults();
const Pointer& LastPointer();

// The widgets of the last frame, by caption; null when none has it.
const Item* Find(const std::string& label);
// The reset button beside the slider captioned `label`.
const Item* FindReset(const std::string& label);

// ---- The player's moves (each settles afterwards) ------------------------------

void Hover(const Item& item);
// Button down and up on the item.
void Click(const Item& item);
// Down on a slider at x_from, moved to x_to in a few frames, still held;
// Release() lets go where the pointer is.
void Drag(const Item& slider, float x_from, float x_to);
void Release();
// Where a player aims on a slider's frame for `fraction` of its range: for a
// slider of `steps` choices (steps > 1), the middle of that choice's share.
float SliderX(const Item& slider, float fraction, float steps = 0);

// What the swap-chain hook and the present handler tell the panel: the
// display (an HDR one with a peak also becomes the peak setting's default, as
// the hook does), and presents whose draws did or did not find the shaders.
void ShowDisplay(const addon::status::DisplayFacts& display);
void Presents(int count, bool shaders_found);

// The last frame as a picture, cut to the windows it showed.
Picture Shoot();

}  // namespace panel_host
