// Execution tests of both custom passes on lavapipe against the C++
// reference models, over the synthetic frames of scenes.hpp.
//
// Tolerances (absolute, per channel), and why:
// - Output pass: 5e-5, a twentieth of a 10-bit code step (1/1023). The GPU's
//   exp2 and log2 (pow is exp2(y log2 x)) differ from the C library's in the
//   last bits, and PQ's exponent of 78.8 amplifies that; measured up to 1.1e-5.
//   A wrong constant or branch moves codes by far more than this.
// - Composite pass: 2e-5 plus 1e-4 of the pixel's largest colour channel. Its
//   outputs are sRGB codes from 0 to about 2.5, through bilinear and trilinear
//   filtering, cube roots and powers; without the Oklab steps the two sides
//   differ by at most 2.4e-6 of the value. The saturation steps convert back
//   from Oklab with matrix rows whose terms nearly cancel for saturated
//   colours, so a small channel inherits the GPU's cube-root error (about
//   1e-6 of the large channels); the grain of the circular view effect adds
//   filtering differences. Measured up to 6e-5 of the largest channel.
//   One step of the packed float target is 1/64 of the value, 150 times more.
// - Properties that involve no arithmetic difference between two runs or two
//   pixels (alpha, the noise tile, settings ignored by a closed gate, black
//   staying black, level 0 only) are compared exactly; the dither step to
//   1e-5 of itself, since the GPU's exp2 of a whole number is a power of two
//   only to about 1e-6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "tests/native/shaders/reference.hpp"
#include "tests/native/shaders/scenes.hpp"
#include "tests/native/shaders/vk_runner.hpp"

