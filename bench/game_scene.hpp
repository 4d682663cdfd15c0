// What the benchmarks play of Cindral: its Direct3D 12 device, the two root
// signatures of the demo (19 parameters, left alone; 20 parameters, extended
// by the add-on), pipeline descriptions as the game gives them, and shader
// bytecode with a chosen CRC-32.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_host.hpp"
#include "host/types.hpp"

namespace bench {

// size bytes (at least 4) whose CRC-32 is crc: the last four steer it.
std::vector<std::uint8_t> BytesWithCrc(std::uint32_t crc, std::size_t size, std::uint32_t seed);
// Bytes no custom shader matches.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed);

// The CRC-32 of the game's two replaced pixel shaders.
constexpr std::uint32_t kOutputShaderHash = 0x6BC6B2F3;
constexpr std::uint32_t kCompositeShaderHash = 0x5244E47D;

// A graphics pipeline description, as a Direct3D 12 game fills one: vertex
// and pixel shader, blend, rasterizer and depth-stencil blocks, topology,
// render-target formats and sample mask. Not movable: the subobjects point
// into it.
struct GraphicsDescription {
  GraphicsDescription(const std::vector<std::uint8_t>& vs, const std::vector<std::uint8_t>& ps);
  GraphicsDescription(const GraphicsDescription&) = delete;
  GraphicsDescription& operator=(const GraphicsDescription&) = delete;

  // Puts the game's bytecode back (a creation listener may rewrite the
  // shader descriptions).
  void Reset();
  std::uint32_t count() const { return kCount; }
  host::pipeline_subobject* data() { return subobjects; }

  static constexpr std::uint32_t kCount = 8;
  const std::vector<std::uint8_t>& vs_code;
  const std::vector<std::uint8_t>& ps_code;
  host::shader_desc vs{}, ps{};
  host::blend_desc blend{};
  host::rasterizer_desc rasterizer{};
  host::depth_stencil_desc depth_stencil{};
  host::primitive_topology topology = host::primitive_topology::triangle_list;
  host::format format = host::format::r10g10b10a2_unorm;
  std::uint32_t sample_mask = 0xffffffffu;
  host::pipeline_subobject subobjects[kCount] = {};
};

// The game's device with the two root signatures made.
struct Scene {
  benchhost::Device device;
  host::pipeline_layout rs19{}, rs20{};
  // Parameters of the layouts as the game gave them; the host keeps them.
  std::vector<host::descriptor_range> srv_ranges, cbv_ranges, sampler_ranges;

  Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  // init_device and both layouts; with the add-on off the host alone.
  void Start();
  // The 20-parameter root signature's parameters as the game writes them.
  std::vector<host::pipeline_layout_param> Params20() const;
  std::vector<host::pipeline_layout_param> Params19() const;
};

}  // namespace bench
