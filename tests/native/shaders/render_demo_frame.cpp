// render_demo_frame OUT.png: one synthetic frame through both custom passes on
// lavapipe, as the game would run them: the scene composite grades and tone-
// maps a daylight scene, a HUD is drawn over its sRGB picture, and the output
// pass encodes the result to HDR10 (BT.2020, PQ). The PNG shows that signal
// to a person: on the left decoded to nits and tone-mapped for an SDR screen,
// on the right in false colour by luminance, with the scale below it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/native/shaders/png.hpp"
#include "tests/native/shaders/scenes.hpp"
#include "tests/native/shaders/vk_runner.hpp"

using namespace shadertest;

namespace {

constexpr std::uint32_t kWidth = 480, kHeight = 270;

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// Linear BT.709 scene values, 1 = the game's white: sky, a sun of 40, hills,
// a shadowed area and a row of saturated colour swatches.
Float4 Scene(float u, float v) {
  const float aspect = float(kWidth) / float(kHeight);
  const float horizon = 0.55f + 0.04f * std::sin(u * 9.f) + 0.02f * std::sin(u * 23.f);
  Float4 c;
  if (v < horizon) {
    const float t = v / horizon;
    c = {Mix(0.18f, 0.75f, t), Mix(0.35f, 0.85f, t), Mix(0.9f, 1.1f, t), 1};
    const float du = (u - 0.72f) * aspect, dv = v - 0.22f, r = std::sqrt(du * du + dv * dv);
    const float sun = r < 0.035f ? 40.f : 1.5f * std::exp(-r * 18.f);
    c.x += sun, c.y += 0.9f * sun, c.z += 0.7f * sun;
  } else {
    const float t = (v - horizon) / (1.f - horizon);
    c = {Mix(0.25f, 0.10f, t), Mix(0.30f, 0.14f, t), Mix(0.08f, 0.05f, t), 1};
    if (u < 0.3f && v > 0.62f && v < 0.8f) c = {0.01f, 0.012f, 0.015f, 1};  // deep shadow
  }
  if (v > 0.82f && v < 0.9f) {
    const Float4 swatches[] = {{2.f, 0.05f, 0.05f, 1}, {2.f, 1.2f, 0.05f, 1}, {0.1f, 1.6f, 0.1f, 1},
                               {0.05f, 0.8f, 1.8f, 1}, {0.1f, 0.1f, 2.f, 1},  {1.6f, 0.1f, 1.6f, 1},
                               {0.5f, 0.5f, 0.5f, 1},  {6.f, 6.f, 6.f, 1}};
    const int i = int(u * 10.f) - 1;
    if (i >= 0 && i < 8) c = swatches[i];
  }
  return c;
}

Texture SceneTexture(std::uint32_t width, std::uint32_t height, bool bright_only) {
  std::uint32_t levels = 1;
  while ((std::max(width, height) >> levels) > 0) ++levels;
  return Texture::Make(Texture::Type::k2D, width, height, 1, levels, [&](auto level, auto x, auto y, auto) {
    // Each level averages the scene over its texel's footprint.
    const std::uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
    const int n = 4;
    Float4 sum;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        Float4 c = Scene((float(x) + (float(i) + 0.5f) / n) / float(w), (float(y) + (float(j) + 0.5f) / n) / float(h));
        if (bright_only) c = {std::max(c.x - 1.f, 0.f), std::max(c.y - 1.f, 0.f), std::max(c.z - 1.f, 0.f), 1};
        sum = sum + (1.f / (n * n)) * c;
      }
    sum.w = 1;
    return sum;
  });
}

// The game's HUD, drawn over the sRGB-encoded scene picture: a dark panel
// with white and grey bars, a white frame at the top right.
void DrawHud(Image& picture) {
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      Float4& p = picture.pixels[y * picture.width + x];
      const bool panel = x >= 16 && x < 150 && y >= 220 && y < 258;
      const bool bar = panel && x >= 24 && y >= 228 && ((y - 228) % 10) < 5 &&
                       x < 24 + (y < 238 ? 118u : 80u);
      const bool frame = x >= 400 && x < 464 && y >= 14 && y < 30 &&
                         (x < 402 || x >= 462 || y < 16 || y >= 28);
      if (bar || frame) p = {1, 1, 1, p.w};
      else if (panel) p = {0.5f * p.x + 0.05f, 0.5f * p.y + 0.05f, 0.5f * p.z + 0.06f, p.w};
    }
}

// PQ code to absolute nits (the inverse of the output pass's encoding).
float PqToNits(float e) {
  const float m1 = 0.1593017578125f, m2 = 78.84375f, c1 = 0.8359375f, c2 = 18.8515625f, c3 = 18.6875f;
  const float p = std::pow(std::max(e, 0.f), 1.f / m2);
  return 10000.f * std::pow(std::max(p - c1, 0.f) / (c2 - c3 * p), 1.f / m1);
}

std::uint8_t Srgb8(float c) {
  c = std::clamp(c, 0.f, 1.f);
  const float e = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.f / 2.4f) - 0.055f;
  return std::uint8_t(std::lround(e * 255.f));
}

