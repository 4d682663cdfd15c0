// The panel as ImGui is asked to draw it, and what the user's interactions do.
#include <cmath>

#include <cstring>

#include "addon/build_stamp.hpp"
#include "tests/settings/fixture.hpp"

namespace fake {
namespace {

using utils::settings::SettingList;

// The label shared by the reset buttons. Tests recognise a reset button by this label and tell
// which setting it belongs to by its id.
const char* const kReset = "\xEF\x83\xA2";

// One line per widget of the last frame, such as "slider Bloom" or "button reset (disabled)", so
// that a single comparison covers kind, order and disabled state.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (const Widget& w : ImGui().widgets) {
    lines.push_back(w.type + " " + (w.label == kReset ? "reset" : w.label) +
                    (w.disabled ? " (disabled)" : ""));
  }
  return lines;
}

using Panel = SettingsTest;

// Nothing has been moved, so each reset button drawn is disabled, and the status lines describe a
// game that has not rendered yet.
TEST_F(Panel, FirstFrameTopToBottom) {
  AttachGame();
  DrawFrame();
  const std::vector<std::string> expected = {
      "choice Preset",
      "header Tone Mapping",
      "choice Tone Mapper", "button reset (disabled)",
      "slider Peak Brightness",  // no reset until the display's peak is known
      "slider Game Brightness", "button reset (disabled)",
      "slider UI Brightness", "button reset (disabled)",
      "choice Gamma Correction", "button reset (disabled)",
      "header Color Grading",
      "slider Exposure", "button reset (disabled)",
      "slider Highlights", "button reset (disabled)",
      "slider Shadows", "button reset (disabled)",
      "slider Contrast", "button reset (disabled)",
      "slider Saturation", "button reset (disabled)",
      "slider Highlight Saturation", "button reset (disabled)",
      "slider Flare", "button reset (disabled)",
      "header Effects",
      "slider Bloom", "button reset (disabled)",
      "header Links",
      "button Orvane Discord", "button Brightvault Discord", "button More Mods", "button Github",
      "button Quillon's Ko-Fi",
      "header About",
      "text Cindral Orvane HDR mod by Merrow", "text Orvane framework by Quillon",
      "text Requires HDR enabled in Windows before the game starts (the game picks HDR or SDR at "
      "startup).",
      "text Preset Off or Tone Mapper Vanilla: the game's own picture, untouched.",
      std::string("text Build: ") + addon::kBuildStamp,
      // Live lines: no swap chain and no frame yet.
      "header Status",
      "text HDR output: the game has not drawn it yet",
      "text Scene grading: the game has not drawn it yet",
      "text Display: not known yet, the game has not opened its window",
      "text Settings: not sent yet, the mod's shaders have not run yet",
      "button Copy report",  // the line saying it copied shows after a press
  };
  EXPECT_EQ(Lines(), expected);

  const Widget& preset = *FindWidget("Preset");
  // A choice passes the name of its current option as the slider's format, so the user sees the
  // name in place of the index.
  EXPECT_EQ(preset.shown, "Preset #1");
  // Index 0 is Off and 1 to 3 are the presets.
  EXPECT_EQ(preset.int_min, 0);
  EXPECT_EQ(preset.int_max, 3);
  EXPECT_EQ(preset.flags, 128);
  EXPECT_EQ(preset.tooltip,
            "Your changes are saved on their own, in the selected preset.\n"
            "The game always starts with Preset #1.");
  for (const Widget& header : WidgetsOfType("header")) EXPECT_EQ(header.flags, 0x1020);

  const Widget& tone_mapper = Drawn("ToneMapType");
  EXPECT_EQ(tone_mapper.shown, "Vanilla+");
  EXPECT_EQ(tone_mapper.int_max, 1);
  EXPECT_EQ(tone_mapper.flags, 128);
  EXPECT_EQ(tone_mapper.tooltip,
            "Vanilla: the game's own HDR, untouched.\n"
            "Vanilla+: the game's own look, with the settings below.");
  EXPECT_EQ(Drawn("ToneMapGammaCorrection").shown, "2.2");
  const Widget& exposure = Drawn("ColorGradeExposure");
  EXPECT_EQ(exposure.shown, "%.2f");
  EXPECT_EQ(exposure.max, 2.0f);
  EXPECT_EQ(exposure.flags, 0);
  EXPECT_EQ(Drawn("ToneMapPeakNits").min, 48.0f);
  EXPECT_EQ(Drawn("ToneMapPeakNits").max, 4000.0f);
  // Settings sit at their header's own indentation.
  EXPECT_EQ(Drawn("FxBloom").indent, 0.0f);
  EXPECT_EQ(Drawn(std::string("Build: ") + addon::kBuildStamp).shown, "%s");
}

