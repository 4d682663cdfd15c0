/*
 * Makes the game's side of the session: fixed pipeline layouts built on first use, and pipeline
 * records whose shaders are forged to have a wanted CRC-32. A record is filled from a Shape, given
 * its list of subobjects, linked so that these point into the record itself, and entered in a list
 * of the game's memory ranges. Copy makes an independent duplicate that is not in that list. LetGo
 * overwrites a record and marks its ranges as freed, after which GameMemoryAt can tell whether an
 * address still leads into memory the game has given up.
 */
#include "tests/host_e2e/game.hpp"

#include <cstring>

#include "tests/host_e2e/e2e_objects.hpp"
#include "tests/host_e2e/text.hpp"
#include "tests/host_e2e/vec.hpp"

namespace e2e::game {

namespace {

host::descriptor_range Range(host::descriptor_type type, uint32_t count) {
  host::descriptor_range r;
  r.type = type;
  r.count = count;
  r.visibility = host::shader_stage::all;
  return r;  // register 0, space 0
}

// Parameter and range share one index, so each table has a range to itself and filling one leaves
// the others alone.
void Table(Layout& layout, uint32_t index, const host::descriptor_range& range) {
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
    // Inverse of the table by top byte. It works because the 256 entries of this table all have
    // different top bytes.
    by_top[c >> 24] = static_cast<uint8_t>(i);
  }
  auto* bytes = new uint8_t[size];
  // The seed depends only on the CRC and the size, so the same request gives the same bytes in
  // every run. The unsigned arithmetic is meant to wrap.
  uint32_t seed = crc ^ static_cast<uint32_t>(size) * 2654435761u;
  // Fills all but the last four bytes: a size of 16 gives 12 pseudo-random bytes and 4 steering
  // ones.
  for (size_t i = 0; i + 4 < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(seed >> 24);
  }
  uint32_t reg = 0xffffffffu;
  for (size_t i = 0; i + 4 < size; ++i) reg = (reg >> 8) ^ table[(reg ^ bytes[i]) & 0xff];
  uint8_t index[4];
  // Undoes the final inversion, giving the value the register must hold after the last byte.
  uint32_t target = crc ^ 0xffffffffu;
  // A CRC step shifts the register right by 8 and XORs in a table entry, so the top byte of the
  // result comes from that entry alone and identifies it. Undoing the step loses the low byte of
  // the register, but after three steps back the top byte is still known, which is enough for the
  // fourth.
  for (int i = 3; i >= 0; --i) {
    index[i] = by_top[target >> 24];
    target = (target ^ table[index[i]]) << 8;
  }
  for (int i = 0; i < 4; ++i) {
    // Picks the byte that makes this step look up the chosen entry, whatever the register holds.
    // After four steps the prefix's register has been shifted out completely, and only the target
    // remains.
    bytes[size - 4 + i] = static_cast<uint8_t>((reg ^ index[i]) & 0xff);
    reg = (reg >> 8) ^ table[index[i]];
  }
  return bytes;
}

// Checks the forged bytes with the same Crc32 the device records shaders with, so a mistake in the
// forging stops the session here. The description owns bytes from new[]; the size must be at least
// 4.
host::shader_desc Shader(uint32_t crc, size_t size) {
  host::shader_desc desc;
  desc.code = BytesWithCrc(crc, size);
  desc.code_size = size;
  if (Crc32(desc.code, size) != crc) Fatal("a forged shader does not have its CRC-32");
  return desc;
}

}  // namespace

// Nineteen tables of one texture view each. Each call returns the same object, so the parameter
// pointers stay valid for the whole run.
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
    // The last two tables differ from the 18 before them in type and in size: two constant
    // buffers, then four samplers.
    Table(l, 18, Range(host::descriptor_type::constant_buffer, 2));
    Table(l, 19, Range(host::descriptor_type::sampler, 4));
    return l;
  }();
  return layout;
}

