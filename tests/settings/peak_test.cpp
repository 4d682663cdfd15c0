// The display's peak brightness over DXGI, and the game's use of it as the
// default of the peak-brightness setting.
#include <limits>
#include <optional>
#include <string>

#include "tests/settings/fixture.hpp"
#include "tests/support/fake_objects.hpp"
#include "tools/hostsim/dxgi_sim_win.hpp"
#include "utils/swapchain/display_peak.hpp"

namespace fake {
namespace {

using hostsim::dxgi::Display;
using hostsim::dxgi::SwapChainOptions;

// A host swap chain over a fake native one, released at the end.
struct Chain {
  // Members are initialised in the order they are declared. The swap chain is built from the
  // native pointer and the device, so it has to stay the last of the three.
  explicit Chain(const SwapChainOptions& options, host::device_api api = host::device_api::d3d12)
      : native(hostsim::dxgi::CreateSwapChain(options)), device(api),
        swapchain(&device, reinterpret_cast<std::uintptr_t>(native)) {}
  // Gives back the reference that CreateSwapChain returned. The body runs before the members are
  // destroyed, so the device and the host swap chain still exist at this point.
  ~Chain() { native->Release(); }
  IUnknown* native;
  Device device;
  SwapChain swapchain;
};

// One row of the table: a simulated display and an API, then the answer and the complete log
// expected. An empty peak means no answer, which is different from 0, a value that an HDR output
// may report.
struct PeakCase {
  const char* name;
  SwapChainOptions options;
  host::device_api api;
  std::optional<float> peak;
  std::vector<LogLine> log;
};

// Covers each way to an answer or to none. Failed DXGI queries log at level 1 and an SDR output at
// level 4, while an API without DXGI support here is turned down silently, even with an HDR
// display behind it.
TEST(GetPeakNits, AnswersForHdrOutputsOnly) {
  constexpr auto d3d12 = host::device_api::d3d12;
  const Display hdr{.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, .max_luminance = 1015.3f};
  // A reported 0 is passed on as it is. Whether a peak is usable is decided later, in
  // OnInitSwapChain.
  const Display scrgb{.color_space = DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, .max_luminance = 0.0f};
  // Its 270 nits must not be returned, but they do appear in the log line. The 0 in that line is
  // the numeric value of this colour space.
  const Display sdr{.color_space = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, .max_luminance = 270.0f};
  const PeakCase cases[] = {
      {"HDR10 output", {.display = hdr}, d3d12, 1015.3f, {}},
      {"scRGB output reporting 0", {.display = scrgb}, d3d12, 0.0f, {}},
      {"D3D11 HDR", {.display = hdr}, host::device_api::d3d11, 1015.3f, {}},
      {"D3D10 HDR", {.display = hdr}, host::device_api::d3d10, 1015.3f, {}},
      {"SDR output", {.display = sdr}, d3d12, std::nullopt,
       {{4, "GetPeakNits(Not HDR Color Space: 0, Peak Nits: 270)"}}},
      {"D3D9", {.display = hdr}, host::device_api::d3d9, std::nullopt, {}},
      {"Vulkan", {.display = hdr}, host::device_api::vulkan, std::nullopt, {}},
      {"OpenGL", {.display = hdr}, host::device_api::opengl, std::nullopt, {}},
      {"no IDXGISwapChain4", {.is_swapchain4 = false, .display = hdr}, d3d12, std::nullopt,
       {{1, "GetDirectXOutputDesc1(Failed to get native swap chain)"}}},
      {"window on no output", {.display = {.has_output = false}}, d3d12, std::nullopt,
       {{1, "GetDirectXOutputDesc1(Failed to get containing output)"}}},
      {"no IDXGIOutput6", {.display = {.has_output6 = false}}, d3d12, std::nullopt,
       {{1, "GetDirectXOutputDesc1(Failed to query output6)"}}},
      {"GetDesc1 fails", {.display = {.desc_fails = true}}, d3d12, std::nullopt,
       {{1, "GetDirectXOutputDesc1(Failed to get output desc)"}}},
  };
  for (const PeakCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the log, so each row is compared with its own lines only.
    ResetHost();
    Chain chain(c.options, c.api);
    // Counted after the chain exists, so its own reference is part of the baseline. Any difference
    // after the call is an interface that GetPeakNits obtained and kept, also on the paths that
    // fail halfway.
    const long references = hostsim::dxgi::LiveReferences();
    EXPECT_EQ(utils::swapchain::GetPeakNits(&chain.swapchain), c.peak);
    EXPECT_EQ(hostsim::dxgi::LiveReferences(), references) << "an interface was not released";
    // Stops on a different length, because the loop reads both logs with the same index.
    ASSERT_EQ(State().log.size(), c.log.size());
    for (std::size_t i = 0; i < c.log.size(); ++i) {
      EXPECT_EQ(State().log[i].level, c.log[i].level);
      EXPECT_EQ(State().log[i].text, c.log[i].text);
    }
  }
}

TEST(GetPeakNits, AskesAgainEveryTime) {
  ResetHost();
  Chain chain({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                           .max_luminance = 600}});
  EXPECT_EQ(utils::swapchain::GetPeakNits(&chain.swapchain), 600.0f);
  EXPECT_EQ(utils::swapchain::GetPeakNits(&chain.swapchain), 600.0f);
  const auto desc = utils::swapchain::GetDirectXOutputDesc1(&chain.swapchain);
  ASSERT_TRUE(desc.has_value());
  EXPECT_EQ(desc->max_luminance, 600.0f);
  Device null_native(host::device_api::d3d12);
  SwapChain no_native(&null_native, 0);
  EXPECT_EQ(utils::swapchain::GetPeakNits(&no_native), std::nullopt);
}

using DisplayDefault = SettingsTest;

// A display peak changes the default and makes the setting resettable, but leaves the user's value
// alone until the reset button is pressed.
TEST_F(DisplayDefault, An800NitOutputBecomesTheResetTargetWithoutChangingTheValue) {
  // Stored before the attach, because that is when preset 1 is read.
  State().config[{"orvane-preset1", "ToneMapPeakNits"}] = "1200";
  AttachGame();
  DrawFrame();
  EXPECT_EQ(Reset("ToneMapPeakNits"), nullptr);

  Chain chain({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                           .max_luminance = 800}});
  addon::OnInitSwapChain(&chain.swapchain, false);
  EXPECT_EQ(Game("ToneMapPeakNits").default_value, 800.0f);
  // The stored 1200 stays in the setting and in the shader block, although the display reports
  // less, and nothing is saved.
  EXPECT_EQ(Game("ToneMapPeakNits").value, 1200.0f);
  EXPECT_EQ(addon::shader_injection.peak_nits, 1200.0f);
  EXPECT_TRUE(State().writes.empty());