// Off is picked in the first frame and the widgets are examined in the second, which is Off from
// its first line on.
TEST_F(Panel, OffDisablesEveryWidgetAndDrawsNoResetButton) {
  AttachGame();
  PickPreset(0);
  DrawFrame();
  // Collapsing a section must keep working under Off; the missing contrast slider below shows that
  // it does.
  ImGui().closed_headers.insert("Color Grading");
  DrawFrame();
  EXPECT_EQ(FindWidget("Preset")->shown, "Off");
  EXPECT_FALSE(FindWidget("Preset")->disabled);
  for (const Widget& w : ImGui().widgets) {
    // The report copies, it sets nothing: it stays usable.
    if (w.type == "header" || w.id == "Preset" || w.label == "Copy report") {
      EXPECT_FALSE(w.disabled) << w.label;
      continue;
    }
    EXPECT_TRUE(w.disabled) << w.label;
    EXPECT_NE(w.label, kReset);
  }
  // Tone Mapping, Color Grading, Effects, Links, About and Status: the collapsed one still counts,
  // since its header is drawn.
  EXPECT_EQ(WidgetsOfType("header").size(), 6u);  // headers still open and close
  EXPECT_EQ(FindWidget("##KeyColorGradeContrast"), nullptr);
  // Nothing responds, so nothing is saved.
  Move("FxBloom", 80);
  Press("Github");
  DrawFrame();
  // Covers the whole test: neither attaching nor picking Off has written anything either.
  EXPECT_TRUE(State().writes.empty());
  EXPECT_TRUE(State().opened.empty());
}

// Bloom's default is 0, so the first frame shows the button at the default and a move to 1 is the
// smallest step away from it.
TEST_F(Panel, ResetButtonIsGreyAndDisabledAtTheDefaultAndLiveOneStepAway) {
  AttachGame();
  DrawFrame();
  const Widget* reset = Reset("FxBloom");
  ASSERT_NE(reset, nullptr);
  EXPECT_TRUE(reset->disabled);
  EXPECT_TRUE(reset->same_line);
  const float greys[] = {0.6f, 0.7f, 0.8f};
  for (int i = 0; i < 3; ++i) {
    // Reading with at() makes the test fail if one of the three colours was not pushed.
    const vec4& c = reset->colors.at(21 + i);
    EXPECT_EQ(c.x, greys[i]);
    EXPECT_EQ(c.y, greys[i]);
    EXPECT_EQ(c.z, greys[i]);
    EXPECT_EQ(c.w, 1.0f);
  }
  // 0.75 of the 13-pixel base font, rounding twice that, centred on the line.
  EXPECT_FLOAT_EQ(reset->font_size, 9.75f);
  // Twice the 9.75 font size. The offset below is half of what the smaller button leaves free on
  // the line: (13 - 9.75) / 2 = 1.625.
  EXPECT_FLOAT_EQ(reset->rounding, 19.5f);
  EXPECT_FLOAT_EQ(reset->moved_down, (13.0f - 9.75f) / 2);
  // The slider keeps the base size, so the smaller font is pushed for the button alone.
  EXPECT_FLOAT_EQ(Drawn("FxBloom").font_size, 13.0f);

  Move("FxBloom", 1);
  DrawFrame();
  // Looked up again because the new frame cleared the widgets that the old pointer led into.
  reset = Reset("FxBloom");
  ASSERT_NE(reset, nullptr);
  EXPECT_FALSE(reset->disabled);
  // The greys are pushed only for a disabled button; a live one has the style's own colours.
  EXPECT_TRUE(reset->colors.empty());
  EXPECT_FLOAT_EQ(reset->font_size, 9.75f);
}