namespace {

void RootConstants(Layout& layout, uint32_t index, uint32_t reg, uint32_t count) {
  auto& p = layout.params[index];
  p.type = host::pipeline_layout_param_type::push_constants;
  p.push_constants = {};
  p.push_constants.dx_register_index = reg;
  p.push_constants.count = count;
  p.push_constants.visibility = host::shader_stage::all;
}

// Describes up to two samplers, the length of the arrays below: register 0 is anisotropic and
// wraps, register 1 is point-filtered and clamps. All of them go into one parameter, however many
// there are.
void StaticSamplers(Layout& layout, uint32_t count) {
  const host::filter_mode filters[2] = {host::filter_mode::anisotropic, host::filter_mode::min_mag_mip_point};
  const host::texture_address_mode modes[2] = {host::texture_address_mode::wrap, host::texture_address_mode::clamp};
  for (uint32_t i = 0; i < count; ++i) {
    host::sampler_desc& d = layout.samplers[i];
    d.filter = filters[i];
    d.address_u = d.address_v = d.address_w = modes[i];
    d.max_anisotropy = i == 0 ? 16.0f : 1.0f;
    d.min_lod = 0.0f;
    host::descriptor_range_with_static_samplers& r = layout.sampler_ranges[i];
    r.binding = 0;
    r.dx_register_index = i;
    r.dx_register_space = 0;
    r.count = 1;
    r.visibility = host::shader_stage::pixel;
    r.array_size = 1;
    r.type = host::descriptor_type::sampler;
    r.static_samplers = &layout.samplers[i];
  }
  // Appends after the parameters already counted, so the caller must set layout.count first. With
  // a count of 20 this fills params[20] and leaves 21.
  auto& p = layout.params[layout.count++];
  p.type = host::pipeline_layout_param_type::push_descriptors_with_static_samplers;
  p.descriptor_table_with_static_samplers = {count, layout.sampler_ranges};
}

}  // namespace

const Layout& LayoutWithStaticSamplers() {
  static Layout layout = [] {
    Layout l{};
    l.count = 20;
    auto& cbv = l.params[0];
    cbv.type = host::pipeline_layout_param_type::push_descriptors;
    cbv.push_descriptors = Range(host::descriptor_type::constant_buffer, 1);
    RootConstants(l, 1, 1, 4);
    for (uint32_t i = 2; i < 20; ++i) Table(l, i, Range(host::descriptor_type::texture_shader_resource_view, 1));
    StaticSamplers(l, 2);
    return l;
  }();
  return layout;
}

// Close to Direct3D 12's limit of 64 DWORDs for a root signature: 40 root constants and 19 tables
// of one DWORD each make 59, and static samplers cost nothing. Five are left.
const Layout& LayoutNearBudget() {
  static Layout layout = [] {
    Layout l{};
    l.count = 20;
    RootConstants(l, 0, 0, 40);
    for (uint32_t i = 1; i < 20; ++i) Table(l, i, Range(host::descriptor_type::texture_shader_resource_view, 1));
    StaticSamplers(l, 1);
    return l;
  }();
  return layout;
}

