// Pure arithmetic over pipeline descriptions: the kind a description votes
// for, the stage bit of each shader subobject type, the host's names of types
// and stages for log lines, and the deep copy of a subobject list that
// replacement pipelines are built from. No Windows headers: the copy takes
// its allocator as functions, so shared records can use the process heap
// while native tests use malloc under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/types.hpp"

namespace utils::pipeline_description {

// Pipeline kind, one byte in shared records.
namespace kind {
constexpr std::uint8_t unknown = 0, graphics = 1, compute = 2, ray_tracing = 3;
}

// The common vote of the subobjects: shaders and state of the graphics
// stages vote graphics, the compute shader compute, the ray-tracing shaders,
// libraries and shader groups ray tracing; dynamic states, the ray-tracing
// limits, the flags and unknown types do not vote. 0 when two votes differ or
// nobody votes.
std::uint8_t KindOf(std::uint32_t count, const host::pipeline_subobject* subobjects);

// The eight shader subobject types in stage-table order (vertex, hull,
// domain, geometry, pixel, compute, amplification, mesh) and their stage bits.
constexpr std::size_t kStageCount = 8;
struct StageRow {
  host::pipeline_subobject_type type;
  std::uint32_t stage;
};
inline constexpr StageRow kStageTable[kStageCount] = {
    {host::pipeline_subobject_type::vertex_shader, host::pipeline_stage::vertex_shader},
    {host::pipeline_subobject_type::hull_shader, host::pipeline_stage::hull_shader},
    {host::pipeline_subobject_type::domain_shader, host::pipeline_stage::domain_shader},
    {host::pipeline_subobject_type::geometry_shader, host::pipeline_stage::geometry_shader},
    {host::pipeline_subobject_type::pixel_shader, host::pipeline_stage::pixel_shader},
    {host::pipeline_subobject_type::compute_shader, host::pipeline_stage::compute_shader},
    {host::pipeline_subobject_type::amplification_shader, host::pipeline_stage::amplification_shader},
    {host::pipeline_subobject_type::mesh_shader, host::pipeline_stage::mesh_shader},
};
// Stage bit of a shader subobject type, 0 for every other type.
std::uint32_t StageOf(host::pipeline_subobject_type type);
// Position of a stage bit in kStageTable, or kStageCount. Inline: every
// command asks it for each stage it queries.
constexpr std::size_t StageSlotOf(std::uint32_t stage) {
  for (std::size_t i = 0; i < kStageCount; ++i) {
    if (kStageTable[i].stage == stage) return i;
  }
  return kStageCount;
}

// The shader description of a subobject when it is one of the eight shader
// types and carries code of a non-zero size (the only shaders that are
// hashed or replaced); null otherwise.
host::shader_desc* HashableShader(const host::pipeline_subobject& subobject);

// The host's names, for log lines; "unknown" for anything else.
const char* SubobjectTypeName(host::pipeline_subobject_type type);
const char* StageName(std::uint32_t stage);

// ---- Deep copies ----------------------------------------------------------------

// Allocation for copies: alloc returns null when memory runs out (the copy
// then throws std::bad_alloc after freeing what it made).
struct Allocator {
  void* (*alloc)(std::size_t bytes);
  void (*free)(void* block);
};

// Copies count subobjects into out (count entries) and duplicates the data
// of every type the host declares, at the host's element sizes, so that the
// copy points into nothing of the game's: shader descriptions with their
// code, entry point and specialisation constants, input-layout elements with
// their semantic texts, state blocks and arrays (formats, dynamic states,
// libraries, shader groups). A type the host does not declare keeps its data
// pointer. On allocation failure it frees what it made, leaves out's data
// pointers null and throws std::bad_alloc.
void DeepCopy(std::uint32_t count, const host::pipeline_subobject* subobjects, host::pipeline_subobject* out,
              const Allocator& allocator);
// Frees the data blocks of a copy made by DeepCopy with the same allocator
// and nulls them; the array itself belongs to the caller.
void FreeCopy(std::uint32_t count, host::pipeline_subobject* copy, const Allocator& allocator);

// Puts replacement code into a copied shader subobject: a fresh copy of the
// bytes (none for a size of 0) and the entry point "main" on Vulkan, none
// otherwise. Frees what the copy held before.
void ReplaceCode(host::pipeline_subobject& copied, const void* code, std::size_t size, bool vulkan,
                 const Allocator& allocator);

// OpenGL compiles a shader from its source and length (glShaderSource): a
// source read back at link counts its terminating NUL, and a NUL inside the
// length is no GLSL. Shortens each shader description to end before its
// trailing NULs (the bytes stay as they are); the subobjects are shaders
// of a copy or of a description being created.
void DropSourceTerminators(std::uint32_t count, const host::pipeline_subobject* copy);

}  // namespace utils::pipeline_description
