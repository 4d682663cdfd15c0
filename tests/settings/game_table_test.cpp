// The game's settings list: order, the merged records and their conversions
// into the injected block.
#include <cstddef>
#include <cstring>

#include "addon/build_stamp.hpp"
#include "addon/report.hpp"
#include "tests/settings/fixture.hpp"

namespace fake {
namespace {

using utils::settings::SettingKind;

// Pins the whole list in order, so adding, removing or moving an entry has to be matched here.
TEST(GameTable, DrawingOrderIsTheThirteenSettingsThenLinksThenAboutThenStatus) {
  std::vector<std::string> order;
  for (const auto* setting : addon::GameSettings()) {
    // Links, texts and buttons have no key and are named by section and label instead, as in
    // "Links:Github".
    order.push_back(setting->key.empty() ? setting->section + ":" + setting->label : setting->key);
  }
  const std::vector<std::string> expected = {
      "ToneMapType", "ToneMapPeakNits", "ToneMapGameNits", "ToneMapUINits",
      "ToneMapGammaCorrection", "ColorGradeExposure", "ColorGradeHighlights",
      "ColorGradeShadows", "ColorGradeContrast", "ColorGradeSaturation",
      "ColorGradeHighlightSaturation", "ColorGradeFlare", "FxBloom",
      "Links:Orvane Discord", "Links:Brightvault Discord", "Links:More Mods", "Links:Github",
      "Links:Quillon's Ko-Fi",
      "About:Cindral Orvane HDR mod by Merrow", "About:Orvane framework by Quillon",
      "About:Requires HDR enabled in Windows before the game starts (the game picks HDR or SDR "
      "at startup).",
      "About:Preset Off or Tone Mapper Vanilla: the game's own picture, untouched.",
      std::string("About:Build: ") + addon::kBuildStamp,
      "Status:Output pass", "Status:Scene pass", "Status:Display", "Status:Settings",
      "Status:Copy report", std::string("Status:") + addon::kReportCopiedText};
  EXPECT_EQ(order, expected);  // no SettingsMode among them
}

// Checks each keyed setting after the table's records are merged: its texts, range and flags, and
// the shader field it writes.
TEST(GameTable, MergedSettingsAsThePanelDrawsThem) {
  struct Row {
    const char* key;
    SettingKind kind;
    const char* label;
    const char* section;
    float default_value, min, max;
    const char* format;
    bool vanilla_plus_only;
    bool resettable;
    // Byte offset in the injected block of the field this setting has to write.
    std::size_t target_offset;
  };
  constexpr auto F = SettingKind::FloatSlider, I = SettingKind::IntChoice;
  using D = addon::ShaderInjectData;
  // Peak Brightness is the one row that is not resettable: its default is unknown until a swap
  // chain reports the display's peak.
  const Row rows[] = {
      {"ToneMapType", I, "Tone Mapper", "Tone Mapping", 1, 0, 1, "%.0f", false, true, offsetof(D, tone_mapper)},
      {"ToneMapPeakNits", F, "Peak Brightness", "Tone Mapping", 1000, 48, 4000, "%.0f", true, false, offsetof(D, peak_nits)},
      {"ToneMapGameNits", F, "Game Brightness", "Tone Mapping", 203, 48, 500, "%.0f", true, true, offsetof(D, game_nits)},
      {"ToneMapUINits", F, "UI Brightness", "Tone Mapping", 203, 48, 500, "%.0f", true, true, offsetof(D, ui_nits)},
      {"ToneMapGammaCorrection", I, "Gamma Correction", "Tone Mapping", 1, 0, 2, "%.0f", false, true, offsetof(D, gamma_correction)},
      {"ColorGradeExposure", F, "Exposure", "Color Grading", 1, 0, 2, "%.2f", true, true, offsetof(D, exposure)},
      {"ColorGradeHighlights", F, "Highlights", "Color Grading", 50, 0, 100, "%.0f", true, true, offsetof(D, highlights)},
      {"ColorGradeShadows", F, "Shadows", "Color Grading", 50, 0, 100, "%.0f", true, true, offsetof(D, shadows)},
      {"ColorGradeContrast", F, "Contrast", "Color Grading", 50, 0, 100, "%.0f", true, true, offsetof(D, contrast)},
      {"ColorGradeSaturation", F, "Saturation", "Color Grading", 50, 0, 100, "%.0f", true, true, offsetof(D, saturation)},
      {"ColorGradeHighlightSaturation", F, "Highlight Saturation", "Color Grading", 50, 0, 100, "%.0f", true, true, offsetof(D, highlight_saturation)},
      {"ColorGradeFlare", F, "Flare", "Color Grading", 0, 0, 100, "%.0f", true, true, offsetof(D, flare)},
      {"FxBloom", F, "Bloom", "Effects", 0, 0, 100, "%.0f", true, true, offsetof(D, bloom)},
  };
  // Taken as bytes, so that adding a row's offset gives the exact address its target must hold.
  // Two settings with swapped targets would fail here.
  auto* block = reinterpret_cast<char*>(&addon::shader_injection);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const auto& s = *utils::settings::FindSetting(addon::GameSettings(), row.key);
    EXPECT_EQ(s.kind, row.kind);
    EXPECT_EQ(s.label, row.label);
    EXPECT_EQ(s.section, row.section);
    EXPECT_EQ(s.default_value, row.default_value);
    EXPECT_EQ(s.min, row.min);
    // For a choice the maximum is its last index, so 1 means two choices and 2 means three;
    // ValueMax gives one answer for both kinds.
    EXPECT_EQ(utils::settings::ValueMax(s), row.max);
    EXPECT_EQ(s.format, row.format);
    EXPECT_EQ(s.resettable, row.resettable);
    EXPECT_FALSE(s.global);
    EXPECT_TRUE(s.visible_when());  // whatever the settings mode
    EXPECT_EQ(reinterpret_cast<char*>(s.target), block + row.target_offset);
    // The enabled check depends on the tone mapper in the block, so both modes are tried. A row
    // marked vanilla_plus_only must be off at 0 and on at 1, the others on in both.
    for (const float tone_mapper : {0.0f, 1.0f}) {
      addon::shader_injection.tone_mapper = tone_mapper;
      EXPECT_EQ(s.enabled_when(), !row.vanilla_plus_only || tone_mapper > 0);
    }
  }
  // These are plain tests with no SetUp to clear the shared block, so the last tone mapper value
  // is removed by hand.
  addon::shader_injection = {};
}

// Writes chosen values through WriteTarget and compares what arrives in the block.
TEST(GameTable, ConversionsIntoTheBlock) {
  struct Case {
    const char* key;
    float value;
    float written;
  };
  // The percentage sliders listed here are scaled by 0.02, so 50 becomes 1, 25 becomes 0.5 and 100
  // becomes 2. Exposure, nits and choice indices arrive unchanged.
  const Case cases[] = {
      {"ColorGradeContrast", 0, 0},  {"ColorGradeContrast", 50, 1}, {"ColorGradeContrast", 100, 2},
      {"FxBloom", 50, 1},            {"ColorGradeFlare", 25, 0.5f}, {"ColorGradeExposure", 1.5f, 1.5f},
      {"ToneMapType", 1, 1},  // the choice index, not three times it
      {"ToneMapGammaCorrection", 2, 2}, {"ToneMapPeakNits", 812, 812},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
    auto& s = *utils::settings::FindSetting(addon::GameSettings(), c.key);
    // Both forms are set so that one loop serves sliders and choices. For exposure 1.5 the integer
    // form is 1, so the expected 1.5 also shows that a slider is read from its float.
    s.value = c.value;
    s.int_value = static_cast<int>(c.value);
    utils::settings::WriteTarget(s);
    // Exact equality holds because the expected results, such as 0.5 and 1.5, have exact float
    // values.
    EXPECT_EQ(*s.target, c.written);
  }
  addon::shader_injection = {};
}

// An entry without a key has nothing to save under, and one without a target writes nothing to the
// shader block.
TEST(GameTable, LinksAndAboutLinesHaveNoKeyAndNoTarget) {
  int buttons = 0;
  for (const auto* s : addon::GameSettings()) {
    // Keyed sliders and choices are passed over; texts and buttons from each section are checked.
    if (s->kind != SettingKind::PushButton && s->kind != SettingKind::WrappedText) continue;
    SCOPED_TRACE(s->label);
    EXPECT_TRUE(s->key.empty());
    EXPECT_EQ(s->target, nullptr);
    // The section test leaves out Copy report, which is a button as well but sits under Status.
    if (s->kind == SettingKind::PushButton && s->section == "Links") {
      ++buttons;
      EXPECT_TRUE(s->tint.has_value());
      EXPECT_TRUE(s->on_press());
    }
  }
  // Without this count the loop would also pass on a list that had lost its links.
  EXPECT_EQ(buttons, 5);
}

}  // namespace
}  // namespace fake
