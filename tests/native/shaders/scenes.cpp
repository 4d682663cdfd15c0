#include "tests/native/shaders/scenes.hpp"

#include <cmath>

namespace shadertest {

float Hash01(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  std::uint32_t h = 0x9e3779b9u;
  for (std::uint32_t v : {a, b, c, d}) {
    h ^= v + 0x7f4a7c15u + (h << 6) + (h >> 2);
    h *= 0x85ebca6bu;
    h ^= h >> 13;
  }
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return float(h >> 8) / float(1u << 24);
}

std::array<float, kInjectedFloats> DefaultSettings() {
  std::array<float, kInjectedFloats> s{};
  s[kPeakNits] = 1000;
  s[kGameNits] = 203;
  s[kUiNits] = 203;
  s[kGammaCorrection] = 1;
  s[kToneMapper] = 1;
  s[kExposure] = s[kHighlights] = s[kShadows] = s[kContrast] = s[kSaturation] = 1;
  s[kBloom] = 0;
  s[kFlare] = 0;
  s[kHighlightSaturation] = 1;
  return s;
}

namespace {

using Type = Texture::Type;

Rows ZeroRows(int n) { return Rows(std::size_t(n)); }

float Smooth(float u, float v, float a, float b) {
  return 0.5f + 0.5f * std::sin(6.2831853f * (a * u + b * v) + a);
}

}  // namespace

Frame OutputEncodeFrame() {
  Frame f;
  f.width = 96;
  f.height = 72;
  // Attribute 0 is COLOR (declared, not read); attribute 1 is TEXCOORD.
  f.scale[0] = {0.3f, 0.7f, 0.1f, 0.9f};
  f.offset[0] = {0.2f, 0.1f, 0.3f, 1.f};
  constexpr int kProbes = sizeof(kOutputProbeValues) / sizeof(float);
  f.textures[0] = Texture::Make(
      Type::k2D, 2 * f.width, 2 * f.height, 1, 2, [](auto level, auto x, auto y, auto) {
        if (level == 1) return Float4{0.9f, 0.1f, 0.6f, 0.3f};  // what a derivative-based read would get
        const std::uint32_t bx = x / 2, by = y / 2;
        Float4 t;
        for (int c = 0; c < 3; ++c) {
          t[c] = (bx + by) % 3 == 0 ? -0.2f + 1.7f * Hash01(bx, by, c)
                                    : kOutputProbeValues[(bx * 3 + by * 7 + c * 5) % kProbes];
        }
        t.w = Hash01(bx, by, 9);
        return t;
      });
  f.textures[1] = Texture::Make(Type::k2DArray, 128, 128, 2, 1, [](auto, auto x, auto y, auto s) {
    return Float4{Hash01(x, y, s, 1), Hash01(x, y, s, 2), Hash01(x, y, s, 3), 1.f};
  });
  f.samplers[0] = Sampler{};
  f.cbuffers[0] = ZeroRows(658);
  f.cbuffers[0][0].x = 300.f;  // the game's own output brightness
  f.injection = DefaultSettings();
  return f;
}

Frame SceneCompositeFrame() {
  Frame f;
  f.width = 80;
  f.height = 72;
  // TEXCOORD: xy the distortion map's coordinate, zw the screen coordinate.
  f.scale[0] = {1, 1, 1, 1};

  // The scene: smooth HDR content, each level a little different, so that a
  // read of the wrong level shows.
  f.textures[0] = Texture::Make(Type::k2D, 128, 128, 1, 8, [](auto level, auto x, auto y, auto) {
    const float w = float(128 >> level), u = (float(x) + 0.5f) / w, v = (float(y) + 0.5f) / w;
    const float k = 1.f + 0.1f * float(level);
    return Float4{k * (0.05f + 3.f * Smooth(u, v, 1.3f, 0.4f) * Smooth(u, v, 0.2f, 2.1f)),
                  k * (0.02f + 1.5f * Smooth(u, v, 0.7f, 1.1f)),
                  k * (0.01f + 0.8f * Smooth(u, v, 2.2f, 0.3f)), 0.25f + 0.5f * Smooth(u, v, 1.f, 1.f)};
  });
  f.textures[12] = Texture::Make(Type::k2D, 128, 128, 1, 8, [](auto level, auto x, auto y, auto) {
    const float w = float(128 >> level), u = (float(x) + 0.5f) / w, v = (float(y) + 0.5f) / w;
    const float k = 1.f - 0.05f * float(level);
    return Float4{k * 2.f * Smooth(u, v, 0.5f, 0.9f), k * 1.2f * Smooth(u, v, 1.1f, 0.2f),
                  k * 0.6f * Smooth(u, v, 0.3f, 1.7f), 1.f};
  });
  // Distortion at the target's size, read at texel centres: small offsets and
  // a blur amount of 0 on the left third, rising to 1 on the right.
  f.textures[14] = Texture::Make(Type::k2D, f.width, f.height, 1, 1, [&](auto, auto x, auto y, auto) {
    const float u = (float(x) + 0.5f) / float(f.width), v = (float(y) + 0.5f) / float(f.height);
    const float blur = u < 1.f / 3.f ? 0.f : (u - 1.f / 3.f) * 1.5f;
    return Float4{0.01f * (Smooth(u, v, 1.f, 2.f) - 0.5f), 0.01f * (Smooth(u, v, 2.f, 1.f) - 0.5f),
                  blur, 0.f};
  });
  f.textures[8] = Texture::Make(Type::k2D, 64, 64, 1, 1, [](auto, auto x, auto y, auto) {
    const float u = (float(x) + 0.5f) / 64.f, v = (float(y) + 0.5f) / 64.f;
    return Float4{Smooth(u, v, 1.f, 0.5f), Smooth(u, v, 0.5f, 1.f), Smooth(u, v, 1.5f, 1.5f), 0.f};
  });
  f.textures[9] = Texture::Make(Type::k2D, 32, 32, 1, 1, [](auto, auto x, auto y, auto) {
    const float u = (float(x) + 0.5f) / 32.f, v = (float(y) + 0.5f) / 32.f;
    return Float4{Smooth(u, v, 3.f, 2.f), 0.f, 0.f, 0.f};
  });
  // The lookup table, log-encoded in and out: close to the identity, with a
  // little cross-talk between channels (a warm grade).
  f.textures[3] = Texture::Make(Type::k3D, 16, 16, 16, 1, [](auto, auto x, auto y, auto z) {
    const float r = (float(x) + 0.5f) / 16.f, g = (float(y) + 0.5f) / 16.f, b = (float(z) + 0.5f) / 16.f;
    return Float4{0.97f * r + 0.02f * g + 0.01f, 0.01f * r + 0.98f * g + 0.005f,
                  0.96f * b + 0.02f * g, 0.f};
  });
  // One scalar at texel (0, 0); the others must not be read.
  f.textures[17] = Texture::Make(Type::k2D, 4, 4, 1, 1, [](auto, auto x, auto y, auto) {
    return Float4{x == 0 && y == 0 ? 1.1f : 7.f, 5.f, 5.f, 5.f};
  });
  f.textures[1] = Texture::Make(Type::k2DArray, 64, 64, 3, 1, [](auto, auto x, auto y, auto s) {
    return Float4{Hash01(x, y, s, 11), Hash01(x, y, s, 12), Hash01(x, y, s, 13), 1.f};
  });
  f.textures[2] = Texture::Make(Type::k2DArray, 64, 64, 3, 1, [](auto, auto x, auto y, auto s) {
    return Float4{Hash01(x, y, s, 21), Hash01(x, y, s, 22), Hash01(x, y, s, 23), 1.f};
  });
  for (int s : {0, 1, 2, 3, 8, 14}) f.samplers[s] = Sampler{};

  f.cbuffers[0] = ZeroRows(658);
  f.cbuffers[0][8] = {1.f, 0.98f, 1.02f, 0.f};
  Rows& c1 = f.cbuffers[1] = ZeroRows(300);
  c1[1].w = Bits(1);  // noise slice 1
  c1[86].y = 1.f;
  c1[178] = {1.f, 0.f, 0.f, 0.f};  // view direction (X, 0.6 Y, 1)
  c1[179] = {0.f, 0.6f, 0.f, 0.f};
  c1[180] = {0.f, 0.f, 0.f, 1.f};
  Rows& c2 = f.cbuffers[2] = ZeroRows(52);
  c2[cb2::kBloom] = {0.f, 0.f, 0.2f, 0.8f};
  c2[cb2::kWhite].w = 300.f;
  c2[cb2::kEffects] = {0.f, 3.f, 0.f, 0.f};  // no view effects, blur scale 3
  c2[cb2::kLutFactors] = {1.f, 1.f, 1.f, 0.f};
  c2[cb2::kToe].w = 0.5f;
  c2[cb2::kCurve] = {1000.f, 0.f, 5.f, 400.f};  // peak, -, toe threshold, shoulder start
  c2[cb2::kSwitches] = {1.f, 0.f, 0.f, 0.f};    // tone curve on, bloom added
  c2[cb2::kLutScale] = {1.f, 0.f, 0.f, 0.f};
  f.injection = DefaultSettings();
  return f;
}

}  // namespace shadertest