// The tooltip formats the default as the setting itself would show it: an option's name for a
// choice, "1.00" for exposure and "50" for contrast.
TEST_F(Panel, EachResetButtonNamesItsDefaultAsItsSliderShowsIt) {
  AttachGame();
  // Away from their defaults: the tooltips still name the defaults.
  Move("ColorGradeExposure", 1.5f);
  Move("ToneMapGammaCorrection", 0);
  DrawFrame();
  const std::pair<const char*, const char*> defaults[] = {
      {"ToneMapType", "Vanilla+"},       {"ToneMapGameNits", "203"},
      {"ToneMapUINits", "203"},          {"ToneMapGammaCorrection", "2.2"},
      {"ColorGradeExposure", "1.00"},    {"ColorGradeHighlights", "50"},
      {"ColorGradeShadows", "50"},       {"ColorGradeContrast", "50"},
      {"ColorGradeSaturation", "50"},    {"ColorGradeHighlightSaturation", "50"},
      {"ColorGradeFlare", "0"},          {"FxBloom", "0"}};
  for (const auto& [key, shown] : defaults) {
    SCOPED_TRACE(key);
    const Widget* reset = Reset(key);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->tooltip, std::string("Reset to default: ") + shown);
  }
  std::size_t resets = 0;
  for (const Widget& w : ImGui().widgets) resets += w.label == kReset ? 1 : 0;
  // Finds extra buttons the loop would miss, such as one for Peak Brightness, which has none yet.
  EXPECT_EQ(resets, std::size(defaults));
  // Set after the button's pops: in the panel's own font, not greyed, also
  // for a button greyed at its default.
  for (const char* key : {"FxBloom", "ColorGradeExposure"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Reset(key)->tooltip_font_size, 13.0f);
    EXPECT_FALSE(Reset(key)->tooltip_disabled);
  }
  // Confirms that the loop above did cover a greyed button.
  EXPECT_TRUE(Reset("FxBloom")->disabled);
}

TEST_F(Panel, LinkButtonOpensItsAddressOnceAndSavesNothing) {
  AttachGame();
  // Copied after attaching, so that only changes made by the press can show up in the comparison.
  const addon::ShaderInjectData before = addon::shader_injection;
  // Links have no key, so the panel gives them an id made from their label, here "##KeyGithub".
  Press("Github");
  DrawFrame();
  ASSERT_EQ(State().opened.size(), 1u);
  const ShellOpen& open = State().opened[0];
  // The size of SHELLEXECUTEINFOA in a 64-bit build; Windows expects the caller to fill it in.
  EXPECT_EQ(open.size, 112u);
  EXPECT_EQ(open.mask, 0u);
  EXPECT_EQ(open.verb, "open");
  EXPECT_EQ(open.file, addon::links::kGithub);
  EXPECT_EQ(open.show, SW_SHOWNORMAL);
  EXPECT_FALSE(open.has_parameters || open.has_directory || open.has_window);
  // Compared as bytes, so a field added to the block later is covered as well.
  EXPECT_EQ(std::memcmp(&addon::shader_injection, &before, sizeof before), 0);
  EXPECT_TRUE(State().writes.empty());  // no setting changed

  // A press is used once, so drawing again without one must not open the address a second time.
  DrawFrame();
  EXPECT_EQ(State().opened.size(), 1u);
}

TEST_F(Panel, EachLinkButtonOpensItsOwnAddress) {
  AttachGame();
  const std::pair<const char*, const char*> links[] = {
      {"Orvane Discord", addon::links::kOrvaneDiscord},
      {"Brightvault Discord", addon::links::kBrightvaultDiscord},
      {"More Mods", addon::links::kMoreMods},
      {"Github", addon::links::kGithub},
      {"Quillon's Ko-Fi", addon::links::kKofi}};
  for (const auto& [label, address] : links) {
    SCOPED_TRACE(label);
    // Emptied on each pass, so the size of 1 below counts this label's press alone.
    State().opened.clear();
    Press(label);
    DrawFrame();
    ASSERT_EQ(State().opened.size(), 1u);
    EXPECT_EQ(State().opened[0].file, address);
  }
}

// Neighbouring links with the same line group share a line. The first has no predecessor in its
// group, and the last belongs to another group, so both start a line.
TEST_F(Panel, LinkButtonsShareLinesByGroup) {
  AttachGame();
  DrawFrame();
  EXPECT_FALSE(Drawn("Orvane Discord").same_line);
  EXPECT_TRUE(Drawn("Brightvault Discord").same_line);
  EXPECT_TRUE(Drawn("More Mods").same_line);
  EXPECT_TRUE(Drawn("Github").same_line);
  EXPECT_FALSE(Drawn("Quillon's Ko-Fi").same_line);  // "button-line-2" starts a line
}

