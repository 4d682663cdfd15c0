/*
 * Classifies and names pipeline subobjects by their numeric type, and makes, edits and frees deep
 * copies of them. DeepCopy first copies the array shallowly, then CopyOne swaps each borrowed data
 * pointer for an allocated block; FreeCopy undoes this through FreeOne. Both sides pick a block's
 * shape from IsCopiedShader and ElementSize, so a type must be classified the same way when it is
 * freed as when it was copied. Throughout, a borrowed pointer is nulled before an allocation that
 * can throw, so that cleanup frees only blocks of the copy.
 */
#include "utils/pipeline/pipeline_description.hpp"

#include <cstring>
#include <new>

#include "host/type_helpers.hpp"

namespace utils::pipeline_description {

namespace {

using T = host::pipeline_subobject_type;

constexpr std::uint32_t Raw(T type) { return static_cast<std::uint32_t>(type); }

// The vote of one subobject type, 0 for none.
std::uint8_t Vote(std::uint32_t t) {
  if ((t >= 1 && t <= 5) || (t >= 7 && t <= 17) || (t >= 19 && t <= 21)) return kind::graphics;
  if (t == 6) return kind::compute;
  if (t >= 22 && t <= 29) return kind::ray_tracing;
  return kind::unknown;
}

// Size of one element of a non-shader data block, by type; 0: the data
// pointer is kept as it is.
std::size_t ElementSize(std::uint32_t t) {
  // Bytes per element, multiplied by the subobject's count: three render target formats (type 14)
  // take 12 bytes. The sizes must match the host's layouts, or CopyOne copies too little or reads
  // past the source.
  switch (t) {
    case 7: return 40;  // input-layout element
    case 9: return 268;
    case 10: return 32;
    case 11: return 48;
    case 28:
    case 29: return 16;
    case 8:
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
    case 30: case 31: case 32: case 33: return 4;
    default: return 0;
  }
}

// Wider than the types HashableShader accepts: the ray-tracing shaders 22 to 27 are copied as
// shader descriptions too.
bool IsCopiedShader(std::uint32_t t) { return (t >= 1 && t <= 6) || (t >= 20 && t <= 27); }

// An input-layout element: the semantic text comes first.
constexpr std::size_t kSemanticOffset = 0;

void* Alloc(const Allocator& a, std::size_t bytes) {
  // An empty block still asks for one byte, so null can only mean failure and a copied subobject
  // with a count of 0 keeps a non-null pointer.
  void* block = a.alloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

char* Duplicate(const Allocator& a, const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Alloc(a, n));
  std::memcpy(copy, text, n);
  return copy;
}

void* DuplicateBytes(const Allocator& a, const void* bytes, std::size_t n) {
  void* copy = Alloc(a, n);
  std::memcpy(copy, bytes, n);
  return copy;
}

// Copies one subobject's data in place of its pointer; on failure the
// subobject holds what was made so far, for FreeOne.
void CopyOne(host::pipeline_subobject& s, const Allocator& a) {
  const std::uint32_t t = Raw(s.type);
  if (t < 1 || t > 33 || s.data == nullptr) return;
  const void* source = s.data;
  if (IsCopiedShader(t)) {
    // If the allocation below throws, FreeOne must find null here and not the game's description.
    s.data = nullptr;
    auto* desc = static_cast<host::shader_desc*>(Alloc(a, sizeof(host::shader_desc)));
    std::memcpy(static_cast<void*>(desc), source, sizeof(host::shader_desc));
    // The bytewise copy brought the source's own pointers along. Both are cleared before the
    // description is attached to the subobject, so a failure in either duplication leaves only
    // null or owned pointers for FreeOne.
    desc->entry_point = nullptr;
    const void* code = desc->code;
    desc->code = nullptr;
    s.data = desc;
    const auto* given = static_cast<const host::shader_desc*>(source);
    // An empty entry point is stored as null, the same as a missing one.
    if (given->entry_point != nullptr && given->entry_point[0] != '\0') {
      desc->entry_point = Duplicate(a, given->entry_point);
    }
    if (desc->code_size != 0 && code != nullptr) desc->code = DuplicateBytes(a, code, desc->code_size);
    return;
  }
  const std::size_t element = ElementSize(t);
  if (element == 0) return;
  s.data = nullptr;
  const std::size_t bytes = element * s.count;
  s.data = DuplicateBytes(a, source, bytes);
  if (t == 7) {
    // Semantics are duplicated too; null them first so a failure frees only ours.
    auto* base = static_cast<unsigned char*>(s.data);
    // With three elements and a failure on the second text, the first holds our copy and the other
    // two hold null, so FreeOne never releases a text of the game.
    for (std::uint32_t i = 0; i < s.count; ++i) std::memset(base + i * element + kSemanticOffset, 0, sizeof(char*));
    const auto* from = static_cast<const unsigned char*>(source);
    for (std::uint32_t i = 0; i < s.count; ++i) {
      const char* semantic;
      // Elements are handled as raw bytes, so the pointer is moved with memcpy instead of through
      // a cast.
      std::memcpy(&semantic, from + i * element + kSemanticOffset, sizeof semantic);
      if (semantic == nullptr) continue;
      char* copy = Duplicate(a, semantic);
      std::memcpy(base + i * element + kSemanticOffset, &copy, sizeof copy);
    }
  }
}

void FreeOne(host::pipeline_subobject& s, const Allocator& a) {
  const std::uint32_t t = Raw(s.type);
  if (t < 1 || t > 33 || s.data == nullptr) return;
  if (IsCopiedShader(t)) {
    auto* desc = static_cast<host::shader_desc*>(s.data);
    // Either pointer may be null here, so the allocator's free must accept null.
    a.free(const_cast<char*>(desc->entry_point));
    a.free(const_cast<void*>(desc->code));
  } else if (ElementSize(t) == 0) {
    return;  // not ours
  } else if (t == 7) {
    auto* base = static_cast<unsigned char*>(s.data);
    for (std::uint32_t i = 0; i < s.count; ++i) {
      char* semantic;
      // The stride of 40 must stay equal to ElementSize(7), which CopyOne used to lay the elements
      // out.
      std::memcpy(&semantic, base + i * 40 + kSemanticOffset, sizeof semantic);
      a.free(semantic);
    }
  }
  a.free(s.data);
  // A second call on the same subobject then stops at the null check.
  s.data = nullptr;
}

}  // namespace

std::uint8_t KindOf(std::uint32_t count, const host::pipeline_subobject* subobjects) {
  std::uint8_t common = kind::unknown;
  for (std::uint32_t i = 0; i < count && subobjects != nullptr; ++i) {
    const std::uint8_t vote = Vote(Raw(subobjects[i].type));
    if (vote == kind::unknown) continue;
    // The first vote sets the kind and later ones must match it: vertex and pixel shaders give
    // graphics, and a compute shader added to them gives unknown.
    if (common == kind::unknown) common = vote;
    else if (common != vote) return kind::unknown;
  }
  return common;
}

std::uint32_t StageOf(host::pipeline_subobject_type type) {
  for (const StageRow& row : kStageTable) {
    if (row.type == type) return row.stage;
  }
  return 0;
}

host::shader_desc* HashableShader(const host::pipeline_subobject& subobject) {
  if (!host::IsShaderSubobject(subobject.type) || subobject.data == nullptr) return nullptr;
  // This is the subobject's own description, not a copy, so writes through the result change what
  // the subobject points at.
  auto* desc = static_cast<host::shader_desc*>(subobject.data);
  return desc->code != nullptr && desc->code_size != 0 ? desc : nullptr;
}

const char* SubobjectTypeName(host::pipeline_subobject_type type) {
  // Indexed by the type's value, so the order is fixed: 7 is "input_layout" and 33, the last, is
  // "flags".
  static constexpr const char* kNames[] = {
      "unknown",           "vertex_shader",       "hull_shader",          "domain_shader",
      "geometry_shader",   "pixel_shader",        "compute_shader",       "input_layout",
      "stream_output_state", "blend_state",       "rasterizer_state",     "depth_stencil_state",
      "primitive_topology", "depth_stencil_format", "render_target_formats", "sample_mask",
      "sample_count",      "viewport_count",      "dynamic_pipeline_states", "max_vertex_count",
      "amplification_shader", "mesh_shader",      "raygen_shader",        "any_hit_shader",
      "closest_hit_shader", "miss_shader",        "intersection_shader",  "callable_shader",
      "libraries",         "shader_groups",       "max_payload_size",     "max_attribute_size",
      "max_recursion_depth", "flags",
  };
  const std::uint32_t t = Raw(type);
  return t >= 1 && t < sizeof kNames / sizeof kNames[0] ? kNames[t] : "unknown";
}

const char* StageName(std::uint32_t stage) {
  // Matches the whole mask and does not split it: vertex and pixel together, 0x88, give "unknown".
  switch (stage) {
    case 0x2: return "input_assembler";
    case 0x4: return "stream_output";
    case 0x8: return "vertex_shader";
    case 0x10: return "hull_shader";
    case 0x20: return "domain_shader";
    case 0x40: return "geometry_shader";
    case 0x80: return "pixel_shader";
    case 0x100: return "rasterizer";
    case 0x200: return "depth_stencil";
    case 0x400: return "output_merger";
    case 0x7fe: return "all_graphics";
    case 0x800: return "compute_shader";
    case 0x8f8: return "all_shader_stages";
    case 0x80000: return "amplification_shader";
    case 0x100000: return "mesh_shader";
    case 0x200000: return "all_ray_tracing";
    case 0x7fffffff: return "all";
    default: return "unknown";
  }
}

void DeepCopy(std::uint32_t count, const host::pipeline_subobject* subobjects, host::pipeline_subobject* out,
              const Allocator& allocator) {
  // Leaves out untouched, so a caller that may pass nothing must not rely on its contents
  // afterwards.
  if (count == 0 || subobjects == nullptr) return;
  std::memcpy(static_cast<void*>(out), subobjects, sizeof(host::pipeline_subobject) * count);
  std::uint32_t i = 0;
  try {
    for (; i < count; ++i) CopyOne(out[i], allocator);
  } catch (...) {
    // out[i] holds its partial copy; the ones after it still point at the game's data.
    for (std::uint32_t j = 0; j <= i && j < count; ++j) FreeOne(out[j], allocator);
    for (std::uint32_t j = 0; j < count; ++j) out[j].data = nullptr;
    throw;
  }
}

void FreeCopy(std::uint32_t count, host::pipeline_subobject* copy, const Allocator& allocator) {
  for (std::uint32_t i = 0; i < count && copy != nullptr; ++i) FreeOne(copy[i], allocator);
}

// Builds the new entry point and code before releasing the old ones, so if memory runs out the
// subobject keeps its former shader intact. The type is not checked: the subobject must be a
// shader copied by DeepCopy with this same allocator.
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
      allocator.free(entry);
      throw;
    }
  }
  allocator.free(const_cast<char*>(desc->entry_point));
  allocator.free(const_cast<void*>(desc->code));
  desc->entry_point = entry;
  desc->code = bytes;
  // The size follows the block actually made: a null code with a size of 100 is stored as no code
  // and size 0.
  desc->code_size = bytes != nullptr ? size : 0;
}

}  // namespace utils::pipeline_description
