// The command-list state's handlers, queries and snapshots, called directly
// on fake command lists. The shared type is never joined here, so snapshots
// are allowed as when it is unavailable.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_native.h"
#include "host/type_helpers.hpp"
#include "tests/support/fake_objects.hpp"
#include "utils/state/state.hpp"

namespace {

namespace st = utils::state;
using host::device_api;

// A device and one command list with its record.
struct Tracked {
  // Declared before cmd because members are built in this order and cmd takes the device's
  // address; the list is then also destroyed first.
  fake::Device device;
  fake::CommandList cmd;
  // The native handle is 0 unless a test supplies an object for the snapshot to query.
  explicit Tracked(device_api api, std::uint64_t native = 0) : device(api), cmd(&device, native) {
    st::OnInitCommandList(&cmd);
  }
  // Runs while cmd and device still exist, since a destructor's body precedes its members. It also
  // runs when the test has already destroyed the record, or when none was made.
  ~Tracked() { st::OnDestroyCommandList(&cmd); }
  // Dereferences without a check, so a test has to know that the list has a record.
  st::State& State() { return *st::StateOf(&cmd); }
  // Valid only after a captured event has reached a handler, because until then capture is null.
  st::Capture& Capture() { return *State().capture; }
};

// ---- Records -------------------------------------------------------------------------

TEST(StateRecord, MadeForTheSixApisOnly) {
  // A fresh device and list per API keep one record from affecting the next; the trace names the
  // API that failed.
  for (device_api api : {device_api::d3d9, device_api::d3d10, device_api::d3d11, device_api::d3d12,
                         device_api::opengl, device_api::vulkan}) {
    SCOPED_TRACE(host::DeviceApiName(api));
    Tracked t(api);
    ASSERT_NE(st::StateOf(&t.cmd), nullptr);
    EXPECT_EQ(t.State().api, api);
    EXPECT_EQ(t.State().capture, nullptr) << "capture is made by the first captured event";
  }
  // A value outside the six APIs: init has to leave the list without a record, and the destroy at
  // scope end then has nothing to find.
  Tracked other(static_cast<device_api>(0x30000));
  EXPECT_EQ(st::StateOf(&other.cmd), nullptr);
}

TEST(StateRecord, GoesWithItsCommandList) {
  Tracked t(device_api::d3d12);
  // Gives the record a bound pipeline, so that the empty answer after the destroy proves the
  // record is gone rather than never filled.
  st::OnPipelineBound(&t.cmd, host::pipeline_stage::pixel_shader, {0x10}, st::pipeline_kind::graphics);
  st::OnDestroyCommandList(&t.cmd);
  EXPECT_EQ(st::StateOf(&t.cmd), nullptr);
  // A query on an untracked list has to answer with an empty handle instead of failing.
  EXPECT_FALSE(st::BoundPipeline(&t.cmd, host::pipeline_stage::pixel_shader));
  st::OnDestroyCommandList(&t.cmd);  // a second destroy finds nothing
}

TEST(StateRecord, HostThatKeepsNoPrivateDataLeavesTheListUntracked) {
  fake::Device device(device_api::d3d12);
  fake::CommandList cmd(&device);
  // Has to be turned off before init, which is when the record would be attached to the list
  // through private data.
  cmd.keep_private_data = false;
  st::OnInitCommandList(&cmd);
  EXPECT_EQ(st::StateOf(&cmd), nullptr);
  // The handler has to cope with a list that has no record, because a host may go on sending
  // events for it.
  st::OnPipelineBound(&cmd, 0x800, {0x10}, st::pipeline_kind::compute);  // nothing to record into
}

// ---- Bound pipelines per stage ---------------------------------------------------------------

struct Bind {
  // A mask of stage bits; one bind may name several, as 0x88 does for 0x8 and 0x80.
  std::uint32_t stages;
  std::uint64_t pipeline;
  // The cases use 1 with graphics stages, 2 with compute, 3 with ray tracing and 0 when the bind
  // does not say.
  std::uint8_t kind;
};
struct Query {
  std::uint32_t stage;
  std::uint64_t pipeline;  // 0: no answer
  // Position of the answering bind in the list's history, counted from 1; it tells which of two
  // slots was filled later. Not compared when pipeline is 0.
  std::uint64_t serial;
};
struct SlotCase {
  const char* name;
  device_api api;
  // Applied in this order to a fresh record, so the order fixes the serials the queries expect.
  std::vector<Bind> binds;
  std::vector<Query> queries;
};

// GoogleTest finds this by argument type and prints the case name in failures, instead of the raw
// bytes of the struct.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class BoundPipelines : public testing::TestWithParam<SlotCase> {};

// Replays the binds of a case, then asks for each stage through both BoundPipeline, which gives
// the handle, and BoundSlot, which also gives the serial.
TEST_P(BoundPipelines, AnswerPerStage) {
  const SlotCase& c = GetParam();
  Tracked t(c.api);
  for (const Bind& b : c.binds) st::OnPipelineBound(&t.cmd, b.stages, {b.pipeline}, b.kind);
  for (const Query& q : c.queries) {
    SCOPED_TRACE("stage " + fake::Hex(q.stage));
    EXPECT_EQ(st::BoundPipeline(&t.cmd, q.stage).handle, q.pipeline);
    const st::PipelineSlot* slot = st::BoundSlot(t.State(), q.stage);
    // Where no answer is expected the slot is not examined, so a case makes no claim about whether
    // BoundSlot returns null there.
    if (q.pipeline == 0) continue;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->serial, q.serial);
  }
}

