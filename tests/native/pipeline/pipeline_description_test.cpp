// The description arithmetic natively, under the sanitizers: kind votes,
// stage and name tables, and deep copies that own every block they make and
// free them all, also when an allocation fails halfway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "utils/pipeline/pipeline_description.hpp"

namespace {

namespace pd = utils::pipeline_description;
using T = host::pipeline_subobject_type;

// Each subobject type either votes for one kind or abstains, and KindOf returns the kind on which
// the votes agree. Two different votes, such as compute beside pixel, give unknown, and so does a
// list in which nobody votes. Compute with dynamic states stays compute because the second entry
// abstains.
TEST(PipelineKind, IsTheCommonVoteOfTheSubobjects) {
  struct Case {
    const char* name;
    std::vector<T> types;
    std::uint8_t kind;
  } cases[] = {
      {"vertex and pixel", {T::vertex_shader, T::pixel_shader}, pd::kind::graphics},
      {"states vote graphics", {T::blend_state, T::rasterizer_state, T::max_vertex_count}, pd::kind::graphics},
      {"mesh", {T::amplification_shader, T::mesh_shader, T::pixel_shader}, pd::kind::graphics},
      {"compute", {T::compute_shader}, pd::kind::compute},
      {"dynamic states do not vote", {T::compute_shader, T::dynamic_pipeline_states}, pd::kind::compute},
      {"ray tracing", {T::raygen_shader, T::miss_shader, T::libraries, T::shader_groups}, pd::kind::ray_tracing},
      {"compute beside pixel", {T::compute_shader, T::pixel_shader}, pd::kind::unknown},
      {"ray tracing beside graphics", {T::pixel_shader, T::raygen_shader}, pd::kind::unknown},
      {"nobody votes", {T::dynamic_pipeline_states, T::flags, T::unknown}, pd::kind::unknown},
      {"nothing", {}, pd::kind::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<host::pipeline_subobject> s;
    // The data pointer is null on purpose: the kind must follow from the type alone, without
    // reading any block.
    for (T t : c.types) s.push_back({t, 1, nullptr});
    EXPECT_EQ(pd::KindOf(static_cast<std::uint32_t>(s.size()), s.data()), c.kind);
  }
  // A number cast into the enumeration must count as no vote, not index past a table.
  const host::pipeline_subobject outside{static_cast<T>(40), 1, nullptr};
  EXPECT_EQ(pd::KindOf(1, &outside), pd::kind::unknown);
}

// Going from type to stage and from stage to slot must lead back to the same table row, since the
// slot is the row's index.
TEST(PipelineStages, EachShaderTypeHasItsStageAndSlot) {
  // The order is that of kStageTable, and the loop below runs to kStageCount, so a new table row
  // needs its stage here at the same place.
  const std::uint32_t stages[] = {0x8, 0x10, 0x20, 0x40, 0x80, 0x800, 0x80000, 0x100000};
  for (std::size_t i = 0; i < pd::kStageCount; ++i) {
    EXPECT_EQ(pd::StageOf(pd::kStageTable[i].type), stages[i]);
    EXPECT_EQ(pd::StageSlotOf(stages[i]), i);
  }
  EXPECT_EQ(pd::StageOf(T::raygen_shader), 0u);
  EXPECT_EQ(pd::StageOf(T::blend_state), 0u);
  // A stage without a slot gives kStageCount, one past the last valid index, so a caller has to
  // compare before indexing.
  EXPECT_EQ(pd::StageSlotOf(0x7fffffff), pd::kStageCount);
}

TEST(PipelineNames, AreTheHostsNames) {
  EXPECT_STREQ(pd::SubobjectTypeName(T::vertex_shader), "vertex_shader");
  EXPECT_STREQ(pd::SubobjectTypeName(T::pixel_shader), "pixel_shader");
  EXPECT_STREQ(pd::SubobjectTypeName(T::dynamic_pipeline_states), "dynamic_pipeline_states");
  EXPECT_STREQ(pd::SubobjectTypeName(T::mesh_shader), "mesh_shader");
  EXPECT_STREQ(pd::SubobjectTypeName(T::flags), "flags");
  EXPECT_STREQ(pd::SubobjectTypeName(T::unknown), "unknown");
  EXPECT_STREQ(pd::SubobjectTypeName(static_cast<T>(34)), "unknown");
  // Combined stages are named as whole values, not bit by bit. 0x8f8 is 0x8, 0x10, 0x20, 0x40,
  // 0x80 and 0x800 together; it leaves out 0x80000 and 0x100000, yet it is the value named
  // all_shader_stages.
  EXPECT_STREQ(pd::StageName(0x80), "pixel_shader");
  EXPECT_STREQ(pd::StageName(0x7fe), "all_graphics");
  EXPECT_STREQ(pd::StageName(0x8f8), "all_shader_stages");
  EXPECT_STREQ(pd::StageName(0x100000), "mesh_shader");
  EXPECT_STREQ(pd::StageName(0x7fffffff), "all");
  EXPECT_STREQ(pd::StageName(0x1), "unknown");
}

// The two accepted cases differ only in type. Each rejected one breaks a single condition: a type
// without a stage, a size of 0, no code pointer, or no description.
TEST(HashableShader, NeedsAShaderTypeADescriptionAndCode) {
  const unsigned char code[4] = {1};
  host::shader_desc with_code;
  with_code.code = code;
  with_code.code_size = 4;
  // Copied from the good description so that the code pointer stays set and the size alone is
  // wrong.
  host::shader_desc empty_size = with_code;
  empty_size.code_size = 0;
  host::shader_desc no_code;
  no_code.code_size = 4;
  EXPECT_NE(pd::HashableShader({T::pixel_shader, 1, &with_code}), nullptr);
  EXPECT_NE(pd::HashableShader({T::mesh_shader, 1, &with_code}), nullptr);
  EXPECT_EQ(pd::HashableShader({T::raygen_shader, 1, &with_code}), nullptr);
  EXPECT_EQ(pd::HashableShader({T::pixel_shader, 1, &empty_size}), nullptr);
  EXPECT_EQ(pd::HashableShader({T::pixel_shader, 1, &no_code}), nullptr);
  EXPECT_EQ(pd::HashableShader({T::pixel_shader, 1, nullptr}), nullptr);
}

// malloc with a count of live blocks, and an optional failure after N allocations.
struct Counting {
  // Static, because the allocator holds plain function pointers that carry no object. All tests
  // share the count, so each sets it to 0 before it copies.
  static inline int live = 0;
  // At -1 no call fails. With 2, two calls succeed while the number falls to 0, and from the third
  // on every call returns null until it is set again.
  static inline int fail_after = -1;
  static void* Alloc(std::size_t n) {
    if (fail_after == 0) return nullptr;
    if (fail_after > 0) --fail_after;
    // Counted after the failure check, so a refused request leaves the balance alone.
    ++live;
    return std::malloc(n);
  }
  static void Free(void* p) {
    // Freeing null must not lower the count, or it would hide a leaked block.
    if (p == nullptr) return;
    --live;
    std::free(p);
  }
};
const pd::Allocator kCounting{&Counting::Alloc, &Counting::Free};

// One element of an input layout: the copy has to follow the leading text pointer and take the
// remaining 32 bytes as they are.
struct InputElement {
  const char* semantic;
  std::uint32_t rest[8];
};
// 8 bytes of pointer and 8 times 4 bytes make 40, which holds for 64-bit pointers.
static_assert(sizeof(InputElement) == 40);

// A description with every kind of data block the copy knows.
struct Game {
  unsigned char vs_code[16] = {1, 2, 3};
  unsigned char ps_code[8] = {9};
  std::uint32_t spec_ids[1] = {7};
  host::shader_desc vs, ps, empty;
  InputElement input[2] = {{"POSITION", {}}, {nullptr, {}}};
  // A subobject carries a type and an element count but no byte size, so DeepCopy must know the
  // size of each state block. These arrays have the full length that is compared afterwards.
  unsigned char blend[268] = {5};
  unsigned char raster[32] = {6};
  unsigned char depth[48] = {7};
  std::uint32_t formats[2] = {28, 10};
  // Passed with a count of 2, so one shader group takes 16 bytes.
  unsigned char groups[32] = {8};
  int opaque = 0;
  std::vector<host::pipeline_subobject> s;
  // The descriptions and the list point into this same object. A copied Game would still refer to
  // the original's arrays, so use it in place.
  Game() {
    vs.code = vs_code;
    vs.code_size = sizeof vs_code;
    vs.entry_point = "VSMain";
    vs.spec_constants = 1;
    vs.spec_constant_ids = spec_ids;
    ps.code = ps_code;
    ps.code_size = sizeof ps_code;
    ps.entry_point = "";
    // The tests rely on this order: entries 0 to 8 have blocks to duplicate, 9 has a known type
    // but null data, and 10 has a type the copy does not know.
    s = {{T::vertex_shader, 1, &vs},  {T::pixel_shader, 1, &ps},       {T::geometry_shader, 1, &empty},
         {T::input_layout, 2, input}, {T::blend_state, 1, blend},      {T::rasterizer_state, 1, raster},
         {T::depth_stencil_state, 1, depth}, {T::render_target_formats, 2, formats},
         {T::shader_groups, 2, groups}, {T::raygen_shader, 1, nullptr}, {static_cast<T>(40), 1, &opaque}};
  }
};

TEST(DeepCopy, DuplicatesEveryBlockAndFreesThemAll) {
  Game g;
  const auto count = static_cast<std::uint32_t>(g.s.size());
  std::vector<host::pipeline_subobject> copy(count);
  Counting::live = 0;
  pd::DeepCopy(count, g.s.data(), copy.data(), kCounting);

  const auto* vs = static_cast<const host::shader_desc*>(copy[0].data);
  ASSERT_NE(vs, &g.vs);
  // A different address with equal bytes shows a real copy; either check alone would pass for a
  // shared pointer or for garbage.
  EXPECT_NE(vs->code, g.vs.code);
  EXPECT_EQ(std::memcmp(vs->code, g.vs_code, sizeof g.vs_code), 0);
  EXPECT_NE(vs->entry_point, g.vs.entry_point);
  EXPECT_STREQ(vs->entry_point, "VSMain");
  EXPECT_EQ(vs->spec_constant_ids, g.spec_ids);  // kept as given
  const auto* ps = static_cast<const host::shader_desc*>(copy[1].data);
  EXPECT_EQ(ps->entry_point, nullptr);  // an empty text becomes none
  const auto* empty = static_cast<const host::shader_desc*>(copy[2].data);
  EXPECT_EQ(empty->code, nullptr);
  const auto* input = static_cast<const InputElement*>(copy[3].data);
  EXPECT_NE(input[0].semantic, g.input[0].semantic);
  EXPECT_STREQ(input[0].semantic, "POSITION");
  EXPECT_EQ(input[1].semantic, nullptr);
  EXPECT_EQ(std::memcmp(copy[4].data, g.blend, sizeof g.blend), 0);
  EXPECT_EQ(std::memcmp(copy[7].data, g.formats, sizeof g.formats), 0);
  EXPECT_EQ(std::memcmp(copy[8].data, g.groups, sizeof g.groups), 0);
  EXPECT_EQ(copy[9].data, nullptr);
  EXPECT_EQ(copy[10].data, &g.opaque);  // an unknown type keeps its pointer
  // Nine different addresses rule out two entries sharing one block, which FreeCopy would then
  // release twice.
  std::set<const void*> distinct;
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NE(copy[i].data, g.s[i].data);
    distinct.insert(copy[i].data);
  }
  EXPECT_EQ(distinct.size(), 9u);
  // Shows that the blocks came from the counting allocator; without this the zero after FreeCopy
  // would prove nothing.
  EXPECT_GT(Counting::live, 0);

  pd::FreeCopy(count, copy.data(), kCounting);
  EXPECT_EQ(Counting::live, 0);
  // The unknown entry was not allocated by the copy, so FreeCopy must neither free nor clear it.
  EXPECT_EQ(copy[10].data, &g.opaque);
}

// A complete copy first tells how many allocations there are. Then every position is made to fail
// in turn: with fail_after at 3, three blocks are made, the fourth request gets null, and those
// three must be freed before the exception leaves.
TEST(DeepCopy, AFailedAllocationFreesWhatWasMadeAndThrows) {
  Game g;
  const auto count = static_cast<std::uint32_t>(g.s.size());
  std::vector<host::pipeline_subobject> full(count);
  Counting::live = 0;
  pd::DeepCopy(count, g.s.data(), full.data(), kCounting);
  const int allocations = Counting::live;
  pd::FreeCopy(count, full.data(), kCounting);
  // Keeps the loop below from passing because it hardly ran.
  ASSERT_GT(allocations, 10);
  for (int fail_after = 0; fail_after < allocations; ++fail_after) {
    SCOPED_TRACE(fail_after);
    std::vector<host::pipeline_subobject> copy(count);
    Counting::live = 0;
    Counting::fail_after = fail_after;
    EXPECT_THROW(pd::DeepCopy(count, g.s.data(), copy.data(), kCounting), std::bad_alloc);
    // Reset at once, since the setting is static and would make later copies fail too.
    Counting::fail_after = -1;
    EXPECT_EQ(Counting::live, 0);
    // Null entries mean that a caller who still frees the array after the exception releases
    // nothing twice.
    for (const auto& s : copy) EXPECT_EQ(s.data, nullptr);
  }
}

// ReplaceCode works on an entry that DeepCopy has already made its own. The old code and entry
// point have to be released on the way, which the live count of 0 after FreeCopy confirms.
TEST(ReplaceCode, PutsFreshBytesAndTheEntryPointTheApiWants) {
  Game g;
  const unsigned char replacement[5] = {0xaa, 0xbb};
  for (const bool vulkan : {true, false}) {
    SCOPED_TRACE(vulkan ? "vulkan" : "other");
    std::vector<host::pipeline_subobject> copy(g.s.size());
    Counting::live = 0;
    pd::DeepCopy(static_cast<std::uint32_t>(copy.size()), g.s.data(), copy.data(), kCounting);
    pd::ReplaceCode(copy[0], replacement, sizeof replacement, vulkan, kCounting);
    const auto* vs = static_cast<const host::shader_desc*>(copy[0].data);
    EXPECT_EQ(vs->code_size, sizeof replacement);
    // The replacement lies on the stack, so the entry needs its own block; FreeCopy would
    // otherwise free memory that was never allocated.
    EXPECT_NE(vs->code, replacement);
    EXPECT_EQ(std::memcmp(vs->code, replacement, sizeof replacement), 0);
    if (vulkan) EXPECT_STREQ(vs->entry_point, "main");
    else EXPECT_EQ(vs->entry_point, nullptr);
    // An empty span leaves no code.
    pd::ReplaceCode(copy[1], nullptr, 0, vulkan, kCounting);
    EXPECT_EQ(static_cast<const host::shader_desc*>(copy[1].data)->code, nullptr);
    EXPECT_EQ(static_cast<const host::shader_desc*>(copy[1].data)->code_size, 0u);
    pd::FreeCopy(static_cast<std::uint32_t>(copy.size()), copy.data(), kCounting);
    EXPECT_EQ(Counting::live, 0);
  }
  // The game's own description is never touched.
  EXPECT_STREQ(g.vs.entry_point, "VSMain");
  EXPECT_EQ(g.vs.code, g.vs_code);
}

}  // namespace
