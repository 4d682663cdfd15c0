// Pipeline descriptions as a game may hand them to the host: any mix of
// subobject types (unknown ones too), counts of 0 and more, shaders with
// empty or null code and zero sizes, input layouts with and without
// semantics. They are voted into a kind, searched for hashable shaders,
// deep-copied and given replacement code, with allocations failing at any
// point: a failed copy must free everything it made (the leak checker
// watches) and leave the copy holding nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "utils/pipeline/pipeline_description.hpp"

namespace {

namespace pd = utils::pipeline_description;
using S = host::pipeline_subobject_type;

// Fails the allocation whose number is the budget (0: never).
struct Budget {
  std::uint32_t fail_at = 0;
  std::uint32_t made = 0;
};
Budget g_budget;

void* Allocate(std::size_t bytes) {
  if (g_budget.fail_at != 0 && ++g_budget.made == g_budget.fail_at) return nullptr;
  return std::malloc(bytes);
}
void Free(void* block) { std::free(block); }
constexpr pd::Allocator kAllocator{Allocate, Free};

// The host's element sizes of the data blocks that are copied (0: kept as given).
std::size_t ElementBytes(S type) {
  switch (type) {
    case S::input_layout: return sizeof(host::input_element);
    case S::stream_output_state: return sizeof(host::stream_output_desc);
    case S::blend_state: return sizeof(host::blend_desc);
    case S::rasterizer_state: return sizeof(host::rasterizer_desc);
    case S::depth_stencil_state: return sizeof(host::depth_stencil_desc);
    case S::primitive_topology: return sizeof(host::primitive_topology);
    case S::depth_stencil_format: case S::render_target_formats: return sizeof(host::format);
    case S::dynamic_pipeline_states: return sizeof(host::dynamic_state);
    case S::libraries: return sizeof(host::pipeline);
    case S::shader_groups: return sizeof(host::shader_group);
    case S::flags: return sizeof(host::pipeline_flags);
    case S::sample_mask: case S::sample_count: case S::viewport_count: case S::max_vertex_count:
    case S::max_payload_size: case S::max_attribute_size: case S::max_recursion_depth: return sizeof(std::uint32_t);
    default: return 0;
  }
}

bool IsShaderData(S type) {
  switch (type) {
    case S::vertex_shader: case S::hull_shader: case S::domain_shader: case S::geometry_shader:
    case S::pixel_shader: case S::compute_shader: case S::amplification_shader: case S::mesh_shader:
    case S::raygen_shader: case S::any_hit_shader: case S::closest_hit_shader: case S::miss_shader:
    case S::intersection_shader: case S::callable_shader:
      return true;
    default:
      return false;
  }
}

struct Description {
  std::deque<std::vector<std::uint8_t>> blocks;
  std::deque<std::vector<host::shader_desc>> shaders;
  std::deque<std::vector<host::input_element>> inputs;
  std::deque<std::vector<std::uint32_t>> constants;
  std::deque<std::string> texts;
  std::vector<host::pipeline_subobject> subobjects;
};

void Build(fuzz::Input& in, Description& d) {
  const std::size_t count = in.Byte() % 12;
  for (std::size_t i = 0; i < count; ++i) {
    host::pipeline_subobject s;
    const std::uint32_t type = in.Byte() % 40;
    s.type = static_cast<S>(type);
    s.count = in.Byte() % 4;
    if (IsShaderData(s.type)) {
      // An array of count descriptions (one when the count is 0), as the host gives it.
      auto& descs = d.shaders.emplace_back(s.count == 0 ? 1 : s.count);
      for (host::shader_desc& desc : descs) {
        const std::size_t code_size = in.Bool() ? in.Byte() : in.U32() % 5000;
        switch (in.Byte() % 4) {
          case 0: break;  // no code, any size
          case 1: desc.code_size = code_size; break;
          default: {
            auto& code = d.blocks.emplace_back(code_size);
            for (auto& b : code) b = in.Byte();
            desc.code = code.data();
            desc.code_size = in.Bool() ? code_size : 0;
          }
        }
        if (in.Bool()) desc.entry_point = d.texts.emplace_back(in.Text(16)).c_str();
        if (in.Bool()) {
          auto& values = d.constants.emplace_back(in.Byte() % 4);
          for (auto& v : values) v = in.U32();
          desc.spec_constants = static_cast<std::uint32_t>(values.size());
          desc.spec_constant_ids = in.Bool() ? values.data() : nullptr;
          desc.spec_constant_values = in.Bool() ? values.data() : nullptr;
        }
      }
      s.data = in.Byte() % 8 == 0 ? nullptr : descs.data();
    } else if (s.type == S::input_layout) {
      auto& elements = d.inputs.emplace_back(s.count);
      for (host::input_element& e : elements) {
        e.location = in.Byte();
        e.semantic = in.Bool() ? d.texts.emplace_back(in.Text(12)).c_str() : nullptr;
        e.semantic_index = in.Byte();
        e.offset = in.U32();
      }
      s.data = elements.empty() && in.Bool() ? nullptr : elements.data();
    } else if (const std::size_t element = ElementBytes(s.type); element != 0) {
      auto& block = d.blocks.emplace_back(element * s.count);
      for (auto& b : block) b = in.Byte();
      s.data = block.empty() && in.Bool() ? nullptr : block.data();
    } else {
      // Types whose data the copy keeps as it is: any pointer will do.
      s.data = in.Bool() ? &d : nullptr;
    }
    d.subobjects.push_back(s);
  }
}

void CheckCopy(fuzz::Input& in, const Description& d) {
  const auto count = static_cast<std::uint32_t>(d.subobjects.size());
  std::vector<host::pipeline_subobject> copy(count);
  g_budget = {in.Byte() % 24u, 0};
  try {
    pd::DeepCopy(count, d.subobjects.data(), copy.data(), kAllocator);
  } catch (const std::bad_alloc&) {
    for (const auto& s : copy) FUZZ_CHECK(s.data == nullptr);
    g_budget = {};
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    FUZZ_CHECK(copy[i].type == d.subobjects[i].type && copy[i].count == d.subobjects[i].count);
    const host::shader_desc* given = pd::HashableShader(d.subobjects[i]);
    const host::shader_desc* kept = pd::HashableShader(copy[i]);
    FUZZ_CHECK((given == nullptr) == (kept == nullptr));
    if (given != nullptr && kept != nullptr) {
      FUZZ_CHECK(kept->code != given->code && kept->code_size == given->code_size);
      FUZZ_CHECK(std::memcmp(kept->code, given->code, given->code_size) == 0);
    }
    // Input elements keep every field, with semantic texts of their own.
    if (copy[i].type == S::input_layout && d.subobjects[i].data != nullptr) {
      const auto* from = static_cast<const host::input_element*>(d.subobjects[i].data);
      const auto* to = static_cast<const host::input_element*>(copy[i].data);
      FUZZ_CHECK(to != from);
      for (std::uint32_t e = 0; e < copy[i].count; ++e) {
        FUZZ_CHECK(to[e].location == from[e].location && to[e].offset == from[e].offset &&
                   to[e].semantic_index == from[e].semantic_index);
        FUZZ_CHECK((to[e].semantic == nullptr) == (from[e].semantic == nullptr));
        if (from[e].semantic != nullptr) {
          FUZZ_CHECK(to[e].semantic != from[e].semantic && std::strcmp(to[e].semantic, from[e].semantic) == 0);
        }
      }
    }
  }
  // Replacement code into every copied shader, then the copy goes.
  std::vector<std::uint8_t> code(in.Byte());
  for (auto& b : code) b = in.Byte();
  const bool vulkan = in.Bool();
  g_budget = {in.Byte() % 8u, 0};
  for (auto& s : copy) {
    if (!IsShaderData(s.type) || s.data == nullptr) continue;
    try {
      pd::ReplaceCode(s, code.empty() && in.Bool() ? nullptr : code.data(), code.size(), vulkan, kAllocator);
    } catch (const std::bad_alloc&) {
      // The copy keeps what it had.
    }
  }
  g_budget = {};
  pd::FreeCopy(count, copy.data(), kAllocator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Description d;
  Build(in, d);
  const auto count = static_cast<std::uint32_t>(d.subobjects.size());
  const std::uint8_t kind = pd::KindOf(count, d.subobjects.data());
  FUZZ_CHECK(kind <= pd::kind::ray_tracing);
  (void)pd::KindOf(count, nullptr);
  for (const auto& s : d.subobjects) {
    (void)pd::SubobjectTypeName(s.type);
    const std::uint32_t stage = pd::StageOf(s.type);
    FUZZ_CHECK(stage == 0 || pd::StageSlotOf(stage) < pd::kStageCount);
    if (const host::shader_desc* shader = pd::HashableShader(s)) {
      FUZZ_CHECK(shader->code != nullptr && shader->code_size != 0);
      FUZZ_CHECK(stage != 0);
    }
  }
  CheckCopy(in, d);
  return 0;
}
