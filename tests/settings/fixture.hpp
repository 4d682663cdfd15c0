// The common start of these tests: a fresh fake host and ImGui, the game's
// settings back at their build-time state, and a way to draw one frame of the
// panel through the overlay callback the add-on registered.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addon/game_panel.hpp"
#include "addon/settings_table.hpp"
#include "tests/settings/fake_host.hpp"
#include "tests/settings/fake_imgui.hpp"
#include "utils/settings/settings.hpp"

namespace fake {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Detached, with a fresh host and ImGui and the game's settings as built:
  // what SetUp gives, again, for a table of cases in one test.
  void FreshStart();

  // The settings attach as the entry point makes it.
  void AttachGame();
  // One frame of the registered overlay; fails the test on unbalanced pushes.
  void DrawFrame();
  // Queues an interaction for the next frame.
  void Move(const std::string& key, float value) { ImGui().moves["##Key" + key] = value; }
  void Press(const std::string& key_or_label) { ImGui().presses.insert("##Key" + key_or_label); }
  void PressReset(const std::string& key) { ImGui().presses.insert("##Reset" + key); }
  void PickPreset(int preset) { ImGui().moves["Preset"] = static_cast<float>(preset); }

  utils::settings::Setting& Game(const std::string& key);
  const Widget& Drawn(const std::string& key);  // the widget of a setting
  const Widget* Reset(const std::string& key);  // its reset button, if drawn
};

}  // namespace fake