// Direct3D 12 and Vulkan answer by kind of pipeline: after a bind for 0x7fe, stage 0x100000 still
// gets it although the mask lacks that bit. The older APIs answer by stage: after 0x8, 0x80, 0x4
// and 0x800 on Direct3D 11 the serials are 1 to 4, and 0x10 stays empty. A single bind for 0x88
// uses one serial for both its stages. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Apis, BoundPipelines,
    testing::Values(
        // Graphics then compute: each answers from its slot; compute is newer.
        SlotCase{"d3d12_graphics_then_compute", device_api::d3d12,
                 {{0x7fe, 0x10, 1}, {0x800, 0x20, 2}},
                 {{0x80, 0x10, 1}, {0x8, 0x10, 1}, {0x100000, 0x10, 1}, {0x800, 0x20, 2}}},
        SlotCase{"vulkan_mesh_pipeline", device_api::vulkan,
                 {{0x1807fe, 0x10, 1}},
                 {{0x80000, 0x10, 1}, {0x100000, 0x10, 1}, {0x80, 0x10, 1}, {0x800, 0, 0}}},
        // Ray tracing is recorded but not answered.
        SlotCase{"d3d12_ray_tracing", device_api::d3d12, {{0x200000, 0x30, 3}}, {{0x200000, 0, 0}, {0x800, 0, 0}}},
        // A bind without a kind takes it from its stage mask.
        SlotCase{"d3d12_kind_from_mask", device_api::d3d12, {{0x800, 0x20, 0}}, {{0x800, 0x20, 1}, {0x80, 0, 0}}},
        // A pipeline of unknown kind bound for every stage names no slot.
        SlotCase{"d3d12_unknown_kind_all_stages", device_api::d3d12, {{0x7fffffff, 0x40, 0}}, {{0x80, 0, 0}}},
        // Per-stage pipelines; stream output answers for the geometry slot.
        SlotCase{"d3d11_per_stage", device_api::d3d11,
                 {{0x8, 0x1, 1}, {0x80, 0x2, 1}, {0x4, 0x3, 1}, {0x800, 0x4, 2}},
                 {{0x8, 0x1, 1}, {0x80, 0x2, 2}, {0x40, 0x3, 3}, {0x4, 0x3, 3}, {0x800, 0x4, 4}, {0x10, 0, 0},
                  {0x100000, 0, 0}}},
        // A pipeline bound for several stages answers for each of them.
        SlotCase{"d3d11_several_stages_at_once", device_api::d3d11,
                 {{0x88, 0x5, 1}},
                 {{0x8, 0x5, 1}, {0x80, 0x5, 1}, {0x40, 0, 0}}},
        SlotCase{"d3d10_no_hull_or_compute", device_api::d3d10,
                 {{0x40, 0x6, 1}, {0x400, 0x7, 1}},
                 {{0x4, 0x6, 1}, {0x40, 0x6, 1}, {0x400, 0x7, 2}, {0x10, 0, 0}, {0x800, 0, 0}}},
        SlotCase{"d3d9_vertex_pixel_input", device_api::d3d9,
                 {{0x8, 0x8, 1}, {0x80, 0x9, 1}, {0x2, 0xa, 1}},
                 {{0x8, 0x8, 1}, {0x80, 0x9, 2}, {0x2, 0xa, 3}, {0x40, 0, 0}, {0x800, 0, 0}}},
        // OpenGL has no stream-output slot.
        SlotCase{"opengl_per_stage", device_api::opengl,
                 {{0x4, 0xb, 1}, {0x800, 0xc, 2}},
                 {{0x40, 0, 0}, {0x800, 0xc, 2}}}),
    [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

// Runs both ways of clearing through the same expectations, so a reset and the all-stage bind of
// pipeline 0 cannot drift apart.
TEST(BoundPipelinesClear, AllStagesWithPipelineZeroAndResetEmptyEverything) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset_command_list" : "bind of pipeline 0 for every stage");
    Tracked t(device_api::d3d12);
    // Fills both slots, which brings the counter to 2; clearing just one of them would show below.
    st::OnPipelineBound(&t.cmd, 0x7fe, {0x10}, 1);
    st::OnPipelineBound(&t.cmd, 0x800, {0x20}, 2);
    if (reset) {
      st::OnResetCommandList(&t.cmd);
    } else {
      // The zero handle is what makes this a clear. The same mask and kind with a real pipeline is
      // the unknown-kind case above, which names no slot.
      st::OnPipelineBound(&t.cmd, 0x7fffffff, {}, 0);
    }
    EXPECT_FALSE(st::BoundPipeline(&t.cmd, 0x80));
    EXPECT_FALSE(st::BoundPipeline(&t.cmd, 0x800));
    EXPECT_EQ(t.State().pipelines.counter, 0u);
    // Without the counter going back to 0 this third bind would get serial 3.
    st::OnPipelineBound(&t.cmd, 0x800, {0x20}, 2);
    EXPECT_EQ(st::BoundSlot(t.State(), 0x800)->serial, 1u) << "the counter starts over";
  }
}