namespace shadertest {
namespace {

constexpr float kOutputTolerance = 5e-5f;
constexpr float kCompositeTolerance = 2e-5f;
constexpr float kCompositeRelative = 1e-4f;

Image RunOutput(const Frame& f) { return Runner::Shared().Run(OutputEncodeShader(), f); }
Image RunComposite(const Frame& f) { return Runner::Shared().Run(SceneCompositeShader(), f); }

// Passes when every channel of every pixel is within abs + rel * m, m the
// largest magnitude among the reference pixel's colour channels; otherwise
// names the worst pixel.
::testing::AssertionResult Close(const Image& gpu, const Image& ref, float abs, float rel = 0.f) {
  if (gpu.pixels.size() != ref.pixels.size()) return ::testing::AssertionFailure() << "sizes differ";
  float worst = -1.f;
  std::size_t at = 0, failures = 0;
  int channel = 0;
  for (std::size_t i = 0; i < gpu.pixels.size(); ++i) {
    const Float4& r = ref.pixels[i];
    const float m = std::max({std::fabs(r.x), std::fabs(r.y), std::fabs(r.z)});
    for (int c = 0; c < 4; ++c) {
      float excess = std::fabs(gpu.pixels[i][c] - r[c]) - (abs + rel * m);
      if (std::isnan(excess)) excess = std::numeric_limits<float>::infinity();
      if (excess > 0.f) ++failures;
      if (excess > worst) worst = excess, at = i, channel = c;
    }
  }
  if (failures == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << failures << " channel values off; worst at pixel (" << at % gpu.width << ", "
         << at / gpu.width << ") channel " << channel << ": gpu " << gpu.pixels[at][channel]
         << ", reference " << ref.pixels[at][channel] << " (tolerance " << abs << " + " << rel
         << " of the pixel's largest channel)";
}

::testing::AssertionResult Identical(const Image& a, const Image& b) {
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int c = 0; c < 4; ++c)
      if (std::bit_cast<std::uint32_t>(a.pixels[i][c]) != std::bit_cast<std::uint32_t>(b.pixels[i][c]))
        return ::testing::AssertionFailure()
               << "pixel (" << i % a.width << ", " << i / a.width << ") channel " << c << ": "
               << a.pixels[i][c] << " vs " << b.pixels[i][c];
  return ::testing::AssertionSuccess();
}

void SetTexels(Texture& t, const Texture::Fill& fill) {
  t = Texture::Make(t.type, t.width, t.height, t.type == Texture::Type::k3D ? t.depth : t.layers,
                    std::uint32_t(t.levels.size()), fill);
}

struct Case {
  const char* name;
  std::function<void(Frame&)> change;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// ---------------------------------------------------------------------------
// The reference's own anchors: figures the passes' definitions state.

TEST(Reference, PqOf203NitsIsAbout0_5807) { EXPECT_NEAR(reference::PqEncode(203.f), 0.5807f, 1e-4f); }

TEST(Reference, PqSpansZeroTo10000Nits) {
  EXPECT_NEAR(reference::PqEncode(10000.f), 1.f, 1e-6f);
  EXPECT_NEAR(reference::PqEncode(0.f), std::pow(0.8359375f, 78.84375f), 1e-9f);
  EXPECT_EQ(reference::PqEncode(-5.f), reference::PqEncode(0.f));
}

TEST(Reference, SrgbAndPowerCurvesAt0_04And1) {
  EXPECT_NEAR(reference::SrgbDecode(0.04f), 0.0031f, 1e-5f);
  EXPECT_NEAR(std::exp2(2.2f * std::log2(0.04f)), 0.00084f, 1e-5f);
  EXPECT_NEAR(reference::SrgbDecode(1.f), 1.f, 1e-6f);
  EXPECT_EQ(std::exp2(2.2f * std::log2(1.f)), 1.f);
  for (float e : {-0.2f, 0.f, 0.01f, 0.04045f, 0.3f, 1.f, 1.7f})
    EXPECT_NEAR(reference::SrgbEncode(reference::SrgbDecode(e)), e, 2e-6f) << e;
}

TEST(Runner, IsLavapipe) { EXPECT_NE(Runner::Shared().DeviceName().find("llvmpipe"), std::string::npos); }

// ---------------------------------------------------------------------------
// Output encoding.

class OutputEncode : public ::testing::TestWithParam<Case> {};

TEST_P(OutputEncode, MatchesTheReference) {
  Frame f = OutputEncodeFrame();
  GetParam().change(f);
  EXPECT_TRUE(Close(RunOutput(f), reference::OutputEncode(f), kOutputTolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputEncode,
    ::testing::Values(
        Case{"UiBrightnessGamma22", [](Frame&) {}},
        Case{"GammaOffIsSrgb", [](Frame& f) { f.injection[kGammaCorrection] = 0; }},
        Case{"Gamma24", [](Frame& f) { f.injection[kGammaCorrection] = 2; }},
        Case{"OtherGammaValueIsSrgb", [](Frame& f) { f.injection[kGammaCorrection] = 1.5f; }},
        Case{"ClosedByToneMapper", [](Frame& f) { f.injection[kToneMapper] = 0; }},
        Case{"ClosedByGameNits", [](Frame& f) { f.injection[kGameNits] = 0; }},
        Case{"ClosedByUiNits", [](Frame& f) { f.injection[kUiNits] = 0; }},
        Case{"ClosedByNegativeUiNits", [](Frame& f) { f.injection[kUiNits] = -5; }},
        Case{"ClosedGateKeepsGamma24",
             [](Frame& f) {
               f.injection[kToneMapper] = 0;
               f.injection[kGammaCorrection] = 2;
               f.cbuffers[0][0].x = 80;
             }},
        Case{"BrightUi", [](Frame& f) { f.injection[kUiNits] = 500; }},
        Case{"Monochrome", [](Frame& f) { f.cbuffers[0][3].y = Bits(1); }},
        Case{"MonochromeOnNegativeZeroBits", [](Frame& f) { f.cbuffers[0][3].y = Bits(0x80000000u); }}),
    CaseName);

TEST(OutputEncodeEdges, WhiteAt203NitsIsPqCode0_5807BeforeDither) {
  Frame f = OutputEncodeFrame();
  SetTexels(f.textures[0], [](auto, auto, auto, auto) { return Float4{1, 1, 1, 1}; });
  SetTexels(f.textures[1], [](auto, auto, auto, auto) { return Float4{0.5f, 0.5f, 0.5f, 0.5f}; });
  for (float gamma : {0.f, 1.f, 2.f}) {
    SCOPED_TRACE(gamma);
    f.injection[kGammaCorrection] = gamma;
    const Image out = RunOutput(f);
    for (const Float4& p : out.pixels)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], 0.5807f, 1e-4f);
  }
}

TEST(OutputEncodeEdges, OutOfGamutAndNegativeInputsNeverGoBelowZero) {
  Frame f = OutputEncodeFrame();
  f.injection[kGammaCorrection] = 0;  // negative values take the linear segment
  SetTexels(f.textures[0], [](auto level, auto x, auto y, auto) {
    const float v[] = {-0.5f, -0.05f, 0.f, 0.3f, 1.f, 1.4f};
    return level ? Float4{} : Float4{v[(x / 2) % 6], v[(y / 2) % 6], v[(x / 2 + y / 2) % 6], 1};
  });
  const Image out = RunOutput(f);
  EXPECT_TRUE(Close(out, reference::OutputEncode(f), kOutputTolerance));
  for (const Float4& p : out.pixels)
    for (int c = 0; c < 3; ++c) ASSERT_TRUE(p[c] >= 0.f && p[c] <= 1.f) << p[c];
}

TEST(OutputEncodeEdges, AlphaIsAlwaysOne) {
  const Image out = RunOutput(OutputEncodeFrame());  // the picture's alpha varies
  for (const Float4& p : out.pixels) ASSERT_EQ(p.w, 1.f);
}

TEST(OutputEncodeEdges, NoiseRepeatsEvery64PixelsFromSliceZero) {
  Frame f = OutputEncodeFrame();
  SetTexels(f.textures[0], [](auto, auto, auto, auto) { return Float4{0.5f, 0.5f, 0.5f, 1}; });
  const Image out = RunOutput(f);
  for (std::uint32_t y = 0; y < f.height; ++y)
    for (std::uint32_t x = 0; x + 64 < f.width; ++x) ASSERT_EQ(out.At(x, y).x, out.At(x + 64, y).x);
  for (std::uint32_t y = 0; y + 64 < f.height; ++y)
    for (std::uint32_t x = 0; x < f.width; ++x) ASSERT_EQ(out.At(x, y).y, out.At(x, y + 64).y);
  // The texels outside slice 0's tile differ, so reading them would not match.
  EXPECT_TRUE(Close(out, reference::OutputEncode(f), kOutputTolerance));
}

TEST(OutputEncodeEdges, ReadsOnlyLevelZeroOfThePicture) {
  // The target is half the picture's size, so derivatives alone would pick level 1.
  Frame f = OutputEncodeFrame();
  const Image a = RunOutput(f);
  f.textures[0].levels[1].assign(f.textures[0].levels[1].size(), Float4{0, 0, 0, 0});
  EXPECT_TRUE(Identical(a, RunOutput(f)));
}

// ---------------------------------------------------------------------------
// Scene composite and tone mapping.

void FullGrading(Frame& f) {
  auto& s = f.injection;
  s[kExposure] = 1.2f, s[kHighlights] = 1.3f, s[kShadows] = 0.8f, s[kContrast] = 1.1f;
  s[kSaturation] = 1.4f, s[kFlare] = 0.1f, s[kHighlightSaturation] = 0.6f, s[kBloom] = 0.5f;
}

class SceneComposite : public ::testing::TestWithParam<Case> {};

TEST_P(SceneComposite, MatchesTheReference) {
  Frame f = SceneCompositeFrame();
  GetParam().change(f);
  EXPECT_TRUE(Close(RunComposite(f), reference::SceneComposite(f), kCompositeTolerance,
                    kCompositeRelative));
}

Rows& Cb2(Frame& f) { return f.cbuffers[2]; }

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneComposite,
    ::testing::Values(
        Case{"OpenNeutralGrading", [](Frame&) {}},
        Case{"OpenFullGrading", FullGrading},
        Case{"ClosedByToneMapper",
             [](Frame& f) {
               FullGrading(f);
               f.injection[kToneMapper] = 0;
             }},
        Case{"ClosedByPeak",
             [](Frame& f) {
               FullGrading(f);
               f.injection[kPeakNits] = 0;
             }},
        Case{"ClosedByGameNits",
             [](Frame& f) {
               FullGrading(f);
               f.injection[kGameNits] = -1;
             }},
        Case{"ExposureOnly", [](Frame& f) { f.injection[kExposure] = 0.7f; }},
        Case{"ContrastAndFlare",
             [](Frame& f) {
               f.injection[kContrast] = 1.4f;
               f.injection[kFlare] = 0.3f;
             }},
        Case{"HighlightsAndShadows",
             [](Frame& f) {
               f.injection[kHighlights] = 0.6f;
               f.injection[kShadows] = 1.5f;
             }},
        Case{"SaturationOnly", [](Frame& f) { f.injection[kSaturation] = 0.3f; }},
        Case{"OversaturationClampedToAp1", [](Frame& f) { f.injection[kSaturation] = 2.f; }},
        Case{"HighlightSaturationOnly", [](Frame& f) { f.injection[kHighlightSaturation] = 1.8f; }},
        Case{"HighlightSaturationWithPeakEqualToGameNits",
             [](Frame& f) {
               f.injection[kPeakNits] = f.injection[kGameNits] = 203;
               f.injection[kHighlightSaturation] = 1.5f;
             }},
        Case{"UserPeakEqualsGamePeak", [](Frame& f) { f.injection[kPeakNits] = 1000; }},
        Case{"GamePeakBelowOneCountsAsOne", [](Frame& f) { Cb2(f)[cb2::kCurve].x = 0.5f; }},
        Case{"LowUserPeak", [](Frame& f) { f.injection[kPeakNits] = 300; }},
        Case{"ToneCurveOff", [](Frame& f) { Cb2(f)[cb2::kSwitches].x = 0; }},
        Case{"ToneCurveOffClosed",
             [](Frame& f) {
               Cb2(f)[cb2::kSwitches].x = 0;
               f.injection[kToneMapper] = 0;
             }},
        Case{"BlurZero",
             [](Frame& f) {
               for (Float4& t : f.textures[14].levels[0]) t.z = 0;
             }},
        Case{"BlurExactlyLevelOne",
             [](Frame& f) {
               for (Float4& t : f.textures[14].levels[0]) t.z = 1;
               Cb2(f)[cb2::kEffects].y = 1;
             }},
        Case{"BlurAboveLevelThree",
             [](Frame& f) {
               for (Float4& t : f.textures[14].levels[0]) t.z = 1;
               Cb2(f)[cb2::kEffects].y = 255;
             }},
        Case{"BloomAdded", [](Frame& f) { f.injection[kBloom] = 1; }},
        Case{"BloomBlendBelowMinusOne",
             [](Frame& f) {
               f.injection[kBloom] = 1;
               Cb2(f)[cb2::kSwitches].z = -2;
             }},
        Case{"BloomBlendOnNaN",
             [](Frame& f) {
               f.injection[kBloom] = 0.5f;
               Cb2(f)[cb2::kSwitches].z = std::numeric_limits<float>::quiet_NaN();
             }},
        Case{"BloomAtMinusOneAdds",
             [](Frame& f) {
               f.injection[kBloom] = 1;
               Cb2(f)[cb2::kSwitches].z = -1;
             }},
        Case{"BloomClosedGateUsesGameAmount",
             [](Frame& f) {
               f.injection[kToneMapper] = 0;
               f.injection[kBloom] = 5;
             }},
        Case{"RadialEffectPositive", [](Frame& f) { Cb2(f)[cb2::kEffects].x = 0.4f; }},
        Case{"RadialEffectNegativeTintsRed", [](Frame& f) { Cb2(f)[cb2::kEffects].x = -0.6f; }},
        Case{"CircularEffectNarrow",
             [](Frame& f) {
               Cb2(f)[cb2::kEffects].z = 2, Cb2(f)[cb2::kEffects].w = 0.5f;
               // A wider field of view, so that the disc edge at 22 to 25 degrees is on screen.
               f.cbuffers[1][178].x = 1.2f;
             }},
        Case{"CircularEffectWide",
             [](Frame& f) { Cb2(f)[cb2::kEffects].z = 3, Cb2(f)[cb2::kEffects].w = 2; }},
        Case{"CircularEffectOffAtGainOne",
             [](Frame& f) { Cb2(f)[cb2::kEffects].z = 1, Cb2(f)[cb2::kEffects].w = 0.5f; }},
        Case{"BothViewEffects",
             [](Frame& f) {
               Cb2(f)[cb2::kEffects] = {0.3f, 3.f, 2.f, 0.5f};
               FullGrading(f);
             }},
        Case{"UiStepGammaOff", [](Frame& f) { f.injection[kGammaCorrection] = 0; }},
        Case{"UiStepGamma24", [](Frame& f) { f.injection[kGammaCorrection] = 2; }},
        Case{"UiBrighterThanGame", [](Frame& f) { f.injection[kUiNits] = 400; }},
        Case{"UiNitsZeroSkipsUiStep", [](Frame& f) { f.injection[kUiNits] = 0; }},
        Case{"LutScaleOffsetAndFactors",
             [](Frame& f) {
               Cb2(f)[cb2::kLutScale] = {0.9f, 0.03f, 0, 0};
               Cb2(f)[cb2::kLutFactors] = {1.1f, 0.9f, 1.05f, 0};
               f.cbuffers[1][86].y = 0.8f;
             }},
        Case{"NoiseSliceTwo", [](Frame& f) { f.cbuffers[1][1].w = Bits(2); }}),
    CaseName);

// Settings that the closed gate must ignore: everything but the gate itself.
void Scramble(std::array<float, kInjectedFloats>& s, std::initializer_list<int> keep) {
  for (int i = 0; i < kInjectedFloats; ++i)
    if (std::find(keep.begin(), keep.end(), i) == keep.end()) s[i] = 0.37f + 1.9f * float(i);
}

TEST(SceneCompositeEdges, ClosedGateReadsNoOtherSetting) {
  for (int gate : {kToneMapper, kPeakNits, kGameNits}) {
    SCOPED_TRACE(gate);
    Frame a = SceneCompositeFrame();
    a.injection[gate] = 0;
    Frame b = a;
    Scramble(b.injection, {gate});
    b.injection[kToneMapper] = gate == kToneMapper ? 0.f : 1.f;
    if (gate == kPeakNits) b.injection[kGameNits] = 203;
    if (gate == kGameNits) b.injection[kPeakNits] = 1000;
    EXPECT_TRUE(Identical(RunComposite(a), RunComposite(b)));
  }
}

TEST(SceneCompositeEdges, BlackStaysBlackUnderGrading) {
  Frame f = SceneCompositeFrame();
  FullGrading(f);
  for (int t : {0, 12}) SetTexels(f.textures[t], [](auto, auto, auto, auto) { return Float4{0, 0, 0, 1}; });
  Cb2(f)[cb2::kSwitches].x = 0;  // the toe would lift black
  const Image out = RunComposite(f);
  for (const Float4& p : out.pixels)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c], 0.f);
  EXPECT_TRUE(Close(out, reference::SceneComposite(f), kCompositeTolerance, kCompositeRelative));
}

