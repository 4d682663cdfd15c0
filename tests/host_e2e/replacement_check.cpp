/*
 * Compares the pipeline description the add-on passes to create_pipeline with the host's copy of
 * the game's one, and reports the outcome as named checks. RaisingInit sets the name and the copy
 * that CheckReplacementDescription reads and InitRaised clears them, so a description can be
 * compared only between those two calls. One walk pairs the subobjects of both lists by index and
 * gathers mismatches; a second walk looks up the new description's pointers among the game's
 * memory. The two results are checked separately, so a mismatch does not hide a stray pointer.
 */
#include "tests/host_e2e/replacement_check.hpp"

#include <cstring>

#include "tests/host_e2e/e2e_objects.hpp"
#include "tests/host_e2e/text.hpp"

namespace e2e {

namespace {

// Set and cleared together with g_kept; neither pointer owns what it points at.
const char* g_name = nullptr;
const game::Pipeline* g_kept = nullptr;

// The differences found, the first few of them spelled out.
struct Differences {
  int count = 0;
  Text first;
  void Add(uint32_t subobject, const char* what) {
    // Spells out the differences that arrive while count is 0 to 3, but counts the later ones too,
    // so the message stays short and the total exact.
    if (count++ < 4) first << " [subobject " << subobject << ": " << what << "]";
  }
};

bool SameText(const char* a, const char* b) {
  // Two null texts match and a null does not match a text, so strcmp gets two real strings.
  if (a == nullptr || b == nullptr) return a == b;
  return strcmp(a, b) == 0;
}

bool SameValues(const uint32_t* a, const uint32_t* b, uint32_t count) {
  // With a count of zero the pointers are not looked at, so a null array matches an empty one.
  if (count == 0) return true;
  return a != nullptr && b != nullptr && memcmp(a, b, count * sizeof(uint32_t)) == 0;
}

template <typename T, size_t N>
bool SameArray(const T (&a)[N], const T (&b)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// Both macros expect the records to be named a and b in the function that uses them.
#define E2E_SAME(field) (a.field == b.field)
#define E2E_SAME_ARRAY(field) SameArray(a.field, b.field)

bool Same(const shader_desc& a, const shader_desc& b) {
  // The order of the terms matters: memcmp runs only on equal, non-zero sizes, and spec_constants
  // is found equal before it bounds both value arrays.
  return a.code_size == b.code_size && (a.code_size == 0 || memcmp(a.code, b.code, a.code_size) == 0) &&
         SameText(a.entry_point, b.entry_point) && E2E_SAME(spec_constants) &&
         SameValues(a.spec_constant_ids, b.spec_constant_ids, a.spec_constants) &&
         SameValues(a.spec_constant_values, b.spec_constant_values, a.spec_constants);
}

bool Same(const input_element& a, const input_element& b) {
  // The semantic is compared by its characters, because the host's copy holds it at another
  // address.
  return E2E_SAME(location) && SameText(a.semantic, b.semantic) && E2E_SAME(semantic_index) && E2E_SAME(format) &&
         E2E_SAME(buffer_binding) && E2E_SAME(offset) && E2E_SAME(stride) && E2E_SAME(instance_step_rate);
}

bool Same(const stream_output_desc& a, const stream_output_desc& b) { return E2E_SAME(rasterized_stream); }

bool Same(const blend_desc& a, const blend_desc& b) {
  return E2E_SAME(alpha_to_coverage_enable) && E2E_SAME_ARRAY(blend_enable) && E2E_SAME_ARRAY(logic_op_enable) &&
         E2E_SAME_ARRAY(source_color_blend_factor) && E2E_SAME_ARRAY(dest_color_blend_factor) &&
         E2E_SAME_ARRAY(color_blend_op) && E2E_SAME_ARRAY(source_alpha_blend_factor) &&
         E2E_SAME_ARRAY(dest_alpha_blend_factor) && E2E_SAME_ARRAY(alpha_blend_op) &&
         E2E_SAME_ARRAY(blend_constant) && E2E_SAME_ARRAY(logic_op) && E2E_SAME_ARRAY(render_target_write_mask);
}

bool Same(const rasterizer_desc& a, const rasterizer_desc& b) {
  return E2E_SAME(fill_mode) && E2E_SAME(cull_mode) && E2E_SAME(front_counter_clockwise) && E2E_SAME(depth_bias) &&
         E2E_SAME(depth_bias_clamp) && E2E_SAME(slope_scaled_depth_bias) && E2E_SAME(depth_clip_enable) &&
         E2E_SAME(scissor_enable) && E2E_SAME(multisample_enable) && E2E_SAME(antialiased_line_enable) &&
         E2E_SAME(conservative_rasterization);
}

bool Same(const depth_stencil_desc& a, const depth_stencil_desc& b) {
  return E2E_SAME(depth_enable) && E2E_SAME(depth_write_mask) && E2E_SAME(depth_func) && E2E_SAME(stencil_enable) &&
         E2E_SAME(front_stencil_read_mask) && E2E_SAME(front_stencil_write_mask) &&
         E2E_SAME(front_stencil_reference_value) && E2E_SAME(front_stencil_func) && E2E_SAME(front_stencil_pass_op) &&
         E2E_SAME(front_stencil_fail_op) && E2E_SAME(front_stencil_depth_fail_op) &&
         E2E_SAME(back_stencil_read_mask) && E2E_SAME(back_stencil_write_mask) &&
         E2E_SAME(back_stencil_reference_value) && E2E_SAME(back_stencil_func) && E2E_SAME(back_stencil_pass_op) &&
         E2E_SAME(back_stencil_fail_op) && E2E_SAME(back_stencil_depth_fail_op);
}

#undef E2E_SAME
#undef E2E_SAME_ARRAY

// Values (formats, states, counts): equal as they are.
template <typename T>
bool Same(const T& a, const T& b) {
  // The overloads for records above win over this template for their own types, so it gets the
  // plain values.
  return a == b;
}

template <typename T>
void Elements(const pipeline_subobject& a, const pipeline_subobject& b, uint32_t i, const char* what,
              Differences& d) {
  // T has to be the record type that goes with the subobject's type, since nothing checks the
  // cast. The caller has found both counts equal, so b.count bounds x as well as y.
  const auto* x = static_cast<const T*>(a.data);
  const auto* y = static_cast<const T*>(b.data);
  for (uint32_t j = 0; j < b.count; ++j) {
    if (!Same(x[j], y[j])) {
      // One entry per subobject is enough, so the loop ends at the first element that differs.
      d.Add(i, what);
      return;
    }
  }
}

void Compare(const pipeline_subobject& a, const pipeline_subobject& b, uint32_t i, Differences& d) {
  using T = pipeline_subobject_type;
  // The order of these tests carries the rest: equal types make the casts by b.type fit a.data,
  // equal counts let one bound serve both, and null data is a difference only when there are
  // elements to point at.
  if (a.type != b.type) return d.Add(i, "another type");
  if (a.count != b.count) return d.Add(i, "another count");
  if (b.count == 0) return;
  if (a.data == nullptr) return d.Add(i, "no data");
  switch (b.type) {
    case T::pixel_shader: {
      // The replacement's own shader: code and entry point are the add-on's.
      const auto& x = *static_cast<const shader_desc*>(a.data);
      const auto& y = *static_cast<const shader_desc*>(b.data);
      // Here equality is the failure: the same size and bytes mean that the game's shader was
      // passed on unreplaced.
      if (x.code_size == y.code_size && memcmp(x.code, y.code, x.code_size) == 0) d.Add(i, "the game's pixel shader");
      return;
    }
    case T::vertex_shader: case T::hull_shader: case T::domain_shader: case T::geometry_shader:
    case T::compute_shader:
      return Elements<shader_desc>(a, b, i, "a shader field", d);
    case T::input_layout:
      return Elements<input_element>(a, b, i, "an input element field", d);
    case T::stream_output_state:
      return Elements<stream_output_desc>(a, b, i, "the stream output", d);
    case T::blend_state:
      return Elements<blend_desc>(a, b, i, "a blend field", d);
    case T::rasterizer_state:
      return Elements<rasterizer_desc>(a, b, i, "a rasterizer field", d);
    case T::depth_stencil_state:
      return Elements<depth_stencil_desc>(a, b, i, "a depth-stencil field", d);
    case T::primitive_topology:
      return Elements<primitive_topology>(a, b, i, "the topology", d);
    case T::render_target_formats:
    case T::depth_stencil_format:
      return Elements<format>(a, b, i, "a format", d);
    case T::sample_mask:
    case T::sample_count:
      return Elements<uint32_t>(a, b, i, "the value", d);
    case T::dynamic_pipeline_states:
      return Elements<dynamic_state>(a, b, i, "a dynamic state", d);
    default:
      // A type without a case is reported as a difference, so a new kind of subobject in the
      // game's descriptions needs a case above.
      return d.Add(i, "a type this game does not hand over");
  }
}

// Every pointer in the add-on's description that lies in a game's record or
// shader code, the first few spelled out.
struct Strays {
  int count = 0;
  Text first;
  void See(const void* pointer, uint32_t subobject, const char* what) {
    bool freed = false;
    // A pointer is a stray when GameMemoryAt finds one of the game's descriptions behind it,
    // whether or not the game has let go of it.
    if (pointer == nullptr || game::GameMemoryAt(pointer, &freed) == nullptr) return;
    if (count++ < 4) first << " [subobject " << subobject << " " << what << (freed ? ", freed" : "") << "]";
  }
};

}  // namespace

void RaisingInit(const char* name, const game::Pipeline* kept) {
  g_name = name;
  g_kept = kept;
}

void InitRaised() {
  g_name = nullptr;
  g_kept = nullptr;
}

bool CheckReplacementDescription(uint32_t count, const pipeline_subobject* subobjects) {
  // Without a kept copy there is nothing to compare with, so this fails the check and returns
  // before g_kept is read.
  if (!Check(g_kept != nullptr, Text("the add-on built a replacement during the game pipeline's init_pipeline"))) {
    return false;
  }
  Differences d;
  if (count != g_kept->count) {
    // With different totals the lists cannot be paired, so no fields are compared; the number
    // printed as the subobject is then the total received.
    d.Add(count, "another number of subobjects");
  } else {
    // Pairing by index makes the order of the subobjects part of the comparison.
    for (uint32_t i = 0; i < count; ++i) Compare(subobjects[i], g_kept->subobjects[i], i, d);
  }
  const bool same = Check(d.count == 0, Text(g_name) << ": the replacement's " << count
                                                     << " subobjects are the game's, field by field and semantic "
                                                        "texts as texts, but for the pixel shader"
                                                     << d.first);
  Strays strays;
  strays.See(subobjects, 0, "array");
  for (uint32_t i = 0; i < count; ++i) {
    const pipeline_subobject& s = subobjects[i];
    strays.See(s.data, i, "data");
    // An element can be read only when there is data, even if the count says otherwise.
    if (s.data == nullptr) continue;
    // This walk goes by the received description's own counts and types, so it also runs after the
    // comparison has failed.
    for (uint32_t j = 0; j < s.count; ++j) {
      if (IsShader(s.type)) {
        const shader_desc& shader = static_cast<const shader_desc*>(s.data)[j];
        strays.See(shader.code, i, "code");
        strays.See(shader.entry_point, i, "entry point");
        strays.See(shader.spec_constant_ids, i, "specialisation constant ids");
        strays.See(shader.spec_constant_values, i, "specialisation constant values");
      } else if (s.type == pipeline_subobject_type::input_layout) {
        strays.See(static_cast<const input_element*>(s.data)[j].semantic, i, "semantic");
      }
    }
  }
  const bool own = Check(strays.count == 0, Text(g_name) << ": none of the replacement's pointers points into the "
                                                            "game's description or shader code"
                                                         << strays.first);
  return same && own;
}

}  // namespace e2e
