/*
 * Builds repeatable inputs for a benchmark: shader bytes, pipeline descriptions and two pipeline
 * layouts. BytesWithCrc makes filler whose CRC-32 equals a chosen hash, so it can stand in
 * wherever a shader is told by that hash. GraphicsDescription and the layout parameters point into
 * their owner's members, so the owner must stay in place while they are used. A Scene has its
 * ranges from construction, but its layouts only after Start.
 */
#include "bench/game_scene.hpp"

namespace bench {

namespace {

using S = host::pipeline_subobject_type;

struct CrcTables {
  std::uint32_t table[256];
  std::uint8_t by_top[256];  // the index whose entry has this top byte
  CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
      // The 256 entries all differ in their top byte, so each slot is filled exactly once: entry 1
      // is 0x77073096, hence by_top[0x77] is 1.
      by_top[c >> 24] = static_cast<std::uint8_t>(i);
    }
  }
};

host::descriptor_range Range(host::descriptor_type type, std::uint32_t count) {
  host::descriptor_range r;
  r.type = type;
  r.count = count;
  r.visibility = host::shader_stage::all;
  return r;
}

// Keeps only a pointer to the ranges, so the vector must outlive the parameter unchanged.
host::pipeline_layout_param Table(const std::vector<host::descriptor_range>& ranges) {
  host::pipeline_layout_param p;
  p.type = host::pipeline_layout_param_type::descriptor_table;
  p.descriptor_table = {static_cast<std::uint32_t>(ranges.size()), ranges.data()};
  return p;
}

}  // namespace

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // The low bits of such a generator repeat after short cycles, so the top byte is taken.
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return bytes;
}

std::vector<std::uint8_t> BytesWithCrc(std::uint32_t crc, std::size_t size, std::uint32_t seed) {
  static const CrcTables t;
  if (size < 4) size = 4;
  std::vector<std::uint8_t> bytes = RandomBytes(size, seed);
  std::uint32_t reg = 0xffffffffu;
  for (std::size_t i = 0; i + 4 < size; ++i) reg = (reg >> 8) ^ t.table[(reg ^ bytes[i]) & 0xff];
  // The table indices the last four bytes must select follow from the target, backwards.
  std::uint8_t index[4];
  std::uint32_t target = crc ^ 0xffffffffu;
  // A CRC step shifts zeros into the top byte before its xor, so the result's top byte names the
  // entry used. Undoing a step leaves one more low byte unknown, but the four rounds read only the
  // top byte, still known each time.
  for (int i = 3; i >= 0; --i) {
    index[i] = t.by_top[target >> 24];
    target = (target ^ t.table[index[i]]) << 8;
  }
  for (int i = 0; i < 4; ++i) {
    // The forward step indexes with reg ^ byte, so reg ^ index gives the byte back.
    bytes[size - 4 + i] = static_cast<std::uint8_t>((reg ^ index[i]) & 0xff);
    reg = (reg >> 8) ^ t.table[index[i]];
  }
  return bytes;
}

GraphicsDescription::GraphicsDescription(const std::vector<std::uint8_t>& vs_bytes,
                                         const std::vector<std::uint8_t>& ps_bytes)
    : vs_code(vs_bytes), ps_code(ps_bytes) {
  subobjects[0] = {S::vertex_shader, 1, &vs};
  subobjects[1] = {S::pixel_shader, 1, &ps};
  subobjects[2] = {S::blend_state, 1, &blend};
  subobjects[3] = {S::rasterizer_state, 1, &rasterizer};
  subobjects[4] = {S::depth_stencil_state, 1, &depth_stencil};
  subobjects[5] = {S::primitive_topology, 1, &topology};
  subobjects[6] = {S::render_target_formats, 1, &format};
  subobjects[7] = {S::sample_mask, 1, &sample_mask};
  Reset();
}

// Refills both shader descriptions in place, which keeps the pointers in subobjects valid; the
// other states are left alone.
void GraphicsDescription::Reset() {
  vs = {};
  vs.code = vs_code.data();
  vs.code_size = vs_code.size();
  ps = {};
  ps.code = ps_code.data();
  ps.code_size = ps_code.size();
}

Scene::Scene()
    : srv_ranges{Range(host::descriptor_type::texture_shader_resource_view, 1)},
      cbv_ranges{Range(host::descriptor_type::constant_buffer, 2)},
      sampler_ranges{Range(host::descriptor_type::sampler, 4)} {}

std::vector<host::pipeline_layout_param> Scene::Params19() const {
  return std::vector<host::pipeline_layout_param>(19, Table(srv_ranges));
}

std::vector<host::pipeline_layout_param> Scene::Params20() const {
  std::vector<host::pipeline_layout_param> params(18, Table(srv_ranges));
  // Index 18 holds the constant buffers and 19 the samplers, after 18 texture tables sharing one
  // range array.
  params.push_back(Table(cbv_ranges));
  params.push_back(Table(sampler_ranges));
  return params;
}

void Scene::Start() {
  benchhost::InitDevice(device);
  rs19 = benchhost::CreateLayout(device, Params19());
  rs20 = benchhost::CreateLayout(device, Params20());
}

}  // namespace bench