TEST(SceneCompositeEdges, AlphaComesFromTheBlurredScene) {
  Frame f = SceneCompositeFrame();
  const Image out = RunComposite(f);
  const Image ref = reference::SceneComposite(f);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) ASSERT_NEAR(out.pixels[i].w, ref.pixels[i].w, 1e-6f);
}

// The dither adds one unit in the last place of the packed 11-11-10 float
// format: 2^(floor(log2 e) - 6) for red and green, - 5 for blue, and nothing
// at or below 0.
TEST(SceneCompositeEdges, DitherStepsOfThePackedFloatFormat) {
  Frame f = SceneCompositeFrame();
  // Red goes negative after the lookup table; with the gate closed and the
  // tone curve off nothing lifts it back above 0.
  f.cbuffers[0][8].x = -1;
  f.injection[kToneMapper] = 0;
  Cb2(f)[cb2::kSwitches].x = 0;
  auto noise = [&](float n) {
    for (int t : {1, 2}) SetTexels(f.textures[t], [n](auto, auto, auto, auto) { return Float4{n, n, n, n}; });
  };
  noise(0.f);
  const Image plain = RunComposite(f);
  noise(1.f);
  const Image dithered = RunComposite(f);
  int checked[2] = {0, 0};
  for (std::size_t i = 0; i < plain.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const float e = plain.pixels[i][c];
      const float step = dithered.pixels[i][c] - e;
      if (e <= 0.f) {
        ASSERT_EQ(step, 0.f) << "pixel " << i << " channel " << c;
        ++checked[0];
        continue;
      }
      int exponent;
      const float mantissa = std::frexp(e, &exponent);  // e = mantissa * 2^exponent, mantissa in [0.5, 1)
      if (mantissa < 0.50001f || mantissa > 0.99999f) continue;  // the GPU's log2 may round across
      const float expected = std::ldexp(1.f, exponent - 1 - (c == 2 ? 5 : 6));
      // The GPU's exp2 of a whole number is a power of two to within 1e-6.
      ASSERT_NEAR(step, expected, expected * 1e-5f) << "pixel " << i << " channel " << c << " value " << e;
      ++checked[1];
    }
  EXPECT_GT(checked[0], 1000);  // red channels at or below 0
  EXPECT_GT(checked[1], 5000);
}

}  // namespace
}  // namespace shadertest
