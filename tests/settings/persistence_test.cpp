// Loading and saving through the host's configuration, and the preset selector.
#include <cstring>

#include "tests/settings/fixture.hpp"

namespace fake {
namespace {

constexpr const char* kPreset1 = "orvane-preset1";
constexpr const char* kPreset2 = "orvane-preset2";
constexpr const char* kPreset3 = "orvane-preset3";

using Persistence = SettingsTest;

TEST_F(Persistence, FirstStartTakesEveryDefaultAndWritesNothingUntilAChange) {
  AttachGame();
  EXPECT_EQ(State().overlay_title, "Orvane");
  EXPECT_EQ(Game("ToneMapPeakNits").value, 1000.0f);
  EXPECT_EQ(Game("ToneMapType").int_value, 1);
  EXPECT_EQ(Game("ColorGradeExposure").value, 1.0f);
  EXPECT_EQ(Game("FxBloom").value, 0.0f);
  const addon::ShaderInjectData& block = addon::shader_injection;
  EXPECT_EQ(block.peak_nits, 1000.0f);
  EXPECT_EQ(block.game_nits, 203.0f);
  EXPECT_EQ(block.tone_mapper, 1.0f);
  EXPECT_EQ(block.gamma_correction, 1.0f);
  EXPECT_FLOAT_EQ(block.contrast, 1.0f);
  EXPECT_EQ(block.bloom, 0.0f);

  DrawFrame();
  DrawFrame();
  EXPECT_TRUE(State().writes.empty());
  Move("ColorGradeContrast", 60);
  DrawFrame();
  EXPECT_FALSE(State().writes.empty());
}

TEST_F(Persistence, StoredTextsReadWithDefaultsAndClamps) {
  struct Case {
    const char* key;
    const char* stored;
    float expected;
  };
  const Case cases[] = {
      {"ColorGradeHighlights", "abc", 50},   {"ColorGradeHighlights", "12abc", 12},
      {"ToneMapPeakNits", "1e3", 1000},       {"ToneMapPeakNits", "5000", 4000},
      {"ToneMapGammaCorrection", "-3", 0},    {"ToneMapGammaCorrection", "7", 2},
      {"ToneMapGammaCorrection", "4294967297", 1},  // beyond 32 bits: the default
      {"ToneMapType", "0", 0},
      // 40 characters: only the first 31 reach the parser, which reads 1.
      {"ColorGradeHighlights", "0000000000000000000000000000001000000000", 1},
      {"ColorGradeShadows", "abcdefghijabcdefghijabcdefghijabcdefghij", 50},
  };
  for (const LongValues mode : {LongValues::truncate, LongValues::fill_no_ending}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.key) + " <- '" + c.stored + "'" +
                   (mode == LongValues::truncate ? "" : " (host leaves no terminator)"));
      utils::settings::Attach(0, {}, nullptr, nullptr);
      ResetHost();
      State().long_values = mode;
      State().config[{kPreset1, c.key}] = c.stored;
      AttachGame();
      EXPECT_EQ(utils::settings::CurrentValue(Game(c.key)), c.expected);
    }
  }
}

TEST_F(Persistence, SavedTextIsTheShortestThatReadsBack) {
  AttachGame();
  Move("ColorGradeExposure", 0.5f);
  Move("ToneMapPeakNits", 1234.25f);
  Move("ToneMapGameNits", 300.0f);
  Move("ToneMapGammaCorrection", 2);
  DrawFrame();
  const auto saved = Section(kPreset1);
  EXPECT_EQ(saved.at("ColorGradeExposure"), "0.5");
  EXPECT_EQ(saved.at("ToneMapPeakNits"), "1234.25");
  EXPECT_EQ(saved.at("ToneMapGameNits"), "300");
  EXPECT_EQ(saved.at("ToneMapGammaCorrection"), "2");
  EXPECT_EQ(saved.size(), 4u);  // what changed; the rest stays as stored (nothing)
  for (const ConfigWrite& write : State().writes) EXPECT_EQ(write.section, kPreset1);
}

// What a copy of the add-on did not change is not its to write: entries it
// reads as something else stay as the player left them, and so does what
// another copy stored meanwhile.
TEST_F(Persistence, ASaveWritesOnlyWhatChangedSinceItWasReadOrWritten) {
  State().config[{kPreset1, "ToneMapGameNits"}] = "1000";  // above the slider's 500
  State().config[{kPreset1, "ToneMapGammaCorrection"}] = "abc";
  AttachGame();
  EXPECT_EQ(Game("ToneMapGameNits").value, 500.0f);
  State().config[{kPreset1, "ColorGradeSaturation"}] = "70";  // written by another copy
  Move("ColorGradeContrast", 60);
  DrawFrame();
  ASSERT_EQ(State().writes.size(), 1u);
  EXPECT_EQ(Section(kPreset1).at("ColorGradeContrast"), "60");
  EXPECT_EQ(Section(kPreset1).at("ToneMapGameNits"), "1000");
  EXPECT_EQ(Section(kPreset1).at("ToneMapGammaCorrection"), "abc");
  EXPECT_EQ(Section(kPreset1).at("ColorGradeSaturation"), "70");

  // Moved back to what was read, a value is written again.
  Move("ColorGradeContrast", 50);
  DrawFrame();
  EXPECT_EQ(Section(kPreset1).at("ColorGradeContrast"), "50");
  // A move that ends where it started writes nothing.
  State().writes.clear();
  Move("ToneMapGameNits", 500);
  DrawFrame();
  EXPECT_TRUE(State().writes.empty());
}

