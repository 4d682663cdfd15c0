/*
 * Holds deep copies of the pipeline descriptions the game hands over, with a map of the memory
 * they came from, and measures an add-on's descriptions against them. GameHandsOver records copy
 * and memory; GameLetsGo overwrites that memory and marks it freed but keeps it allocated;
 * CheckAddonPipeline finds the closest copy and reports changed fields and pointers into the
 * game's blocks. A description has to be handed over before it is let go, or its blocks are
 * unknown to the map. The registry they share has one lock, and messages go out only after it is
 * released.
 */
#include "tools/hostsim/game_pipelines.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {

namespace {

using S = host::pipeline_subobject_type;

// What a subobject's data is an array of.
enum class Element {
  // An element of kind other is one whose layout is not known here: it is neither copied, compared
  // nor searched for pointers.
  other, shader, input, stream_output, blend, rasterizer, depth_stencil,
  topology, format, number, dynamic_state, flags, library, group,
};

// DeepCopy, Differences and ForEachPointer cast the data pointer by this answer. A type mapped to
// the wrong kind would have its array read with the wrong element size, so a new subobject type
// needs its true element here.
Element ElementOf(S type) {
  switch (type) {
    case S::vertex_shader: case S::hull_shader: case S::domain_shader: case S::geometry_shader:
    case S::pixel_shader: case S::compute_shader: case S::amplification_shader: case S::mesh_shader:
    case S::raygen_shader: case S::any_hit_shader: case S::closest_hit_shader: case S::miss_shader:
    case S::intersection_shader: case S::callable_shader:
      return Element::shader;
    case S::input_layout: return Element::input;
    case S::stream_output_state: return Element::stream_output;
    case S::blend_state: return Element::blend;
    case S::rasterizer_state: return Element::rasterizer;
    case S::depth_stencil_state: return Element::depth_stencil;
    case S::primitive_topology: return Element::topology;
    case S::depth_stencil_format: case S::render_target_formats: return Element::format;
    case S::sample_mask: case S::sample_count: case S::viewport_count: case S::max_vertex_count:
    case S::max_payload_size: case S::max_attribute_size: case S::max_recursion_depth:
      return Element::number;
    case S::dynamic_pipeline_states: return Element::dynamic_state;
    case S::flags: return Element::flags;
    case S::libraries: return Element::library;
    case S::shader_groups: return Element::group;
    default: return Element::other;
  }
}

// The scenario's word for a subobject type, for messages.
const char* TypeWord(S type) {
  // Kept in step with ElementOf: a type missing here is still handled, but appears as "unknown" in
  // the messages.
  switch (type) {
    case S::vertex_shader: return "vs";
    case S::hull_shader: return "hs";
    case S::domain_shader: return "ds";
    case S::geometry_shader: return "gs";
    case S::pixel_shader: return "ps";
    case S::compute_shader: return "cs";
    case S::amplification_shader: return "as";
    case S::mesh_shader: return "ms";
    case S::raygen_shader: return "rgen";
    case S::any_hit_shader: return "ahit";
    case S::closest_hit_shader: return "chit";
    case S::miss_shader: return "miss";
    case S::intersection_shader: return "isec";
    case S::callable_shader: return "call";
    case S::input_layout: return "input";
    case S::stream_output_state: return "stream_output";
    case S::blend_state: return "blend";
    case S::rasterizer_state: return "rasterizer";
    case S::depth_stencil_state: return "depth_stencil";
    case S::primitive_topology: return "topology";
    case S::depth_stencil_format: return "ds_format";
    case S::render_target_formats: return "formats";
    case S::sample_mask: return "sample_mask";
    case S::sample_count: return "samples";
    case S::viewport_count: return "viewports";
    case S::dynamic_pipeline_states: return "dynamic";
    case S::max_vertex_count: return "max_vertex_count";
    case S::libraries: return "libraries";
    case S::shader_groups: return "groups";
    case S::max_payload_size: return "max_payload_size";
    case S::max_attribute_size: return "max_attribute_size";
    case S::max_recursion_depth: return "max_recursion_depth";
    case S::flags: return "flags";
    default: return "unknown";
  }
}

// A shallow copy: pointers inside the elements still lead to the source until DeepCopy redirects
// them. Null data gives an empty vector whatever the count says.
template <typename T>
std::vector<T> Elements(const host::pipeline_subobject& s) {
  const auto* data = static_cast<const T*>(s.data);
  return data == nullptr ? std::vector<T>() : std::vector<T>(data, data + s.count);
}

// ---- The game's memory ----------------------------------------------------------------

struct Region {
  // One past the last byte, so a block of 40 bytes at 1000 ends at 1040 and no longer contains
  // 1040.
  std::uintptr_t end;
  const std::string* name;  // the pipeline's, owned by its Original
  bool text;
  // Set when the game lets go. The region stays in the map, so a stale pointer is still recognised
  // and can be reported as leading to freed memory.
  bool freed;
};

// The device pointer serves only to tell devices apart and is not followed. The copy shares no
// known block with the game's description, so it still holds the right values once GameLetsGo has
// overwritten that description.
struct Original {
  const SimDevice* device;
  std::string name;
  std::unique_ptr<PipelineDescription> copy;
};

struct Registry {
  std::mutex lock;
  std::map<std::uintptr_t, Region> regions;  // by first byte
  // A deque, because regions point at the names stored in it: adding at the end leaves the
  // existing elements where they are, while a vector could move them.
  std::deque<Original> originals;            // in creation order
  // Owning the descriptions here keeps their memory from being reused, so an address marked freed
  // cannot come to belong to some other, rightful allocation.
  std::deque<std::unique_ptr<PipelineDescription>> released;  // never handed back
};

Registry& Game() {
  static Registry registry;
  return registry;
}

// Per thread, so an event raised on one thread does not steer the comparison on another. It points
// at the caller's string, which has to live as long as the RaisingInit that set it.
thread_local const std::string* g_raising_init = nullptr;

// Every block of a description, as (first byte, size, is a text).
template <typename F>
void ForEachBlock(PipelineDescription& d, F f) {
  // The blocks are found through the description's own containers, not through the subobject
  // pointers. GameLetsGo relies on this, as it overwrites the subobject array first and still has
  // to reach the rest.
  auto arrays = [&](auto& deque) {
    for (auto& block : deque) {
      if (!block.empty()) f(static_cast<void*>(block.data()), block.size() * sizeof(block[0]), false);
    }
  };
  if (!d.subobjects.empty()) f(static_cast<void*>(d.subobjects.data()), d.subobjects.size() * sizeof(d.subobjects[0]), false);
  arrays(d.shaders);
  arrays(d.code);
  arrays(d.spec_constants);
  // The size counts the terminator, so even an empty text is a block of one byte and a pointer to
  // it is recognised.
  for (auto& text : d.texts) f(static_cast<void*>(text.data()), text.size() + 1, true);
  arrays(d.inputs);
  arrays(d.stream_outputs);
  arrays(d.blends);
  arrays(d.rasterizers);
  arrays(d.depth_stencils);
  arrays(d.topologies);
  arrays(d.formats);
  arrays(d.dynamic_states);
  arrays(d.flags);
  arrays(d.numbers);
  arrays(d.libraries);
  arrays(d.groups);
  for (auto& [first, count] : d.guarded_libraries) f(static_cast<void*>(first), count * sizeof(host::pipeline), false);
}

const Region* RegionAt(const Registry& game, const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  // upper_bound finds the first region that begins after the address, so only the one before it
  // can contain it. With regions 100 to 140 and 200 to 210, address 139 steps back to 100 and is
  // inside; 150 steps back to the same region but lies past its end. The caller holds the
  // registry's lock.
  auto it = game.regions.upper_bound(at);
  if (it == game.regions.begin()) return nullptr;
  --it;
  return at < it->second.end ? &it->second : nullptr;
}

// ---- Comparing ---------------------------------------------------------------------------

// A text an add-on handed over, shown safely: it may point anywhere.
std::string Shown(const char* text) {
  if (text == nullptr) return "none";
  // Asked before the first character is read, because the pointer is the add-on's and may be
  // stale. The answer also bounds the loop, which stops at the terminator, at the end of the
  // readable bytes or after 64 characters.
  const std::size_t room = os::Readable(text, 64);
  if (room == 0) return "(unreadable " + Hex(reinterpret_cast<std::uintptr_t>(text)) + ")";
  std::string s = "\"";
  for (std::size_t i = 0; i < room && i < 64 && text[i] != 0; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Printable ASCII goes through as it is and other bytes are escaped, so that a message stays
    // on one line: a line feed becomes \x0A, and text overwritten with 0xDD shows as a run of
    // \xDD.
    if (c >= 0x20 && c < 0x7f) {
      s += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      s += escaped;
    }
  }
  return s + "\"";
}

bool SameText(const char* a, const char* b) {
  // A missing text equals only another missing one, so null and an empty string count as
  // different. The rest goes through Shown, which keeps an unreadable pointer from being followed.
  if (a == nullptr || b == nullptr) return a == b;
  return Shown(a) == Shown(b);
}

template <typename V>
std::string ValueText(const V& v) {
  // The branches have to be if constexpr: std::to_string takes neither a scoped enumeration nor a
  // pipeline handle, so an ordinary if would not compile for those types.
  if constexpr (std::is_enum_v<V>) {
    return std::to_string(static_cast<std::uint64_t>(static_cast<std::underlying_type_t<V>>(v)));
  } else if constexpr (std::is_same_v<V, float>) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
  } else if constexpr (std::is_same_v<V, host::pipeline>) {
    return Hex(v.handle);
  } else {
    return std::to_string(v);
  }
}