  DrawFrame();
  EXPECT_EQ(Drawn("ToneMapPeakNits").value, 1200.0f);
  const Widget* reset = Reset("ToneMapPeakNits");
  ASSERT_NE(reset, nullptr);
  EXPECT_FALSE(reset->disabled);
  EXPECT_EQ(reset->tooltip, "Reset to default: 800");

  PressReset("ToneMapPeakNits");
  DrawFrame();
  // The reset brings the display's 800 to the setting, the shader block and the stored preset.
  EXPECT_EQ(Game("ToneMapPeakNits").value, 800.0f);
  EXPECT_EQ(addon::shader_injection.peak_nits, 800.0f);
  EXPECT_EQ(Section("orvane-preset1").at("ToneMapPeakNits"), "800");
  // In the frame of the press the button was still drawn live, with the value at 1200. The next
  // frame is the first to show it greyed.
  DrawFrame();
  EXPECT_TRUE(Reset("ToneMapPeakNits")->disabled);  // at its new default
}

// The new default reaches a value when a preset is loaded: preset 2 has no stored peak, so picking
// it after the swap chain gives 650.5 and not 1000.
TEST_F(DisplayDefault, APresetWithoutAStoredPeakLoadsTheDisplaysPeak) {
  AttachGame();
  Chain chain({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                           .max_luminance = 650.5f}});
  addon::OnInitSwapChain(&chain.swapchain, false);
  EXPECT_EQ(Game("ToneMapPeakNits").default_value, 650.5f);
  PickPreset(2);
  DrawFrame();
  EXPECT_EQ(Game("ToneMapPeakNits").value, 650.5f);
}