// Luminance bands for the false-colour view, from black to white through
// blue, cyan, green, yellow, orange, red and magenta.
struct Band {
  float nits;
  std::uint8_t r, g, b;
};
constexpr Band kBands[] = {{0.f, 0, 0, 0},       {1.f, 0, 0, 160},     {10.f, 0, 160, 200},
                           {50.f, 0, 180, 0},    {100.f, 200, 220, 0}, {203.f, 255, 140, 0},
                           {400.f, 230, 0, 0},   {700.f, 230, 0, 200}, {1000.f, 255, 255, 255}};

const Band& BandOf(float nits) {
  const Band* b = &kBands[0];
  for (const Band& band : kBands)
    if (nits >= band.nits) b = &band;
  return *b;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "frame.png";
  try {
    // The scene composite over the demo scene, settings at their defaults
    // with a little bloom.
    Frame scene = SceneCompositeFrame();
    scene.width = kWidth;
    scene.height = kHeight;
    scene.textures[0] = SceneTexture(kWidth, kHeight, false);
    scene.textures[12] = SceneTexture(256, 144, true);
    scene.textures[14] = Texture::Make(Texture::Type::k2D, kWidth, kHeight, 1, 1, [](auto, auto x, auto y, auto) {
      // No distortion; a slight blur towards the corners.
      const float u = (float(x) + 0.5f) / kWidth - 0.5f, v = (float(y) + 0.5f) / kHeight - 0.5f;
      return Float4{0, 0, std::max(0.f, (u * u + v * v) * 2.f - 0.3f), 0};
    });
    scene.cbuffers[2][cb2::kEffects].y = 1.f;
    scene.injection[kBloom] = 0.3f;
    Image picture = Runner::Shared().Run(SceneCompositeShader(), scene);
    DrawHud(picture);

    // The output pass over the composed picture.
    Frame output = OutputEncodeFrame();
    output.width = kWidth;
    output.height = kHeight;
    output.injection = scene.injection;
    output.textures[0] = Texture::Make(Texture::Type::k2D, kWidth, kHeight, 1, 1,
                                       [&](auto, auto x, auto y, auto) { return picture.At(x, y); });
    const Image hdr10 = Runner::Shared().Run(OutputEncodeShader(), output);

    // The PNG: the signal decoded and tone-mapped on the left, false colour
    // on the right, the false-colour scale under it.
    constexpr std::uint32_t kGap = 8, kScale = 14;
    const std::uint32_t width = 2 * kWidth + kGap, height = kHeight + kGap + kScale;
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3, 32);
    auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
      p[0] = r, p[1] = g, p[2] = b;
    };
    const float ui_white = output.injection[kUiNits], peak = scene.injection[kPeakNits];
    float brightest = 0.f;
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const Float4& e = hdr10.At(x, y);
        // BT.2020 nits back to BT.709.
        const float r = PqToNits(e.x), g = PqToNits(e.y), b = PqToNits(e.z);
        const float r709 = 1.6604910f * r - 0.5876411f * g - 0.0728499f * b;
        const float g709 = -0.1245505f * r + 1.1328999f * g - 0.0083494f * b;
        const float b709 = -0.0181508f * r - 0.1005789f * g + 1.1187297f * b;
        // Extended Reinhard, UI white at 1 and the peak at the screen's white.
        const float white = peak / ui_white;
        auto tone = [&](float c) {
          const float x1 = std::max(c, 0.f) / ui_white;
          return x1 * (1.f + x1 / (white * white)) / (1.f + x1);
        };
        put(x, y, Srgb8(tone(r709) * 1.6f), Srgb8(tone(g709) * 1.6f), Srgb8(tone(b709) * 1.6f));
        const float nits = 0.2627f * r + 0.678f * g + 0.0593f * b;
        brightest = std::max(brightest, nits);
        const Band& band = BandOf(nits);
        put(kWidth + kGap + x, y, band.r, band.g, band.b);
      }
    for (std::uint32_t y = kHeight + kGap; y < height; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const Band& band = kBands[x * std::size(kBands) / kWidth];
        put(kWidth + kGap + x, y, band.r, band.g, band.b);
      }
    if (!WritePng(out, width, height, rgb)) {
      std::fprintf(stderr, "render_demo_frame: cannot write %s\n", out.c_str());
      return 1;
    }
    const Float4 white_ui = hdr10.At(30, 230);
    std::printf("render_demo_frame: wrote %s (%u x %u) on %s\n", out.c_str(), width, height,
                Runner::Shared().DeviceName().c_str());
    std::printf("  left: the HDR10 output decoded and tone-mapped for an SDR screen; right: false colour by\n"
                "  luminance, bands from 1, 10, 50, 100, 203, 400, 700 and 1000 nits (scale below it)\n");
    std::printf("  brightest pixel %.0f nits (peak setting %.0f), HUD white %.0f nits (UI setting %.0f)\n",
                brightest, peak, PqToNits(white_ui.y), ui_white);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "render_demo_frame: %s\n", e.what());
    return 1;
  }
  return 0;
}
