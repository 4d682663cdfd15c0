// The description arithmetic natively, under the sanitizers: kind votes,
// stage and name tables, and deep copies that own every block they make and
// free them all, also when an allocation fails halfway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "utils/pipeline/pipeline_description.hpp"

namespace {

namespace pd = utils::pipeline_description;
using T = host::pipeline_subobject_type;

// A case's kind is the one value its voting types agree on. Shader stages and fixed-function
// states vote, while dynamic states, flags and unknown abstain. So compute_shader with
// dynamic_pipeline_states has a single vote and stays compute, but compute_shader with
// pixel_shader has two different votes and ends as unknown, the same result as no vote at all.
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
    // Data is null in each entry, so the vote has to come from the type alone.
    for (T t : c.types) s.push_back({t, 1, nullptr});
    // The last case passes a count of 0, where data() of an empty vector may be null, so the list
    // must not be read then.
    EXPECT_EQ(pd::KindOf(static_cast<std::uint32_t>(s.size()), s.data()), c.kind);
  }
  // The cast makes a type value that has no vote, so a list holding only this one ends like an
  // empty list.
  const host::pipeline_subobject outside{static_cast<T>(40), 1, nullptr};
  EXPECT_EQ(pd::KindOf(1, &outside), pd::kind::unknown);
}

// The two lookups are checked as a chain, from type to stage bit and from that bit back to the
// table index. For i = 4 the type must give 0x80, and 0x80 must give slot 4.
TEST(PipelineStages, EachShaderTypeHasItsStageAndSlot) {
  // Entry i belongs to kStageTable[i], so the order has to match the table. There are eight values
  // here, and a ninth table row without a ninth value would make the loop read past the end of
  // this array.
  const std::uint32_t stages[] = {0x8, 0x10, 0x20, 0x40, 0x80, 0x800, 0x80000, 0x100000};
  for (std::size_t i = 0; i < pd::kStageCount; ++i) {
    EXPECT_EQ(pd::StageOf(pd::kStageTable[i].type), stages[i]);
    EXPECT_EQ(pd::StageSlotOf(stages[i]), i);
  }
  // Types without a slot give no stage bit at all. That holds for ray tracing shaders as well as
  // for plain states.
  EXPECT_EQ(pd::StageOf(T::raygen_shader), 0u);
  EXPECT_EQ(pd::StageOf(T::blend_state), 0u);
  // A mask that is no single stage in the table gives kStageCount, one past the last slot, so a
  // caller has to compare before it indexes with the result.
  EXPECT_EQ(pd::StageSlotOf(0x7fffffff), pd::kStageCount);
}

TEST(PipelineNames, AreTheHostsNames) {
  EXPECT_STREQ(pd::SubobjectTypeName(T::vertex_shader), "vertex_shader");
  EXPECT_STREQ(pd::SubobjectTypeName(T::pixel_shader), "pixel_shader");
  EXPECT_STREQ(pd::SubobjectTypeName(T::dynamic_pipeline_states), "dynamic_pipeline_states");
  EXPECT_STREQ(pd::SubobjectTypeName(T::mesh_shader), "mesh_shader");
  EXPECT_STREQ(pd::SubobjectTypeName(T::flags), "flags");
  EXPECT_STREQ(pd::SubobjectTypeName(T::unknown), "unknown");
  // A value without a name of its own gets the same text as T::unknown, not a null pointer.
  EXPECT_STREQ(pd::SubobjectTypeName(static_cast<T>(34)), "unknown");
  EXPECT_STREQ(pd::StageName(0x80), "pixel_shader");
  EXPECT_STREQ(pd::StageName(0x7fe), "all_graphics");
  // Combined masks are matched whole, not by the bits they contain: 0x8f8 is 0x8, 0x10, 0x20,
  // 0x40, 0x80 and 0x800 together and has its own name, although it includes the 0x80 of
  // pixel_shader.
  EXPECT_STREQ(pd::StageName(0x8f8), "all_shader_stages");
  EXPECT_STREQ(pd::StageName(0x100000), "mesh_shader");
  EXPECT_STREQ(pd::StageName(0x7fffffff), "all");
  EXPECT_STREQ(pd::StageName(0x1), "unknown");
}