// Where the peak's value came from decides whether the display's peak moves
// it: one that no stored entry gave and the player did not set follows each
// display, in the shaders too, and is never saved; a stored entry, a drag and
// a reset make it stay, and a save writes only a value the player set.
TEST_F(DisplayDefault, APeakNobodyChoseFollowsEachDisplayAndIsNotSaved) {
  enum class Player { none, drags_to_900, drags_to_1000, resets };
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // preset 1's entry at start
    Player player;                      // between the 800-nit and the 600-nit display
    float on_800;                       // the value once the 800-nit display is known
    float on_600;                       // ... and after a resize onto a 600-nit one
    std::optional<std::string> entry;   // preset 1's entry after a save
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, Player::none, 800, 600, std::nullopt},
      {"a stored 1000", "1000", Player::none, 1000, 1000, "1000"},
      {"an unreadable entry", "abc", Player::none, 800, 600, "abc"},
      {"an entry above the range", "5000", Player::none, 4000, 4000, "5000"},
      {"the player drags to 900", std::nullopt, Player::drags_to_900, 800, 900, "900"},
      // The old default's text: written all the same, it is the player's now.
      {"the player drags to 1000", std::nullopt, Player::drags_to_1000, 800, 1000, "1000"},
      {"the player resets a stored 1200", "1200", Player::resets, 1200, 800, "800"},
  };
  const SwapChainOptions hdr800{.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                                            .max_luminance = 800}};
  const SwapChainOptions hdr600{.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                                            .max_luminance = 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshStart();
    if (c.stored) State().config[{"orvane-preset1", "ToneMapPeakNits"}] = *c.stored;
    AttachGame();
    Chain first(hdr800);
    addon::OnInitSwapChain(&first.swapchain, false);
    EXPECT_EQ(Game("ToneMapPeakNits").value, c.on_800);
    EXPECT_EQ(addon::shader_injection.peak_nits, c.on_800);
    DrawFrame();
    EXPECT_EQ(Drawn("ToneMapPeakNits").value, c.on_800);

    if (c.player == Player::drags_to_900) Move("ToneMapPeakNits", 900);
    if (c.player == Player::drags_to_1000) Move("ToneMapPeakNits", 1000);
    if (c.player == Player::resets) PressReset("ToneMapPeakNits");
    DrawFrame();

    // The same swap chain on another display, as after a resize.
    Chain second(hdr600);
    addon::OnInitSwapChain(&second.swapchain, true);
    EXPECT_EQ(Game("ToneMapPeakNits").value, c.on_600);
    EXPECT_EQ(addon::shader_injection.peak_nits, c.on_600);
    Move("ColorGradeContrast", 60);  // a change elsewhere saves preset 1
    DrawFrame();
    EXPECT_EQ(Drawn("ToneMapPeakNits").value, c.on_600);
    ASSERT_NE(Reset("ToneMapPeakNits"), nullptr);
    EXPECT_EQ(Reset("ToneMapPeakNits")->tooltip, "Reset to default: 600");
    const auto saved = Section("orvane-preset1");
    EXPECT_EQ(saved.at("ColorGradeContrast"), "60");
    const auto entry = saved.find("ToneMapPeakNits");
    EXPECT_EQ(entry == saved.end() ? std::nullopt : std::optional<std::string>(entry->second), c.entry);
  }
}