// The Links header takes its hue from Orvane Discord, the first setting below it. The Ko-Fi button
// has a different tint, so the test can tell the first setting's tint from the last one's.
TEST_F(Panel, ATintedFirstSettingTintsItsHeader) {
  AttachGame();
  DrawFrame();
  const Widget* links = nullptr;
  for (const Widget& w : ImGui().widgets) {
    if (w.type == "header" && w.label == "Links") links = &w;
  }
  ASSERT_NE(links, nullptr);
  const Widget& discord = Drawn("Orvane Discord");
  const Widget& kofi = Drawn("Quillon's Ko-Fi");
  for (const int index : {7, 8, 9, 19, 20, 21, 23, 22, 53, 24, 25, 26}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(links->colors.count(index), 1u);
    // Only the hue is replaced, so hues are compared rather than whole colours. The tolerance
    // absorbs rounding in the conversions to HSV and back.
    EXPECT_NEAR(Hue(links->colors.at(index)), Hue(0x5865F2u), 1e-4);
    EXPECT_NEAR(Hue(discord.colors.at(index)), Hue(0x5865F2u), 1e-4);
    EXPECT_NEAR(Hue(kofi.colors.at(index)), Hue(0xFF5A16u), 1e-4);
    // Saturation, brightness and alpha stay the style's.
    const vec4& style = ImGui().style.colors[index];
    const vec4& tinted = links->colors.at(index);
    // The largest channel is a colour's brightness in HSV. The frame's pushes have been popped by
    // now, so the style again holds the untinted colours to compare with.
    EXPECT_FLOAT_EQ(std::max({tinted.x, tinted.y, tinted.z}), std::max({style.x, style.y, style.z}));
    EXPECT_EQ(tinted.w, style.w);
  }
  for (const Widget& w : ImGui().widgets) {
    if (w.type == "header" && w.label != "Links") {
      EXPECT_TRUE(w.colors.empty()) << w.label;
    }
  }
}

// Under Vanilla only the preset, the tone mapper, gamma correction and the reset buttons of those
// two settings stay usable.
TEST_F(Panel, VanillaDisablesEverythingButToneMapperAndGamma) {
  AttachGame();
  Move("ToneMapType", 0);
  // The mode changes in this frame and the widgets are examined after the next one, so all of them
  // were drawn with Vanilla already in effect.
  DrawFrame();
  EXPECT_EQ(addon::shader_injection.tone_mapper, 0.0f);
  Move("ToneMapGammaCorrection", 2);
  DrawFrame();
  EXPECT_EQ(addon::shader_injection.gamma_correction, 2.0f);
  for (const Widget& w : ImGui().widgets) {
    // Headers, texts and link buttons do not depend on the tone mapper and are left out.
    if (w.type == "header" || w.type == "text" || (w.type == "button" && w.label != kReset)) {
      continue;
    }
    const bool usable = w.id == "Preset" || w.id == "##KeyToneMapType" ||
                        w.id == "##KeyToneMapGammaCorrection" || w.id == "##ResetToneMapType" ||
                        w.id == "##ResetToneMapGammaCorrection";
    EXPECT_EQ(w.disabled, !usable) << w.id;
  }
  EXPECT_EQ(Drawn("ToneMapType").shown, "Vanilla");
  // A change made under Vanilla is still saved in the selected preset, as the plain choice index.
  EXPECT_EQ(Section("orvane-preset1").at("ToneMapGammaCorrection"), "2");
}

// Framework behaviours on a small list of its own.
class OwnList : public SettingsTest {
 protected:
  // Start at -1, which the conversion of 0 to 100 cannot produce, so a value that was never
  // written stands out.
  float contrast_block = -1, saturation_block = -1;
  int changes = 0;
  // Old and new value of each change, in the order reported.
  std::vector<std::pair<float, float>> value_changes;
  SettingList list;

  void AttachOwn(SettingList settings) {
    list = std::move(settings);
    utils::settings::Attach(1, list, nullptr, nullptr);
  }
  // Builds a list whose callbacks refer to this fixture; TearDown detaches it before the fixture
  // goes away. Contrast and Saturation share a line group, Game Brightness has none, and UI
  // Brightness and Bloom use the first group's name again.
  SettingList Standard() {
    return utils::settings::BuildSettings({
        {"ColorGradeContrast",
         {.target = &contrast_block, .line_group = "pair", .on_change = [this] { ++changes; },
          .on_value_change = [this](float o, float n) { value_changes.emplace_back(o, n); }}},
        {"ColorGradeSaturation", {.target = &saturation_block, .line_group = "pair"}},
        {"ToneMapGameNits", {}},
        {"ToneMapUINits", {.line_group = "pair"}},
        {"FxBloom", {.line_group = "pair"}},
    });
  }
};