// ---- Full capture ----------------------------------------------------------------------------

TEST(Capture, RenderTargetsAndRenderPassNesting) {
  Tracked t(device_api::d3d12);
  // Nine views, one more than can be bound, so the same array serves the valid call and the
  // refused one. Each handle equals its position plus 1.
  const host::resource_view rtvs[9] = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}};
  st::OnBindRenderTargetsAndDepthStencil(&t.cmd, 3, rtvs, {0x70});
  // A reference into the record, so every later handler call can be observed through it without
  // fetching it again.
  st::RenderTargets& targets = t.Capture().render_targets;
  EXPECT_EQ(targets.count, 3u);
  EXPECT_EQ(targets.views[2].handle, 3u);
  EXPECT_EQ(targets.depth_stencil.handle, 0x70u);
  EXPECT_TRUE(targets.changed);

  // Cleared by hand so that the next check shows whether the following call set it; a refused bind
  // must leave it alone.
  targets.changed = false;
  st::OnBindRenderTargetsAndDepthStencil(&t.cmd, 9, rtvs, {0x71});
  EXPECT_EQ(targets.count, 3u) << "more than 8 targets: ignored";
  EXPECT_FALSE(targets.changed);

  host::render_pass_render_target_desc outer[2];
  outer[0].view = {0x21};
  outer[1].view = {0x22};
  host::render_pass_depth_stencil_desc depth;
  depth.view = {0x29};
  // Uses a handle of its own, so an inner pass that wrongly took over would show as 0x31 in
  // views[0].
  host::render_pass_render_target_desc inner[1];
  inner[0].view = {0x31};
  st::OnBeginRenderPass(&t.cmd, 2, outer, &depth);
  // A null depth description is allowed here, and being nested it must not clear the outer pass's
  // depth view.
  st::OnBeginRenderPass(&t.cmd, 1, inner, nullptr);
  EXPECT_EQ(targets.pass_depth, 2u);
  EXPECT_EQ(targets.count, 2u) << "only the outermost pass binds";
  EXPECT_EQ(targets.views[0].handle, 0x21u);
  EXPECT_EQ(targets.depth_stencil.handle, 0x29u);
  // Depth goes from 2 to 1, so the outer pass is still open and its two targets stay bound.
  st::OnEndRenderPass(&t.cmd);
  EXPECT_EQ(targets.count, 2u);
  // Cleared again, so that the flag checked below can only come from closing the outermost pass.
  targets.changed = false;
  st::OnEndRenderPass(&t.cmd);
  EXPECT_EQ(targets.pass_depth, 0u);
  EXPECT_EQ(targets.count, 0u);
  EXPECT_FALSE(targets.views[0]);
  EXPECT_FALSE(targets.depth_stencil);
  EXPECT_TRUE(targets.changed);
  st::OnEndRenderPass(&t.cmd);  // unbalanced: the depth stays 0
  EXPECT_EQ(targets.pass_depth, 0u);
}

