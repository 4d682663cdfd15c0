// The Lumen Drift mod's replacement shader, run on lavapipe as a Vulkan host
// would run it in the game: the block pushed where the framework pushes it.
// The framework's own layout planning, given the game's layout and the mod's
// configuration (lumen_block.hpp), says where that is; the test takes the
// range from it, so the shader, the mod and the test cannot disagree.
//
// Tolerance: 2e-6 plus 2e-5 of the value, per channel. The GPU's pow is
// exp2(y log2 x), which differs from the C library's in the last bits (about
// 1e-6 of the value); a wrong field, constant or branch moves the output by
// far more.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "examples/lumen/lumen_block.hpp"
#include "mods/layout_plan.hpp"
#include "mods/shader_config.hpp"
#include "tests/native/shaders/vk_runner.hpp"
#include "utils/crc32/crc32.hpp"

namespace {

using shadertest::Float4;
using shadertest::Frame;
using shadertest::Image;
using shadertest::Runner;
using shadertest::ShaderInterface;
using shadertest::Texture;
namespace lp = mods::layout_plan;

constexpr float kAbsolute = 2e-6f, kRelative = 2e-5f;

// The game's final-pass layout as the host hands it over: one set with the
// scene at binding 0, no push constants (the scenario's `table(srv:0:0:1)`).
lp::Plan PlanForGameLayout() {
  static const host::descriptor_range scene{.binding = 0, .dx_register_index = 0, .dx_register_space = 0, .count = 1,
                                            .visibility = host::shader_stage::pixel, .array_size = 1,
                                            .type = host::descriptor_type::shader_resource_view};
  host::pipeline_layout_param set;
  set.type = host::pipeline_layout_param_type::descriptor_table;
  set.descriptor_table = {1, &scene};
  lp::Request request;
  request.api = host::device_api::vulkan;
  request.injection_count = lumen::kBlockValues;
  request.constants_wanted = true;
  request.inject_beside_push_constants = mods::shader::inject_beside_push_constants;
  request.vulkan_push_constant_alignment = mods::shader::vulkan_push_constant_alignment;
  request.vulkan_injection_stages = lumen::kInjectionStages;
  request.vulkan_keeps_range_offsets = lumen::kHostKeepsRangeOffsets;
  const host::pipeline_layout_param params[] = {set};
  return lp::PlanInjection(request, params);
}

// The replacement as the framework's layout leaves it: the block's range.
const ShaderInterface& LumenGrade() {
  static const ShaderInterface shader = [] {
    const lp::Plan plan = PlanForGameLayout();
    ShaderInterface s{LUMEN_GRADE_SPIRV, {0}, {}, {}};
    if (plan.outcome == lp::Outcome::extended && plan.constants_index >= 0) {
      const host::constant_range& range = plan.params[plan.constants_index].push_constants;
      s.pushed = ShaderInterface::PushedBlock{range.binding, range.count, range.visibility};
    }
    return s;
  }();
  return shader;
}

// The game's own pass reads nothing but the scene.
const ShaderInterface& GameToneMap() {
  static const ShaderInterface shader{LUMEN_GAME_SPIRV, {0}, {}, {}};
  return shader;
}

// A 16 x 8 HDR scene: eight hues in rows, brightness doubling every two
// columns from black (column 0) to 64, and one negative texel the passes clamp.
Frame Scene(const lumen::LumenInjectData& block) {
  static const Float4 kHues[8] = {{1, 1, 1}, {1, 0.2f, 0.1f}, {0.1f, 1, 0.3f}, {0.2f, 0.3f, 1},
                                  {1, 0.8f, 0.1f}, {0.6f, 0.1f, 0.9f}, {0.05f, 0.05f, 0.05f}, {0.9f, 0.9f, 1}};
  Frame f;
  f.width = 16;
  f.height = 8;
  f.textures[0] = Texture::Make(Texture::Type::k2D, f.width, f.height, 1, 1,
                                [](std::uint32_t, std::uint32_t x, std::uint32_t y, std::uint32_t) {
                                  if (x == 15 && y == 7) return Float4{-1, 2, -0.5f, 1};
                                  const float level = x == 0 ? 0.f : std::exp2((float(x) - 4.f) / 2.f);
                                  Float4 c = level * kHues[y];
                                  c.w = 1;
                                  return c;
                                });
  const auto* values = reinterpret_cast<const float*>(&block);
  f.pushed.assign(values, values + lumen::kBlockValues);
  return f;
}

// The pass on the CPU, step by step as shaders/lumen_grade.hlsl writes it.
Float4 Reference(Float4 texel, const lumen::LumenInjectData& b) {
  float c[3] = {std::max(texel.x, 0.f), std::max(texel.y, 0.f), std::max(texel.z, 0.f)};
  Float4 out{0, 0, 0, 1};
  if (b.tone_mapper <= 0.f) {
    for (int i = 0; i < 3; ++i) out[i] = std::pow(c[i] / (1.f + c[i]), 1.f / 2.2f);
    return out;
  }
  for (float& v : c) v = 0.18f * std::pow(std::max(v * b.exposure / 0.18f, 1e-6f), b.contrast);
  const float luminance = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  const float peak = b.peak_nits / 80.f;
  for (int i = 0; i < 3; ++i) {
    const float v = std::max(luminance + (c[i] - luminance) * b.saturation, 0.f) * (b.game_nits / 80.f);
    out[i] = v * peak / (v + peak);
  }
  return out;
}

::testing::AssertionResult MatchesReference(const Image& gpu, const Frame& frame, const lumen::LumenInjectData& b) {
  for (std::uint32_t y = 0; y < gpu.height; ++y)
    for (std::uint32_t x = 0; x < gpu.width; ++x) {
      const Float4 want = Reference(frame.textures.at(0).Texel(0, x, y, 0), b);
      for (int c = 0; c < 4; ++c) {
        const float got = gpu.At(x, y)[c];
        if (!(std::fabs(got - want[c]) <= kAbsolute + kRelative * std::fabs(want[c])))
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c << ": gpu " << got
                                               << ", reference " << want[c];
      }
    }
  return ::testing::AssertionSuccess();
}

TEST(LumenGrade, TheFrameworkAddsOneRangeForThePixelStageAtValueZero) {
  // A layout without push constants gets a new range at 0: built alike by
  // every kind of Vulkan host, whatever it does with a game's own offsets.
  const lp::Plan plan = PlanForGameLayout();
  ASSERT_EQ(plan.outcome, lp::Outcome::extended);
  ASSERT_TRUE(LumenGrade().pushed.has_value());
  EXPECT_EQ(LumenGrade().pushed->first, 0u);
  EXPECT_EQ(LumenGrade().pushed->count, lumen::kBlockValues);
  EXPECT_EQ(LumenGrade().pushed->stages, host::shader_stage::pixel);
}

TEST(LumenGrade, TheModsTableNamesTheGamesShader) {
  std::ifstream in(LUMEN_GAME_SPIRV, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(utils::crc32(bytes.data(), bytes.size()), lumen::kGameToneMapHash);
}

struct Case {
  const char* name;
  lumen::LumenInjectData block;  // as the settings write it
};

// The settings' defaults; a graded preset (peak 800, game 260, exposure 1.5,
// contrast slider 60, saturation slider 30); contrast and saturation at 0.
const Case kCases[] = {
    {"defaults", {1000, 203, 1, 1, 1, 1}},
    {"graded", {800, 260, 1, 1.5f, 1.2f, 0.6f}},
    {"flat_and_grey", {400, 100, 1, 0.5f, 0, 0}},
};

TEST(LumenGrade, LumenHdrMatchesTheReferenceForEachSetting) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Frame frame = Scene(c.block);
    EXPECT_TRUE(MatchesReference(Runner::Shared().Run(LumenGrade(), frame), frame, c.block));
  }
}