// Collects the differences of one element, named by where.
struct Differ {
  // The caller's list, appended to directly. A Differ lives for one element only, and its length
  // says nothing about whether that element differed.
  std::vector<std::string>& out;
  std::string where;

  template <typename V>
  void Field(const char* name, const V& addon, const V& game) {
    // Arrays are compared by their elements, since == on two arrays would compare addresses. They
    // are reported without values; a single field gives both, as in "subobject 3 (rasterizer)
    // cull_mode: 2 (the game's 1)".
    if constexpr (std::is_array_v<V>) {
      if (!std::equal(std::begin(addon), std::end(addon), std::begin(game))) out.push_back(where + " " + name + " differs");
    } else if (!(addon == game)) {
      out.push_back(where + " " + name + ": " + ValueText(addon) + " (the game's " + ValueText(game) + ")");
    }
  }
  void Text(const char* name, const char* addon, const char* game) {
    if (!SameText(addon, game)) out.push_back(where + " " + name + ": " + Shown(addon) + " (the game's " + Shown(game) + ")");
  }
  void Values(const char* name, std::uint32_t count, const std::uint32_t* addon, const std::uint32_t* game) {
    // With no values to compare the pointers do not matter, so a null and a non-null array of
    // length 0 are the same.
    if (count == 0) return;
    if (addon == nullptr || game == nullptr || !std::equal(addon, addon + count, game)) {
      out.push_back(where + " " + name + " differ");
    }
  }
};