// A preset switch loads what its section gives: a stored peak stays through
// later displays, a missing one follows them; "Off" leaves the peak as the
// last preset had it, following or not.
TEST_F(DisplayDefault, EachPresetLoadDecidesAgainWhetherThePeakFollows) {
  State().config[{"orvane-preset2", "ToneMapPeakNits"}] = "1100";
  AttachGame();
  const auto display = [](float peak) {
    Chain chain({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, .max_luminance = peak}});
    addon::OnInitSwapChain(&chain.swapchain, true);
  };
  display(800);
  PickPreset(2);
  DrawFrame();
  display(600);
  EXPECT_EQ(Game("ToneMapPeakNits").value, 1100.0f);
  EXPECT_EQ(addon::shader_injection.peak_nits, 1100.0f);

  PickPreset(3);
  DrawFrame();
  EXPECT_EQ(Game("ToneMapPeakNits").value, 600.0f);
  PickPreset(0);
  DrawFrame();
  display(700);
  EXPECT_EQ(Game("ToneMapPeakNits").value, 700.0f);
  EXPECT_EQ(addon::shader_injection.peak_nits, 700.0f);
  PickPreset(2);
  DrawFrame();
  EXPECT_EQ(Game("ToneMapPeakNits").value, 1100.0f);
  EXPECT_TRUE(State().writes.empty());
}

// A peak the slider cannot hold tells nothing about the display: the default
// stays (and with it no reset button), and one warning says so for them all.
TEST_F(DisplayDefault, APeakOutsideTheSlidersRangeIsUnknown) {
  AttachGame();
  // Infinity has to come first, since the one warning names the first rejected peak. NaN is false
  // in every comparison, so a check for "below 48 or above 4000" would let it through. 47.5 and
  // 4000.5 lie half a nit outside the range.
  const float unusable[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                            0.0f, -5.0f, 47.5f, 4000.5f, 10000.0f};
  for (const float peak : unusable) {
    SCOPED_TRACE(peak);
    Chain chain({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, .max_luminance = peak}});
    addon::OnInitSwapChain(&chain.swapchain, false);
    EXPECT_EQ(Game("ToneMapPeakNits").default_value, 1000.0f);
    EXPECT_FALSE(Game("ToneMapPeakNits").resettable);
  }
  // Seven peaks were rejected, but only the first one is logged.
  ASSERT_EQ(State().log.size(), 1u);
  EXPECT_EQ(State().log[0].level, 2);
  EXPECT_EQ(State().log[0].text,
            "addon::OnInitSwapChain(Display peak brightness not usable, the default stays: inf)");
  // Loading another preset also shows that no rejected peak is left behind as the default.
  PickPreset(2);
  DrawFrame();
  EXPECT_EQ(Game("ToneMapPeakNits").value, 1000.0f);
  EXPECT_EQ(Reset("ToneMapPeakNits"), nullptr);

  // The ends of the range are peaks like any other.
  for (const float peak : {48.0f, 4000.0f}) {
    // Both bounds are inclusive, and the earlier rejections do not stop a later usable peak from
    // being taken.
    Chain chain({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, .max_luminance = peak}});
    addon::OnInitSwapChain(&chain.swapchain, false);
    EXPECT_EQ(Game("ToneMapPeakNits").default_value, peak);
  }
}

// Each chain has a single reason to be ignored. The SDR output's 270 lies within the slider's
// range, so only its colour space rules it out; the other display is HDR at 800 nits, so only the
// Vulkan API does.
TEST_F(DisplayDefault, SdrAndNonDxgiSwapChainsLeaveTheDefault) {
  AttachGame();
  Chain sdr({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709,
                         .max_luminance = 270}});
  addon::OnInitSwapChain(&sdr.swapchain, false);
  Chain vulkan({.display = {.color_space = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                            .max_luminance = 800}},
               host::device_api::vulkan);
  addon::OnInitSwapChain(&vulkan.swapchain, false);
  EXPECT_EQ(Game("ToneMapPeakNits").default_value, 1000.0f);
  EXPECT_FALSE(Game("ToneMapPeakNits").resettable);
  // With no usable peak from either chain, the panel still draws no reset button for this setting.
  DrawFrame();
  EXPECT_EQ(Reset("ToneMapPeakNits"), nullptr);
}

}  // namespace
}  // namespace fake