TEST(LumenGrade, EachPushedFieldMovesTheOutput) {
  // A field read from the wrong place would leave the picture unchanged.
  const lumen::LumenInjectData base = kCases[1].block;
  const Image before = Runner::Shared().Run(LumenGrade(), Scene(base));
  for (std::uint32_t i = 0; i < lumen::kBlockValues; ++i) {
    SCOPED_TRACE(i);
    lumen::LumenInjectData moved = base;
    reinterpret_cast<float*>(&moved)[i] *= i == 2 ? 0.f : 0.8f;  // tone_mapper: to "Vanilla"
    const Frame frame = Scene(moved);
    const Image after = Runner::Shared().Run(LumenGrade(), frame);
    EXPECT_TRUE(MatchesReference(after, frame, moved));
    EXPECT_NE(std::memcmp(before.pixels.data(), after.pixels.data(), before.pixels.size() * sizeof(Float4)), 0);
  }
}

TEST(LumenGrade, VanillaDrawsExactlyWhatTheGamesPassDraws) {
  const lumen::LumenInjectData vanilla{1000, 203, 0, 1.5f, 1.2f, 0.6f};  // grading ignored
  const Frame frame = Scene(vanilla);
  const Image mod = Runner::Shared().Run(LumenGrade(), frame);
  const Image game = Runner::Shared().Run(GameToneMap(), frame);
  EXPECT_TRUE(MatchesReference(mod, frame, vanilla));
  ASSERT_EQ(mod.pixels.size(), game.pixels.size());
  for (std::size_t i = 0; i < mod.pixels.size(); ++i)
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(mod.pixels[i][c]), std::bit_cast<std::uint32_t>(game.pixels[i][c]))
          << "pixel " << i << " channel " << c;
}

}  // namespace