namespace {

using Block = Pipeline::Block;

void* BlockAddress(Pipeline& p, Block block) {
  switch (block) {
    case Block::shader0: return &p.shaders[0];
    case Block::shader1: return &p.shaders[1];
    case Block::shader2: return &p.shaders[2];
    case Block::shader3: return &p.shaders[3];
    case Block::shader4: return &p.shaders[4];
    case Block::stream_output: return &p.stream_output;
    case Block::blend: return &p.blend;
    case Block::sample_mask: return &p.sample_mask;
    case Block::rasterizer: return &p.rasterizer;
    case Block::depth_stencil: return &p.depth_stencil;
    case Block::inputs: return p.inputs;
    case Block::topology: return &p.topology;
    case Block::formats: return p.formats;
    case Block::depth_format: return &p.depth_format;
    case Block::sample_count: return &p.sample_count;
    case Block::dynamic: return p.dynamic;
  }
  return nullptr;
}

// Points every subobject and semantic at the record's own blocks.
void Link(Pipeline& p) {
  // Addresses are worked out from the block names, so this has to run after the last Add and again
  // on a copy, whose pointers would otherwise still lead into the source. A subobject with a count
  // of 0 gets no data.
  for (uint32_t i = 0; i < p.count; ++i) p.subobjects[i].data = p.subobjects[i].count != 0 ? BlockAddress(p, p.blocks[i]) : nullptr;
  for (uint32_t i = 0; i < 8; ++i) p.inputs[i].semantic = p.semantics[i][0] != 0 ? p.semantics[i] : nullptr;
}

// Notes which block the subobject stands for and leaves its data null until Link.
void Add(Pipeline& p, pipeline_subobject_type type, uint32_t count, Block block) {
  p.subobjects[p.count] = {type, count, nullptr};
  p.blocks[p.count] = block;
  ++p.count;
}

// A pipeline's own state: the records' defaults with a few fields a game
// sets, so that a copy made of default records would show.
Pipeline* NewRecord(const Shape& shape) {
  auto* p = new Pipeline();
  p->shaders[0] = Shader(shape.vs_crc, shape.vs_size);
  p->shaders[1] = Shader(shape.ps_crc, shape.ps_size);
  p->blend.blend_enable[0] = true;
  p->blend.source_color_blend_factor[0] = blend_factor::source_alpha;
  p->blend.dest_color_blend_factor[0] = blend_factor::one_minus_source_alpha;
  p->sample_mask = UINT32_MAX;
  p->rasterizer.cull_mode = cull_mode::none;
  p->depth_stencil.depth_enable = false;
  p->depth_stencil.depth_write_mask = false;
  for (uint32_t i = 0; i < shape.inputs && i < 8; ++i) {
    // "TEXCOORD1": semantic "TEXCOORD", index 1.
    const char* name = shape.semantics[i];
    size_t n = strlen(name);
    uint32_t index = 0, scale = 1;
    // Reads the digits from the right: "TEXCOORD12" adds 2, then 1 times 10, for index 12, and n
    // stops at the 8 letters of the name.
    while (n > 0 && name[n - 1] >= '0' && name[n - 1] <= '9') {
      index += static_cast<uint32_t>(name[n - 1] - '0') * scale;
      scale *= 10;
      --n;
    }
    memcpy(p->semantics[i], name, n < 15 ? n : 15);
    input_element& e = p->inputs[i];
    // Without locations every element stays at 0, and only semantic name and index tell the
    // elements apart.
    e.location = shape.locations ? i : 0;
    e.semantic_index = index;
    e.format = i == 0 ? format::r32g32b32_float : format::r32g32_float;
    // Elements start at bytes 0, 12, 20, 28 and so on, matching the 12-byte and 8-byte formats
    // above.
    e.offset = i == 0 ? 0 : 12 + (i - 1) * 8;  // a position of three floats, then pairs
  }
  p->topology = primitive_topology::triangle_list;
  for (uint32_t i = 0; i < shape.targets && i < 8; ++i) p->formats[i] = i == 0 ? format::r10g10b10a2_unorm : format::r16g16b16a16_float;
  p->depth_format = format::d32_float;
  p->sample_count = 1;
  const dynamic_state states[8] = {dynamic_state::primitive_topology, dynamic_state::blend_constant,
                                   dynamic_state::front_stencil_reference_value,
                                   dynamic_state::back_stencil_reference_value, dynamic_state::depth_bias,
                                   dynamic_state::depth_bias_clamp, dynamic_state::depth_bias_slope_scaled,
                                   dynamic_state::scissor_enable};
  for (uint32_t i = 0; i < shape.dynamic_states && i < 8; ++i) p->dynamic[i] = states[i];
  return p;
}

// A half-open range: begin belongs to the block, end does not. The pipeline pointer ties shader
// code to the record that uses it.
struct GameBlock {
  const void* begin;
  const void* end;
  const Pipeline* pipeline;
  bool freed;
};
Vec<GameBlock>& GameBlocks() {
  static Vec<GameBlock> blocks;
  return blocks;
}

// Shader code is allocated apart from the record, so it needs ranges of its own; stages without
// code add none.
void Remember(const Pipeline* p) {
  GameBlocks().push({p, p + 1, p, false});
  for (const shader_desc& s : p->shaders) {
    if (s.code != nullptr) GameBlocks().push({s.code, static_cast<const uint8_t*>(s.code) + s.code_size, p, false});
  }
}

}  // namespace