// One complete description passes, and then each condition is broken by itself: the type, the code
// size, the code pointer and the description pointer. A null result therefore points to the one
// condition that row lacks.
TEST(HashableShader, NeedsAShaderTypeADescriptionAndCode) {
  const unsigned char code[4] = {1};
  host::shader_desc with_code;
  with_code.code = code;
  with_code.code_size = 4;
  host::shader_desc empty_size = with_code;
  empty_size.code_size = 0;
  host::shader_desc no_code;
  no_code.code_size = 4;
  EXPECT_NE(pd::HashableShader({T::pixel_shader, 1, &with_code}), nullptr);
  EXPECT_NE(pd::HashableShader({T::mesh_shader, 1, &with_code}), nullptr);
  // The description is complete here, so only the type can be the reason for null. It is one of
  // the types for which StageOf gives 0.
  EXPECT_EQ(pd::HashableShader({T::raygen_shader, 1, &with_code}), nullptr);
  EXPECT_EQ(pd::HashableShader({T::pixel_shader, 1, &empty_size}), nullptr);
  EXPECT_EQ(pd::HashableShader({T::pixel_shader, 1, &no_code}), nullptr);
  EXPECT_EQ(pd::HashableShader({T::pixel_shader, 1, nullptr}), nullptr);
}

// malloc with the size of every live block, and an optional failure after N allocations.
struct Counting {
  // Keyed by address, so a test can ask both whether a pointer came from this allocator and how
  // many bytes were requested for it. The members are static because pd::Allocator is filled with
  // two plain function pointers that carry no object.
  static inline std::map<const void*, std::size_t> blocks;
  static inline int live = 0;
  // At -1 nothing fails. A positive number counts down with each successful request, and at 0
  // requests fail until a test sets it again: with 2, two requests succeed and the third and later
  // ones return null.
  static inline int fail_after = -1;
  static void* Alloc(std::size_t n) {
    // Refusing before the counter is raised keeps live equal to the blocks handed out, so a failed
    // request needs no matching Free.
    if (fail_after == 0) return nullptr;
    if (fail_after > 0) --fail_after;
    ++live;
    void* p = std::malloc(n);
    blocks[p] = n;
    return p;
  }
  static void Free(void* p) {
    // Null is accepted as std::free accepts it, but it must not lower live, or the balance would
    // hide a leaked block.
    if (p == nullptr) return;
    --live;
    // malloc may hand out the same address again, and a stale entry would let a pointer to a freed
    // block pass as a live one.
    blocks.erase(p);
    std::free(p);
  }
};
const pd::Allocator kCounting{&Counting::Alloc, &Counting::Free};

