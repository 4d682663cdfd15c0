/*
 * Checks how settings are built from templates, adjusted by overrides, shown as text and written
 * out for the shader. BuildSettings makes a whole list from pairs of key and overrides, while
 * single settings come from FindTemplate passed through MergeOverrides. A number then goes from
 * value or int_value, depending on the kind, through the optional to_shader conversion into the
 * float behind target. The settings mode is one value shared through SettingsModeValue(), so a
 * test that changes it has to set it back to 0.
 */
#include "utils/settings/setting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace utils::settings {
namespace {

TEST(BuildSettings, StartsWithTheSettingsModeThenFollowsThePairs) {
  const SettingList list = BuildSettings({{"FxBloom", {}}, {"ToneMapPeakNits", {}}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->key, "SettingsMode");
  EXPECT_TRUE(list[0]->global);
  // The entry writes straight to the shared mode, the same value the visibility checks of the
  // templates read.
  EXPECT_EQ(list[0]->target, &SettingsModeValue());
  EXPECT_EQ(list[1]->key, "FxBloom");
  EXPECT_EQ(list[2]->key, "ToneMapPeakNits");
  EXPECT_EQ(list[2]->label, "Peak Brightness");
  EXPECT_EQ(list[2]->max, 4000.0f);
}

TEST(BuildSettings, UnknownKeysAreComparedWholeAndCaseSensitively) {
  // Near misses of a real key: other case, a trailing space, a prefix, nothing, and one letter too
  // many.
  for (const std::string key : {"tonemappeaknits", "TONEMAPPEAKNITS", "ToneMapPeakNits ",
                                "ToneMapPeak", "", "ToneMapPeakNitsX"}) {
    SCOPED_TRACE("key '" + key + "'");
    try {
      // A valid pair comes first, so one bad key fails the whole build even after another entry
      // was accepted.
      BuildSettings({{"FxBloom", {}}, {key, {}}});
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Unknown setting key: " + key);
    }
  }
}

TEST(MergeOverrides, LaterFieldsWinAndAbsentOnesKeepWhatWasThere) {
  float block = 0;
  // The records are applied from left to right, and a field given in the second replaces the one
  // from the template.
  Setting* merged = MergeOverrides({*FindTemplate("ToneMapGammaCorrection"),
                                    {.target = &block, .default_value = 2, .choices = {},
                                     .tint = 0x123456, .visible_when = AlwaysTrue}});
  EXPECT_EQ(merged->target, &block);
  EXPECT_EQ(merged->default_value, 2.0f);
  EXPECT_EQ(merged->label, "Gamma Correction");  // from the template
  // An empty list is absent: the template's choices stay.
  EXPECT_EQ(merged->choices, (std::vector<std::string>{"Off", "2.2", "BT.1886"}));
  ASSERT_TRUE(merged->tint.has_value());
  EXPECT_EQ(*merged->tint, 0x123456u);
  EXPECT_EQ(merged->format, "%.0f");  // the record's default
  EXPECT_EQ(merged->value, 0.0f);
  EXPECT_EQ(merged->int_value, 0);

  // A list with entries takes the place of the template's list, and nothing is appended to it.
  Setting* replaced = MergeOverrides({*FindTemplate("ToneMapType"), {.choices = {"A", "B", "C"}}});
  EXPECT_EQ(replaced->choices, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(Templates, VisibilityFollowsTheSettingsMode) {
  struct Case {
    const char* key;
    float hidden_below;  // smallest mode that shows it
  };
  const Case cases[] = {{"ToneMapPeakNits", 0}, {"ToneMapType", 1}, {"ColorGradeFlare", 1},
                        {"ToneMapScaling", 2}, {"SceneGradeStrength", 2}, {"FxBloom", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Setting* setting = MergeOverrides({*FindTemplate(c.key)});
    for (float mode : {0.0f, 1.0f, 2.0f}) {
      // visible_when looks up the mode at the time of the call, so one merged setting serves all
      // three rounds. ToneMapType with 1 is hidden at mode 0 and shown at 1 and 2.
      SettingsModeValue() = mode;
      EXPECT_EQ(setting->visible_when(), mode >= c.hidden_below) << "mode " << mode;
    }
  }
  // Later tests in the same process read this value too.
  SettingsModeValue() = 0;
}

TEST(Templates, ConversionsToTheShader) {
  struct Case {
    const char* key;
    float value;
    float written;
  };
  // Contrast turns 50 into 1 and 100 into 2, a factor of 0.02, while hue shift turns 50 into 0.5.
  // Exposure and peak nits arrive unchanged.
  const Case cases[] = {{"ToneMapType", 1, 3},          {"ToneMapClampPeak", 0, -1},
                        {"ToneMapClampColorSpace", 2, 1}, {"ColorGradeContrast", 50, 1},
                        {"ColorGradeContrast", 100, 2},   {"ToneMapHueShift", 50, 0.5f},
                        {"ColorGradeExposure", 1.25f, 1.25f}, {"ToneMapPeakNits", 812, 812}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.value));
    // No row expects -99, so a target that was never written fails the comparison.
    float block = -99;
    Setting* setting = MergeOverrides({*FindTemplate(c.key), {.target = &block}});
    setting->value = c.value;
    // Both number fields are filled because the kind from the template decides which of them is
    // read.
    setting->int_value = static_cast<int>(c.value);
    WriteTarget(*setting);
    EXPECT_FLOAT_EQ(block, c.written);
  }
}

TEST(Values, CurrentValueAndValueMaxByKind) {
  Setting slider;
  slider.value = 12.5f;
  slider.int_value = 3;
  slider.max = 40;
  EXPECT_EQ(CurrentValue(slider), 12.5f);
  EXPECT_EQ(ValueMax(slider), 40.0f);

  Setting choice;
  choice.kind = SettingKind::IntChoice;
  // The two fields disagree on purpose, so the result 2 shows that a choice reads int_value and
  // not value.
  choice.value = 12.5f;
  choice.int_value = 2;
  choice.max = 100;
  EXPECT_EQ(CurrentValue(choice), 2.0f);
  EXPECT_EQ(ValueMax(choice), 100.0f);  // no choices: max
  choice.choices = {"a", "b", "c"};
  // Three names have the indices 0 to 2, so the last index is the limit and not the 100 in max.
  EXPECT_EQ(ValueMax(choice), 2.0f);  // whatever max says

  Setting button;
  button.kind = SettingKind::PushButton;
  button.value = 7;
  // A button carries no number, so the 7 is ignored.
  EXPECT_EQ(CurrentValue(button), 0.0f);
}

TEST(Values, TruncationTowardZeroSaturates) {
  EXPECT_EQ(TruncateToInt(1.9f), 1);
  EXPECT_EQ(TruncateToInt(-1.9f), -1);
  // 3e9 is beyond the largest int, and a plain cast of such a value or of NaN is undefined in C++,
  // so the function has to settle these cases before it converts.
  EXPECT_EQ(TruncateToInt(3e9f), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int and would turn the literal
  // into a wider type.
  EXPECT_EQ(TruncateToInt(-3e9f), -2147483647 - 1);
  EXPECT_EQ(TruncateToInt(std::nanf("")), 0);
}

TEST(Values, ShownValueIsWhatTheSliderShows) {
  struct Case {
    const char* name;
    SettingKind kind;
    std::vector<std::string> choices;
    const char* format;
    float value;
    const char* shown;
  };
  constexpr auto F = SettingKind::FloatSlider;
  constexpr auto I = SettingKind::IntChoice;
  const std::vector<std::string> gamma = {"Off", "2.2", "2.4"};
  // A choice shows the name at its truncated index, so 1.9 gives names[1], "2.2". Outside the
  // names it falls back to the format, and 5 shows as "5". The format may want a double or an
  // integer, so the argument has to match its conversion, and the escaped sign in "%% %d" must not
  // be taken for that conversion.
  const Case cases[] = {
      {"whole nits", F, {}, "%.0f", 1015.3f, "1015"},
      {"two decimals", F, {}, "%.2f", 1.0f, "1.00"},
      {"format with words", F, {}, "%.1f nits", 800.0f, "800.0 nits"},
      {"choice by name", I, gamma, "%.0f", 1.0f, "2.2"},
      {"choice truncated toward zero", I, gamma, "%.0f", 1.9f, "2.2"},
      {"first choice", I, gamma, "%.0f", 0.0f, "Off"},
      {"index past the names", I, gamma, "%.0f", 5.0f, "5"},
      {"negative index", I, gamma, "%.0f", -1.0f, "-1"},
      {"unnamed, float format", I, {}, "%.0f", 2.0f, "2"},
      {"unnamed, integer format", I, {}, "%d", 3.0f, "3"},
      {"unnamed, percent sign first", I, {}, "%% %d", 3.0f, "% 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setting setting;
    setting.kind = c.kind;
    setting.choices = c.choices;
    setting.format = c.format;
    EXPECT_EQ(ShownValue(setting, c.value), c.shown);
  }
}

TEST(Values, WriteTargetWithoutTargetWritesNothing) {
  Setting setting;
  setting.value = 5;
  WriteTarget(setting);  // no target: nothing to crash on
  SUCCEED();
}

// A default that moves at run time carries along only a value that follows it.
TEST(Values, ChangeDefaultMovesOnlyAFollowingValue) {
  for (const bool follows : {true, false}) {
    SCOPED_TRACE(follows ? "following" : "stored or set");
    float block = -1;
    // Dereferencing makes local copies, so the changes below stay out of the merged settings. Both
    // copies share one block.
    Setting slider = *MergeOverrides({*FindTemplate("ToneMapPeakNits"), {.target = &block}});
    Setting choice = *MergeOverrides({*FindTemplate("ToneMapGammaCorrection"), {.target = &block}});
    slider.value = 1000;
    choice.int_value = 1;
    slider.follows_default = choice.follows_default = follows;
    ChangeDefault(slider, 812.5f);
    EXPECT_EQ(slider.default_value, 812.5f);
    EXPECT_EQ(slider.value, follows ? 812.5f : 1000.0f);
    // Checked before the choice changes, because that setting writes to the same block. The -1
    // shows that nothing was written.
    EXPECT_EQ(block, follows ? 812.5f : -1.0f);
    ChangeDefault(choice, 2.0f);
    EXPECT_EQ(choice.int_value, follows ? 2 : 1);
  }
}

class UpdateSettingsTest : public ::testing::Test {
 protected:
  // Both have to be declared before list, whose initializer takes their addresses and captures
  // this. Googletest builds a new fixture for each test, so the -1 for "not written" is fresh
  // every time.
  float gamma_block = -1, bloom_block = -1;
  int changes = 0, value_changes = 0;
  SettingList list = BuildSettings(
      {{"ToneMapGammaCorrection",
        {.target = &gamma_block, .to_shader = Scale10, .on_change = [this] { ++changes; },
         .on_value_change = [this](float, float) { ++value_changes; }}},
       {"FxBloom", {.target = &bloom_block}}});
  static float Scale10(float v) { return v * 10; }
};

TEST_F(UpdateSettingsTest, ChoiceTakesTheTruncatedNumberAndTheTargetItsConversion) {
  // Set to true first, so that the false below can only come from the update.
  FindSetting(list, "ToneMapGammaCorrection")->follows_default = true;
  EXPECT_TRUE(UpdateSettings(list, {{"ToneMapGammaCorrection", 1.9f}}));
  const Setting& gamma = *FindSetting(list, "ToneMapGammaCorrection");
  EXPECT_EQ(gamma.int_value, 1);
  EXPECT_EQ(gamma.value, 1.9f);
  EXPECT_EQ(gamma_block, 10.0f);  // to_shader of 1, not of 1.9
  EXPECT_FALSE(gamma.follows_default);  // a given value, not the default's
  // An update by key writes the target but runs neither callback.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(value_changes, 0);
}

TEST_F(UpdateSettingsTest, UnknownKeysReportFalseButTheOthersApply) {
  // The valid pair stands between two unknown ones, the second wrong only in case, so neither
  // position may stop the others.
  EXPECT_FALSE(UpdateSettings(list, {{"Nope", 3}, {"FxBloom", 50}, {"fxbloom", 10}}));
  // Only the target was overridden, so the template's conversion still applies and 50 arrives as
  // 1.
  EXPECT_FLOAT_EQ(bloom_block, 1.0f);
  EXPECT_EQ(FindSetting(list, "FxBloom")->value, 50.0f);
  EXPECT_FALSE(UpdateSettings(SettingList{}, {{"FxBloom", 1}}));
  // With no pairs there is no unknown key, so the answer is true.
  EXPECT_TRUE(UpdateSettings(list, {}));
}

}  // namespace
}  // namespace utils::settings