TEST(Capture, OnlyTheSevenDynamicStatesAreKept) {
  Tracked t(device_api::d3d12);
  // Given out of order and with one state, 5, that is not kept, so the test shows that values are
  // placed by state number and not by position.
  const std::uint32_t states[] = {1000, 5, 175, 57};
  const std::uint32_t values[] = {11, 22, 33, 44};
  st::OnBindPipelineStates(&t.cmd, 4, states, values);
  const st::PipelineStates& kept = t.Capture().pipeline_states;
  EXPECT_EQ(kept.values[0], 11u);  // 1000
  EXPECT_EQ(kept.values[2], 44u);  // 57
  EXPECT_EQ(kept.values[6], 33u);  // 175
  // Bits follow the indices of the values: 0, 2 and 6 give 1 + 4 + 64. The dropped state 5 leaves
  // no bit.
  EXPECT_EQ(kept.set, 0b1000101u);
  EXPECT_TRUE(kept.changed);
}

TEST(Capture, ViewportsAndScissorsFromIndexZeroUpToSixteen) {
  Tracked t(device_api::d3d12);
  host::viewport viewports[17];
  // Each width names its source entry, 100 to 116, which lets the checks tell which element was
  // copied.
  for (int i = 0; i < 17; ++i) viewports[i].width = static_cast<float>(100 + i);
  host::rect rects[2] = {{0, 0, 10, 10}, {0, 0, 20, 20}};
  st::OnBindViewports(&t.cmd, 0, 3, viewports);
  st::OnBindScissorRects(&t.cmd, 0, 2, rects);
  st::Viewports& kept = t.Capture().viewports;
  // Three entries starting at index 0 set the three lowest bits.
  EXPECT_EQ(kept.viewports_set, 0b111u);
  EXPECT_EQ(kept.viewports[2].width, 102.0f);
  EXPECT_EQ(kept.scissors_set, 0b11u);
  EXPECT_EQ(kept.scissors[1].right, 20);

  st::OnBindViewports(&t.cmd, 1, 1, viewports);  // not from index 0
  st::OnBindViewports(&t.cmd, 0, 17, viewports);  // more than 16
  EXPECT_EQ(kept.viewports_set, 0b111u);

  // Starts from source entry 5, whose width is 105, and binds one viewport where three were bound.
  // The set is replaced, not merged: entries 1 and 2 go back to zero.
  st::OnBindViewports(&t.cmd, 0, 1, viewports + 5);
  EXPECT_EQ(kept.viewports_set, 0b1u) << "entries from the count on are unset";
  EXPECT_EQ(kept.viewports[0].width, 105.0f);
  EXPECT_EQ(kept.viewports[1].width, 0.0f);
}

// Direct3D 11 is in the loop as the counterexample: its handlers run but store nothing, and the
// snapshot tests show its buffers being read from the context instead.
TEST(Capture, VertexAndIndexBuffersFromEventsOnLayoutApisOnly) {
  const host::resource buffers[2] = {{0x41}, {0x42}};
  const std::uint64_t offsets[2] = {16, 32};
  const std::uint32_t strides[2] = {12, 24};
  for (device_api api : {device_api::d3d12, device_api::vulkan, device_api::opengl, device_api::d3d11}) {
    SCOPED_TRACE(host::DeviceApiName(api));
    Tracked t(api);
    // Starts at slot 1, so the two buffers go to slots 1 and 2 and the mask is 0b110. Slot 2 then
    // holds the second element of each array: 0x42, offset 32, stride 24.
    st::OnBindVertexBuffers(&t.cmd, 1, 2, buffers, offsets, strides);
    st::OnBindIndexBuffer(&t.cmd, {0x50}, 8, 2);
    const st::InputBuffers& kept = t.Capture().input;
    // Selects the expectation for each API; on Direct3D 11 all of these fields must still be zero.
    const bool events = api != device_api::d3d11;
    EXPECT_EQ(kept.vertex_set, events ? 0b110u : 0u);
    EXPECT_EQ(kept.vertex[2].buffer.handle, events ? 0x42u : 0u);
    EXPECT_EQ(kept.vertex[2].offset, events ? 32u : 0u);
    EXPECT_EQ(kept.vertex[2].stride, events ? 24u : 0u);
    EXPECT_EQ(kept.index.handle, events ? 0x50u : 0u);
    EXPECT_EQ(kept.index_size, events ? 2u : 0u);
  }
}