// A description with every kind of data block the copy knows, laid out as
// the host hands it over; all of it, texts included, lives inside the record,
// so that a copy pointing anywhere into the game's memory can be told.
struct Game {
  unsigned char vs_code[16] = {1, 2, 3};
  unsigned char ps_code[8] = {9};
  // These are arrays and not pointers to literals, because a literal lies outside the record and
  // would stay readable after the record is overwritten, which would hide a copy that kept the old
  // pointer. The sizes include the NUL: six letters and one byte make 7.
  char vs_entry[7] = "VSMain";
  // Holds just the NUL, which gives a non-null pointer to an empty text, a case apart from a null
  // entry point.
  char ps_entry[1] = "";
  char position[9] = "POSITION";
  char texcoord[9] = "TEXCOORD";
  std::uint32_t spec_ids[2] = {7, 8};
  std::uint32_t spec_values[2] = {70, 80};
  host::shader_desc vs, ps, empty;
  host::input_element input[3];
  host::blend_desc blend;
  host::rasterizer_desc raster;
  host::depth_stencil_desc depth;
  host::format formats[2] = {host::format::r8g8b8a8_unorm, host::format::r10g10b10a2_unorm};
  host::dynamic_state dynamic[4] = {host::dynamic_state::blend_constant, host::dynamic_state::front_stencil_reference_value,
                                    host::dynamic_state::back_stencil_reference_value, host::dynamic_state::primitive_topology};
  host::pipeline libraries[2] = {{0x1111}, {0x2222}};
  host::shader_group groups[2];
  std::uint32_t sample_mask = 0xffffffffu;
  int opaque = 0;
  // Has to stay the last member: the bytes before it are overwritten by offset, and a vector
  // overwritten that way could not be destroyed. A data member placed after it would escape the
  // overwriting.
  std::vector<host::pipeline_subobject> s;  // the list itself, outside what is poisoned
  // The descriptions store addresses of this object's own members, so a Game must be used where it
  // was constructed. A copied one would still point into the first.
  Game() {
    vs.code = vs_code;
    vs.code_size = sizeof vs_code;
    vs.entry_point = vs_entry;
    // One count covers both arrays, so index 1 pairs id 8 with value 80.
    vs.spec_constants = 2;
    vs.spec_constant_ids = spec_ids;
    vs.spec_constant_values = spec_values;
    ps.code = ps_code;
    ps.code_size = sizeof ps_code;
    ps.entry_point = ps_entry;
    // A location before the semantic, as the back ends with locations give it.
    input[0].location = 3;
    input[0].semantic = position;
    input[0].format = host::format::r32g32b32_float;
    input[1].semantic = texcoord;
    input[1].semantic_index = 1;
    input[1].offset = 12;
    input[2].location = 5;  // no semantic
    blend.blend_enable[2] = true;
    raster.cull_mode = host::cull_mode::none;
    depth.depth_func = host::compare_op::greater_equal;
    groups[1].type = host::shader_group_type::miss;
    // The telling value sits in the last element, as it does in formats, libraries and dynamic, so
    // a copy that took one element where count says more would be noticed.
    groups[1].miss.shader_index = 4;
    // The tests address the copy by position in this list: 0 to 2 are shaders, 3 is the input
    // layout, 12 has null data and 13 has a type the copy does not know. An entry inserted in the
    // middle shifts those indices, and the unknown type must stay last because one test leaves it
    // out by shortening the count.
    s = {{T::vertex_shader, 1, &vs},    {T::pixel_shader, 1, &ps},       {T::geometry_shader, 1, &empty},
         {T::input_layout, 3, input},   {T::blend_state, 1, &blend},     {T::rasterizer_state, 1, &raster},
         {T::depth_stencil_state, 1, &depth}, {T::render_target_formats, 2, formats},
         {T::dynamic_pipeline_states, 4, dynamic}, {T::libraries, 2, libraries},
         {T::shader_groups, 2, groups}, {T::sample_mask, 1, &sample_mask},
         {T::raygen_shader, 1, nullptr}, {static_cast<T>(40), 1, &opaque}};
  }
};

// Tests the address against the half-open range from the first byte of the record to one past its
// last. Null lies outside that range, so optional pointers that are null count as not pointing in.
bool PointsInto(const void* p, const Game& g) {
  const auto* begin = reinterpret_cast<const unsigned char*>(&g);
  const auto* at = static_cast<const unsigned char*>(p);
  return at >= begin && at < begin + sizeof g;
}