// Compares a move by the user with a reset: both write the target and report old and new value,
// but only the move runs on_change.
TEST_F(OwnList, ResetWritesTheTargetAndSavesButRunsNoOnChange) {
  AttachOwn(Standard());
  Move("ColorGradeContrast", 80);
  DrawFrame();
  EXPECT_EQ(changes, 1);
  // 80 times 0.02.
  EXPECT_FLOAT_EQ(contrast_block, 1.6f);
  ASSERT_EQ(value_changes.size(), 1u);
  EXPECT_EQ(value_changes[0], std::make_pair(50.0f, 80.0f));
  // Removes the save made by the move, so that the count below belongs to the reset alone.
  State().writes.clear();

  PressReset("ColorGradeContrast");
  DrawFrame();
  EXPECT_EQ(changes, 1);  // a reset is not the user's own move
  // The default of 50 times 0.02.
  EXPECT_FLOAT_EQ(contrast_block, 1.0f);
  ASSERT_EQ(value_changes.size(), 2u);
  EXPECT_EQ(value_changes[1], std::make_pair(80.0f, 50.0f));
  EXPECT_EQ(Section("orvane-preset1").at("ColorGradeContrast"), "50");
  EXPECT_EQ(State().writes.size(), 1u);
  // The settings-mode setting of this list is global and did not change: the
  // main section is not written.
  EXPECT_TRUE(Section("orvane").empty());
}

// A setting joins the line when its group equals that of the setting just before it. UI Brightness
// follows one with no group, so it starts a line even though "pair" was used earlier; Bloom then
// follows UI Brightness.
TEST_F(OwnList, SameLineGroupsChainUntilAnEmptyGroupBreaksThem) {
  AttachOwn(Standard());
  DrawFrame();
  EXPECT_FALSE(Drawn("ColorGradeContrast").same_line);
  EXPECT_TRUE(Drawn("ColorGradeSaturation").same_line);
  EXPECT_FALSE(Drawn("ToneMapGameNits").same_line);
  EXPECT_FALSE(Drawn("ToneMapUINits").same_line);
  EXPECT_TRUE(Drawn("FxBloom").same_line);  // a new header between them does not break a chain
}

// For buttons and headers a tint replaces only the hue, but text takes the tint's red, green and
// blue as they are, here 255, 128 and 0.
TEST_F(OwnList, TintedTextTakesTheTintsOwnColour) {
  auto* line = new utils::settings::Setting();
  line->kind = utils::settings::SettingKind::WrappedText;
  line->label = "Tinted line";
  line->tint = 0xFF8000;
  AttachOwn({line});
  DrawFrame();
  const Widget& text = Drawn("Tinted line");
  for (const int index : {0, 1}) {
    SCOPED_TRACE(index);
    const vec4& c = text.colors.at(index);
    EXPECT_FLOAT_EQ(c.x, 1.0f);
    EXPECT_FLOAT_EQ(c.y, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.z, 0.0f);
    // The tint carries no alpha, so the style's own is kept.
    EXPECT_EQ(c.w, ImGui().style.colors[index].w);
  }
  // No colours besides the two text ones are pushed.
  EXPECT_EQ(text.colors.size(), 2u);
}

// The selector does not depend on a visible setting; only switching presets off removes it.
TEST_F(OwnList, WithNothingVisibleTheSelectorIsStillDrawnOnce) {
  SettingList hidden = Standard();
  for (auto* s : hidden) s->visible_when = [] { return false; };
  AttachOwn(hidden);
  DrawFrame();
  EXPECT_EQ(Lines(), std::vector<std::string>{"choice Preset"});

  utils::settings::PresetsEnabled() = false;
  DrawFrame();
  // This flag is shared with the other tests, so it is put back before the check that might fail.
  utils::settings::PresetsEnabled() = true;
  EXPECT_TRUE(ImGui().widgets.empty());
}

// A closed section skips its settings completely, so a move queued for one of them has no widget
// to land on and is dropped at the end of the frame.
TEST_F(OwnList, ClosedSectionsDrawNothingBelowTheirHeader) {
  AttachOwn(Standard());
  ImGui().closed_headers.insert("Color Grading");
  Move("ColorGradeContrast", 70);
  DrawFrame();
  EXPECT_EQ(FindWidget("##KeyColorGradeContrast"), nullptr);
  // Still the converted default of 50; had the move to 70 been taken, this would be 1.4.
  EXPECT_EQ(contrast_block, 1.0f);
  // Only the named section is closed, so Bloom is still drawn under its own header.
  EXPECT_NE(FindWidget("##KeyFxBloom"), nullptr);
}

}  // namespace
}  // namespace fake