TEST(Capture, PushConstantsPerLayoutParameter) {
  Tracked t(device_api::d3d12);
  const std::uint32_t values[3] = {1, 2, 3};
  // Parameter 2 makes the group grow to three parameters. The three values go in from position 4,
  // so the parameter has seven entries and the four before them read as zero.
  st::OnPushConstants(&t.cmd, 0xdf, {0x60}, 2, 4, 3, values);
  // Mask 0x20 belongs to compute and goes to group 1, leaving the layout and parameters of the
  // graphics group untouched.
  st::OnPushConstants(&t.cmd, 0x20, {0x61}, 0, 0, 1, values);
  st::OnPushConstants(&t.cmd, 0xdf, {0x60}, 64, 0, 1, values);  // parameter out of range
  const st::PushConstantGroup& graphics = t.Capture().push_constants[0];
  ASSERT_EQ(graphics.params.size(), 3u);
  EXPECT_EQ(graphics.params[2], (utils::heap_list<std::uint32_t>{0, 0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(t.Capture().push_constants[1].params.size(), 1u);
  // The new layout drops the three old parameters, and pushing parameter 0 then makes exactly one.
  st::OnPushConstants(&t.cmd, 0xdf, {0x62}, 0, 0, 1, values);
  EXPECT_EQ(graphics.params.size(), 1u) << "a push to another layout clears the group first";
  EXPECT_EQ(graphics.layout.handle, 0x62u);
}

// Sets the four fields these tests need and leaves the rest at their defaults. The pointer is
// stored as given, so the array has to live until the handler has been called.
host::descriptor_table_update Update(std::uint32_t binding, std::uint32_t count, host::descriptor_type type,
                                     const void* descriptors) {
  host::descriptor_table_update u;
  u.binding = binding;
  u.count = count;
  u.type = type;
  u.descriptors = descriptors;
  return u;
}

TEST(Capture, D3d12PushDescriptorsByKindWithRootDescriptors) {
  Tracked t(device_api::d3d12);
  // As a root descriptor this becomes three words: handle 0x42, offset 256 and size 64, in data[0]
  // to data[2].
  const host::buffer_range cbv{{0x42}, 256, 64};
  const host::resource_view srvs[2] = {{0x51}, {0x52}};
  using T = host::descriptor_type;
  // A single descriptor at binding 0 is kept as a root descriptor, indexed by parameter: parameter
  // 3 makes the list four long.
  st::OnPushDescriptors(&t.cmd, 0xdf, {0x60}, 3, Update(0, 1, T::constant_buffer, &cbv));
  // Two views cannot be one root descriptor, so this goes to the list of pushes, where each
  // binding keeps its own data.
  st::OnPushDescriptors(&t.cmd, 0xdf, {0x60}, 4, Update(0, 2, T::texture_shader_resource_view, srvs));
  // A different mask that includes the compute bit. It fills the compute group, whose list reaches
  // two entries for parameter 1, with the first view only, as the count is 1.
  st::OnPushDescriptors(&t.cmd, 0x3f20, {0x60}, 1, Update(0, 1, T::buffer_unordered_access_view, srvs));
  st::OnPushDescriptors(&t.cmd, 0x10, {0x60}, 5, Update(0, 1, T::constant_buffer, &cbv));  // not a kind mask
  st::OnPushDescriptors(&t.cmd, 0xdf, {0x60}, 6, Update(0, 1, static_cast<T>(8), srvs));  // size unknown

  const st::PushDescriptorGroup& graphics = t.Capture().push_descriptors[0];
  // Still four: had either of the last two pushes been accepted as a root descriptor, parameter 5
  // or 6 would have made the list longer.
  ASSERT_EQ(graphics.roots.size(), 4u);
  EXPECT_EQ(graphics.roots[3].type, static_cast<std::uint32_t>(T::constant_buffer));
  EXPECT_EQ(graphics.roots[3].set, 1u);
  EXPECT_EQ(graphics.roots[3].value.data[0], 0x42u);
  EXPECT_EQ(graphics.roots[3].value.data[1], 256u);
  EXPECT_EQ(graphics.roots[3].value.data[2], 64u);
  ASSERT_EQ(graphics.pushes.size(), 1u) << "two views are no root descriptor";
  EXPECT_EQ(graphics.pushes[0].param, 4u);
  ASSERT_EQ(graphics.pushes[0].bindings.size(), 2u);
  EXPECT_EQ(graphics.pushes[0].bindings[1].data[0], 0x52u);

  const st::PushDescriptorGroup& compute = t.Capture().push_descriptors[1];
  ASSERT_EQ(compute.roots.size(), 2u);
  EXPECT_EQ(compute.roots[1].value.data[0], 0x51u);
}

TEST(Capture, DescriptorTablesPerKindAndLayout) {
  Tracked t(device_api::d3d12);
  const host::descriptor_table tables[3] = {{0x91}, {0x92}, {0x93}};
  // Tables go to indices 2, 3 and 4, so bits 2 to 4 are set and the third handle, 0x93, is at
  // index 4.
  st::OnBindDescriptorTables(&t.cmd, 0xdf, {0x60}, 2, 3, tables);
  st::OnBindDescriptorTables(&t.cmd, 0x20, {0x61}, 0, 1, tables);
  st::OnBindDescriptorTables(&t.cmd, 0xdf, {0x60}, 65, 0, tables);  // first beyond 64
  // 62 + 3 passes the limit of 64 by one; the whole call is dropped, not just the table that does
  // not fit, so neither bit 62 nor bit 63 appears below.
  st::OnBindDescriptorTables(&t.cmd, 0xdf, {0x60}, 62, 3, tables);  // count beyond 64 - first
  const st::DescriptorTableGroup& graphics = t.Capture().descriptor_tables[0];
  EXPECT_EQ(graphics.set, 0b11100u);
  EXPECT_EQ(graphics.tables[4].handle, 0x93u);
  EXPECT_EQ(t.Capture().descriptor_tables[1].set, 0b1u);
  // The layout change empties the graphics group before index 0 is stored, which is why the old
  // table at index 4 is gone.
  st::OnBindDescriptorTables(&t.cmd, 0xdf, {0x62}, 0, 1, tables);
  EXPECT_EQ(graphics.set, 0b1u) << "another layout clears what was stored for the kind";
  EXPECT_FALSE(graphics.tables[4]);
}

// ---- Snapshots and restore ----------------------------------------------------------------------

// A game that binds constant buffers per stage and slot as Direct3D 10 and 11
// do: layout 0, parameter 0, the slot as binding.
void BindConstantBuffer(host::command_list* cmd, std::uint32_t stages, std::uint32_t slot, std::uint64_t buffer) {
  // Offset and size are fixed and reappear in the text that Restored builds, so the two have to be
  // changed together. The range is local and is only needed during the call.
  const host::buffer_range range{{buffer}, 256, 64};
  st::OnPushDescriptors(cmd, stages, {}, 0, Update(slot, 1, host::descriptor_type::constant_buffer, &range));
}

// The call text expected for one stage. Binding 2 is part of it, so it fits only tests that
// restore slot 2.
std::string Restored(std::uint32_t stage, std::uint64_t buffer) {
  return "push_descriptors stages=" + fake::Hex(stage) + " layout=0x0 param=0 binding=2 count=1 type=6 buffer=" +
         fake::Hex(buffer) + " offset=256 size=64";
}

// What the command list was asked to do since the last look, after a restore
// of the slot (graphics stages, or compute).
std::vector<std::string> Restore(Tracked& t, const st::Snapshot& snapshot, std::uint32_t slot, bool compute) {
  // Only the calls made since the list was last emptied are returned; taking them out leaves it
  // empty, so successive restores can be compared one by one.
  st::RestoreConstantBuffer(&t.cmd, snapshot, slot, compute);
  return std::exchange(t.cmd.calls, {});
}

TEST(Snapshot, D3d11ReadsTheContextAndRestoresConstantBuffersPerStage) {
  // One counter for both buffers: it is back at 0 only if the query references of both have been
  // released.
  long refs = 0;
  FakeNativeState native{};
  native.viewport_count = 2;
  // Columns 2, 3 and 5 are width, height and maximum depth. The second viewport is used so that
  // copying only the first would be noticed.
  native.viewports[1][2] = 1920;
  native.viewports[1][3] = 1080;
  native.viewports[1][5] = 1;
  void* vertex = FakeBuffer(&refs, &native);
  void* index = FakeBuffer(&refs, &native);
  // Slot 3 rather than 0, with its neighbours empty, so a shifted read would show and null buffers
  // are passed through as well.
  native.vertex_buffers[3] = vertex;
  native.strides[3] = 32;
  native.offsets[3] = 64;
  native.index_buffer = index;
  native.index_16bit = 1;
  native.index_offset = 12;
  void* context = FakeD3d11Context(&native);
  // The list's native handle is the context's address, which is how the snapshot reaches the
  // object it queries.
  Tracked t(device_api::d3d11, reinterpret_cast<std::uintptr_t>(context));

  st::OnPipelineBound(&t.cmd, 0x80, {0x10}, 1);
  BindConstantBuffer(&t.cmd, 0x1, 2, 0x41);   // vertex
  // One push for two stages, 0x2 and 0x10. The restore has to issue it as two calls, one for each
  // stage.
  BindConstantBuffer(&t.cmd, 0x12, 2, 0x42);  // hull and pixel at once
  BindConstantBuffer(&t.cmd, 0x20, 2, 0x44);  // compute
  // Must not appear when slot 2 is restored, although it is a graphics stage with a buffer.
  BindConstantBuffer(&t.cmd, 0x8, 3, 0x45);   // geometry, another slot

  st::Snapshot snapshot;
  ASSERT_TRUE(st::TakeSnapshot(&t.cmd, snapshot));
  EXPECT_EQ(snapshot.api, device_api::d3d11);
  EXPECT_EQ(snapshot.pipelines.slots[4].pipeline.handle, 0x10u) << "the record is copied";
  EXPECT_TRUE(snapshot.has_capture);
  EXPECT_EQ(snapshot.viewport_count, 2u);
  EXPECT_EQ(snapshot.viewports[1].width, 1920.0f);
  EXPECT_EQ(snapshot.viewports[1].max_depth, 1.0f);
  // All 32 slots are read and counted, the empty ones included; a null buffer marks those.
  EXPECT_EQ(snapshot.vertex_buffer_count, 32u);
  EXPECT_EQ(snapshot.vertex_buffers[3].buffer.handle, reinterpret_cast<std::uintptr_t>(vertex));
  EXPECT_EQ(snapshot.vertex_buffers[3].stride, 32u);
  EXPECT_EQ(snapshot.vertex_buffers[3].offset, 64u);
  EXPECT_FALSE(snapshot.vertex_buffers[0].buffer);
  EXPECT_EQ(snapshot.index_buffer.handle, reinterpret_cast<std::uintptr_t>(index));
  EXPECT_EQ(snapshot.index_size, 2u);
  EXPECT_EQ(snapshot.index_offset, 12u);
  EXPECT_EQ(refs, 0) << "every reference the queries added is dropped";

  // The game binds over the slot; the snapshot puts its buffers back.
  BindConstantBuffer(&t.cmd, 0x1, 2, 0x99);
  // Stages come in rising order. Geometry, 0x8, is skipped because its buffer is in slot 3, and
  // compute is left to the request below.
  EXPECT_EQ(Restore(t, snapshot, 2, false),
            (std::vector<std::string>{Restored(0x1, 0x41), Restored(0x2, 0x42), Restored(0x10, 0x42)}));
  EXPECT_EQ(Restore(t, snapshot, 2, true), (std::vector<std::string>{Restored(0x20, 0x44)}));
  EXPECT_TRUE(Restore(t, snapshot, 14, false).empty()) << "beyond the 14 slots";
  EXPECT_TRUE(Restore(t, snapshot, 5, false).empty()) << "nothing bound there";

  // Freed last, because the vertex and index pointers are compared above and the context reads the
  // local record. Tracked only keeps the context's address as a number.
  FakeNativeFree(context);
  FakeNativeFree(vertex);
  FakeNativeFree(index);
}

TEST(Snapshot, D3d10ServesVertexGeometryAndPixelOfGraphicsRequestsOnly) {
  long refs = 0;
  FakeNativeState native{};
  native.viewport_count = 1;
  native.viewports[0][0] = 8;
  native.viewports[0][2] = 640;
  void* index = FakeBuffer(&refs, &native);
  native.index_buffer = index;
  void* device = FakeD3d10Device(&native);
  Tracked t(device_api::d3d10, reinterpret_cast<std::uintptr_t>(device));
  // Fills all six stages with buffers that can be told apart, 0x40 plus the stage bit: 0x41, 0x42,
  // 0x44, 0x48, 0x50 and 0x60. Only stages 0x1, 0x8 and 0x10 may come back, even though the others
  // were recorded.
  for (std::uint32_t stage : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x20u}) BindConstantBuffer(&t.cmd, stage, 2, 0x40 + stage);

  st::Snapshot snapshot;
  ASSERT_TRUE(st::TakeSnapshot(&t.cmd, snapshot));
  EXPECT_EQ(snapshot.viewport_count, 1u);
  EXPECT_EQ(snapshot.viewports[0].x, 8.0f);
  EXPECT_EQ(snapshot.viewports[0].width, 640.0f);
  // Direct3D 10 has 16 vertex buffer slots here, half as many as the Direct3D 11 snapshot reads.
  EXPECT_EQ(snapshot.vertex_buffer_count, 16u);
  // index_16bit was left at 0, so the query answers with the 32-bit format.
  EXPECT_EQ(snapshot.index_size, 4u) << "32-bit indices";
  EXPECT_EQ(refs, 0);

  EXPECT_EQ(Restore(t, snapshot, 2, false),
            (std::vector<std::string>{Restored(0x1, 0x41), Restored(0x8, 0x48), Restored(0x10, 0x50)}));
  // A compute request has to stay empty although a buffer was recorded for stage 0x20, since this
  // API has no compute stage.
  EXPECT_TRUE(Restore(t, snapshot, 2, true).empty());

  FakeNativeFree(device);
  FakeNativeFree(index);
}

TEST(Snapshot, D3d9ReadsSamplerStatesStreamsAndIndexSize) {
  long refs = 0;
  FakeNativeState native{};
  // Fewer streams than the record has room for, so the snapshot's count shows that it asked the
  // device.
  native.max_streams = 4;
  // A base other than zero keeps a value that was really read apart from one that was never filled
  // in.
  native.sampler_base = 7;
  void* stream = FakeBuffer(&refs, &native);
  void* index = FakeBuffer(&refs, &native);
  native.vertex_buffers[1] = stream;
  native.strides[1] = 20;
  native.offsets[1] = 4;
  native.index_buffer = index;
  native.index_16bit = 1;
  void* device = FakeD3d9Device(&native);
  Tracked t(device_api::d3d9, reinterpret_cast<std::uintptr_t>(device));

  st::Snapshot snapshot;
  ASSERT_TRUE(st::TakeSnapshot(&t.cmd, snapshot));
  // No event was sent to this list, so there is no capture to copy; the device state is still
  // read.
  EXPECT_FALSE(snapshot.has_capture);
  EXPECT_EQ(snapshot.sampler_states[0][0], 7u + 0 + 1);       // sampler 0, state 1
  // Columns start at state 1, so column 12 is state 13 and the value is 1520.
  EXPECT_EQ(snapshot.sampler_states[15][12], 7u + 1500 + 13);  // sampler 15, state 13
  // Rows 0 to 15 are samplers 0 to 15; from row 16 on they stand for 256 and up, so row 20 is
  // sampler 260.
  EXPECT_EQ(snapshot.sampler_states[16][0], 7u + 25600 + 1);  // sampler 256 (displacement map)
  EXPECT_EQ(snapshot.sampler_states[20][4], 7u + 26000 + 5);  // vertex sampler 260
  EXPECT_EQ(snapshot.vertex_buffer_count, 4u) << "up to the device's stream count";
  EXPECT_EQ(snapshot.vertex_buffers[1].buffer.handle, reinterpret_cast<std::uintptr_t>(stream));
  EXPECT_EQ(snapshot.vertex_buffers[1].stride, 20u);
  // The size comes from the buffer's own description, which reports 16-bit indices because
  // index_16bit is set.
  EXPECT_EQ(snapshot.index_size, 2u);
  EXPECT_EQ(refs, 0);

  // Has to return without making a call, whichever slot is asked for.
  EXPECT_TRUE(Restore(t, snapshot, 0, false).empty()) << "Direct3D 9 has nothing to restore";

  FakeNativeFree(device);
  FakeNativeFree(stream);
  FakeNativeFree(index);
}

// Init is deliberately not called, so the list has no record. Both this and a null list have to
// give false rather than a snapshot of empty values.
TEST(Snapshot, NeedsARecord) {
  fake::Device device(device_api::d3d11);
  fake::CommandList cmd(&device);
  st::Snapshot snapshot;
  EXPECT_FALSE(st::TakeSnapshot(&cmd, snapshot));
  EXPECT_FALSE(st::TakeSnapshot(nullptr, snapshot));
}

}  // namespace