bool SameCode(const host::shader_desc& a, const host::shader_desc& b) {
  // The sizes are compared first, so memcmp never reads past the shorter code. Two shaders of size
  // 0 are the same whatever their pointers hold.
  if (a.code_size != b.code_size) return false;
  if (a.code_size == 0) return true;
  return a.code != nullptr && b.code != nullptr && std::memcmp(a.code, b.code, a.code_size) == 0;
}

// Reached only for shaders whose code is the game's; replaced ones are sorted out in Differences,
// so the code itself is not looked at here.
void Compare(Differ& d, const host::shader_desc& a, const host::shader_desc& b) {
  d.Text("entry point", a.entry_point, b.entry_point);
  d.Field("specialisation constants", a.spec_constants, b.spec_constants);
  // The id and value arrays are compared only when the counts agree: each is as long as its own
  // side's count, and reading the longer length would run off the shorter one.
  if (a.spec_constants == b.spec_constants) {
    d.Values("specialisation constant ids", a.spec_constants, a.spec_constant_ids, b.spec_constant_ids);
    d.Values("specialisation constant values", a.spec_constants, a.spec_constant_values, b.spec_constant_values);
  }
}

void Compare(Differ& d, const host::input_element& a, const host::input_element& b) {
  d.Field("location", a.location, b.location);
  // Compared by content, because a proper copy of the semantic lies at another address than the
  // game's.
  d.Text("semantic", a.semantic, b.semantic);
  d.Field("semantic_index", a.semantic_index, b.semantic_index);
  d.Field("format", a.format, b.format);
  d.Field("buffer_binding", a.buffer_binding, b.buffer_binding);
  d.Field("offset", a.offset, b.offset);
  d.Field("stride", a.stride, b.stride);
  d.Field("instance_step_rate", a.instance_step_rate, b.instance_step_rate);
}

void Compare(Differ& d, const host::stream_output_desc& a, const host::stream_output_desc& b) {
  d.Field("rasterized_stream", a.rasterized_stream, b.rasterized_stream);
}

// Compared member by member and not with memcmp: padding bytes may differ between equal
// descriptions, and the message has to name the field. A member added to the structure goes
// unnoticed until it has a line here, which holds for the other overloads too.
void Compare(Differ& d, const host::blend_desc& a, const host::blend_desc& b) {
  d.Field("alpha_to_coverage_enable", a.alpha_to_coverage_enable, b.alpha_to_coverage_enable);
  d.Field("blend_enable", a.blend_enable, b.blend_enable);
  d.Field("logic_op_enable", a.logic_op_enable, b.logic_op_enable);
  d.Field("source_color_blend_factor", a.source_color_blend_factor, b.source_color_blend_factor);
  d.Field("dest_color_blend_factor", a.dest_color_blend_factor, b.dest_color_blend_factor);
  d.Field("color_blend_op", a.color_blend_op, b.color_blend_op);
  d.Field("source_alpha_blend_factor", a.source_alpha_blend_factor, b.source_alpha_blend_factor);
  d.Field("dest_alpha_blend_factor", a.dest_alpha_blend_factor, b.dest_alpha_blend_factor);
  d.Field("alpha_blend_op", a.alpha_blend_op, b.alpha_blend_op);
  d.Field("blend_constant", a.blend_constant, b.blend_constant);
  d.Field("logic_op", a.logic_op, b.logic_op);
  d.Field("render_target_write_mask", a.render_target_write_mask, b.render_target_write_mask);
}

