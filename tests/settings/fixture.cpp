/*
 * Puts the state shared by all tests back to its start and drives the panel through the overlay
 * callback recorded by the fake host. A test attaches a list, queues interactions, draws a frame
 * and then reads the widgets, writes and shader block.
 */
#include "tests/settings/fixture.hpp"

#include "host/binding.hpp"

namespace fake {

namespace {

// The peak setting as built, before any swap chain told its display's peak.
struct PeakAtStart {
  float default_value;
  bool resettable;
};

// Captured on the first call, which FreshStart makes before it changes the setting.
PeakAtStart& Peak() {
  static PeakAtStart start = [] {
    const auto* peak = utils::settings::FindSetting(addon::GameSettings(), "ToneMapPeakNits");
    return PeakAtStart{peak->default_value, peak->resettable};
  }();
  return start;
}

}  // namespace

void SettingsTest::SetUp() { FreshStart(); }

void SettingsTest::FreshStart() {
  // Detaching comes before the resets, so what it still does to the host lands in the old record.
  utils::settings::Attach(0, {}, nullptr, nullptr);
  ResetHost();
  ResetImGui();
  ASSERT_NE(host::ImGuiTable(/*fetch=*/true), nullptr);
  auto& peak = Game("ToneMapPeakNits");
  peak.default_value = Peak().default_value;
  peak.resettable = Peak().resettable;
  addon::shader_injection = {};
}

void SettingsTest::TearDown() {
  utils::settings::Attach(0, {}, nullptr, nullptr);
  EXPECT_TRUE(ImGui().errors.empty()) << ImGui().errors.front();
}

void SettingsTest::AttachGame() {
  utils::settings::Attach(1, addon::GameSettings(), addon::OnPresetsOff, nullptr);
}

void SettingsTest::DrawFrame() {
  ASSERT_NE(State().overlay, nullptr) << "no overlay registered";
  BeginFrame();
  State().overlay(nullptr);
  EndFrame();
  // Checked after EndFrame, which is what adds the errors for unclosed pushes.
  ASSERT_TRUE(ImGui().errors.empty()) << ImGui().errors.front();
}

utils::settings::Setting& SettingsTest::Game(const std::string& key) {
  return *utils::settings::FindSetting(addon::GameSettings(), key);
}

const Widget& SettingsTest::Drawn(const std::string& key) {
  const Widget* found = FindWidget("##Key" + key);
  if (found == nullptr) {
    ADD_FAILURE() << key << " not drawn";
    // An empty widget lets the test go on after the failure instead of following a null pointer.
    static const Widget none;
    return none;
  }
  return *found;
}

const Widget* SettingsTest::Reset(const std::string& key) { return FindWidget("##Reset" + key); }

}  // namespace fake
