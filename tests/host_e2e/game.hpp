// What the game hands the host: its two root signatures and its pipeline
// descriptions, with the shader bytes forged to carry given CRC-32s.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/types.hpp"

namespace e2e::game {

using namespace host;

// The game's output pass and scene composite pass, as the add-on knows them.
constexpr uint32_t kOutputShader = 0x6BC6B2F3;
constexpr uint32_t kCompositeShader = 0x5244E47D;

// A root signature as the host hands it over: its root parameters, then,
// when it has static samplers, one push_descriptors_with_static_samplers
// parameter for them (one range per sampler).
struct Layout {
  uint32_t count;
  host::pipeline_layout_param params[21];
  host::descriptor_range ranges[21];
  host::descriptor_range_with_static_samplers sampler_ranges[2];
  host::sampler_desc samplers[2];
};
// 19 tables of one texture: below the add-on's 20-parameter threshold.
const Layout& Layout19();
// 18 tables of one texture, one of two constant buffers, one of four samplers.
const Layout& Layout20();
// A scene pass's: a root constant-buffer view (b0), 4 root constants (b1),
// 18 tables of one texture, and two static samplers (s0 linear wrap, s1
// point clamp).
const Layout& LayoutWithStaticSamplers();
// Near the 64-value budget: 40 root constants (b0), 19 tables of one
// texture (59 values), one static sampler.
const Layout& LayoutNearBudget();

// One pipeline description as the game hands it to the host, in the host's
// records, everything it points at inside the record but the shader code.
struct Pipeline {
  pipeline_subobject subobjects[16];
  uint32_t count;
  shader_desc shaders[5];  // vertex, pixel, domain, hull, geometry (a compute shader first)
  stream_output_desc stream_output;
  blend_desc blend;
  uint32_t sample_mask;
  rasterizer_desc rasterizer;
  depth_stencil_desc depth_stencil;
  input_element inputs[8];
  char semantics[8][16];
  primitive_topology topology;
  format formats[8];
  format depth_format;
  uint32_t sample_count;
  dynamic_state dynamic[8];
  // What each subobject points at, so that a copy can point into itself.
  enum class Block : uint8_t { shader0, shader1, shader2, shader3, shader4, stream_output, blend, sample_mask,
                               rasterizer, depth_stencil, inputs, topology, formats, depth_format, sample_count,
                               dynamic };
  Block blocks[16];
};

// What a pipeline of the game holds: its two shaders and vertex inputs
// (semantics such as "TEXCOORD1", at locations 0.. when locations is set,
// else all at 0 as Direct3D 12 gives them), its render targets, and how
// many dynamic states the host reports for it (4 to 8).
struct Shape {
  uint32_t vs_crc;
  size_t vs_size;
  uint32_t ps_crc;
  size_t ps_size;
  const char* const* semantics;
  uint32_t inputs;
  bool locations;
  uint32_t targets;
  uint32_t dynamic_states;
};

// The 16 subobjects of a Direct3D 12 graphics pipeline in the host's order,
// absent hull, domain and geometry shaders as empty shader descriptions.
Pipeline* NewGraphics(const Shape& shape);
// A pipeline made from a pipeline-state stream: only what the stream has,
// in its order (pixel shader, input layout, vertex shader, rasterizer,
// render-target formats).
Pipeline* NewStream(const Shape& shape);
// A compute pipeline: one subobject.
Pipeline* NewCompute(uint32_t cs_crc, size_t cs_size);

// A copy that owns its shader code and points only into itself.
Pipeline* Copy(const Pipeline& game);
// After create_pipeline and init_pipeline returned, the game overwrites its
// description and its shader code with 0xDD (each semantic keeps its
// terminator) and lets go of it. The bytes are not handed back, so that
// nothing else is made there and a pointer into them stays recognisable.
void LetGo(Pipeline* game);
// The description of the game's that address lies in (a record or its
// shader code), or null; freed tells whether the game has let go of it.
const Pipeline* GameMemoryAt(const void* address, bool* freed);

}  // namespace e2e::game