TEST(DeepCopy, OwnsEveryBlockAtTheHostsSizesAndOutlivesTheGamesDescription) {
  // On the heap, so that it can be destroyed while the copy lives on and is read.
  auto g = std::make_unique<Game>();
  const auto count = static_cast<std::uint32_t>(g->s.size());
  std::vector<host::pipeline_subobject> copy(count);
  Counting::live = 0;
  pd::DeepCopy(count, g->s.data(), copy.data(), kCounting);

  // Every block is ours and as large as count elements of the host's record.
  const struct {
    // Position in the Game list. Rows 1 and 2 are left out, being shaders like row 0.
    std::size_t index;
    std::size_t bytes;
  } sizes[] = {{0, sizeof(host::shader_desc)},       {3, 3 * sizeof(host::input_element)},
               {4, sizeof(host::blend_desc)},        {5, sizeof(host::rasterizer_desc)},
               {6, sizeof(host::depth_stencil_desc)}, {7, 2 * sizeof(host::format)},
               {8, 4 * sizeof(host::dynamic_state)}, {9, 2 * sizeof(host::pipeline)},
               {10, 2 * sizeof(host::shader_group)}, {11, sizeof(std::uint32_t)}};
  for (const auto& row : sizes) {
    SCOPED_TRACE(pd::SubobjectTypeName(copy[row.index].type));
    // This has to stop the test on failure, because operator[] in the next check would insert an
    // entry for a foreign pointer and leave the map wrong.
    ASSERT_EQ(Counting::blocks.count(copy[row.index].data), 1u);
    EXPECT_EQ(Counting::blocks[copy[row.index].data], row.bytes);
  }
  EXPECT_EQ(copy[12].data, nullptr);
  EXPECT_EQ(copy[13].data, &g->opaque);  // an unknown type keeps its pointer

  // The game frees its description and the memory is used again.
  std::memset(static_cast<void*>(g.get()), 0xcd, offsetof(Game, s));
  // From here on the pointer in copy[13] dangles. It was compared above and must not be read
  // below.
  g.reset();

  const auto* vs = static_cast<const host::shader_desc*>(copy[0].data);
  EXPECT_EQ(vs->code_size, 16u);
  EXPECT_EQ(static_cast<const unsigned char*>(vs->code)[2], 3);
  EXPECT_STREQ(vs->entry_point, "VSMain");
  ASSERT_EQ(vs->spec_constants, 2u);
  EXPECT_EQ(vs->spec_constant_ids[1], 8u);
  EXPECT_EQ(vs->spec_constant_values[1], 80u);
  EXPECT_EQ(static_cast<const host::shader_desc*>(copy[1].data)->entry_point, nullptr);  // an empty text becomes none
  EXPECT_EQ(static_cast<const host::shader_desc*>(copy[2].data)->code, nullptr);
  const auto* input = static_cast<const host::input_element*>(copy[3].data);
  EXPECT_EQ(input[0].location, 3u);
  EXPECT_STREQ(input[0].semantic, "POSITION");
  EXPECT_EQ(input[0].format, host::format::r32g32b32_float);
  EXPECT_STREQ(input[1].semantic, "TEXCOORD");
  EXPECT_EQ(input[1].semantic_index, 1u);
  EXPECT_EQ(input[1].offset, 12u);
  EXPECT_EQ(input[2].semantic, nullptr);
  EXPECT_EQ(input[2].location, 5u);
  EXPECT_TRUE(static_cast<const host::blend_desc*>(copy[4].data)->blend_enable[2]);
  EXPECT_EQ(static_cast<const host::rasterizer_desc*>(copy[5].data)->cull_mode, host::cull_mode::none);
  EXPECT_EQ(static_cast<const host::depth_stencil_desc*>(copy[6].data)->depth_func, host::compare_op::greater_equal);
  EXPECT_EQ(static_cast<const host::format*>(copy[7].data)[1], host::format::r10g10b10a2_unorm);
  EXPECT_EQ(static_cast<const host::dynamic_state*>(copy[8].data)[3], host::dynamic_state::primitive_topology);
  EXPECT_EQ(static_cast<const host::pipeline*>(copy[9].data)[1].handle, 0x2222u);
  EXPECT_EQ(static_cast<const host::shader_group*>(copy[10].data)[1].miss.shader_index, 4u);
  EXPECT_EQ(*static_cast<const std::uint32_t*>(copy[11].data), 0xffffffffu);

  // Entry 13 still holds the game's pointer, so FreeCopy must pass over types that DeepCopy did
  // not copy. Freeing it would push live below zero and give std::free an address that malloc
  // never returned.
  pd::FreeCopy(count, copy.data(), kCounting);
  EXPECT_EQ(Counting::live, 0);
}

TEST(DeepCopy, NothingInTheCopyPointsIntoTheGamesDescription) {
  Game g;
  const auto count = static_cast<std::uint32_t>(g.s.size()) - 1;  // without the unknown type
  std::vector<host::pipeline_subobject> copy(count);
  Counting::live = 0;
  pd::DeepCopy(count, g.s.data(), copy.data(), kCounting);
  for (std::uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(pd::SubobjectTypeName(copy[i].type));
    EXPECT_FALSE(PointsInto(copy[i].data, g));
  }
  // A new block for the description says nothing about the four pointers inside it, so these are
  // checked one by one. In entry 2 the code pointer is null, which passes.
  for (std::uint32_t i : {0u, 1u, 2u}) {
    const auto* d = static_cast<const host::shader_desc*>(copy[i].data);
    for (const void* p : {d->code, static_cast<const void*>(d->entry_point), static_cast<const void*>(d->spec_constant_ids),
                          static_cast<const void*>(d->spec_constant_values)}) {
      EXPECT_FALSE(PointsInto(p, g));
    }
  }
  const auto* input = static_cast<const host::input_element*>(copy[3].data);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(PointsInto(input[i].semantic, g));
  pd::FreeCopy(count, copy.data(), kCounting);
  EXPECT_EQ(Counting::live, 0);
}

