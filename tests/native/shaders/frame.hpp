// A synthetic frame for one pixel-shader pass: the textures, samplers and
// constant buffers bound by register, the injected settings block, and the
// vertex outputs. The GPU runner (vk_runner) and the reference models
// (reference) read the same description, so a test states its inputs once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace shadertest {

struct Float4 {
  float x = 0, y = 0, z = 0, w = 0;
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
};

inline Float4 operator+(Float4 a, Float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Float4 operator-(Float4 a, Float4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Float4 operator*(float s, Float4 a) { return {s * a.x, s * a.y, s * a.z, s * a.w}; }

inline float Bits(std::uint32_t u) { return std::bit_cast<float>(u); }

// Four-channel 32-bit float texels (the format every test texture uses), by
// level; within a level x runs fastest, then y, then the layer or depth slice.
struct Texture {
  enum class Type { k2D, k2DArray, k3D };
  Type type = Type::k2D;
  std::uint32_t width = 1, height = 1, depth = 1, layers = 1;
  std::vector<std::vector<Float4>> levels;

  std::uint32_t Width(std::uint32_t level) const { return std::max(width >> level, 1u); }
  std::uint32_t Height(std::uint32_t level) const { return std::max(height >> level, 1u); }
  std::uint32_t Depth(std::uint32_t level) const { return std::max(depth >> level, 1u); }
  std::uint32_t Slices(std::uint32_t level) const { return type == Type::k3D ? Depth(level) : layers; }
  const Float4& Texel(std::uint32_t level, std::uint32_t x, std::uint32_t y, std::uint32_t slice) const {
    return levels[level][(slice * Height(level) + y) * Width(level) + x];
  }

  using Fill = std::function<Float4(std::uint32_t level, std::uint32_t x, std::uint32_t y,
                                    std::uint32_t slice)>;
  static Texture Make(Type type, std::uint32_t width, std::uint32_t height, std::uint32_t depth_or_layers,
                      std::uint32_t level_count, const Fill& fill) {
    Texture t;
    t.type = type;
    t.width = width;
    t.height = height;
    (type == Type::k3D ? t.depth : t.layers) = depth_or_layers;
    for (std::uint32_t l = 0; l < level_count; ++l) {
      auto& texels = t.levels.emplace_back();
      for (std::uint32_t s = 0; s < t.Slices(l); ++s)
        for (std::uint32_t y = 0; y < t.Height(l); ++y)
          for (std::uint32_t x = 0; x < t.Width(l); ++x) texels.push_back(fill(l, x, y, s));
    }
    return t;
  }
};

// Every sampler clamps to the edge; filters and the mip mode are chosen per test.
struct Sampler {
  bool linear = true;       // minification and magnification
  bool linear_mips = true;  // blend between levels
};

// One constant buffer: rows of four floats (bit patterns are kept as they are).
using Rows = std::vector<Float4>;

inline constexpr int kInjectedFloats = 13;

struct Frame {
  std::uint32_t width = 64, height = 64;
  std::map<int, Texture> textures;  // by t register, space 0
  std::map<int, Sampler> samplers;  // by s register
  std::map<int, Rows> cbuffers;     // by b register, space 0
  std::array<float, kInjectedFloats> injection{};  // b13, space 50
  std::vector<float> pushed;  // ShaderInterface::pushed: its count of values

  // The vertex stage writes attribute i = (u, v, u, v) * scale[i] + offset[i],
  // where (u, v) = pixel centre / (width, height) across the target.
  std::array<Float4, 2> scale{Float4{1, 1, 1, 1}, Float4{1, 1, 1, 1}};
  std::array<Float4, 2> offset{};

  Float4 Attribute(int i, std::uint32_t px, std::uint32_t py) const {
    const float u = (float(px) + 0.5f) / float(width), v = (float(py) + 0.5f) / float(height);
    const Float4 s = scale[i], o = offset[i];
    return {u * s.x + o.x, v * s.y + o.y, u * s.z + o.z, v * s.w + o.w};
  }
};

// The picture a pass wrote, row by row.
struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<Float4> pixels;
  const Float4& At(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

}  // namespace shadertest
