// State: for every command list of the game, what the game has bound on it
// since the list was created or last reset. The command-action dispatch and
// the draw-time binding ask it which pipeline is bound for a shader stage;
// with full capture on, the draw-time binding takes a snapshot before it
// binds its own constants and puts back what it changed afterwards.
//
// What is tracked is chosen by nine switches. Each module sets its own before
// attaching; attach ORs them into the shared type
// {A23EF49C-44E1-4581-BF5B-BEC964237B80}, whose 9-byte payload holds them, so
// every module tracks what any module asked for. The record hangs on each
// command list under kStateKey and is read and written by whichever module
// leads: its layout is a binary interface, fixed below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/process_heap_allocator.hpp"

namespace utils::state {

// ---- Switches -----------------------------------------------------------------------------

// One byte each, in this order, in each module and in the shared payload.
struct Switches {
  bool everything = false;  // 0: everything below, and snapshots
  bool pipelines = false;  // 1: bound pipelines per stage
  bool render_targets = false;  // 2: render targets, depth-stencil view, render-pass nesting
  bool pipeline_states = false;  // 3: dynamic pipeline states
  bool viewports = false;  // 4: viewports and scissor rectangles
  bool buffers = false;  // 5: vertex buffers and index buffer
  bool push_constants = false;  // 6
  bool push_descriptors = false;  // 7
  bool descriptor_tables = false;  // 8
};
static_assert(sizeof(Switches) == 9);
static_assert(offsetof(Switches, descriptor_tables) == 8);

// This module's switches; set them before Attach. The shared payload is the
// OR over every module that attached and is never cleared.
inline Switches switches;

// ---- The per-command-list record ---------------------------------------------------------

constexpr host::guid kStateKey{0x69cc992c, 0x1de8, 0x424c, {0x82, 0xa6, 0x72, 0x3f, 0x25, 0x16, 0x5a, 0x7b}};

// Pipeline kinds as the pipeline tracking reports them.
namespace pipeline_kind {
constexpr std::uint8_t unknown = 0, graphics = 1, compute = 2, ray_tracing = 3;
}

// One stage group's binding.
struct PipelineSlot {
  std::uint32_t stages = 0;  // the stage bits given at bind time
  std::uint8_t kind = 0;  // pipeline_kind
  std::uint8_t zero[3] = {};
  host::pipeline pipeline = {};
  std::uint64_t serial = 0;  // the record's bind counter at this bind
};
static_assert(sizeof(PipelineSlot) == 24);
static_assert(offsetof(PipelineSlot, pipeline) == 8);
static_assert(offsetof(PipelineSlot, serial) == 16);

// Slots per API (host stage bits):
//   d3d9:          0 vertex 0x8, 1 pixel 0x80, 2 input assembler 0x2
//   d3d10:         0 vertex, 1 geometry or stream output (0x40, 0x4), 2 pixel,
//                  3 input assembler, 4 rasterizer 0x100, 5 depth-stencil 0x200,
//                  6 output merger 0x400
//   d3d11, opengl: 0 vertex, 1 hull 0x10, 2 domain 0x20, 3 geometry (d3d11 also
//                  stream output), 4 pixel, 5 compute 0x800, 6 input assembler,
//                  7 rasterizer, 8 depth-stencil, 9 output merger
//   d3d12, vulkan: 0 graphics (vertex to pixel, amplification, mesh),
//                  1 compute, 2 ray tracing
constexpr std::size_t kPipelineSlots = 10;
struct BoundPipelines {
  PipelineSlot slots[kPipelineSlots];
  std::uint32_t filled = 0;  // bit per slot
  std::uint32_t zero = 0;
  std::uint64_t counter = 0;  // +1 at every bind; the serial of the newest
};
static_assert(sizeof(BoundPipelines) == 256);
static_assert(offsetof(BoundPipelines, filled) == 240);
static_assert(offsetof(BoundPipelines, counter) == 248);

// ---- Full capture (switches 0 and 2 to 8) ------------------------------------------------

struct RenderTargets {
  host::resource_view views[8];
  host::resource_view depth_stencil;
  std::uint32_t count = 0;
  std::uint32_t pass_depth = 0;  // render-pass nesting
  bool changed = false;
  std::uint8_t zero[15] = {};
};
static_assert(sizeof(RenderTargets) == 96);
static_assert(offsetof(RenderTargets, count) == 72);
static_assert(offsetof(RenderTargets, changed) == 80);

// The dynamic states kept, in this order; the others are ignored.
constexpr std::uint32_t kKeptPipelineStates[7] = {1000, 193, 57, 1008, 195, 1002, 175};
struct PipelineStates {
  std::uint32_t values[7] = {};  // per kKeptPipelineStates entry
  std::uint32_t set = 0;  // bit per entry
  bool changed = false;
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(PipelineStates) == 40);

constexpr std::uint32_t kMaxViewports = 16;
struct Viewports {
  host::viewport viewports[kMaxViewports];
  host::rect scissors[kMaxViewports];
  std::uint32_t viewports_set = 0;  // bit per entry
  std::uint32_t scissors_set = 0;
  bool viewports_changed = false;
  bool scissors_changed = false;
  std::uint8_t zero[6] = {};
};
static_assert(sizeof(Viewports) == 656);
static_assert(offsetof(Viewports, scissors) == 384);
static_assert(offsetof(Viewports, viewports_set) == 640);

constexpr std::uint32_t kMaxVertexBuffers = 32;
struct VertexBuffer {
  host::resource buffer;
  std::uint64_t offset = 0;
  std::uint32_t stride = 0;
  std::uint32_t zero = 0;
};
static_assert(sizeof(VertexBuffer) == 24);
struct InputBuffers {
  VertexBuffer vertex[kMaxVertexBuffers];
  std::uint32_t vertex_set = 0;  // bit per slot
  std::uint32_t zero0 = 0;
  host::resource index;
  std::uint64_t index_offset = 0;
  std::uint32_t index_size = 0;  // bytes per index
  std::uint32_t zero1 = 0;
  bool vertex_changed = false;
  bool index_changed = false;
  std::uint8_t zero2[6] = {};
};
static_assert(sizeof(InputBuffers) == 808);
static_assert(offsetof(InputBuffers, index) == 776);

// Groups of pushes and descriptor tables. APIs with pipeline layouts (d3d12,
// vulkan, opengl) keep one group for graphics (0) and one for compute and ray
// tracing (1); the per-stage APIs (d3d9, d3d10, d3d11) one per shader stage:
// 0 vertex, 1 hull, 2 domain, 3 geometry, 4 pixel, 5 compute.
constexpr std::size_t kStageGroups = 6;
constexpr std::uint32_t kMaxLayoutParams = 64;

struct PushConstantGroup {
  host::pipeline_layout layout;  // a push to another layout clears the group first
  heap_list<heap_list<std::uint32_t>> params;  // per layout parameter, its 32-bit values
  bool changed = false;
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(PushConstantGroup) == 40);

// A descriptor as pushed: a view or sampler in data[0], a sampler-view pair in
// data[0..1], a buffer range (buffer, offset, size) in data[0..2].
struct DescriptorValue {
  std::uint64_t data[3] = {};
};
static_assert(sizeof(DescriptorValue) == 24);

struct RootDescriptor {
  std::uint32_t type = 0;  // host::descriptor_type
  std::uint32_t set = 0;  // 1 when recorded
  DescriptorValue value;
};
static_assert(sizeof(RootDescriptor) == 32);

// The descriptors pushed to one (layout parameter, descriptor type), by binding.
struct PushedDescriptors {
  std::uint32_t param = 0;
  std::uint32_t type = 0;  // host::descriptor_type
  heap_list<DescriptorValue> bindings;  // all-zero: not pushed
};
static_assert(sizeof(PushedDescriptors) == 32);

struct PushDescriptorGroup {
  host::pipeline_layout layout;  // a push to another layout clears the group first
  heap_list<RootDescriptor> roots;  // per layout parameter (d3d12, vulkan, opengl)
  heap_list<PushedDescriptors> pushes;
  bool changed = false;
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(PushDescriptorGroup) == 64);

struct DescriptorTableGroup {
  host::pipeline_layout layout;  // a bind for another layout clears the group first
  host::descriptor_table tables[kMaxLayoutParams];
  std::uint64_t set = 0;  // bit per layout parameter
  bool changed = false;
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(DescriptorTableGroup) == 536);

struct Capture {
  RenderTargets render_targets;
  PipelineStates pipeline_states;
  Viewports viewports;
  InputBuffers input;
  PushConstantGroup push_constants[kStageGroups];
  PushDescriptorGroup push_descriptors[kStageGroups];
  DescriptorTableGroup descriptor_tables[2];  // graphics, compute and ray tracing
};
static_assert(offsetof(Capture, pipeline_states) == 96);
static_assert(offsetof(Capture, viewports) == 136);
static_assert(offsetof(Capture, input) == 792);
static_assert(offsetof(Capture, push_constants) == 1600);
static_assert(offsetof(Capture, push_descriptors) == 1840);
static_assert(offsetof(Capture, descriptor_tables) == 2224);
static_assert(sizeof(Capture) == 3296);

// The last pipeline an add-on of the framework bound over the game's on the
// list (a replacement), and the list's bind counter then: while the counter
// stands, no bind of the game came after it. Cleared with the slots (reset,
// a bind of pipeline 0 for every stage). Zero in a record that a module
// without it keeps, which then never answers "still bound".
struct AddonBind {
  host::pipeline pipeline = {};
  std::uint64_t counter = 0;
  std::uint32_t stages = 0;  // the mask it was bound with
  std::uint32_t zero = 0;
};
static_assert(sizeof(AddonBind) == 24);

// The record under kStateKey, on the process heap.
struct State {
  host::device_api api = host::device_api::d3d12;
  std::uint32_t zero0 = 0;
  BoundPipelines pipelines;
  Capture* capture = nullptr;  // process heap; made by the first captured event
  AddonBind addon_bind;
};
static_assert(sizeof(State) == 296);
static_assert(offsetof(State, pipelines) == 8);
static_assert(offsetof(State, capture) == 264);
static_assert(offsetof(State, addon_bind) == 272);

// ---- Attach -------------------------------------------------------------------------------

// 1: OR this module's switches into the payload, attach the pipeline tracking
// (and the layout registry when pushes or tables are tracked), claim the
// command-list events, each wanted when its switch is on anywhere; runs in
// full at every call. 0 (when attached): withdraw and leave, detach what was
// attached. Other codes are ignored.
void Attach(unsigned long reason);

// ---- Handlers -----------------------------------------------------------------------------

void OnInitCommandList(host::command_list* cmd);
void OnDestroyCommandList(host::command_list* cmd);
void OnResetCommandList(host::command_list* cmd);
// Called by the pipeline tracking after each bind the game makes.
void OnPipelineBound(host::command_list* cmd, std::uint32_t stages, host::pipeline pipeline, std::uint8_t kind);
// The same into a record found already: the pipeline tracking, when this
// module's handler is the listener, finds the record itself and hands it on
// to NoteAddonBind, one lookup per bind. Inline for what almost every bind
// of a Direct3D 12 or Vulkan game is, a pipeline of known kind into its slot.
void RecordAnyBind(State& state, std::uint32_t stages, host::pipeline pipeline, std::uint8_t kind);
inline void RecordBind(State& state, std::uint32_t stages, host::pipeline pipeline, std::uint8_t kind) {
  const bool layout_api = state.api == host::device_api::d3d12 || state.api == host::device_api::vulkan;
  if (!layout_api || !pipeline || kind < pipeline_kind::graphics || kind > pipeline_kind::ray_tracing) {
    RecordAnyBind(state, stages, pipeline, kind);
    return;
  }
  BoundPipelines& bound = state.pipelines;
  const std::uint64_t serial = ++bound.counter;
  const std::size_t slot = kind - 1u;  // graphics, compute, ray tracing
  bound.slots[slot] = {stages, kind, {}, pipeline, serial};
  bound.filled |= 1u << slot;
}
void OnBindRenderTargetsAndDepthStencil(host::command_list* cmd, std::uint32_t count,
                                        const host::resource_view* rtvs, host::resource_view dsv);
void OnBeginRenderPass(host::command_list* cmd, std::uint32_t count,
                       const host::render_pass_render_target_desc* rts,
                       const host::render_pass_depth_stencil_desc* ds);
void OnEndRenderPass(host::command_list* cmd);
void OnBindPipelineStates(host::command_list* cmd, std::uint32_t count, const std::uint32_t* states,
                          const std::uint32_t* values);
void OnBindViewports(host::command_list* cmd, std::uint32_t first, std::uint32_t count,
                     const host::viewport* viewports);
void OnBindScissorRects(host::command_list* cmd, std::uint32_t first, std::uint32_t count, const host::rect* rects);
void OnBindVertexBuffers(host::command_list* cmd, std::uint32_t first, std::uint32_t count,
                         const host::resource* buffers, const std::uint64_t* offsets, const std::uint32_t* strides);
void OnBindIndexBuffer(host::command_list* cmd, host::resource buffer, std::uint64_t offset,
                       std::uint32_t index_size);
void OnPushConstants(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                     std::uint32_t param, std::uint32_t first, std::uint32_t count, const void* values);
void OnPushDescriptors(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                       std::uint32_t param, const host::descriptor_table_update& update);
void OnBindDescriptorTables(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                            std::uint32_t first, std::uint32_t count, const host::descriptor_table* tables);

// ---- Queries --------------------------------------------------------------------------------

// The command list's record, or null (untracked list, or no command list).
State* StateOf(host::command_list* cmd);

// The record hangs on the list as the host's private data, a call into the
// host and a search there; every bind and draw asks for it. While this
// module's handlers make and free every record (its handlers of both list
// events are the registered ones), a thread may keep the list it asked for
// last with its record, and ask the host again for another list or once
// records_changed moved. The count moves by two at every init and destroy
// of a list this module sees, and its low bit says whether this module
// serves both list events: a copy is kept only while it does, so a record
// made or freed by another module is never taken from a copy. (What a
// thread keeps of a list for life, such as its device, may follow the same
// count.)
struct HeldState {
  host::command_list* cmd = nullptr;
  std::uint64_t changed = 0;  // odd once filled
  State* state = nullptr;
};
extern std::atomic<std::uint64_t> records_changed;
State* RereadState(host::command_list* cmd, std::uint64_t changed, HeldState& held);
// StateOf through the thread's copy (StateOf alone uses one of its own).
inline State* StateOf(host::command_list* cmd, HeldState& held) {
  const std::uint64_t changed = records_changed.load(std::memory_order_acquire);
  if (cmd != nullptr && held.cmd == cmd && held.changed == changed) return held.state;
  return RereadState(cmd, changed, held);
}

// The slot that answers for one stage bit, or null when the API has no slot
// for it or the slot is empty. On d3d12 and vulkan the graphics stages answer
// from the graphics slot and compute from the compute slot; ray tracing is
// recorded but not answered.
const PipelineSlot* BoundSlot(const State& state, std::uint32_t stage);
// BoundSlot for each of count stage bits at once (out[i] answers for
// stages[i]): a command asks for every stage it runs.
void BoundSlots(const State& state, const std::uint32_t* stages, std::size_t count, const PipelineSlot** out);
// When every one of the stage bits answers from one slot (back ends that
// bind one pipeline for all graphics stages): true, and that slot or null
// as BoundSlot gives it. False when the stages answer from different slots.
bool SharedSlot(const State& state, const std::uint32_t* stages, std::size_t count, const PipelineSlot** out);

// The same for d3d12 and vulkan, from the slot layout above, inline: every
// draw asks. mask is the OR of the stage bits; false for other back ends
// and for masks that are neither graphics stages only nor compute.
inline bool LayoutApiSlot(const State& state, std::uint32_t mask, const PipelineSlot** out) {
  if (state.api != host::device_api::d3d12 && state.api != host::device_api::vulkan) return false;
  constexpr std::uint32_t kGraphics = host::pipeline_stage::all_graphics | host::pipeline_stage::amplification_shader |
                                      host::pipeline_stage::mesh_shader;
  std::size_t slot = 0;
  if (mask != 0 && (mask & ~kGraphics) == 0) {
    slot = 0;
  } else if (mask == host::pipeline_stage::compute_shader) {
    slot = 1;
  } else {
    return false;
  }
  *out = (state.pipelines.filled & (1u << slot)) != 0 ? &state.pipelines.slots[slot] : nullptr;
  return true;
}
// An add-on's bind of a pipeline over the game's, made just now on the list:
// every add-on of the framework notes each bind it makes, so that the next
// one can tell whether its pipeline is still the one bound.
inline void NoteAddonBind(State& state, std::uint32_t stages, host::pipeline pipeline) {
  state.addon_bind = {pipeline, state.pipelines.counter, stages, 0};
}
void NoteAddonBind(host::command_list* cmd, std::uint32_t stages, host::pipeline pipeline);
// True while the pipeline is what the framework bound last with that mask,
// and no bind of the game, reset or clearing came after it: binding it again
// would change nothing.
inline bool AddonBound(const State& state, std::uint32_t stages, host::pipeline pipeline) {
  const AddonBind& last = state.addon_bind;
  return pipeline && last.pipeline == pipeline && last.stages == stages && last.counter == state.pipelines.counter &&
         last.counter != 0;
}

// The pipeline bound for one stage bit, or 0.
host::pipeline BoundPipeline(const State& state, std::uint32_t stage);
host::pipeline BoundPipeline(host::command_list* cmd, std::uint32_t stage);

// ---- Snapshots (d3d9, d3d10, d3d11 reads from the native device or context) ----------------

struct Snapshot {
  host::device_api api = host::device_api::d3d12;
  BoundPipelines pipelines;
  bool has_capture = false;
  Capture capture;  // a copy of the record's, when it had one
  // d3d10, d3d11: read from the native device or context.
  std::uint32_t viewport_count = 0;
  host::viewport viewports[kMaxViewports];
  // d3d9, d3d10, d3d11: the stream sources or vertex buffers and the index buffer.
  std::uint32_t vertex_buffer_count = 0;
  VertexBuffer vertex_buffers[kMaxVertexBuffers];
  host::resource index_buffer;
  std::uint64_t index_offset = 0;
  std::uint32_t index_size = 0;  // 2 for 16-bit indices, else 4; 0 without a buffer
  // d3d9: states 1 to 13 of samplers 0 to 15 and 256 to 260.
  std::uint32_t sampler_states[21][13] = {};
};

// Fills out from the command list's record, when switch 0 is on in the
// payload (or the shared type is unavailable) and the list has a record.
bool TakeSnapshot(host::command_list* cmd, Snapshot& out);

// Puts back one constant-buffer slot (0 to 13) from a snapshot, d3d10 and
// d3d11 only: for each stage whose snapshot holds a buffer there, one
// push_descriptors of that buffer on layout 0, parameter 0. compute selects
// the compute stage, else the graphics stages; d3d10 serves vertex, geometry
// and pixel of a graphics request only.
void RestoreConstantBuffer(host::command_list* cmd, const Snapshot& snapshot, std::uint32_t slot, bool compute);

// The shared switches, or null when the shared type is unavailable.
const Switches* SharedSwitches();

}  // namespace utils::state