TEST_F(Persistence, PresetTwoLoadsItsOwnSectionAndDefaultsWhatIsMissing) {
  State().config[{kPreset1, "ColorGradeContrast"}] = "10";
  State().config[{kPreset1, "ToneMapPeakNits"}] = "600";
  State().config[{kPreset2, "ColorGradeContrast"}] = "90";
  AttachGame();
  EXPECT_EQ(Game("ColorGradeContrast").value, 10.0f);
  PickPreset(2);
  DrawFrame();
  EXPECT_EQ(utils::settings::SelectedPreset(), 2);
  EXPECT_EQ(Game("ColorGradeContrast").value, 90.0f);
  EXPECT_EQ(Game("ToneMapPeakNits").value, 1000.0f);  // not in preset 2: the default
  EXPECT_FLOAT_EQ(addon::shader_injection.contrast, 1.8f);
  EXPECT_TRUE(State().writes.empty());  // a frame that changed the preset saves nothing
  EXPECT_EQ(Drawn("ColorGradeContrast").value, 90.0f);  // drawn after the selector: new values
}

TEST_F(Persistence, OffAppliesTheGamesLookThenPresetOneRestores) {
  State().config[{kPreset1, "ColorGradeContrast"}] = "70";
  State().config[{kPreset1, "FxBloom"}] = "10";
  State().config[{kPreset1, "ToneMapGameNits"}] = "250";
  State().config[{kPreset1, "ToneMapPeakNits"}] = "1500";
  AttachGame();
  const addon::ShaderInjectData before = addon::shader_injection;

  PickPreset(0);
  DrawFrame();
  const addon::ShaderInjectData& off = addon::shader_injection;
  EXPECT_EQ(off.tone_mapper, 0.0f);
  EXPECT_EQ(off.gamma_correction, 0.0f);
  EXPECT_FLOAT_EQ(off.bloom, 1.0f);
  EXPECT_FLOAT_EQ(off.contrast, 1.0f);
  EXPECT_EQ(off.exposure, 1.0f);
  EXPECT_EQ(off.flare, 0.0f);
  EXPECT_EQ(off.peak_nits, before.peak_nits);
  EXPECT_EQ(off.game_nits, before.game_nits);
  EXPECT_EQ(off.ui_nits, before.ui_nits);
  EXPECT_EQ(Drawn("ColorGradeContrast").value, 50.0f);
  EXPECT_TRUE(State().writes.empty());

  PickPreset(1);
  DrawFrame();
  EXPECT_EQ(std::memcmp(&addon::shader_injection, &before, sizeof before), 0);
  EXPECT_EQ(Game("ColorGradeContrast").value, 70.0f);
  EXPECT_TRUE(State().writes.empty());
}

TEST_F(Persistence, AChangeUnderPresetThreeIsWrittenToThatSectionAtTheEndOfTheFrame) {
  State().config[{kPreset1, "FxBloom"}] = "5";
  AttachGame();
  PickPreset(3);
  DrawFrame();
  Move("FxBloom", 7);
  DrawFrame();
  Move("ColorGradeContrast", 65);
  DrawFrame();
  const auto saved = Section(kPreset3);
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved.at("ColorGradeContrast"), "65");
  EXPECT_EQ(saved.at("FxBloom"), "7");  // preset 3's own value
  EXPECT_EQ(Section(kPreset1).size(), 1u);
  for (const ConfigWrite& write : State().writes) EXPECT_EQ(write.section, kPreset3);
}

TEST_F(Persistence, TheSelectedPresetIsNotStored) {
  AttachGame();
  PickPreset(2);
  DrawFrame();
  Move("FxBloom", 20);
  DrawFrame();
  for (const ConfigWrite& write : State().writes) {
    EXPECT_NE(write.section, "orvane");
    EXPECT_EQ(write.key.find("Preset"), std::string::npos);
  }
  // An attach always starts on preset 1 and loads it.
  utils::settings::Attach(0, {}, nullptr, nullptr);
  AttachGame();
  EXPECT_EQ(utils::settings::SelectedPreset(), 1);
  EXPECT_EQ(Game("FxBloom").value, 0.0f);
}

TEST_F(Persistence, AttachAndDetachHappenOnce) {
  AttachGame();
  Move("FxBloom", 30);
  DrawFrame();
  AttachGame();  // a second attach changes nothing (no reload)
  EXPECT_EQ(Game("FxBloom").value, 30.0f);
  utils::settings::Attach(2, addon::GameSettings(), nullptr, nullptr);  // thread codes are ignored
  EXPECT_TRUE(utils::settings::IsAttached());
  utils::settings::Attach(0, {}, nullptr, nullptr);
  EXPECT_FALSE(utils::settings::IsAttached());
  EXPECT_EQ(State().overlay, nullptr);
  EXPECT_TRUE(utils::settings::AttachedSettings().empty());
  EXPECT_FALSE(utils::settings::UpdateSettings({{"FxBloom", 1}}));  // no list: nothing found
  utils::settings::Attach(0, {}, nullptr, nullptr);  // detached already: nothing
}

}  // namespace
}  // namespace fake
