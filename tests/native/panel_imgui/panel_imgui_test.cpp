// The game's panel in a real Dear ImGui (Debian's 1.86, asserts on) through
// the host's table: ImGui's own checks stop the program, and at every frame's
// end the stacks must be as the frame found them and no two widgets may share
// an ID. The pictures are read back where the panel's state shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <imgui.h>

#include <sstream>

#include "addon/build_stamp.hpp"
#include "addon/game_panel.hpp"
#include "addon/report.hpp"
#include "addon/settings_table.hpp"
#include "host/binding.hpp"
#include "host/imgui_table.hpp"
#include "mods/developer.hpp"
#include "mods/developer_survey.hpp"
#include "utils/settings/overlay.hpp"
#include "tools/panel_host/native_binding.hpp"
#include "tools/panel_host/panel_session.hpp"
#include "utils/log.hpp"
#include "utils/log_recent.hpp"
#include "utils/settings/settings.hpp"
#include "utils/settings/stored_value.hpp"

namespace panel_host {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Opens a fresh panel session for each test and fails the test if any frame it played left a
// fault.
struct PanelInImGui : ::testing::Test {
  void SetUp() override {
    // Cleared before opening, so that faults recorded by an earlier test are not blamed on this
    // one.
    Faults().clear();
    Open();
    // The report test relies on this display: it is where "HDR: on (HDR10)" and "Peak: 1000 nits"
    // come from.
    ShowDisplay({addon::status::DisplayMode::hdr_pq, 1000});
    Settle({});
  }
  void TearDown() override {
    // An EXPECT and not an ASSERT, so the session is closed even when faults were found.
    EXPECT_THAT(Faults(), IsEmpty());
    Close();
  }
};

// Returns a copy, so the caller keeps the rectangle as it was at the time of the call. A missing
// widget fails the test but yields an empty Item, and the test goes on without a null pointer.
Item Need(const std::string& label) {
  const Item* item = Find(label);
  if (item == nullptr) ADD_FAILURE() << "no widget \"" << label << "\"";
  return item != nullptr ? *item : Item{};
}

// Fails when the button is missing. Tests that expect it to be gone call FindReset directly.
Item NeedReset(const std::string& label) {
  const Item* item = FindReset(label);
  if (item == nullptr) ADD_FAILURE() << "no reset button beside \"" << label << "\"";
  return item != nullptr ? *item : Item{};
}

// The key must belong to an attached setting, as the search result is dereferenced directly.
float Value(const char* key) {
  return utils::settings::CurrentValue(*utils::settings::FindSetting(utils::settings::AttachedSettings(), key));
}

// The four presets lie at shares 0, 1/3, 2/3 and 1 of the slider, so preset 2 is dropped at about
// 0.667. The press lands on preset 1's place whatever is selected, and the slider then follows the
// mouse to the target.
void SelectPreset(int preset) {
  const Item selector = Need("Preset");
  Drag(selector, SliderX(selector, 1.0f / 3, 4), SliderX(selector, preset / 3.0f, 4));
  Release();
}

// ---- Every move a player makes, each frame checked -----------------------------------

struct Moves {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // and underscores.
  const char* name;
  std::function<void()> play;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Moves.
void PrintTo(const Moves& moves, std::ostream* out) { *out << moves.name; }

// Combines the fixture with WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base.
class EveryMove : public PanelInImGui, public ::testing::WithParamInterface<Moves> {};

TEST_P(EveryMove, LeavesImGuiSound) {
  GetParam().play();
  // TearDown checks the faults of every frame played.
}

// Each entry runs as a test of its own on a newly opened panel, so the moves of one entry don't
// build on another's.
const Moves kMoves[] = {
    {"preset_2", [] { SelectPreset(2); EXPECT_EQ(utils::settings::SelectedPreset(), 2); }},
    {"preset_3", [] { SelectPreset(3); EXPECT_EQ(utils::settings::SelectedPreset(), 3); }},
    {"preset_off_then_1",
     [] {
       SelectPreset(0);
       EXPECT_EQ(utils::settings::SelectedPreset(), 0);
       EXPECT_TRUE(Need("Contrast").disabled);
       // Under Off the reset button is not drawn at all, while the slider itself stays and is
       // greyed.
       EXPECT_EQ(FindReset("Contrast"), nullptr);
       SelectPreset(1);
       EXPECT_EQ(utils::settings::SelectedPreset(), 1);
       EXPECT_FALSE(Need("Contrast").disabled);
     }},
    {"tone_mapper_vanilla",
     [] {
       const Item tone_mapper = Need("Tone Mapper");
       // Two choices put value 1 at the right end; dragging to the left edge gives 0.
       Drag(tone_mapper, SliderX(tone_mapper, 1, 2), tone_mapper.x0);
       Release();
       EXPECT_EQ(Value("ToneMapType"), 0);
       // Exposure has no effect to offer in this mode and is greyed, whereas Gamma Correction
       // stays usable.
       EXPECT_TRUE(Need("Exposure").disabled);
       EXPECT_FALSE(Need("Gamma Correction").disabled);
     }},
    {"float_slider_dragged_then_reset",
     [] {
       const Item contrast = Need("Contrast");
       Drag(contrast, SliderX(contrast, 0.5f), SliderX(contrast, 0.9f));
       Release();
       // Dropped at share 0.9 the value should be near 90, but the grab's width shifts the exact
       // figure, so the check asks just for more than the default of 50.
       EXPECT_GT(Value("ColorGradeContrast"), 50);
       Click(NeedReset("Contrast"));
       EXPECT_EQ(Value("ColorGradeContrast"), 50);
     }},
    {"choice_slider_dragged",
     [] {
       const Item gamma = Need("Gamma Correction");
       // Three choices lie at shares 0, 0.5 and 1, so this goes from value 1 to value 2.
       Drag(gamma, SliderX(gamma, 0.5f, 3), SliderX(gamma, 1, 3));
       Release();
       EXPECT_EQ(Value("ToneMapGammaCorrection"), 2);
     }},
    {"tooltips_hovered",
     [] {
       Hover(Need("Exposure"));
       Hover(NeedReset("Exposure"));  // greyed at its default, still shows its tooltip
       Hover(Need("Preset"));
     }},
    {"link_pressed",
     [] {
       Click(Need("Github"));
       // ElementsAre also proves that one press opened one address, not several.
       EXPECT_THAT(OpenedAddresses(), ::testing::ElementsAre(addon::links::kGithub));
     }},
    {"headers_closed_and_opened",
     [] {
       // Each header is looked up right before its click, because closing one moves whatever lies
       // below it.
       for (const char* header : {"Tone Mapping", "Color Grading", "Links", "Status"}) Click(Need(header));
       EXPECT_EQ(Find("Contrast"), nullptr);
       for (const char* header : {"Tone Mapping", "Color Grading", "Links", "Status"}) Click(Need(header));
       EXPECT_NE(Find("Contrast"), nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Panel, EveryMove, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<Moves>& info) { return std::string(info.param.name); });

// ---- The picture shows what the values say -------------------------------------------

// The middle of the run of the slider-grab colour on the slider's row, in
// canvas pixels; -1 when the row has none.
float GrabCentre(const Picture& picture, const Item& slider, std::uint32_t grab_color) {
  // Item positions are in canvas pixels while the picture may start elsewhere, hence the origin is
  // subtracted here and added back at the end. The middle row keeps clear of the grab's rounded
  // corners.
  const int y = static_cast<int>((slider.y0 + slider.y1) * 0.5f) - picture.origin_y;
  int first = -1, last = -1;
  for (int x = static_cast<int>(slider.x0) - picture.origin_x; x < static_cast<int>(slider.frame_x1) - picture.origin_x; ++x) {
    // An exact match is enough because the grab is drawn opaque; blended edge pixels simply don't
    // count.
    if (picture.At(x, y) != grab_color) continue;
    // Just the first and last match matter, so value text drawn across the grab doesn't shift the
    // result.
    if (first < 0) first = x;
    last = x;
  }
  // Matches from 100 to 111 give 105.5, plus the origin.
  return first < 0 ? -1.0f : static_cast<float>(first + last) * 0.5f + static_cast<float>(picture.origin_x);
}

// The grab's own colour, read where the style says it is drawn: an opaque
// colour of the dark style, so the pixels carry it unblended.
std::uint32_t SliderGrabColor() {
  const host::imgui::vec4 c = host::ImGuiTable()->GetStyleColorVec4(host::imgui::col::slider_grab);
  // Adding 0.5 rounds to the nearest step, as ImGui does when it packs a colour: 0.5 becomes
  // 127.5, then 128.
  auto byte = [](float v) { return static_cast<std::uint32_t>(v * 255.0f + 0.5f); };
  // Packed as 0xRRGGBB without alpha, the form Picture::At returns.
  return (byte(c.x) << 16) | (byte(c.y) << 8) | byte(c.z);
}

TEST_F(PanelInImGui, TheSliderGrabMovesRightAsTheValueGrows) {
  float previous = -1;
  for (const float value : {0.0f, 20.0f, 45.0f, 70.0f, 100.0f}) {
    SCOPED_TRACE("Contrast " + std::to_string(value));
    // An ASSERT, since a refused update would leave the picture showing the previous value.
    ASSERT_TRUE(utils::settings::UpdateSettings({{"ColorGradeContrast", value}}));
    Settle({});
    const float centre = GrabCentre(Shoot(), Need("Contrast"), SliderGrabColor());
    // Stops at -1, which would otherwise be stored as the previous centre and let the next
    // comparison pass too easily.
    ASSERT_GE(centre, 0) << "no grab on the slider's row";
    EXPECT_GT(centre, previous);
    previous = centre;
  }
}

TEST_F(PanelInImGui, TheGrabIsAtTheEndsOfTheFrameAtTheEndsOfTheRange) {
  // Measured once ahead of the loop: changing the value moves the grab, not the slider's frame.
  const Item contrast = Need("Contrast");
  const float width = contrast.frame_x1 - contrast.x0;
  const struct {
    float value;
    // The grab has a width of its own, so its centre can't quite reach either end; the limits
    // leave a tenth of the frame for that.
    float lowest, highest;  // where the grab's centre may be, as a share of the frame
  } cases[] = {{0, 0.0f, 0.1f}, {50, 0.45f, 0.55f}, {100, 0.9f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Contrast " + std::to_string(c.value));
    ASSERT_TRUE(utils::settings::UpdateSettings({{"ColorGradeContrast", c.value}}));
    Settle({});
    // With a frame from 100 to 300, a centre at 200 gives a share of 0.5.
    const float share = (GrabCentre(Shoot(), Need("Contrast"), SliderGrabColor()) - contrast.x0) / width;
    EXPECT_GE(share, c.lowest);
    EXPECT_LE(share, c.highest);
  }
}

// Pixels of an item's rectangle with a clear hue (not a grey).
int HuedPixels(const Picture& picture, const Item& item) {
  int hued = 0;
  for (int y = static_cast<int>(item.y0); y < static_cast<int>(item.y1); ++y) {
    for (int x = static_cast<int>(item.x0); x < static_cast<int>(item.x1); ++x) {
      const std::uint32_t c = picture.At(x - picture.origin_x, y - picture.origin_y);
      const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
      // The gap between the strongest and the weakest channel tells hue from grey: (200, 60, 60)
      // has 140 and counts, (90, 96, 100) has 10 and doesn't.
      if (std::max({r, g, b}) - std::min({r, g, b}) > 24) ++hued;
    }
  }
  return hued;
}

TEST_F(PanelInImGui, TheResetButtonIsGreyAtTheDefaultAndColouredOnceMoved) {
  const struct {
    // The last case goes back to the default, to show that the button turns grey again and not
    // just that it starts out grey.
    float value;
    bool coloured;
  } cases[] = {{50, false}, {70, true}, {50, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Contrast " + std::to_string(c.value));
    ASSERT_TRUE(utils::settings::UpdateSettings({{"ColorGradeContrast", c.value}}));
    Settle({});
    const int hued = HuedPixels(Shoot(), NeedReset("Contrast"));
    if (c.coloured) {
      // A handful of stray pixels is not enough to count as coloured, but at the default not a
      // single one may have a hue.
      EXPECT_GT(hued, 10);
    } else {
      EXPECT_EQ(hued, 0);
    }
  }
}

// ---- Developer mode's section -------------------------------------------------------------

// Thousands of shaders of every stage in the survey, a message, live file
// states: the section's scrolled list, its buttons and texts in real ImGui.
struct DeveloperSection : PanelInImGui {
  // Survey, panel state and section are all in place before the base fixture opens the panel, so
  // the first frame already draws the full list.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / "orvane-panel-developer";
    // Removes what an interrupted earlier run may have left, which could make the dump check pass
    // without a dump.
    std::filesystem::remove_all(folder_);
    const std::vector<std::uint8_t> code(64, 3);
    const std::uint32_t stages[] = {host::pipeline_stage::vertex_shader, host::pipeline_stage::pixel_shader,
                                    host::pipeline_stage::compute_shader};
    // The hash modulo 3 picks the stage: 1 is pixel, 2 is compute, 0 is vertex. So 0x00000004 is a
    // pixel shader and 0x00000003 a vertex shader, which the test below depends on.
    for (std::uint32_t i = 1; i <= 3000; ++i) {
      mods::developer::TheSurvey().NotePipeline(i, stages[i % 3], mods::developer::ShaderKind::dxil, code.data(),
                                                code.size());
      // Notes a use for every seventh shader, 428 of the 3000, so the list mixes used and unused
      // ones.
      if (i % 7 == 0) mods::developer::TheSurvey().NoteUse(i, i % 3 == 2);
    }
    mods::developer::TheSurvey().EndFrame();
    // Hashes 4 and 7 count as replaced; both are pixel shaders, so they show under the panel's
    // initial stage filter.
    mods::developer::SetPanel({folder_ / "orvane-dumps", folder_ / "orvane-live",
                               [](std::uint32_t hash) { return hash == 4 || hash == 7; }, [] {}});
    mods::developer::SetLiveStates({{"0x00000004.cso", "in use"}, {"0x00000009.spv", "refused: empty file"}});
    utils::overlay::SetExtraSection(&mods::developer::DrawSection);
    PanelInImGui::SetUp();
  }
  // The base goes first, so faults are checked and the session closed while the section's data
  // still exists. The rest undoes state shared by the whole process, which would otherwise show up
  // in later tests.
  void TearDown() override {
    PanelInImGui::TearDown();
    utils::overlay::SetExtraSection(nullptr);
    mods::developer::TheSurvey().Clear();
    mods::developer::ResetPanel();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(DeveloperSection, DrawsItsListAndButtonsWithoutImGuiFaults) {
  // ImGui hides the text from "##" on but uses it for the ID, so thousands of buttons can all read
  // "Dump" and still differ.
  EXPECT_NE(Find("Dump##0x00000004"), nullptr);  // replaced: first
  EXPECT_EQ(Find("Dump##0x00000003"), nullptr);  // a vertex shader: not while only pixel shaders show
  // One button toggles the filter and changes its label with it, so finding the other label proves
  // the switch happened.
  Click(Need("Show all stages"));
  EXPECT_NE(Find("Show pixel shaders only"), nullptr);
  Click(Need("Dump all"));
  // 0xBB8 is 3000, the last hash noted and a vertex shader, so the dump reached the end of the
  // survey and beyond the pixel shaders.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "orvane-dumps" / "0x00000BB8.cso"));
  Click(Need("Dump##0x00000004"));
  Click(Need("Show pixel shaders only"));
  // TearDown checks the faults of every frame played.
}

// Uses no fixture because it opens and closes the session itself, twice, so that both runs start
// from the same state.
TEST(PanelPictures, TheSameMovesGiveTheSameBytes) {
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int run = 0; run < 2; ++run) {
    Open();
    Settle({});
    const Item contrast = Need("Contrast");
    Drag(contrast, SliderX(contrast, 0.5f), SliderX(contrast, 0.8f));
    // Taken before Release, while the slider is still held, so the picture includes its active
    // look.
    pictures.push_back(Shoot().rgb);
    Release();
    Close();
  }
  // Compares inside EXPECT_TRUE, as EXPECT_EQ would print the raw bytes of both pictures on a
  // mismatch.
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

// ---- The report a player pastes -------------------------------------------------------

std::vector<std::string> LinesOf(const std::string& text) {
  // Splitting lets the report test match whole lines, so a wanted line with extra text around it
  // doesn't pass.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(PanelInImGui, CopyReportPutsEveryFactOnTheClipboardAndNoPath) {
  // The log's recent entries outlive a session, so earlier tests' warnings have to go first.
  utils::log_recent::Clear();
  // A folder name with a space in it: cutting the path at the space would leave part of it in the
  // report.
  utils::log::Warning("addon::Probe(Cannot read C:\\Users\\Merrow Smith\\Games\\Cindral\\orvane.ini)");
  utils::log::Error("utils::Probe(Failed: /home/merrow/.wine/drive_c/probe.dll, code 5)");
  utils::log::Info("addon::Probe(an info line stays out of the report)");
  // Under preset Off, where a player asks for help, the button still works.
  SelectPreset(0);
  // The list of pushed values describes what a present found, so one has to happen before the
  // report is copied.
  Presents(1, /*shaders_found=*/true);
  Settle({});
  const Item button = Need("Copy report");
  EXPECT_FALSE(button.disabled);
  EXPECT_EQ(Find(addon::kReportCopiedText), nullptr);
  // Emptied first, so that a click that copies nothing can't pass on older text.
  ImGui::SetClipboardText("");
  Click(button);
  // Copied into a string at once, because ImGui owns the buffer the pointer refers to.
  const std::string report = ImGui::GetClipboardText();
  const std::vector<std::string> lines = LinesOf(report);

  std::vector<std::string> wanted = {
      "Orvane (Orvane for Cindral)",
      std::string("Build: ") + addon::kBuildStamp + ", commit " + addon::kBuildCommit,
      "Host: add-on interface 18, ImGui 19250",
      "Graphics API: d3d12",
      "HDR: on (HDR10)",
      "Colour space: DXGI 12 (ST 2084, BT.2020)",
      "Peak: 1000 nits",
      "Preset: Off",
      "- warning: addon::Probe(Cannot read <path>\\orvane.ini)",
      "- error: utils::Probe(Failed: <path>\\probe.dll, code 5)",
  };
  int status_lines = 0;
  for (const utils::settings::Setting* item : utils::settings::AttachedSettings()) {
    if (item->section == "Status" && item->live_label) {
      // The labels are asked for again after the click, so they must not change between the two
      // moments.
      wanted.push_back("- " + item->live_label());
      ++status_lines;
    }
  }
  // The fixed count guards the loop above, which would pass in silence if the section or its
  // labels went missing.
  EXPECT_EQ(status_lines, 4);
  // The values pushed last: the block the present found, named by the settings writing it.
  int values = 0;
  for (const utils::settings::Setting* setting : utils::settings::AttachedSettings()) {
    // Settings without a target write no value to the block and have no line in this list.
    if (setting->target == nullptr) continue;
    // Reads the target and not the setting's own value, as the two can differ under preset Off.
    wanted.push_back("- " + setting->key + ": " + utils::settings::FormatStoredFloat(*setting->target));
    ++values;
  }
  EXPECT_EQ(values, 13);
  for (const std::string& line : wanted) EXPECT_THAT(lines, ::testing::Contains(line)) << report;
  EXPECT_THAT(report, HasSubstr("Values pushed last (the block as it stood at present "));
  EXPECT_THAT(report, HasSubstr("all 13 reached the shaders"));
  EXPECT_THAT(report, HasSubstr("Last warnings and errors (the newest 8 at most):\n"));
  EXPECT_THAT(report, ::testing::Not(HasSubstr("info line")));

  // Nothing of the player's machine, and plain text a chat shows as it is.
  for (const char* personal : {"Users", "Merrow Smith", "merrow", "home", "drive_c", "Games"}) {
    EXPECT_THAT(report, ::testing::Not(HasSubstr(personal)));
  }
  // Allows line breaks and printable ASCII, from space to tilde. A failure prints the character's
  // number, since the character itself may be invisible.
  for (const char c : report) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << int(c);
  // A "##" would be the ID part of a widget label that slipped into the text.
  EXPECT_THAT(report, ::testing::Not(HasSubstr("##")));

  // The confirmation was absent before the click, so this one comes from it.
  EXPECT_NE(Find(addon::kReportCopiedText), nullptr);
  utils::log_recent::Clear();
}

TEST(Report, PathsLoseTheirFoldersAndKeepTheirFileName) {
  // Folders become <path> with a backslash before the file name, whichever slash the input used. A
  // comma or quote ends a path, a space inside a folder name doesn't. Fractions, ratios and web
  // addresses stay whole, and each line break character turns into one space.
  const struct {
    const char* line;
    const char* scrubbed;
  } cases[] = {
      {"C:\\Users\\Jo\\a.dll", "<path>\\a.dll"},
      {"open(\"D:/Games/My Game/x.ini\") failed", "open(\"<path>\\x.ini\") failed"},
      {"at \\\\server\\share\\f.txt", "at <path>\\f.txt"},
      {"file=/home/jo/.config/x, again", "file=<path>\\x, again"},
      {"C:\\Users\\Jo Smith\\a.dll, api: d3d12", "<path>\\a.dll, api: d3d12"},
      {"0/13 values, a/b, 1:2, https://example.org/a/b", "0/13 values, a/b, 1:2, https://example.org/a/b"},
      {"one\ntwo\r", "one two "},
  };
  for (const auto& c : cases) EXPECT_EQ(addon::ScrubPaths(c.line), c.scrubbed) << c.line;
}

// ---- The checks themselves, on small faulty panels ------------------------------------

struct FaultyPanel {
  const char* name;
  void (*draw)();
  // Searched for as a part of the single fault the frame is expected to record.
  const char* fault;
};

void LeavesColourPushed() {
  const host::imgui::function_table& ui = *host::ImGuiTable();
  ui.PushStyleColor2(host::imgui::col::button, {1, 0, 0, 1});
  ui.Button("One", {});
}
// ImGui derives a widget's ID from its label and the ID stack, so equal labels in the same scope
// collide.
void GivesTwoButtonsOneId() {
  const host::imgui::function_table& ui = *host::ImGuiTable();
  ui.Button("Same", {});
  ui.Button("Same", {});
}
// The node has to start open: a closed one pushes nothing, and no TreePop would be owed.
void LeavesTreeOpen() { host::ImGuiTable()->TreeNodeEx("Section", host::imgui::tree_node_flags::default_open); }
void LeavesDisabled() {
  host::ImGuiTable()->BeginDisabled(true);
  host::ImGuiTable()->Button("One", {});
}
void LeavesFontPushed() {
  const host::imgui::function_table& ui = *host::ImGuiTable();
  ui.PushFont(ui.GetFont(), 10);
}
void LeavesIdPushed() { host::ImGuiTable()->PushID("##Scope"); }
void LeavesStyleVarPushed() { host::ImGuiTable()->PushStyleVar(host::imgui::style_var::frame_rounding, 4); }

const FaultyPanel kFaultyPanels[] = {
    {"colour_left_pushed", LeavesColourPushed, "PushStyleColor/PopStyleColor: 1 left pushed"},
    {"two_widgets_one_id", GivesTwoButtonsOneId, "two widgets with one ID: \"/Same\" and \"/Same\""},
    {"tree_left_open", LeavesTreeOpen, "TreeNode/TreePop: 1 left pushed"},
    {"disabled_left_open", LeavesDisabled, "BeginDisabled/EndDisabled: 1 left pushed"},
    {"font_left_pushed", LeavesFontPushed, "PushFont/PopFont: 1 left pushed"},
    {"id_left_pushed", LeavesIdPushed, "PushID/PopID: 1 left pushed"},
    {"style_var_left_pushed", LeavesStyleVarPushed, "PushStyleVar/PopStyleVar: 1 left pushed"},
};

void PrintTo(const FaultyPanel& panel, std::ostream* out) { *out << panel.name; }

// Not built on PanelInImGui, whose TearDown expects no faults, while these panels exist to cause
// one.
class FrameChecks : public ::testing::TestWithParam<FaultyPanel> {};

// The registered lambdas capture nothing, so they find the panel to draw here. Set it before a
// frame is played.
void (*faulty_draw)() = nullptr;

TEST_P(FrameChecks, NameTheFaultAndLetTheNextFrameStartSound) {
  Faults().clear();
  Open();
  faulty_draw = GetParam().draw;
  // Kept in a variable so that the same callback is given to both registering and unregistering.
  const host::overlay_callback faulty = [](host::effect_runtime*) { faulty_draw(); };
  host::RegisterOverlay("Faulty", faulty);
  // Exactly one frame, because each further one would record the fault again and ElementsAre
  // accepts a single entry.
  PlayFrame({});
  // Taken out before the next frames, which have to show that the game's panel runs without faults
  // on the restored stacks.
  host::UnregisterOverlay("Faulty", faulty);
  EXPECT_THAT(Faults(), ::testing::ElementsAre(HasSubstr(GetParam().fault)));
  // The game's panel after it: the stacks were put back.
  Faults().clear();
  Settle({});
  EXPECT_THAT(Faults(), IsEmpty());
  Close();
}

// What the frame checks cannot put back, ImGui itself stops at (Debian's
// library is built with its assertions on), and a member this host does not
// fill names itself.
TEST(FrameChecksDeathTest, StopWhatCannotGoOn) {
  // In this style GoogleTest runs the test program anew for each death check instead of merely
  // forking, which holds up when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The member's byte offset divided by the size of a function pointer gives its slot: offset 80
  // with 8-byte pointers is slot 10. Computed, so it follows the table when members are added
  // before it.
  const std::string separator_slot =
      std::to_string(offsetof(host::imgui::function_table, Separator) / sizeof(void (*)()));
  const struct {
    const char* name;
    void (*draw)();
    // A regular expression matched against what the dying process writes to its error output.
    std::string message;
  } cases[] = {
      {"a colour popped that was never pushed", [] { host::ImGuiTable()->PopStyleColor(1); }, "Assertion .*failed"},
      {"a member this host does not fill", [] { host::ImGuiTable()->Separator(); },
       "member " + separator_slot + " of the ImGui table, which this host does not fill"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    faulty_draw = c.draw;
    // The session is opened inside the statement, so it lives in the child process alone and the
    // parent has nothing to close.
    EXPECT_DEATH(
        {
          Open();
          host::RegisterOverlay("Faulty", [](host::effect_runtime*) { faulty_draw(); });
          PlayFrame({});
        },
        c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Panel, FrameChecks, ::testing::ValuesIn(kFaultyPanels),
                         [](const ::testing::TestParamInfo<FaultyPanel>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace panel_host
