/*
 * Works on lists of pipeline subobjects in two ways: lookups that turn types and stage bits into
 * kinds, bits and names, and deep copies that own their memory. Copying and freeing both ask
 * LayoutOf how a type's data is laid out, so one table decides what is duplicated and what is
 * later released. DeepCopy runs CopyOne on each entry and undoes its work with FreeOne when an
 * allocation throws. ReplaceCode then swaps shader code inside such a copy, and FreeCopy releases
 * it; all of them must be given the same allocator. Nothing here keeps state between calls.
 */
#include "utils/pipeline/pipeline_description.hpp"

#include <cstring>
#include <new>

#include "host/type_helpers.hpp"

namespace utils::pipeline_description {

namespace {

using T = host::pipeline_subobject_type;
namespace stage = host::pipeline_stage;

// The vote of one subobject type: shaders and fixed-function state vote for
// the pipeline kind they belong to; dynamic states and the flags belong to
// every kind and do not vote.
std::uint8_t Vote(T type) {
  switch (type) {
    case T::vertex_shader: case T::hull_shader: case T::domain_shader: case T::geometry_shader:
    case T::pixel_shader: case T::input_layout: case T::stream_output_state: case T::blend_state:
    case T::rasterizer_state: case T::depth_stencil_state: case T::primitive_topology:
    case T::depth_stencil_format: case T::render_target_formats: case T::sample_mask:
    case T::sample_count: case T::viewport_count: case T::max_vertex_count:
    case T::amplification_shader: case T::mesh_shader:
      return kind::graphics;
    case T::compute_shader:
      return kind::compute;
    case T::raygen_shader: case T::any_hit_shader: case T::closest_hit_shader: case T::miss_shader:
    case T::intersection_shader: case T::callable_shader: case T::libraries: case T::shader_groups:
      return kind::ray_tracing;
    // Dynamic states, the payload, attribute and recursion limits, and the flags end here with 0,
    // which KindOf skips. A list of only such entries therefore has no kind.
    default:
      return kind::unknown;
  }
}

// How a subobject's data is copied, and the size of one of its elements (the
// data points to count of them).
enum class Copy { kept, shaders, input_elements, plain };
// Read by both CopyOne and FreeOne. Changing a type's row changes how its block is made and how it
// is taken apart together, which keeps the two in step.
struct DataLayout {
  // With plain, only the bytes are duplicated: a pointer inside an element would still lead to the
  // source's memory. A type whose elements own texts or arrays needs a mode of its own, as shaders
  // and input elements have.
  Copy copy;
  std::size_t element;
};

// What each type's data points to, as the host declares it; a type this
// table does not know keeps its data pointer.
DataLayout LayoutOf(T type) {
  switch (type) {
    case T::vertex_shader: case T::hull_shader: case T::domain_shader: case T::geometry_shader:
    case T::pixel_shader: case T::compute_shader: case T::amplification_shader: case T::mesh_shader:
    case T::raygen_shader: case T::any_hit_shader: case T::closest_hit_shader: case T::miss_shader:
    case T::intersection_shader: case T::callable_shader:
      return {Copy::shaders, sizeof(host::shader_desc)};
    case T::input_layout: return {Copy::input_elements, sizeof(host::input_element)};
    case T::stream_output_state: return {Copy::plain, sizeof(host::stream_output_desc)};
    case T::blend_state: return {Copy::plain, sizeof(host::blend_desc)};
    case T::rasterizer_state: return {Copy::plain, sizeof(host::rasterizer_desc)};
    case T::depth_stencil_state: return {Copy::plain, sizeof(host::depth_stencil_desc)};
    case T::primitive_topology: return {Copy::plain, sizeof(host::primitive_topology)};
    // Both types share one element size and differ in count: eight render target formats copy as 8
    // * sizeof(host::format) bytes.
    case T::depth_stencil_format:
    case T::render_target_formats: return {Copy::plain, sizeof(host::format)};
    case T::dynamic_pipeline_states: return {Copy::plain, sizeof(host::dynamic_state)};
    // The handles are copied, not the library pipelines they name, so those must outlive the use
    // of the copy.
    case T::libraries: return {Copy::plain, sizeof(host::pipeline)};
    case T::shader_groups: return {Copy::plain, sizeof(host::shader_group)};
    case T::flags: return {Copy::plain, sizeof(host::pipeline_flags)};
    case T::sample_mask: case T::sample_count: case T::viewport_count: case T::max_vertex_count:
    case T::max_payload_size: case T::max_attribute_size: case T::max_recursion_depth:
      return {Copy::plain, sizeof(std::uint32_t)};
    // Size 0 is never used: CopyOne and FreeOne both return early on kept, so such data is neither
    // duplicated nor freed.
    default: return {Copy::kept, 0};
  }
}

// Shader subobjects hold one description; an array of them (ray-tracing
// libraries may bring several) is copied whole.
std::uint32_t ShaderCount(const host::pipeline_subobject& s) { return s.count == 0 ? 1 : s.count; }

// A request for 0 bytes becomes 1, because an allocator such as malloc may answer 0 with null,
// which would be taken here for memory running out. Callers never see null.
void* Alloc(const Allocator& a, std::size_t bytes) {
  void* block = a.alloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// The length includes the terminating NUL: "main" takes 5 bytes.
char* Duplicate(const Allocator& a, const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Alloc(a, n));
  std::memcpy(copy, text, n);
  return copy;
}

// With n of 0 this still returns a block of its own, so an empty array keeps a non-null data
// pointer that FreeOne releases.
void* DuplicateBytes(const Allocator& a, const void* bytes, std::size_t n) {
  void* copy = Alloc(a, n);
  std::memcpy(copy, bytes, n);
  return copy;
}

// The arrays a shader description points to are the game's: each gets a
// copy of its own. Fields are set one by one, so that a failure leaves only
// our own blocks (or none) for FreeShader.
void CopyShader(host::shader_desc& out, const host::shader_desc& given, const Allocator& a) {
  // Takes over the plain fields, such as code_size and the number of constants. The four pointers
  // must be nulled before the first allocation, or a throw would leave the game's pointers here
  // for FreeShader to free.
  out = given;
  out.code = nullptr;
  out.entry_point = nullptr;
  out.spec_constant_ids = nullptr;
  out.spec_constant_values = nullptr;
  // An empty entry point is stored as null, the same as a missing one.
  if (given.entry_point != nullptr && given.entry_point[0] != '\0') out.entry_point = Duplicate(a, given.entry_point);
  if (given.code_size != 0 && given.code != nullptr) out.code = DuplicateBytes(a, given.code, given.code_size);
  // Ids and values are parallel arrays of the same length: 3 constants give 12 bytes for each.
  const std::size_t constants = sizeof(std::uint32_t) * given.spec_constants;
  if (given.spec_constants != 0 && given.spec_constant_ids != nullptr) {
    out.spec_constant_ids = static_cast<const std::uint32_t*>(DuplicateBytes(a, given.spec_constant_ids, constants));
  }
  if (given.spec_constants != 0 && given.spec_constant_values != nullptr) {
    out.spec_constant_values =
        static_cast<const std::uint32_t*>(DuplicateBytes(a, given.spec_constant_values, constants));
  }
}

// Fields that were absent or not yet copied are null and are passed on all the same, so the
// allocator's free must accept null.
void FreeShader(host::shader_desc& desc, const Allocator& a) {
  a.free(const_cast<char*>(desc.entry_point));
  a.free(const_cast<void*>(desc.code));
  a.free(const_cast<std::uint32_t*>(desc.spec_constant_ids));
  a.free(const_cast<std::uint32_t*>(desc.spec_constant_values));
  desc.entry_point = nullptr;
  desc.code = nullptr;
  desc.spec_constant_ids = nullptr;
  desc.spec_constant_values = nullptr;
}

// Copies one subobject's data in place of its pointer; on failure the
// subobject holds what was made so far, for FreeOne.
void CopyOne(host::pipeline_subobject& s, const Allocator& a) {
  const DataLayout layout = LayoutOf(s.type);
  if (layout.copy == Copy::kept || s.data == nullptr) return;
  const void* source = s.data;
  // Cleared before anything is allocated: if the first allocation throws, FreeOne finds null and
  // leaves the game's block alone.
  s.data = nullptr;
  switch (layout.copy) {
    case Copy::shaders: {
      // A count of 0 is read as one shader, but s.count itself stays 0. FreeOne has to go through
      // ShaderCount too, or that single description's blocks would leak.
      const std::uint32_t n = ShaderCount(s);
      // Zeroed first: FreeOne may meet any of them before it was filled.
      auto* descs = static_cast<host::shader_desc*>(Alloc(a, layout.element * n));
      for (std::uint32_t i = 0; i < n; ++i) new (descs + i) host::shader_desc{};
      // Attached before the descriptions are filled, so that a throw from CopyShader leaves the
      // array reachable. With 3 shaders and a failure in the second, FreeOne frees the first
      // whole, the second as far as it got, and the third as nulls.
      s.data = descs;
      const auto* given = static_cast<const host::shader_desc*>(source);
      for (std::uint32_t i = 0; i < n; ++i) CopyShader(descs[i], given[i], a);
      return;
    }
    case Copy::input_elements: {
      auto* elements = static_cast<host::input_element*>(DuplicateBytes(a, source, layout.element * s.count));
      // The semantics are the game's texts: null them first so that a failure frees only ours.
      for (std::uint32_t i = 0; i < s.count; ++i) elements[i].semantic = nullptr;
      // Attached before the texts are duplicated, for the same reason as the shader array above.
      s.data = elements;
      const auto* given = static_cast<const host::input_element*>(source);
      for (std::uint32_t i = 0; i < s.count; ++i) {
        if (given[i].semantic != nullptr) elements[i].semantic = Duplicate(a, given[i].semantic);
      }
      return;
    }
    case Copy::plain:
      s.data = DuplicateBytes(a, source, layout.element * s.count);
      return;
    case Copy::kept:
      return;
  }
}

void FreeOne(host::pipeline_subobject& s, const Allocator& a) {
  const DataLayout layout = LayoutOf(s.type);
  if (layout.copy == Copy::kept || s.data == nullptr) return;  // not ours
  if (layout.copy == Copy::shaders) {
    auto* descs = static_cast<host::shader_desc*>(s.data);
    for (std::uint32_t i = 0; i < ShaderCount(s); ++i) FreeShader(descs[i], a);
  } else if (layout.copy == Copy::input_elements) {
    auto* elements = static_cast<host::input_element*>(s.data);
    for (std::uint32_t i = 0; i < s.count; ++i) a.free(const_cast<char*>(elements[i].semantic));
  }
  // The outer block goes last, because the pointers to the inner blocks are stored in it.
  a.free(s.data);
  s.data = nullptr;
}

}  // namespace

// Vertex shader, blend state and flags give 1, 1 and no vote, hence graphics. A vertex and a
// compute shader give 1 and 2, hence unknown, and the walk stops at the first disagreement. A null
// list counts as empty.
std::uint8_t KindOf(std::uint32_t count, const host::pipeline_subobject* subobjects) {
  std::uint8_t common = kind::unknown;
  for (std::uint32_t i = 0; i < count && subobjects != nullptr; ++i) {
    const std::uint8_t vote = Vote(subobjects[i].type);
    if (vote == kind::unknown) continue;
    if (common == kind::unknown) common = vote;
    else if (common != vote) return kind::unknown;
  }
  return common;
}

// Ray-tracing shader types have no row in the table, so they get 0 as well.
std::uint32_t StageOf(host::pipeline_subobject_type type) {
  for (const StageRow& row : kStageTable) {
    if (row.type == type) return row.stage;
  }
  return 0;
}

// Looks at the first description only, even when the subobject brings an array. The result is
// writable although the subobject is const, and DropSourceTerminators relies on that to shorten
// the size in place.
host::shader_desc* HashableShader(const host::pipeline_subobject& subobject) {
  if (!host::IsShaderSubobject(subobject.type) || subobject.data == nullptr) return nullptr;
  auto* desc = static_cast<host::shader_desc*>(subobject.data);
  return desc->code != nullptr && desc->code_size != 0 ? desc : nullptr;
}

// The names are literals and need no freeing. The cases are the types LayoutOf lists, so a type
// added to the host needs a row in both, and one in Vote if it tells the kind.
const char* SubobjectTypeName(host::pipeline_subobject_type type) {
  switch (type) {
    case T::vertex_shader: return "vertex_shader";
    case T::hull_shader: return "hull_shader";
    case T::domain_shader: return "domain_shader";
    case T::geometry_shader: return "geometry_shader";
    case T::pixel_shader: return "pixel_shader";
    case T::compute_shader: return "compute_shader";
    case T::input_layout: return "input_layout";
    case T::stream_output_state: return "stream_output_state";
    case T::blend_state: return "blend_state";
    case T::rasterizer_state: return "rasterizer_state";
    case T::depth_stencil_state: return "depth_stencil_state";
    case T::primitive_topology: return "primitive_topology";
    case T::depth_stencil_format: return "depth_stencil_format";
    case T::render_target_formats: return "render_target_formats";
    case T::sample_mask: return "sample_mask";
    case T::sample_count: return "sample_count";
    case T::viewport_count: return "viewport_count";
    case T::dynamic_pipeline_states: return "dynamic_pipeline_states";
    case T::max_vertex_count: return "max_vertex_count";
    case T::amplification_shader: return "amplification_shader";
    case T::mesh_shader: return "mesh_shader";
    case T::raygen_shader: return "raygen_shader";
    case T::any_hit_shader: return "any_hit_shader";
    case T::closest_hit_shader: return "closest_hit_shader";
    case T::miss_shader: return "miss_shader";
    case T::intersection_shader: return "intersection_shader";
    case T::callable_shader: return "callable_shader";
    case T::libraries: return "libraries";
    case T::shader_groups: return "shader_groups";
    case T::max_payload_size: return "max_payload_size";
    case T::max_attribute_size: return "max_attribute_size";
    case T::max_recursion_depth: return "max_recursion_depth";
    case T::flags: return "flags";
    default: return "unknown";
  }
}

// Compares the whole value, not single bits: a mix of stages without a row of its own comes back
// as "unknown".
const char* StageName(std::uint32_t value) {
  // Where two of the host's names share a value (compute_shader and
  // all_compute, ray_tracing_shader and all_ray_tracing), the row here is the
  // name the log lines use.
  static constexpr struct {
    std::uint32_t stage;
    const char* name;
  } kNames[] = {
      {stage::input_assembler, "input_assembler"},
      {stage::stream_output, "stream_output"},
      {stage::vertex_shader, "vertex_shader"},
      {stage::hull_shader, "hull_shader"},
      {stage::domain_shader, "domain_shader"},
      {stage::geometry_shader, "geometry_shader"},
      {stage::pixel_shader, "pixel_shader"},
      {stage::rasterizer, "rasterizer"},
      {stage::depth_stencil, "depth_stencil"},
      {stage::output_merger, "output_merger"},
      {stage::all_graphics, "all_graphics"},
      {stage::compute_shader, "compute_shader"},
      {stage::all_shader_stages, "all_shader_stages"},
      {stage::amplification_shader, "amplification_shader"},
      {stage::mesh_shader, "mesh_shader"},
      {stage::all_ray_tracing, "all_ray_tracing"},
      {stage::all, "all"},
  };
  for (const auto& row : kNames) {
    if (row.stage == value) return row.name;
  }
  return "unknown";
}

void DeepCopy(std::uint32_t count, const host::pipeline_subobject* subobjects, host::pipeline_subobject* out,
              const Allocator& allocator) {
  // Leaves out untouched, so the caller must not read entries it has not set itself.
  if (count == 0 || subobjects == nullptr) return;
  // A shallow pass first: CopyOne reads the type, count and source pointer from out[i] and then
  // replaces that pointer.
  for (std::uint32_t i = 0; i < count; ++i) out[i] = subobjects[i];
  // Declared outside the try block so that the handler knows where copying stopped.
  std::uint32_t i = 0;
  try {
    for (; i < count; ++i) CopyOne(out[i], allocator);
  } catch (...) {
    // out[i] holds its partial copy; the ones after it still point at the game's data.
    for (std::uint32_t j = 0; j <= i && j < count; ++j) FreeOne(out[j], allocator);
    // With 5 entries and a failure at index 2, entries 0 to 2 were freed above while 3 and 4 still
    // hold the game's pointers. Nulling all five, kept types included, means a later FreeCopy on
    // out frees nothing.
    for (std::uint32_t j = 0; j < count; ++j) out[j].data = nullptr;
    throw;
  }
}

// Freed entries have null data, so a second call passes over them. Kept types retain their
// pointer.
void FreeCopy(std::uint32_t count, host::pipeline_subobject* copy, const Allocator& allocator) {
  for (std::uint32_t i = 0; i < count && copy != nullptr; ++i) FreeOne(copy[i], allocator);
}

// Both new blocks are made before the old ones are freed, so a throw leaves the subobject as it
// was. The type is not checked: the data must be a shader description from DeepCopy, and only the
// first of an array is changed. Specialisation constants stay.
void ReplaceCode(host::pipeline_subobject& copied, const void* code, std::size_t size, bool vulkan,
                 const Allocator& allocator) {
  auto* desc = static_cast<host::shader_desc*>(copied.data);
  if (desc == nullptr) return;
  char* entry = vulkan ? Duplicate(allocator, "main") : nullptr;
  void* bytes = nullptr;
  if (size != 0 && code != nullptr) {
    try {
      bytes = DuplicateBytes(allocator, code, size);
    } catch (...) {
      // The entry text does not belong to the description yet, so nobody else would free it.
      // Outside Vulkan it is null.
      allocator.free(entry);
      throw;
    }
  }
  allocator.free(const_cast<char*>(desc->entry_point));
  allocator.free(const_cast<void*>(desc->code));
  desc->entry_point = entry;
  desc->code = bytes;
  // Null code with a non-zero size is recorded as size 0, so HashableShader then reports no code.
  desc->code_size = bytes != nullptr ? size : 0;
}

// A source of 'a', 'b', 0, 0 goes from size 4 to 2. One made only of NULs reaches 0, after which
// HashableShader no longer returns it. The sizes change through the const list, since the
// descriptions lie behind its data pointers.
void DropSourceTerminators(std::uint32_t count, const host::pipeline_subobject* copy) {
  for (std::uint32_t i = 0; i < count && copy != nullptr; ++i) {
    host::shader_desc* desc = HashableShader(copy[i]);
    if (desc == nullptr) continue;
    const auto* bytes = static_cast<const std::uint8_t*>(desc->code);
    while (desc->code_size != 0 && bytes[desc->code_size - 1] == 0) --desc->code_size;
  }
}

}  // namespace utils::pipeline_description