void Compare(Differ& d, const host::rasterizer_desc& a, const host::rasterizer_desc& b) {
  d.Field("fill_mode", a.fill_mode, b.fill_mode);
  d.Field("cull_mode", a.cull_mode, b.cull_mode);
  d.Field("front_counter_clockwise", a.front_counter_clockwise, b.front_counter_clockwise);
  d.Field("depth_bias", a.depth_bias, b.depth_bias);
  d.Field("depth_bias_clamp", a.depth_bias_clamp, b.depth_bias_clamp);
  d.Field("slope_scaled_depth_bias", a.slope_scaled_depth_bias, b.slope_scaled_depth_bias);
  d.Field("depth_clip_enable", a.depth_clip_enable, b.depth_clip_enable);
  d.Field("scissor_enable", a.scissor_enable, b.scissor_enable);
  d.Field("multisample_enable", a.multisample_enable, b.multisample_enable);
  d.Field("antialiased_line_enable", a.antialiased_line_enable, b.antialiased_line_enable);
  d.Field("conservative_rasterization", a.conservative_rasterization, b.conservative_rasterization);
}

void Compare(Differ& d, const host::depth_stencil_desc& a, const host::depth_stencil_desc& b) {
  d.Field("depth_enable", a.depth_enable, b.depth_enable);
  d.Field("depth_write_mask", a.depth_write_mask, b.depth_write_mask);
  d.Field("depth_func", a.depth_func, b.depth_func);
  d.Field("stencil_enable", a.stencil_enable, b.stencil_enable);
  d.Field("front_stencil_read_mask", a.front_stencil_read_mask, b.front_stencil_read_mask);
  d.Field("front_stencil_write_mask", a.front_stencil_write_mask, b.front_stencil_write_mask);
  d.Field("front_stencil_reference_value", a.front_stencil_reference_value, b.front_stencil_reference_value);
  d.Field("front_stencil_func", a.front_stencil_func, b.front_stencil_func);
  d.Field("front_stencil_pass_op", a.front_stencil_pass_op, b.front_stencil_pass_op);
  d.Field("front_stencil_fail_op", a.front_stencil_fail_op, b.front_stencil_fail_op);
  d.Field("front_stencil_depth_fail_op", a.front_stencil_depth_fail_op, b.front_stencil_depth_fail_op);
  d.Field("back_stencil_read_mask", a.back_stencil_read_mask, b.back_stencil_read_mask);
  d.Field("back_stencil_write_mask", a.back_stencil_write_mask, b.back_stencil_write_mask);
  d.Field("back_stencil_reference_value", a.back_stencil_reference_value, b.back_stencil_reference_value);
  d.Field("back_stencil_func", a.back_stencil_func, b.back_stencil_func);
  d.Field("back_stencil_pass_op", a.back_stencil_pass_op, b.back_stencil_pass_op);
  d.Field("back_stencil_fail_op", a.back_stencil_fail_op, b.back_stencil_fail_op);
  d.Field("back_stencil_depth_fail_op", a.back_stencil_depth_fail_op, b.back_stencil_depth_fail_op);
}

void Compare(Differ& d, const host::shader_group& a, const host::shader_group& b) {
  d.Field("type", a.type, b.type);
  // The type decides which member is meaningful, so with different types the members are not
  // compared and the type is the only difference reported.
  if (a.type != b.type) return;
  using G = host::shader_group_type;
  switch (a.type) {
    case G::raygen: d.Field("shader_index", a.raygen.shader_index, b.raygen.shader_index); break;
    case G::miss: d.Field("shader_index", a.miss.shader_index, b.miss.shader_index); break;
    case G::callable: d.Field("shader_index", a.callable.shader_index, b.callable.shader_index); break;
    // Both kinds of hit group keep their indices in hit_group, so they share one comparison.
    case G::hit_group_triangles:
    case G::hit_group_aabbs:
      d.Field("closest_hit_shader_index", a.hit_group.closest_hit_shader_index, b.hit_group.closest_hit_shader_index);
      d.Field("any_hit_shader_index", a.hit_group.any_hit_shader_index, b.hit_group.any_hit_shader_index);
      d.Field("intersection_shader_index", a.hit_group.intersection_shader_index,
              b.hit_group.intersection_shader_index);
      break;
  }
}

