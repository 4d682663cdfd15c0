// Synthetic frames that stand in for the game's inputs to each pass: small
// textures with mips, noise arrays, a 3D lookup table, the game's constant
// buffers and the settings block. Tests start from these and change what a
// case is about.
#pragma once

#include <cstdint>

#include "tests/native/shaders/frame.hpp"

namespace shadertest {

// A repeatable value in [0, 1) for integer coordinates.
float Hash01(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0, std::uint32_t d = 0);

// The settings block with the add-on's defaults (Vanilla+, gamma 2.2, 1000
// nits peak, 203 nits game and UI, neutral grading, no bloom).
std::array<float, kInjectedFloats> DefaultSettings();

// Indices of the settings block.
enum Setting : int {
  kPeakNits, kGameNits, kUiNits, kGammaCorrection, kToneMapper, kExposure, kHighlights,
  kShadows, kContrast, kSaturation, kBloom, kFlare, kHighlightSaturation
};

// The output pass: a 96 x 72 target over a picture of 2 x 2 blocks at twice
// that size (so bilinear filtering returns block values exactly) with a
// different level 1, and a 128 x 128 x 2 noise array whose texels outside
// the 64 x 64 tile of slice 0 differ from it.
Frame OutputEncodeFrame();

// Picture values that the output pass's cases are about, cycled over the blocks.
inline constexpr float kOutputProbeValues[] = {0.f,  0.04f,  0.04045f, 0.0405f, 0.2f, 0.5f,
                                               0.75f, 1.f,   1.25f,    2.f,     -0.05f, -0.5f};

// The composite pass: an 80 x 72 target with an HDR scene of 8 levels,
// distortion and blur, bloom with mask, grain, a 16^3 lookup table, noise
// arrays of 3 slices (slice 1 selected) and game constants of a daylight
// scene with the game's tone curve on and both view effects off.
Frame SceneCompositeFrame();

// Rows of cb2 that the composite pass reads.
namespace cb2 {
inline constexpr int kBloom = 4, kWhite = 10, kEffects = 11, kLutFactors = 14, kToe = 15,
                     kCurve = 16, kSwitches = 17, kLutScale = 20;
}

}  // namespace shadertest
