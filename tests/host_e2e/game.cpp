/*
 * Builds pipeline descriptions in memory, with shader bytes that are made up except for their size
 * and checksum. The two layouts are built once, on first use, and then shared, while MakePipeline
 * fills a record the caller owns. Each shader is forged from its CRC-32 and then checked with
 * Crc32 before it is handed out.
 */
#include "tests/host_e2e/game.hpp"

#include "tests/host_e2e/objects.hpp"
#include "tests/host_e2e/text.hpp"

namespace e2e::game {

namespace {

host::descriptor_range Range(host::descriptor_type type, uint32_t count) {
  host::descriptor_range r;
  r.type = type;
  r.count = count;
  r.visibility = host::shader_stage::all;
  return r;  // register 0, space 0
}

void Table(Layout& layout, uint32_t index, const host::descriptor_range& range) {
  // The parameter must point at this stored copy, because the range passed in is a temporary of
  // the caller.
  layout.ranges[index] = range;
  layout.params[index].type = host::pipeline_layout_param_type::descriptor_table;
  layout.params[index].descriptor_table = {1, &layout.ranges[index]};
}

// size bytes (at least 4) whose CRC-32 is crc: pseudo-random bytes, then four
// that steer the CRC register to the value wanted, found backwards from it.
const uint8_t* BytesWithCrc(uint32_t crc, size_t size) {
  uint32_t table[256];
  uint8_t by_top[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
    // The 256 table entries have distinct top bytes, so a top byte alone identifies its entry.
    by_top[c >> 24] = static_cast<uint8_t>(i);
  }
  auto* bytes = new uint8_t[size];
  // Seeding from the checksum and size makes the same request give the same bytes on every run.
  uint32_t seed = crc ^ static_cast<uint32_t>(size) * 2654435761u;
  for (size_t i = 0; i + 4 < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(seed >> 24);
  }
  uint32_t reg = 0xffffffffu;
  for (size_t i = 0; i + 4 < size; ++i) reg = (reg >> 8) ^ table[(reg ^ bytes[i]) & 0xff];
  uint8_t index[4];
  uint32_t target = crc ^ 0xffffffffu;
  // A CRC step shifts zeros into the top byte, so the top byte of the result comes from the table
  // entry alone. Undoing four steps this way gives the four entries needed, whatever the register
  // held before them.
  for (int i = 3; i >= 0; --i) {
    index[i] = by_top[target >> 24];
    target = (target ^ table[index[i]]) << 8;
  }
  for (int i = 0; i < 4; ++i) {
    // Picks the byte that makes the forward step select the entry found above.
    bytes[size - 4 + i] = static_cast<uint8_t>((reg ^ index[i]) & 0xff);
    reg = (reg >> 8) ^ table[index[i]];
  }
  return bytes;
}

host::shader_desc Shader(uint32_t crc, size_t size) {
  host::shader_desc desc;
  desc.code = BytesWithCrc(crc, size);
  desc.code_size = size;
  if (Crc32(desc.code, size) != crc) Fatal("a forged shader does not have its CRC-32");
  return desc;
}

}  // namespace

const Layout& Layout19() {
  static Layout layout = [] {
    Layout l{};
    l.count = 19;
    for (uint32_t i = 0; i < 19; ++i) Table(l, i, Range(host::descriptor_type::texture_shader_resource_view, 1));
    return l;
  }();
  return layout;
}

const Layout& Layout20() {
  static Layout layout = [] {
    Layout l{};
    l.count = 20;
    for (uint32_t i = 0; i < 18; ++i) Table(l, i, Range(host::descriptor_type::texture_shader_resource_view, 1));
    Table(l, 18, Range(host::descriptor_type::constant_buffer, 2));
    Table(l, 19, Range(host::descriptor_type::sampler, 4));
    return l;
  }();
  return layout;
}

void MakePipeline(Pipeline& out, uint32_t vs_crc, size_t vs_size, uint32_t ps_crc, size_t ps_size) {
  out.vs = Shader(vs_crc, vs_size);
  out.ps = Shader(ps_crc, ps_size);
  out.subobjects[0] = {host::pipeline_subobject_type::vertex_shader, 1, &out.vs};
  out.subobjects[1] = {host::pipeline_subobject_type::pixel_shader, 1, &out.ps};
}

}  // namespace e2e::game