template <typename T>
void CompareValue(Differ& d, const T& a, const T& b) {
  d.Field("value", a, b);
}

// Expects equal counts and non-null data on both sides, which Differences has made sure of; the
// loop runs to the game's count and indexes both arrays with it.
template <typename T, typename Each>
void CompareArray(std::vector<std::string>& out, const std::string& where, const host::pipeline_subobject& addon,
                  const host::pipeline_subobject& game, Each each) {
  const auto* a = static_cast<const T*>(addon.data);
  const auto* b = static_cast<const T*>(game.data);
  for (std::uint32_t j = 0; j < game.count; ++j) {
    // The element number is added only when there are several, giving "subobject 2 (formats)
    // element 1" but plain "subobject 4 (samples)" for a single value.
    Differ d{out, game.count == 1 ? where : where + " element " + std::to_string(j)};
    each(d, a[j], b[j]);
  }
}

struct Outcome {
  // Its size is also the score by which CheckAddonPipeline ranks the candidates: fewer differences
  // means a closer original.
  std::vector<std::string> differences;
  std::string replaced;  // the words of the shaders that carry the add-on's code
  // Counts shaders, not subobjects, and settles the choice between candidates with equally many
  // differences.
  int replaced_count = 0;
};

// The same types in the same order are required, so that Differences can walk both arrays with one
// index. A null array never matches, not even with a count of 0.
bool SameShape(std::uint32_t count, const host::pipeline_subobject* subobjects, const PipelineDescription& game) {
  if (count != game.subobjects.size() || subobjects == nullptr) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (subobjects[i].type != game.subobjects[i].type) return false;
  }
  return true;
}

Outcome Differences(const host::pipeline_subobject* subobjects, const PipelineDescription& game) {
  Outcome o;
  for (std::size_t i = 0; i < game.subobjects.size(); ++i) {
    const host::pipeline_subobject& a = subobjects[i];
    const host::pipeline_subobject& b = game.subobjects[i];
    const std::string where = "subobject " + std::to_string(i) + " (" + TypeWord(b.type) + ")";
    // A different count is one difference and ends the subobject, as the add-on's array may be
    // shorter than the game's.
    if (a.count != b.count) {
      o.differences.push_back(where + " count " + std::to_string(a.count) + " (the game's " + std::to_string(b.count) + ")");
      continue;
    }
    // Both counts are 0 here, so the data pointers are not compared: null and non-null mean the
    // same for an empty array.
    if (b.count == 0) continue;
    if ((a.data == nullptr) != (b.data == nullptr)) {
      o.differences.push_back(where + (a.data == nullptr ? " has no data" : " has data the game's has not"));
      continue;
    }
    // Only the case where both are null is left, which is no difference but leaves nothing to
    // read.
    if (a.data == nullptr) continue;
    auto& out = o.differences;
    switch (ElementOf(b.type)) {
      case Element::shader:
        CompareArray<host::shader_desc>(out, where, a, b, [&](Differ& d, const auto& x, const auto& y) {
          // Other code is what an add-on replaces shaders for, so it is noted in replaced and not
          // as a difference. With both the vertex and the pixel shader exchanged, replaced reads
          // "vs,ps" and the count is 2.
          if (!SameCode(x, y)) {
            if (!o.replaced.empty()) o.replaced += ',';
            o.replaced += TypeWord(b.type);
            ++o.replaced_count;
            return;  // the replacement's own code and entry point
          }
          Compare(d, x, y);
        });
        break;
      case Element::input:
        CompareArray<host::input_element>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { Compare(d, x, y); });
        break;
      case Element::stream_output:
        CompareArray<host::stream_output_desc>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { Compare(d, x, y); });
        break;
      case Element::blend:
        CompareArray<host::blend_desc>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { Compare(d, x, y); });
        break;
      case Element::rasterizer:
        CompareArray<host::rasterizer_desc>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { Compare(d, x, y); });
        break;
      case Element::depth_stencil:
        CompareArray<host::depth_stencil_desc>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { Compare(d, x, y); });
        break;
      case Element::topology:
        CompareArray<host::primitive_topology>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { CompareValue(d, x, y); });
        break;
      case Element::format:
        CompareArray<host::format>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { CompareValue(d, x, y); });
        break;
      case Element::number:
        CompareArray<std::uint32_t>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { CompareValue(d, x, y); });
        break;
      case Element::dynamic_state:
        CompareArray<host::dynamic_state>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { CompareValue(d, x, y); });
        break;
      case Element::flags:
        CompareArray<host::pipeline_flags>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { CompareValue(d, x, y); });
        break;
      case Element::library:
        CompareArray<host::pipeline>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { CompareValue(d, x, y); });
        break;
      case Element::group:
        CompareArray<host::shader_group>(out, where, a, b, [](Differ& d, const auto& x, const auto& y) { Compare(d, x, y); });
        break;
      case Element::other:
        break;
    }
  }
  return o;
}

