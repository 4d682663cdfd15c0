/*
 * Checks where a block of constants goes on back ends with fixed slots: the last pixel float
 * registers on Direct3D 9 and the last uniform buffer binding on OpenGL. Since the Direct3D 9
 * block lies over registers the game may also write, NoteGamePush keeps the game's values for them
 * and ForEachGameRun hands them back as runs of neighbouring registers. Positions and counts of
 * pushes are in 32-bit values, four to a register, while runs are in registers.
 */
#include "mods/fixed_slots.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/native/shader_mod/params.hpp"

namespace {

using namespace mods::fixed_slots;
using host::descriptor_type;
using test_params::Layout;
using test_params::Range;
namespace ss = host::shader_stage;

TEST(FixedSlots, D3D9BlockIsWholeRegisters) {
  // A register holds four values, so counts round up: 1 to 4 and 13 to 16. At the top of the range
  // adding 3 would overflow, so the largest multiple of four is returned instead.
  EXPECT_EQ(D3D9RegisterValues(0), 0u);
  EXPECT_EQ(D3D9RegisterValues(1), 4u);
  EXPECT_EQ(D3D9RegisterValues(13), 16u);
  EXPECT_EQ(D3D9RegisterValues(16), 16u);
  EXPECT_EQ(D3D9RegisterValues(UINT32_MAX), UINT32_MAX & ~3u);
}

TEST(FixedSlots, D3D9BlockTakesTheLastPixelFloatRegisters) {
  struct Case {
    const char* name;
    Layout layout;
    std::uint32_t values, want;
  };
  // The host's own layout: vertex float (256 registers) before pixel float (224).
  const auto host_layout = [] {
    return Layout()
        .Push(Range(descriptor_type::sampler_with_resource_view, 0, 0, 4, 0, ss::vertex))
        .Push(Range(descriptor_type::sampler_with_resource_view, 0, 0, 8, 0, ss::pixel))
        .Constants(0, 0, 1024, ss::vertex, 0xffffffffu)
        .Constants(0, 0, 896, ss::pixel, 0xffffffffu);
  };
  // 896 values are 224 registers, c0 to c223, so a block of 16 values, or 4 registers, starts at
  // 224 - 4 = 220. With 8 values there are 2 registers, too few for 4, and the answer falls back
  // to 0.
  Case cases[] = {
      {"13 values padded to 16: c220..c223", host_layout(), 16, 220},
      {"one register: c223", host_layout(), 4, 223},
      {"no pixel float constants: register 0", Layout().Constants(0, 0, 1024, ss::vertex), 16, 0},
      {"too few registers for the block: register 0", Layout().Constants(0, 0, 8, ss::pixel), 16, 0},
      {"constants for pixel and more stages are not the pixel floats", Layout().Constants(0, 0, 896, ss::all), 16, 0},
  };
  for (Case& c : cases) {
    EXPECT_EQ(D3D9InjectionRegister(c.layout.Params(), c.values), c.want) << c.name;
  }
}

// What of the game's pushes the block's registers c220..c223 keep, and the
// runs put back after a replaced draw.
TEST(FixedSlots, D3D9GameRegistersInTheBlock) {
  struct Case {
    const char* name;
    std::uint32_t first, count;
    bool noted;
    std::uint64_t set;
    const char* runs;  // "first:count" per run
  };
  // Bit n of the set stands for register 220 + n. A push from value 876 with 12 values covers c219
  // to c221; c220 and c221 lie inside, giving bits 0 and 1, or 0x3.
  const Case cases[] = {
      {"below the block: nothing", 0, 16, false, 0, ""},
      {"past the block: nothing", 896, 4, false, 0, ""},
      {"c220 alone", 880, 4, true, 0x1, "220:1"},
      {"c219..c221: the two inside", 876, 12, true, 0x3, "220:2"},
      {"c222..c224: the two inside", 888, 12, true, 0xc, "222:2"},
      {"a part of a register is none (count / 4 registers)", 880, 3, false, 0, ""},
      {"first inside a register: the register it names", 882, 4, true, 0x1, "220:1"},
  };
  for (const Case& c : cases) {
    GameRegisters kept;
    std::uint32_t values[64];
    // Each value tells its own position, so the first value of a run shows which part of the push
    // was kept.
    for (std::uint32_t i = 0; i < 64; ++i) values[i] = 1000 + i;
    EXPECT_EQ(NoteGamePush(kept, 220, 4, c.first, c.count, values), c.noted) << c.name;
    EXPECT_EQ(kept.set, c.set) << c.name;
    std::string runs;
    ForEachGameRun(kept, 220, [&](std::uint32_t reg, std::uint32_t n, const std::uint32_t* v) {
      runs += std::to_string(reg) + ":" + std::to_string(n);
      // The register's values are the push's, whole: register r from value (r - first / 4) * 4.
      EXPECT_EQ(v[0], 1000 + (reg - c.first / 4) * 4) << c.name;
    });
    EXPECT_EQ(runs, c.runs) << c.name;
  }
  // Two pushes: the later one's values win, runs split where a register is unset.
  GameRegisters kept;
  const std::uint32_t a[8] = {1, 1, 1, 1, 2, 2, 2, 2}, b[4] = {3, 3, 3, 3};
  // The first push fills c220 and c221 with 1s and 2s, the second fills c223, and the third
  // overwrites c220 with 3s. c222 stays unset.
  NoteGamePush(kept, 220, 4, 880, 8, a);
  NoteGamePush(kept, 220, 4, 892, 4, b);
  NoteGamePush(kept, 220, 4, 880, 4, b);
  std::string runs;
  ForEachGameRun(kept, 220, [&](std::uint32_t reg, std::uint32_t n, const std::uint32_t* v) {
    // The last value is read through the run's first pointer, so a run's registers must lie next
    // to each other in memory.
    runs += " " + std::to_string(reg) + ":" + std::to_string(n) + "=" + std::to_string(v[0]) + "," +
            std::to_string(v[n * 4 - 1]);
  });
  EXPECT_EQ(runs, " 220:2=3,2 223:1=3,3");
}

TEST(FixedSlots, GlBlockTakesTheLastUniformBufferBinding) {
  // 36 bindings are numbered 0 to 35, so the last one is 35; the samplers and plain constants do
  // not count.
  EXPECT_EQ(GlInjectionBinding(Layout()
                                   .Push(Range(descriptor_type::sampler_with_resource_view, 0, 0, 32))
                                   .Push(Range(descriptor_type::constant_buffer, 0, 0, 36))
                                   .Constants(0, 0, 4096)
                                   .Params()),
            35u);
  // With a count of zero, subtracting one would wrap around, so the result has to be 0.
  EXPECT_EQ(GlInjectionBinding(Layout().Push(Range(descriptor_type::constant_buffer, 0, 0, 0)).Params()), 0u);
  EXPECT_EQ(GlInjectionBinding(Layout().Constants(0, 0, 4096).Params()), 0u);
}

}  // namespace
