// The simulator's ImGui: a scripted table that writes every widget a panel
// draws to the transcript, one "ui" line each, with the state it is drawn in
// (value, range, format, disabled, pushed colours, font size), and plays the
// player's interactions that the scenario queued for the next overlay frame.
#pragma once

#include <string>

#include "tools/hostsim/scenario.hpp"

namespace hostsim::ui {

enum class Action {
  move,   // a slider (float or integer) to a value
  press,  // a button by its caption
  reset,  // the reset button drawn right after the widget with this label
  hover,  // the pointer rests on the widget: its tooltip shows
  hover_reset,  // ...on the reset button drawn right after the widget with this label
};

// Queued for the next overlay frame; an interaction no widget of that frame
// took fails the scenario line that asked for it.
void Queue(Action action, const std::string& label, float value, const Line& line);
// The player opens or collapses a header; it stays so until changed.
void SetHeaderOpen(const std::string& label, bool open);

}  // namespace hostsim::ui