// Every pointer in a description, with where it sits.
template <typename F>
void ForEachPointer(std::uint32_t count, const host::pipeline_subobject* subobjects, F f) {
  // Null pointers are passed on as well, and the callback has to skip them. The pointers are only
  // reported; beyond the subobject and element arrays, nothing they lead to is read.
  f(static_cast<const void*>(subobjects), std::string("the subobject array"));
  for (std::uint32_t i = 0; i < count && subobjects != nullptr; ++i) {
    const host::pipeline_subobject& s = subobjects[i];
    const std::string where = "subobject " + std::to_string(i) + " (" + TypeWord(s.type) + ")";
    f(static_cast<const void*>(s.data), where + " data");
    if (s.data == nullptr) continue;
    for (std::uint32_t j = 0; j < s.count; ++j) {
      const std::string element = s.count == 1 ? where : where + " element " + std::to_string(j);
      // Among the known elements, shaders and input elements are the ones followed for pointers of
      // their own; for the others the data pointer is the whole story.
      if (ElementOf(s.type) == Element::shader) {
        const auto& shader = static_cast<const host::shader_desc*>(s.data)[j];
        f(shader.code, element + " code");
        f(static_cast<const void*>(shader.entry_point), element + " entry point");
        f(static_cast<const void*>(shader.spec_constant_ids), element + " specialisation constant ids");
        f(static_cast<const void*>(shader.spec_constant_values), element + " specialisation constant values");
      } else if (ElementOf(s.type) == Element::input) {
        f(static_cast<const void*>(static_cast<const host::input_element*>(s.data)[j].semantic), element + " semantic");
      }
    }
  }
}

void Fail(const std::string& line) {
  // Emitted before State().lock is taken, so the lock covers only the counter and is not held
  // during the output.
  Emit("host ERROR: " + line);
  std::lock_guard guard(State().lock);
  ++State().failures;
}

}  // namespace

// ---- Descriptions ---------------------------------------------------------------------------

template <typename T>
T* PipelineDescription::Add(std::deque<std::vector<T>>& into, host::pipeline_subobject_type type, std::vector<T> values) {
  // Stored first and its address taken afterwards, because the subobject has to point at the final
  // block. Later additions to the deque leave the block in place, so the pointer stays good as the
  // description grows.
  std::vector<T>& block = into.emplace_back(std::move(values));
  subobjects.push_back({type, static_cast<std::uint32_t>(block.size()), block.empty() ? nullptr : block.data()});
  return block.empty() ? nullptr : block.data();
}

// The body of Add stands in this source file, so other files can use it only for the element types
// instantiated below. A new type has to be added to the list, or its callers fail to link.
#define HOSTSIM_DESCRIPTION_ARRAY(T) \
  template T* PipelineDescription::Add<T>(std::deque<std::vector<T>>&, host::pipeline_subobject_type, std::vector<T>);
HOSTSIM_DESCRIPTION_ARRAY(host::shader_desc)
HOSTSIM_DESCRIPTION_ARRAY(host::input_element)
HOSTSIM_DESCRIPTION_ARRAY(host::stream_output_desc)
HOSTSIM_DESCRIPTION_ARRAY(host::blend_desc)
HOSTSIM_DESCRIPTION_ARRAY(host::rasterizer_desc)
HOSTSIM_DESCRIPTION_ARRAY(host::depth_stencil_desc)
HOSTSIM_DESCRIPTION_ARRAY(host::primitive_topology)
HOSTSIM_DESCRIPTION_ARRAY(host::format)
HOSTSIM_DESCRIPTION_ARRAY(host::dynamic_state)
HOSTSIM_DESCRIPTION_ARRAY(host::pipeline_flags)
HOSTSIM_DESCRIPTION_ARRAY(std::uint32_t)
HOSTSIM_DESCRIPTION_ARRAY(host::pipeline)
HOSTSIM_DESCRIPTION_ARRAY(host::shader_group)
#undef HOSTSIM_DESCRIPTION_ARRAY

