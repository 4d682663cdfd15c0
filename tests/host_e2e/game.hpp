// What the game hands the host: its two root signatures and the shaders of
// its three pipelines, with the shader bytes forged to carry given CRC-32s.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/types.hpp"

namespace e2e::game {

// The game's output pass and scene composite pass, as the add-on knows them.
constexpr uint32_t kOutputShader = 0x6BC6B2F3;
constexpr uint32_t kCompositeShader = 0x5244E47D;

struct Layout {
  uint32_t count;
  host::pipeline_layout_param params[20];
  host::descriptor_range ranges[20];
};
// 19 tables of one texture: below the add-on's 20-parameter threshold.
const Layout& Layout19();
// 18 tables of one texture, one of two constant buffers, one of four samplers.
const Layout& Layout20();

struct Pipeline {
  host::shader_desc vs, ps;
  host::pipeline_subobject subobjects[2];
};
// A vertex and a pixel shader of the sizes given, whose CRC-32s are the ones
// given; the subobjects point into the record.
void MakePipeline(Pipeline& out, uint32_t vs_crc, size_t vs_size, uint32_t ps_crc, size_t ps_size);

}  // namespace e2e::game