Pipeline* NewGraphics(const Shape& shape) {
  Pipeline* p = NewRecord(shape);
  using T = pipeline_subobject_type;
  Add(*p, T::vertex_shader, 1, Block::shader0);
  Add(*p, T::pixel_shader, 1, Block::shader1);
  // These three stages are listed with a count of 1 but a description without code, so a reader
  // has to look at the code pointer to see that a stage is unused.
  Add(*p, T::domain_shader, 1, Block::shader2);
  Add(*p, T::hull_shader, 1, Block::shader3);
  Add(*p, T::geometry_shader, 1, Block::shader4);
  Add(*p, T::stream_output_state, 1, Block::stream_output);
  Add(*p, T::blend_state, 1, Block::blend);
  Add(*p, T::sample_mask, 1, Block::sample_mask);
  Add(*p, T::rasterizer_state, 1, Block::rasterizer);
  Add(*p, T::depth_stencil_state, 1, Block::depth_stencil);
  Add(*p, T::input_layout, shape.inputs, Block::inputs);
  Add(*p, T::primitive_topology, 1, Block::topology);
  Add(*p, T::render_target_formats, shape.targets, Block::formats);
  Add(*p, T::depth_stencil_format, 1, Block::depth_format);
  Add(*p, T::sample_count, 1, Block::sample_count);
  Add(*p, T::dynamic_pipeline_states, shape.dynamic_states, Block::dynamic);
  Link(*p);
  Remember(p);
  return p;
}

// Lists only five subobjects, with the pixel shader ahead of the vertex shader, so a reader has to
// go by type and not by position. The blend, depth and other state set by NewRecord is in the
// record but not in the list.
Pipeline* NewStream(const Shape& shape) {
  Pipeline* p = NewRecord(shape);
  using T = pipeline_subobject_type;
  Add(*p, T::pixel_shader, 1, Block::shader1);
  Add(*p, T::input_layout, shape.inputs, Block::inputs);
  Add(*p, T::vertex_shader, 1, Block::shader0);
  Add(*p, T::rasterizer_state, 1, Block::rasterizer);
  Add(*p, T::render_target_formats, shape.targets, Block::formats);
  Link(*p);
  Remember(p);
  return p;
}

Pipeline* NewCompute(uint32_t cs_crc, size_t cs_size) {
  auto* p = new Pipeline();
  p->shaders[0] = Shader(cs_crc, cs_size);
  Add(*p, pipeline_subobject_type::compute_shader, 1, Block::shader0);
  Link(*p);
  Remember(p);
  return p;
}

// Has to be called before LetGo, since it reads the game's record and shader bytes.
Pipeline* Copy(const Pipeline& game) {
  auto* p = new Pipeline(game);
  for (shader_desc& s : p->shaders) {
    if (s.code == nullptr) continue;
    // The copied description still points at the game's code; the duplicate gets bytes of its own,
    // so that LetGo on the original cannot reach them.
    auto* code = new uint8_t[s.code_size];
    memcpy(code, s.code, s.code_size);
    s.code = code;
  }
  Link(*p);
  return p;
}

// Overwrites the memory but keeps it allocated: a stale pointer then reads 0xdd bytes, and no
// later allocation can take over the address range. Call it once per record, because afterwards
// the code pointers are overwritten as well.
void LetGo(Pipeline* game) {
  // The shader bytes go first, while the record still holds the pointers to them.
  for (shader_desc& s : game->shaders) {
    if (s.code != nullptr) memset(const_cast<void*>(s.code), 0xdd, s.code_size);
  }
  memset(static_cast<void*>(game), 0xdd, sizeof *game);
  // Keeps a terminator in each name, so that reading a stale semantic as a string stops within its
  // array.
  for (auto& semantic : game->semantics) semantic[sizeof semantic - 1] = 0;
  for (GameBlock& block : GameBlocks()) block.freed = block.freed || block.pipeline == game;
}

// Returns the owning record, or null for an address outside the game's memory, in which case
// *freed is not written. For 100 bytes of code, offset 99 is a match and offset 100 is not. Once
// freed, the returned record holds only overwritten contents and serves as an identity.
const Pipeline* GameMemoryAt(const void* address, bool* freed) {
  const auto* at = static_cast<const uint8_t*>(address);
  for (const GameBlock& block : GameBlocks()) {
    if (at >= static_cast<const uint8_t*>(block.begin) && at < static_cast<const uint8_t*>(block.end)) {
      *freed = block.freed;
      return block.pipeline;
    }
  }
  return nullptr;
}

}  // namespace e2e::game