void PipelineDescription::AddGuardedLibraries(const std::vector<host::pipeline>& handles) {
  auto* first = static_cast<host::pipeline*>(os::BlockBeforeGuardPage(handles.size() * sizeof(host::pipeline)));
  // Checked before the description is touched, so a failed allocation leaves it without a
  // half-entered subobject.
  if (first == nullptr) throw std::runtime_error("no pages for a guarded array");
  std::copy(handles.begin(), handles.end(), first);
  // Recorded with its number of handles, as the bare pointer carries no length and ForEachBlock
  // needs the size to register and overwrite the block.
  guarded_libraries.emplace_back(first, handles.size());
  subobjects.push_back({host::pipeline_subobject_type::libraries, static_cast<std::uint32_t>(handles.size()),
                        handles.empty() ? nullptr : first});
}

// The pointer stays valid because the deque does not move its strings. In a vector, growth could
// move a short text that is stored inside the string object itself.
const char* PipelineDescription::Text(const std::string& text) { return texts.emplace_back(text).c_str(); }

const void* PipelineDescription::Code(const void* bytes, std::size_t size) {
  // Missing or empty code stays null and makes no block, so a shader without code is still one in
  // the copy.
  if (bytes == nullptr || size == 0) return nullptr;
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  return code.emplace_back(first, first + size).data();
}

std::unique_ptr<PipelineDescription> DeepCopy(std::uint32_t count, const host::pipeline_subobject* subobjects) {
  auto d = std::make_unique<PipelineDescription>();
  for (std::uint32_t i = 0; i < count && subobjects != nullptr; ++i) {
    const host::pipeline_subobject& s = subobjects[i];
    switch (ElementOf(s.type)) {
      case Element::shader: {
        std::vector<host::shader_desc> shaders = Elements<host::shader_desc>(s);
        for (host::shader_desc& shader : shaders) {
          // shaders is already a copy of the array, so redirecting its pointers leaves the source
          // untouched. This has to come before Add, which moves the vector into the description.
          shader.code = d->Code(shader.code, shader.code_size);
          if (shader.entry_point != nullptr) shader.entry_point = d->Text(shader.entry_point);
          const std::uint32_t n = shader.spec_constants;
          if (shader.spec_constant_ids != nullptr && n != 0) {
            // Ids and values become separate blocks in the same deque, each of the shader's own
            // count.
            shader.spec_constant_ids =
                d->spec_constants.emplace_back(shader.spec_constant_ids, shader.spec_constant_ids + n).data();
          }
          if (shader.spec_constant_values != nullptr && n != 0) {
            shader.spec_constant_values =
                d->spec_constants.emplace_back(shader.spec_constant_values, shader.spec_constant_values + n).data();
          }
        }
        d->Add(d->shaders, s.type, std::move(shaders));
        break;
      }
      case Element::input: {
        std::vector<host::input_element> elements = Elements<host::input_element>(s);
        for (host::input_element& e : elements) {
          if (e.semantic != nullptr) e.semantic = d->Text(e.semantic);
        }
        d->Add(d->inputs, s.type, std::move(elements));
        break;
      }
      case Element::stream_output: d->Add(d->stream_outputs, s.type, Elements<host::stream_output_desc>(s)); break;
      case Element::blend: d->Add(d->blends, s.type, Elements<host::blend_desc>(s)); break;
      case Element::rasterizer: d->Add(d->rasterizers, s.type, Elements<host::rasterizer_desc>(s)); break;
      case Element::depth_stencil: d->Add(d->depth_stencils, s.type, Elements<host::depth_stencil_desc>(s)); break;
      case Element::topology: d->Add(d->topologies, s.type, Elements<host::primitive_topology>(s)); break;
      case Element::format: d->Add(d->formats, s.type, Elements<host::format>(s)); break;
      case Element::number: d->Add(d->numbers, s.type, Elements<std::uint32_t>(s)); break;
      case Element::dynamic_state: d->Add(d->dynamic_states, s.type, Elements<host::dynamic_state>(s)); break;
      case Element::flags: d->Add(d->flags, s.type, Elements<host::pipeline_flags>(s)); break;
      case Element::library: d->Add(d->libraries, s.type, Elements<host::pipeline>(s)); break;
      case Element::group: d->Add(d->groups, s.type, Elements<host::shader_group>(s)); break;
      case Element::other: d->subobjects.push_back(s); break;  // nothing known to copy
    }
    // Add takes the count from the vector, which is empty when the data was null. Setting it back
    // keeps a subobject of count 3 without data as just that, so the comparison sees what the game
    // really passed.
    d->subobjects.back().count = s.count;
  }
  return d;
}

// ---- The game's side ----------------------------------------------------------------------