// A first run without failures counts the blocks of a full copy, then the copy is repeated once
// for each of them with the failure one request later each time. The last round lets all but one
// request succeed.
TEST(DeepCopy, AFailedAllocationFreesWhatWasMadeAndThrows) {
  Game g;
  const auto count = static_cast<std::uint32_t>(g.s.size());
  std::vector<host::pipeline_subobject> full(count);
  Counting::live = 0;
  pd::DeepCopy(count, g.s.data(), full.data(), kCounting);
  const int allocations = Counting::live;
  pd::FreeCopy(count, full.data(), kCounting);
  // Keeps the loop below from passing with few or no rounds.
  ASSERT_GT(allocations, 10);
  for (int fail_after = 0; fail_after < allocations; ++fail_after) {
    SCOPED_TRACE(fail_after);
    std::vector<host::pipeline_subobject> copy(count);
    Counting::live = 0;
    Counting::fail_after = fail_after;
    EXPECT_THROW(pd::DeepCopy(count, g.s.data(), copy.data(), kCounting), std::bad_alloc);
    // The counter rests at 0 once it is used up, so leaving it there would make the allocations of
    // later tests fail too.
    Counting::fail_after = -1;
    EXPECT_EQ(Counting::live, 0);
    // Null in each entry means a caller who still runs FreeCopy after the exception frees nothing
    // twice. This includes entry 13, which keeps the game's pointer when the copy succeeds.
    for (const auto& s : copy) EXPECT_EQ(s.data, nullptr);
  }
}

TEST(ReplaceCode, PutsFreshBytesAndTheEntryPointTheApiWants) {
  Game g;
  // The last three bytes are zero, so the comparison over all five would notice a copy that ended
  // at the first NUL.
  const unsigned char replacement[5] = {0xaa, 0xbb};
  for (const bool vulkan : {true, false}) {
    SCOPED_TRACE(vulkan ? "vulkan" : "other");
    std::vector<host::pipeline_subobject> copy(g.s.size());
    Counting::live = 0;
    pd::DeepCopy(static_cast<std::uint32_t>(copy.size()), g.s.data(), copy.data(), kCounting);
    // The copy already owns 16 bytes of code and the text "VSMain". Both have to be released here,
    // or live would stay above zero after FreeCopy.
    pd::ReplaceCode(copy[0], replacement, sizeof replacement, vulkan, kCounting);
    const auto* vs = static_cast<const host::shader_desc*>(copy[0].data);
    EXPECT_EQ(vs->code_size, sizeof replacement);
    // The copy needs its own block, since FreeCopy releases this pointer later and the caller's
    // array is not from the allocator.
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

// OpenGL sources read back at link count their NUL: the size handed on ends
// before the trailing NULs; other bytes, and other subobjects, stay.
TEST(DropSourceTerminators, EndsEachShaderBeforeItsTrailingNuls) {
  struct Case {
    const char* name;
    // The rows with a NUL give the length explicitly, because building a string from a bare
    // literal stops at the first NUL. The source text has 13 characters, so one terminator makes
    // 14 bytes and three make 16.
    std::string bytes;
    std::size_t want;
  } cases[] = {
      {"one terminator", std::string("void main(){}\0", 14), 13},
      {"padding of several", std::string("void main(){}\0\0\0", 16), 13},
      {"no terminator", "void main(){}", 13},
      {"a NUL inside stays", std::string("ab\0cd", 5), 5},
      {"only NULs: nothing left", std::string("\0\0", 2), 0},
  };
  for (const Case& c : cases) {
    host::shader_desc desc{};
    desc.code = c.bytes.data();
    desc.code_size = c.bytes.size();
    const std::uint32_t sample_mask = 0;
    // The sample mask is there as data that is no shader description. Treating it as one would
    // read beyond its four bytes.
    host::pipeline_subobject subobjects[2] = {{T::pixel_shader, 1, &desc},
                                              {T::sample_mask, 1, const_cast<std::uint32_t*>(&sample_mask)}};
    pd::DropSourceTerminators(2, subobjects);
    EXPECT_EQ(desc.code_size, c.want) << c.name;
    // The text is shortened by its size alone, and the pointer still names the caller's bytes.
    EXPECT_EQ(desc.code, c.bytes.data()) << c.name;
  }
  // The count claims one entry while the list is null, so the count alone must not lead to a read.
  pd::DropSourceTerminators(1, nullptr);  // nothing to do
}

}  // namespace
