// Scenario commands for the player at the overlay: each queues an interaction
// that the next overlay-frame plays on the widget with that label.
#include <string>

#include "tools/hostsim/imgui_sim.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

// Takes the widget's label from the line's first word and hands the whole line on with the action.
// Actions that carry no number, such as press and hover, leave value at 0.
void Queue(ui::Action action, const Line& line, float value = 0) {
  ui::Queue(action, Word(line, 0), value, line);
}

}  // namespace

HOSTSIM_COMMAND("ui-move", "ui-move LABEL VALUE   in the next overlay frame, move the slider LABEL to VALUE") {
  Queue(ui::Action::move, line, FloatNumber(Word(line, 1)));
}

HOSTSIM_COMMAND("ui-press", "ui-press LABEL   in the next overlay frame, press the button LABEL") {
  Queue(ui::Action::press, line);
}

HOSTSIM_COMMAND("ui-reset", "ui-reset LABEL   in the next overlay frame, press the reset button beside LABEL") {
  Queue(ui::Action::reset, line);
}

HOSTSIM_COMMAND("ui-hover", "ui-hover LABEL   in the next overlay frame, rest the pointer on LABEL (its tooltip shows)") {
  Queue(ui::Action::hover, line);
}

HOSTSIM_COMMAND("ui-hover-reset", "ui-hover-reset LABEL   in the next overlay frame, rest the pointer on the reset button beside LABEL") {
  Queue(ui::Action::hover_reset, line);
}

HOSTSIM_COMMAND("ui-preset", "ui-preset Off|1|2|3   in the next overlay frame, pick a preset on the \"Preset\" slider") {
  const std::string which = Word(line, 0);
  float index = 0;
  // "Off" is position 0 and the digits are their own positions, so "2" gives '2' - '0' = 2. The
  // exact comparisons come first, so the subtraction only meets 1, 2 or 3.
  if (which == "Off") index = 0;
  else if (which == "1" || which == "2" || which == "3") index = static_cast<float>(which[0] - '0');
  else throw ScenarioError("a preset is Off, 1, 2 or 3, not '" + which + "'");
  // The first word is the preset here, not a label, so this calls ui::Queue directly with the
  // fixed label "Preset".
  ui::Queue(ui::Action::move, "Preset", index, line);
}

HOSTSIM_COMMAND("ui-header", "ui-header LABEL open|closed   the player opens or collapses a header (it stays so)") {
  const std::string label = Word(line, 0);
  const std::string state = Word(line, 1);
  // Checked before anything changes; otherwise a misspelt state would count as closed in the next
  // line.
  if (state != "open" && state != "closed") throw ScenarioError("a header is open or closed");
  // Set at once, not queued for the next frame like the other commands.
  ui::SetHeaderOpen(label, state == "open");
  Emit("ui   (the player " + std::string(state == "open" ? "opens" : "collapses") + " \"" + label + "\")");
}

}  // namespace hostsim