void GameHandsOver(const SimDevice& device, const std::string& name, const PipelineDescription& description) {
  Registry& game = Game();
  // Made before the lock is taken, which keeps the copying of whole shaders out of the locked
  // section.
  auto copy = DeepCopy(static_cast<std::uint32_t>(description.subobjects.size()), description.subobjects.data());
  std::lock_guard guard(game.lock);
  Original& original = game.originals.emplace_back(Original{&device, name, std::move(copy)});
  // The cast is needed only because ForEachBlock takes a mutable description; this callback reads
  // addresses and sizes and changes nothing. The blocks entered are the game's own, not those of
  // the copy.
  ForEachBlock(const_cast<PipelineDescription&>(description), [&](void* first, std::size_t bytes, bool text) {
    const auto begin = reinterpret_cast<std::uintptr_t>(first);
    // An entry already at this address is replaced and counts as live again, so a block handed
    // over a second time is reported under the latest pipeline's name.
    game.regions[begin] = {begin + bytes, &original.name, text, false};
  });
}

void GameLetsGo(std::unique_ptr<PipelineDescription> description) {
  Registry& game = Game();
  std::lock_guard guard(game.lock);
  ForEachBlock(*description, [&](void* first, std::size_t bytes, bool text) {
    // A text keeps its terminator, so that a stale semantic still reads as a
    // (wrong) text of the same length rather than running on.
    std::memset(first, 0xDD, text ? bytes - 1 : bytes);
    const auto it = game.regions.find(reinterpret_cast<std::uintptr_t>(first));
    // Only blocks that were handed over have a region to mark; the others are overwritten all the
    // same.
    if (it != game.regions.end()) it->second.freed = true;
  });
  // Last, since the callback above still works on the description. Moving the unique_ptr does not
  // move the blocks, so their addresses in the map stay right.
  game.released.push_back(std::move(description));
}

// Keeps the address of the name, not a copy, so a temporary must not be passed. The destructor
// clears the name and does not bring back an earlier one, so there is to be one of these at a time
// on a thread.
RaisingInit::RaisingInit(const std::string& name) { g_raising_init = &name; }
RaisingInit::~RaisingInit() { g_raising_init = nullptr; }

// ---- The add-on's side --------------------------------------------------------------------

void CheckAddonPipeline(const SimDevice& device, std::uint32_t count, const host::pipeline_subobject* subobjects) {
  Registry& game = Game();
  // Messages are collected under the registry's lock and written after it is released, so neither
  // the output nor State().lock is ever waited for while it is held.
  std::vector<std::string> lines, errors;
  {
    std::lock_guard guard(game.lock);
    const Original* chosen = nullptr;
    Outcome best;
    // Goes from the newest to the oldest. The comparison below replaces the choice only for a
    // strictly better one, so among equals the most recent pipeline wins.
    for (auto it = game.originals.rbegin(); it != game.originals.rend(); ++it) {
      if (it->device != &device || !SameShape(count, subobjects, *it->copy)) continue;
      // While an init event is raised for a named pipeline, that pipeline is the reference even if
      // another is closer, and the search ends. If no candidate has the name, the closest one is
      // used as usual.
      if (g_raising_init != nullptr && it->name == *g_raising_init) {
        chosen = &*it;
        best = Differences(subobjects, *it->copy);
        break;
      }
      Outcome o = Differences(subobjects, *it->copy);
      // Differences weigh more than replacements: a candidate with no differences and 2 replaced
      // shaders beats one with 1 difference and none replaced, but loses to one with no
      // differences and 1 replaced.
      if (chosen == nullptr || o.differences.size() < best.differences.size() ||
          (o.differences.size() == best.differences.size() && o.replaced_count < best.replaced_count)) {
        chosen = &*it;
        best = std::move(o);
      }
    }
    // No original of this device has the same shape, so the description is the add-on's own and
    // there is nothing to hold it against.
    if (chosen == nullptr) return;
    const std::string from = "the add-on's description from " + chosen->name + "'s";
    for (const std::string& difference : best.differences) errors.push_back(from + " differs at " + difference);
    // Looks at the add-on's description itself, and in the game's memory of all pipelines: the
    // region found may belong to another one than the original chosen above, so the message names
    // both.
    ForEachPointer(count, subobjects, [&](const void* pointer, const std::string& where) {
      if (pointer == nullptr) return;
      const Region* region = RegionAt(game, pointer);
      if (region == nullptr) return;
      errors.push_back(from + " points into the game's " + (region->freed ? "freed " : "") + "description of " +
                       *region->name + " at " + where);
    });
    // The line of success appears only when neither a difference nor a pointer was found. Replaced
    // shaders do not prevent it; they are listed, as in "the game's but for vs,ps".
    if (errors.empty()) {
      lines.push_back("host compared the add-on's description with " + chosen->name + "'s: the game's" +
                      (best.replaced.empty() ? std::string(" throughout") : " but for " + best.replaced) +
                      ", nothing in the game's memory");
    }
  }
  for (const std::string& line : lines) Emit(line);
  for (const std::string& error : errors) Fail(error);
}

}  // namespace hostsim
