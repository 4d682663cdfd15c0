// Pictures of the panel as a player sees it, drawn by a real Dear ImGui:
//   panel_pictures DIR
// writes DIR/panel.png (the defaults on an HDR screen) and the pictures of
// the player's moves beside it; it fails when ImGui or the frame checks found
// a fault, or a widget a move needs is not there.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/panel_host/panel_session.hpp"

namespace {

using namespace panel_host;
namespace st = addon::status;

std::string out_dir;

// A copy: the widgets of a frame go with the next frame.
Item Need(const Item* item, const std::string& what) {
  if (item == nullptr) throw std::runtime_error("no widget " + what + " in the panel");
  return *item;
}

void Picture(const std::string& name) {
  const std::string path = out_dir + "/" + name;
  if (!WritePng(path, Shoot())) throw std::runtime_error("cannot write " + path);
  std::printf("  %s\n", path.c_str());
}

// Headers closed by a click, so that the sections below show at a glance.
void CloseSections(std::initializer_list<const char*> sections) {
  for (const char* section : sections) Click(Need(Find(section), std::string("header ") + section));
}

// A game updated since the mod was made, on a screen with HDR off: the
// status section says why the picture does not change.
void UpdatedGameOnSdr() {
  Open();
  ShowDisplay({st::DisplayMode::sdr, 0});
  Presents(1, /*shaders_found=*/false);
  Settle({});
  CloseSections({"Tone Mapping", "Color Grading", "Effects", "Links", "About"});
  Settle({});
  Picture("panel-status-sdr.png");
  Presents(299, false);
  Settle({});
  Picture("panel-status-updated.png");
  Close();
}

// A working session on an HDR screen: the defaults, then the player's moves.
void WorkingSessionOnHdr() {
  Open();
  ShowDisplay({st::DisplayMode::hdr_pq, 1000});
  Presents(2, /*shaders_found=*/true);
  Settle({});
  Picture("panel.png");

  const Item contrast = Need(Find("Contrast"), "Contrast");
  Drag(contrast, SliderX(contrast, 0.5f), SliderX(contrast, 0.72f));
  Picture("panel-slider-drag.png");
  Release();

  Hover(Need(FindReset("Contrast"), "reset beside Contrast"));
  Picture("panel-reset-tooltip.png");
  // The press puts the default back, so the pictures below show the defaults.
  Click(Need(FindReset("Contrast"), "reset beside Contrast"));

  const Item preset = Need(Find("Preset"), "Preset");
  Drag(preset, SliderX(preset, 1.0f / 3, 4), preset.x0);
  Release();
  Settle({});
  Picture("panel-preset-off.png");

  const Item preset_off = Need(Find("Preset"), "Preset");
  Drag(preset_off, SliderX(preset_off, 0, 4), SliderX(preset_off, 1.0f / 3, 4));
  Release();
  const Item tone_mapper = Need(Find("Tone Mapper"), "Tone Mapper");
  Drag(tone_mapper, SliderX(tone_mapper, 1, 2), tone_mapper.x0);
  Release();
  Settle({});
  Picture("panel-vanilla.png");

  // The player copies a report: the line under the button says so.
  Click(Need(Find("Copy report"), "Copy report"));
  Settle({});
  Picture("panel-report-copied.png");
  Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: panel_pictures DIR\n");
    return 2;
  }
  out_dir = argv[1];
  try {
    // The updated game first: the status facts live for the process, and its
    // passes must never have been found.
    UpdatedGameOnSdr();
    WorkingSessionOnHdr();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "panel_pictures: %s\n", e.what());
    return 1;
  }
  if (!Faults().empty()) {
    for (const std::string& fault : Faults()) std::fprintf(stderr, "panel_pictures: %s\n", fault.c_str());
    return 1;
  }
  return 0;
}
