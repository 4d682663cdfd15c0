#include "mods/fixed_slots.hpp"

#include <gtest/gtest.h>

#include "tests/native/shader_mod/params.hpp"

namespace {

using namespace mods::fixed_slots;
using host::descriptor_type;
using test_params::Layout;
using test_params::Range;
namespace ss = host::shader_stage;

TEST(FixedSlots, D3D9BlockIsWholeRegisters) {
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

TEST(FixedSlots, GlBlockTakesTheLastUniformBufferBinding) {
  EXPECT_EQ(GlInjectionBinding(Layout()
                                   .Push(Range(descriptor_type::sampler_with_resource_view, 0, 0, 32))
                                   .Push(Range(descriptor_type::constant_buffer, 0, 0, 36))
                                   .Constants(0, 0, 4096)
                                   .Params()),
            35u);
  EXPECT_EQ(GlInjectionBinding(Layout().Push(Range(descriptor_type::constant_buffer, 0, 0, 0)).Params()), 0u);
  EXPECT_EQ(GlInjectionBinding(Layout().Constants(0, 0, 4096).Params()), 0u);
}

}  // namespace
