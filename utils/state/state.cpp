/*
 * Keeps a record per command list of the pipelines bound to it and, once needed, a capture of
 * other state that host events report. The init event allocates the record and stores its address
 * in the list's private data, handlers reach it through StateOf, and the destroy event frees it.
 * The records_changed count tells threads when a record they kept must be looked up again. Queries
 * read the pipeline slots, and TakeSnapshot copies record and capture and adds native state.
 * Attach merges this module's switches into the shared ones before claiming events, because the
 * claims depend on the merged result.
 */
#include "utils/state/state.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "host/binding.hpp"
#include "host/type_helpers.hpp"
#include "utils/boundary.hpp"
#include "utils/file_name.hpp"
#include "utils/log.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/platform/modules.hpp"
#include "utils/shared/cross_addon.hpp"
#include "utils/state/native_snapshot.hpp"
#include "utils/thread_storage.hpp"

namespace utils::state {

namespace {

namespace ca = cross_addon;
using host::device_api;
using host::event;

ca::SharedType<Switches> g_shared{ca::type_id::state};
// Set when attach took pipeline_layout, so that detach gives back just what was taken, whatever
// the switches say by then.
bool g_attached_layouts = false;

constexpr std::uint32_t kAllStages = host::pipeline_stage::all;
constexpr std::size_t kCacheLine = 64;

// ---- The record of the list a thread records on ------------------------------------------

int g_list_events_registered = 0;  // of init and destroy; changed only in attach and detach
ThreadStorage<HeldState> g_held;  // for callers without a HeldState of their own

// A list made or destroyed, or the list events gained or lost: the count
// moves by two, its low bit set while this module serves both list events.
void RecordsChanged() {
  // Counts 6 and 7 both go on to 8, and to 9 when both list events are served. Either way the new
  // count differs from the old one, so a copy stamped with the old one no longer matches.
  const std::uint64_t leads = g_list_events_registered == 2 ? 1 : 0;
  const std::uint64_t next = ((records_changed.load(std::memory_order_relaxed) | 1) + 1) | leads;
  records_changed.store(next, std::memory_order_release);
}

// With only one of the two events registered, a record could be made or freed without this module
// seeing it. The count therefore changes at once, and its low bit is set only at two.
void WatchListEvent(bool registered) {
  g_list_events_registered += registered ? 1 : -1;
  RecordsChanged();
}

// cmd must not be null. A stored 0 comes back as a null pointer, which the callers take as a list
// without a record.
State* LookUp(host::command_list* cmd) {
  return reinterpret_cast<State*>(static_cast<std::uintptr_t>(cmd->get_private_data(kStateKey)));
}

// ---- Pipeline slots per API ---------------------------------------------------------

// The stage bits each slot answers for, in slot order.
struct SlotTable {
  // Entry i here belongs to bit i of BoundPipelines::filled and to element i of its slots, so the
  // order of a table is part of what a record means.
  const std::uint32_t* stages;
  std::size_t count;
  bool by_kind;  // d3d12, vulkan: the kind selects graphics, compute or ray tracing
};

namespace ps = host::pipeline_stage;
constexpr std::uint32_t kGraphicsStages = ps::all_graphics | ps::amplification_shader | ps::mesh_shader;  // 0x1807FE
constexpr std::uint32_t kD3d9Slots[] = {ps::vertex_shader, ps::pixel_shader, ps::input_assembler};
constexpr std::uint32_t kD3d10Slots[] = {ps::vertex_shader, ps::geometry_shader | ps::stream_output, ps::pixel_shader,
                                         ps::input_assembler, ps::rasterizer, ps::depth_stencil, ps::output_merger};
constexpr std::uint32_t kD3d11Slots[] = {ps::vertex_shader, ps::hull_shader, ps::domain_shader,
                                         ps::geometry_shader | ps::stream_output, ps::pixel_shader,
                                         ps::compute_shader, ps::input_assembler, ps::rasterizer,
                                         ps::depth_stencil, ps::output_merger};
constexpr std::uint32_t kOpenGlSlots[] = {ps::vertex_shader, ps::hull_shader, ps::domain_shader, ps::geometry_shader,
                                          ps::pixel_shader, ps::compute_shader, ps::input_assembler,
                                          ps::rasterizer, ps::depth_stencil, ps::output_merger};
// RecordAnyBind finds the slot as kind - 1 and kRayTracingSlot names the last one, so this order
// has to follow the pipeline kinds.
constexpr std::uint32_t kLayoutApiSlots[] = {kGraphicsStages, ps::compute_shader, ps::all_ray_tracing};
constexpr std::size_t kRayTracingSlot = 2;

SlotTable SlotsOf(device_api api) {
  switch (api) {
    case device_api::d3d9: return {kD3d9Slots, std::size(kD3d9Slots), false};
    case device_api::d3d10: return {kD3d10Slots, std::size(kD3d10Slots), false};
    case device_api::d3d11: return {kD3d11Slots, std::size(kD3d11Slots), false};
    case device_api::opengl: return {kOpenGlSlots, std::size(kOpenGlSlots), false};
    case device_api::d3d12:
    case device_api::vulkan: return {kLayoutApiSlots, std::size(kLayoutApiSlots), true};
  }
  // Other APIs get an empty table, which Tracked turns into "no record for this list".
  return {nullptr, 0, false};
}

bool Tracked(device_api api) { return SlotsOf(api).count != 0; }

// OpenGL belongs here for pushes and input buffers, although SlotsOf records its pipelines stage
// by stage.
bool LayoutApi(device_api api) {
  return api == device_api::d3d12 || api == device_api::vulkan || api == device_api::opengl;
}

// ---- Capture groups ---------------------------------------------------------------------

namespace ss = host::shader_stage;
constexpr std::uint32_t kComputeShaderStages = ss::all_compute | ss::all_ray_tracing;  // 0x3F20
// Per-stage APIs: one group per shader stage, in this order.
constexpr std::uint32_t kStageGroupBits[kStageGroups] = {ss::vertex, ss::hull, ss::domain,
                                                         ss::geometry, ss::pixel, ss::compute};

// The groups (a bit per group) a push or table bind with these shader stages
// lands in.
std::uint32_t GroupsOf(device_api api, std::uint32_t stages) {
  // Vertex and compute together give groups 0 and 1 (mask 3) on a layout API. On d3d11 they give
  // groups 0 and 5 (mask 33), the positions in kStageGroupBits. A mask of 0 gives no group, and
  // the push is dropped.
  std::uint32_t groups = 0;
  if (LayoutApi(api)) {
    if ((stages & ~kComputeShaderStages) != 0) groups |= 1u;
    if ((stages & kComputeShaderStages) != 0) groups |= 2u;
    return groups;
  }
  for (std::size_t i = 0; i < kStageGroups; ++i) {
    if ((stages & kStageGroupBits[i]) != 0) groups |= 1u << i;
  }
  return groups;
}

// Graphics (0) or compute and ray tracing (1), for descriptor tables.
std::uint32_t TableGroupsOf(std::uint32_t stages) {
  // Uses the two-way split for every API, also for those where GroupsOf goes by single stage,
  // because Capture has descriptor table groups only for these two.
  std::uint32_t groups = 0;
  if ((stages & ~kComputeShaderStages) != 0) groups |= 1u;
  if ((stages & kComputeShaderStages) != 0) groups |= 2u;
  return groups;
}

bool RootDescriptorType(host::descriptor_type type) {
  using T = host::descriptor_type;
  // OnPushDescriptors keeps these types as d3d12 root descriptors when they come one at a time.
  return type == T::buffer_shader_resource_view || type == T::buffer_unordered_access_view ||
         type == T::constant_buffer || type == T::acceleration_structure;
}

// Pushes and values beyond these are not kept: no API binds more, and an
// absurd index from a broken call must not become an absurd allocation.
constexpr std::uint64_t kMaxPushedValues = 1u << 16;
constexpr std::uint64_t kMaxPushedBindings = 1u << 12;

Switches Effective() {
  // The shared switches hold what the joined modules asked for together; this module's own are the
  // fallback when there is no shared payload.
  if (const Switches* shared = SharedSwitches(); shared != nullptr) return *shared;
  return switches;
}

// The capture is made at the first event that has something to keep, so a list that sees only
// pipeline binds costs no more than its record.
Capture* EnsureCapture(State& state) {
  if (state.capture != nullptr) return state.capture;
  void* block = ProcessHeapAllocZeroed(sizeof(Capture));
  if (block == nullptr) return nullptr;  // the list stays without capture
  state.capture = ::new (block) Capture();
  return state.capture;
}

// Both objects were built by placement new in process heap blocks, so they need an explicit
// destructor call and ProcessHeapFree, not delete. The capture goes first because the record holds
// the only pointer to it.
void DestroyRecord(State* state) {
  if (state->capture != nullptr) {
    state->capture->~Capture();
    ProcessHeapFree(state->capture);
  }
  state->~State();
  ProcessHeapFree(state);
}

void OutOfMemory(const char* function) {
  log::Error(std::string("utils::state::") + function + "(Out of memory)");
}

// Runs a capture handler; growth of a kept list may run out of memory, which
// must not reach the host.
template <typename Fn>
void Capturing(const char* function, host::command_list* cmd, Fn&& fn) {
  // fn runs only when the list has a record and a capture; otherwise the event is dropped without
  // a message. The function name serves the out-of-memory log line.
  try {
    State* state = StateOf(cmd);
    if (state == nullptr) return;
    Capture* capture = EnsureCapture(*state);
    if (capture != nullptr) fn(*state, *capture);
  } catch (const std::bad_alloc&) {
    OutOfMemory(function);
  }
}

// Parameter numbers mean something only within one layout, so values kept under the old layout go
// when the layout changes.
void ClearPushConstants(PushConstantGroup& group, host::pipeline_layout layout) {
  group.params.clear();
  group.layout = layout;
}

void ClearPushDescriptors(PushDescriptorGroup& group, host::pipeline_layout layout) {
  group.roots.clear();
  group.pushes.clear();
  group.layout = layout;
}

// Finds the entry for this parameter and type, or appends one. The reference lasts only until the
// next append to group.pushes, which may move the entries.
PushedDescriptors& PushesFor(PushDescriptorGroup& group, std::uint32_t param, host::descriptor_type type) {
  const auto t = static_cast<std::uint32_t>(type);
  for (PushedDescriptors& p : group.pushes) {
    if (p.param == param && p.type == t) return p;
  }
  PushedDescriptors& added = group.pushes.emplace_back();
  added.param = param;
  added.type = t;
  return added;
}

DescriptorValue ValueAt(const host::descriptor_table_update& update, std::uint32_t size, std::uint32_t i) {
  DescriptorValue value;
  // The source descriptors lie size bytes apart: with size 8 and i 3, bytes 24 to 31 are copied.
  // size must fit in value.data.
  std::memcpy(value.data, static_cast<const unsigned char*>(update.descriptors) + std::size_t{size} * i, size);
  return value;
}

// ---- Host module ---------------------------------------------------------------------

bool HostModuleIsD3d9() {
  // An unknown host module counts as not Direct3D 9, so the buffer events stay open to claims.
  void* module = host::HostModule();
  return module != nullptr && file_name::Is(platform::ModuleFileName(module), "d3d9.dll");
}

// ---- Claims ------------------------------------------------------------------------------

struct ClaimSwitches {
  Switches on;  // the effective switches
  // Decided at attach: a host module named d3d9.dll raises no vertex- and
  // index-buffer events worth claiming.
  bool host_not_d3d9;
};
using Claim = ca::ClaimRow<ClaimSwitches>;

bool WantsRenderTargets(const ClaimSwitches& s) { return s.on.everything || s.on.render_targets; }
bool WantsViewports(const ClaimSwitches& s) { return s.on.everything || s.on.viewports; }
bool WantsBuffers(const ClaimSwitches& s) { return s.on.everything || s.on.buffers; }
bool HostNotD3d9(const ClaimSwitches& s) { return s.host_not_d3d9; }

// Both list events carry WatchListEvent, which feeds the low bit of records_changed. They and the
// reset event have no switch condition, since records must exist and be cleared whatever is
// captured.
constexpr Claim kClaims[] = {
    Claim::Watched<event::init_command_list, &OnInitCommandList, &WatchListEvent>(),
    Claim::Watched<event::destroy_command_list, &OnDestroyCommandList, &WatchListEvent>(),
    Claim::Of<event::bind_render_targets_and_depth_stencil, &OnBindRenderTargetsAndDepthStencil>(&WantsRenderTargets),
    Claim::Of<event::begin_render_pass, &OnBeginRenderPass>(&WantsRenderTargets),
    Claim::Of<event::end_render_pass, &OnEndRenderPass>(&WantsRenderTargets),
    Claim::Of<event::bind_pipeline_states, &OnBindPipelineStates>(
        [](const ClaimSwitches& s) { return s.on.everything || s.on.pipeline_states; }),
    Claim::Of<event::bind_viewports, &OnBindViewports>(&WantsViewports),
    Claim::Of<event::bind_scissor_rects, &OnBindScissorRects>(&WantsViewports),
    Claim::Of<event::bind_vertex_buffers, &OnBindVertexBuffers>(&WantsBuffers, &HostNotD3d9),
    Claim::Of<event::bind_index_buffer, &OnBindIndexBuffer>(&WantsBuffers, &HostNotD3d9),
    Claim::Of<event::push_constants, &OnPushConstants>(
        [](const ClaimSwitches& s) { return s.on.everything || s.on.push_constants; }),
    Claim::Of<event::push_descriptors, &OnPushDescriptors>(
        [](const ClaimSwitches& s) { return s.on.everything || s.on.push_descriptors; }),
    Claim::Of<event::bind_descriptor_tables, &OnBindDescriptorTables>([](const ClaimSwitches& s) {
      return s.on.everything || s.on.descriptor_tables || s.on.push_constants || s.on.push_descriptors;
    }),
    Claim::Of<event::reset_command_list, &OnResetCommandList>(),
};

bool UsesLayouts(const Switches& s) {
  // Captures of these kinds are kept per pipeline layout, so only they bring in pipeline_layout.
  return s.everything || s.push_constants || s.push_descriptors || s.descriptor_tables;
}

void AttachProcess() {
  // DetachProcess does nothing unless this is set.
  g_shared.attached = true;
  if (switches.everything || switches.pipelines) pipeline_util::TurnOnHashShaders();
  pipeline_util::Attach(1);
  if (UsesLayouts(switches)) {
    pipeline_layout::Attach(1);
    g_attached_layouts = true;
  }

  // Opened before any event is claimed, because the handlers reach their record through it.
  g_held.Open();
  const bool activated = ca::JoinFolding(g_shared, [](Switches& shared) {
    // The fold goes over Switches byte by byte as bools, so every member has to stay a bool. It
    // only turns switches on: if the shared set has viewports and this module wants buffers, both
    // end up on.
    auto* into = reinterpret_cast<bool*>(&shared);
    const auto* from = reinterpret_cast<const bool*>(&switches);
    for (std::size_t i = 0; i < sizeof(Switches); ++i) into[i] = into[i] || from[i];
  });
  if (activated) log::Info("State attached.");

  // Read after the join, so that this module also claims events for what others had asked for by
  // then.
  const Switches on = Effective();
  ca::ClaimAll(g_shared, kClaims, ClaimSwitches{on, !HostModuleIsD3d9()});

  // Comes last, when the record lookup and the list events are in place. The listener is on only
  // if the merged switches want pipelines.
  pipeline_util::SetBindListener(&OnPipelineBound, on.everything || on.pipelines);
}

void DetachProcess() {
  if (!g_shared.attached) return;
  // Takes down in the reverse order of attach: first the bind listener, then the event claims, and
  // only then the storage and the modules that the handlers rely on.
  pipeline_util::SetBindListener(&OnPipelineBound, false);
  ca::Detach(g_shared, kClaims);
  g_held.Close();  // the list events are unregistered: no copy is read again
  if (g_attached_layouts) {
    pipeline_layout::Attach(0);
    g_attached_layouts = false;
  }
  pipeline_util::Attach(0);
}

}  // namespace

// Callers must allow for null, as Effective and TakeSnapshot do.
const Switches* SharedSwitches() { return ca::PayloadOf(g_shared); }

void Attach(unsigned long reason) {
  // Any reason other than 1 and 0 changes nothing.
  if (reason == 1) {
    AttachProcess();
  } else if (reason == 0) {
    DetachProcess();
  }
}

// ---- Handlers --------------------------------------------------------------------------

std::atomic<std::uint64_t> records_changed{0};

// The slow way to a record, through the list's private data. The caller reads the count into
// changed before this lookup, so if a list is made or destroyed in between, the copy carries an
// old count and is looked up again. With an even count held stays as it was, and the next call
// asks the host again.
State* RereadState(host::command_list* cmd, std::uint64_t changed, HeldState& held) {
  if (cmd == nullptr) return nullptr;
  State* state = LookUp(cmd);
  // Kept only while every record is made and freed here.
  if ((changed & 1) != 0) held = {cmd, changed, state};
  return state;
}

State* StateOf(host::command_list* cmd) {
  // Without thread storage the record is looked up on each call, which is slower but gives the
  // same answer.
  if (HeldState* held = g_held.Get()) return StateOf(cmd, *held);
  return cmd != nullptr ? LookUp(cmd) : nullptr;
}

void OnInitCommandList(host::command_list* cmd) {
  if (cmd == nullptr) return;
  // Whatever a thread kept of a list at this address (its record, its
  // device) is to be asked again, also for a list that gets no record.
  RecordsChanged();
  host::device* device = cmd->get_device();
  if (device == nullptr) return;
  const device_api api = device->get_api();
  if (!Tracked(api)) return;
  // A list initialised again keeps no record of its earlier life.
  if (State* old = LookUp(cmd); old != nullptr) {
    // The pointer is taken off the list before the record is freed, so that a lookup cannot find
    // freed memory.
    cmd->set_private_data(kStateKey, 0);
    DestroyRecord(old);
  }
  // A cache line more than the record: each recording thread writes its
  // list's record at every bind, and records allocated one after the other
  // must not share a line between threads.
  void* block = ProcessHeapAllocZeroed(sizeof(State) + kCacheLine);
  if (block == nullptr) return;  // untracked for every reader
  auto* state = ::new (block) State();
  state->api = api;
  cmd->set_private_data(kStateKey, reinterpret_cast<std::uintptr_t>(state));
  if (LookUp(cmd) != state) DestroyRecord(state);  // the host kept nothing
}

// The count moves first, so copies kept by other threads go stale; then the private data is
// cleared, and the memory goes last. Lists of untracked APIs end at the null check.
void OnDestroyCommandList(host::command_list* cmd) {
  if (cmd == nullptr) return;
  RecordsChanged();  // before the record goes
  State* state = LookUp(cmd);
  if (state == nullptr) return;
  cmd->set_private_data(kStateKey, 0);
  DestroyRecord(state);
}

void OnResetCommandList(host::command_list* cmd) {
  State* state = StateOf(cmd);
  if (state == nullptr) return;
  // A reset list starts with nothing bound. The api field stays, since it belongs to the list's
  // device and was set at init.
  state->pipelines = BoundPipelines{};
  state->addon_bind = AddonBind{};
  // Emptied in place: the block stays with the record for the next recording, and the changed
  // marks and the render pass depth return to their defaults.
  if (state->capture != nullptr) *state->capture = Capture{};
}

// Finds the record for callers that hold only the command list. Without a record nothing is noted.
void NoteAddonBind(host::command_list* cmd, std::uint32_t stages, host::pipeline pipeline) {
  if (State* state = StateOf(cmd)) NoteAddonBind(*state, stages, pipeline);
}

// Enters a bind in the slots it answers for. A null pipeline bound for only some stages is stored
// like any other, so its slot counts as filled but holds a null pipeline.
void RecordAnyBind(State& state, std::uint32_t stages, host::pipeline pipeline, std::uint8_t kind) {
  BoundPipelines& bound = state.pipelines;
  // Null for all stages means everything is unbound. The bind counter goes back to its start as
  // well, and the add-on's bind is forgotten.
  if (stages == kAllStages && !pipeline) {
    bound = BoundPipelines{};
    state.addon_bind = AddonBind{};
    return;
  }
  const SlotTable table = SlotsOf(state.api);
  std::uint32_t targets = 0;  // a bit per slot
  if (table.by_kind) {
    // The stages can stand in for a missing kind unless they name every stage, in which case they
    // tell nothing about it.
    if (kind == pipeline_kind::unknown && stages != kAllStages) kind = pipeline_util::KindOfStages(stages);
    // A pipeline of unknown kind bound for every stage names no slot.
    if (kind >= pipeline_kind::graphics && kind <= pipeline_kind::ray_tracing) targets = 1u << (kind - 1);
  } else {
    // Per-stage pipelines: every slot the mask touches (a pipeline bound for
    // several stages answers for each of them).
    for (std::size_t i = 0; i < table.count; ++i) {
      if ((stages & table.stages[i]) != 0) targets |= 1u << i;
    }
  }
  // Every bind counts, also one that names no slot of this API.
  const std::uint64_t serial = ++bound.counter;
  if (table.by_kind) {
    // One slot at most: written directly, every bind of the game comes here.
    if (targets == 0) return;
    // targets has a single bit here, so its position is the slot: binary 100 gives slot 2.
    const auto i = static_cast<std::size_t>(std::countr_zero(targets));
    bound.slots[i] = {stages, kind, {}, pipeline, serial};
    bound.filled |= targets;
    return;
  }
  // On d3d11 a bind for vertex and pixel shader fills slots 0 and 4, both with the same serial,
  // which shows that they come from one bind.
  for (std::size_t i = 0; i < table.count; ++i) {
    if ((targets & (1u << i)) == 0) continue;
    bound.slots[i] = {stages, kind, {}, pipeline, serial};
    bound.filled |= 1u << i;
  }
}

// The listener that AttachProcess gives to pipeline_util. Lists without a record are passed over.
void OnPipelineBound(host::command_list* cmd, std::uint32_t stages, host::pipeline pipeline, std::uint8_t kind) {
  if (State* state = StateOf(cmd)) RecordBind(*state, stages, pipeline, kind);
}


void OnBindRenderTargetsAndDepthStencil(host::command_list* cmd, std::uint32_t count,
                                        const host::resource_view* rtvs, host::resource_view dsv) {
  // A bind that cannot be right is ignored as a whole, and the earlier targets stay. A count of 0
  // is valid and may come with a null array.
  if (count > 8 || (count != 0 && rtvs == nullptr)) return;
  Capturing("OnBindRenderTargetsAndDepthStencil", cmd, [&](State&, Capture& capture) {
    RenderTargets& targets = capture.render_targets;
    // A bind replaces the whole set: with two targets, views 2 to 7 become empty and do not keep
    // older ones.
    for (std::uint32_t i = 0; i < 8; ++i) targets.views[i] = i < count ? rtvs[i] : host::resource_view{};
    targets.count = count;
    targets.depth_stencil = dsv;
    targets.changed = true;
  });
}

void OnBeginRenderPass(host::command_list* cmd, std::uint32_t count, const host::render_pass_render_target_desc* rts,
                       const host::render_pass_depth_stencil_desc* ds) {
  Capturing("OnBeginRenderPass", cmd, [&](State&, Capture& capture) {
    RenderTargets& targets = capture.render_targets;
    // The depth is counted before the test, so an inner begin raises it to 2 and leaves the
    // targets alone, and OnEndRenderPass can pair it with its end.
    if (++targets.pass_depth != 1) return;  // only the outermost pass binds
    // A count of 10 is cut to 8, and a null array keeps no colour target; the depth-stencil view
    // is taken either way.
    const std::uint32_t kept = rts != nullptr ? std::min<std::uint32_t>(count, 8) : 0;
    for (std::uint32_t i = 0; i < 8; ++i) targets.views[i] = i < kept ? rts[i].view : host::resource_view{};
    targets.count = kept;
    targets.depth_stencil = ds != nullptr ? ds->view : host::resource_view{};
    targets.changed = true;
  });
}

void OnEndRenderPass(host::command_list* cmd) {
  Capturing("OnEndRenderPass", cmd, [&](State&, Capture& capture) {
    RenderTargets& targets = capture.render_targets;
    // An end without a begin is ignored, so the depth cannot wrap below 0. Going from 2 to 1
    // leaves the targets as they are; only the step to 0 clears them.
    if (targets.pass_depth == 0 || --targets.pass_depth != 0) return;
    for (auto& view : targets.views) view = {};
    targets.count = 0;
    targets.depth_stencil = {};
    targets.changed = true;
  });
}

void OnBindPipelineStates(host::command_list* cmd, std::uint32_t count, const std::uint32_t* states,
                          const std::uint32_t* values) {
  if (count == 0 || states == nullptr || values == nullptr) return;
  Capturing("OnBindPipelineStates", cmd, [&](State&, Capture& capture) {
    PipelineStates& kept = capture.pipeline_states;
    for (std::uint32_t i = 0; i < count; ++i) {
      // The position in kKeptPipelineStates is both the index of the value and its bit in the set
      // mask. States not in that table are ignored and do not mark the capture as changed.
      const auto* at = std::find(std::begin(kKeptPipelineStates), std::end(kKeptPipelineStates), states[i]);
      if (at == std::end(kKeptPipelineStates)) continue;
      const auto j = static_cast<std::size_t>(at - std::begin(kKeptPipelineStates));
      kept.values[j] = values[i];
      kept.set |= 1u << j;
      kept.changed = true;
    }
  });
}

void OnBindViewports(host::command_list* cmd, std::uint32_t first, std::uint32_t count,
                     const host::viewport* viewports) {
  // Only binds that start at 0 are kept, because each one replaces the whole array. A later
  // partial bind leaves the capture as it was.
  if (first != 0 || count > kMaxViewports || (count != 0 && viewports == nullptr)) return;
  Capturing("OnBindViewports", cmd, [&](State&, Capture& capture) {
    Viewports& kept = capture.viewports;
    for (std::uint32_t i = 0; i < kMaxViewports; ++i) kept.viewports[i] = i < count ? viewports[i] : host::viewport{};
    // Two viewports give mask 3, and none gives 0. kMaxViewports has to stay below 32 for this
    // shift.
    kept.viewports_set = (1u << count) - 1;
    kept.viewports_changed = true;
  });
}

void OnBindScissorRects(host::command_list* cmd, std::uint32_t first, std::uint32_t count, const host::rect* rects) {
  // Follows the rules of OnBindViewports, with a mask and a changed mark of its own, so one can be
  // bound without touching the other.
  if (first != 0 || count > kMaxViewports || (count != 0 && rects == nullptr)) return;
  Capturing("OnBindScissorRects", cmd, [&](State&, Capture& capture) {
    Viewports& kept = capture.viewports;
    for (std::uint32_t i = 0; i < kMaxViewports; ++i) kept.scissors[i] = i < count ? rects[i] : host::rect{};
    kept.scissors_set = (1u << count) - 1;
    kept.scissors_changed = true;
  });
}

void OnBindVertexBuffers(host::command_list* cmd, std::uint32_t first, std::uint32_t count,
                         const host::resource* buffers, const std::uint64_t* offsets, const std::uint32_t* strides) {
  if (buffers == nullptr) return;
  Capturing("OnBindVertexBuffers", cmd, [&](State& state, Capture& capture) {
    // d3d9 to d3d11 snapshots read the buffers from the native device instead.
    if (!LayoutApi(state.api)) return;
    InputBuffers& kept = capture.input;
    // Unlike viewports, vertex buffers are merged slot by slot: first 2 and count 3 write slots 2,
    // 3 and 4 only. The sum is 64 bits wide so that a huge first cannot wrap to a low slot. Slots
    // past the limit are dropped and the rest kept.
    for (std::uint64_t i = 0; i < count && first + i < kMaxVertexBuffers; ++i) {
      const auto slot = static_cast<std::uint32_t>(first + i);
      kept.vertex[slot] = {buffers[i], offsets != nullptr ? offsets[i] : 0, strides != nullptr ? strides[i] : 0, 0};
      // Binding a null buffer empties the slot, so its bit has to be cleared, not just left alone.
      if (buffers[i]) {
        kept.vertex_set |= 1u << slot;
      } else {
        kept.vertex_set &= ~(1u << slot);
      }
    }
    kept.vertex_changed = true;
  });
}

void OnBindIndexBuffer(host::command_list* cmd, host::resource buffer, std::uint64_t offset,
                       std::uint32_t index_size) {
  Capturing("OnBindIndexBuffer", cmd, [&](State& state, Capture& capture) {
    // For the other APIs ReadNativeState supplies the index buffer when a snapshot is taken.
    if (!LayoutApi(state.api)) return;
    InputBuffers& kept = capture.input;
    kept.index = buffer;
    kept.index_offset = offset;
    kept.index_size = index_size;
    kept.index_changed = true;
  });
}

void OnPushConstants(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                     std::uint32_t param, std::uint32_t first, std::uint32_t count, const void* values) {
  // The sum is taken in 64 bits, so a large first plus count cannot wrap and pass. After this
  // check the 32-bit sums below are within range too.
  if (param >= kMaxLayoutParams || count == 0 || values == nullptr ||
      std::uint64_t{first} + count > kMaxPushedValues) {
    return;
  }
  Capturing("OnPushConstants", cmd, [&](State& state, Capture& capture) {
    const std::uint32_t groups = GroupsOf(state.api, stages);
    for (std::size_t g = 0; g < kStageGroups; ++g) {
      // One push can reach several groups, and each keeps its own copy and its own layout.
      if ((groups & (1u << g)) == 0) continue;
      PushConstantGroup& group = capture.push_constants[g];
      if (!(group.layout == layout)) ClearPushConstants(group, layout);
      // Lists grow only as far as needed: a push to parameter 2 makes three entries, and those
      // never pushed stay empty.
      if (group.params.size() <= param) group.params.resize(param + 1);
      heap_list<std::uint32_t>& kept = group.params[param];
      // Pushes to parts of a range add up: first 4 and count 8 need 12 values, and the values
      // outside 4 to 11 are kept.
      if (kept.size() < first + count) kept.resize(first + count);
      std::memcpy(kept.data() + first, values, sizeof(std::uint32_t) * count);
      group.changed = true;
    }
  });
}

void OnPushDescriptors(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                       std::uint32_t param, const host::descriptor_table_update& update) {
  // A size of 0 marks a type whose descriptors cannot be copied; the update is then ignored.
  const auto size = static_cast<std::uint32_t>(host::DescriptorSize(update.type));
  // Binding and array offset make one flat index: binding 3 with offset 2 and count 2 fills
  // entries 5 and 6. The 64-bit sum keeps the limit check from wrapping.
  const std::uint64_t index = std::uint64_t{update.binding} + update.array_offset;
  if (size == 0 || update.count == 0 || update.descriptors == nullptr || index + update.count > kMaxPushedBindings) {
    return;
  }
  Capturing("OnPushDescriptors", cmd, [&](State& state, Capture& capture) {
    // For d3d12 a stage mask that is neither of the two full sets leaves groups at 0, and nothing
    // is kept.
    std::uint32_t groups = 0;
    bool root = false;
    if (state.api == device_api::d3d12) {
      // Root signatures push per kind: all graphics stages, or compute with ray tracing.
      if (stages == ss::all_graphics) groups = 1u;
      else if (stages == kComputeShaderStages) groups = 2u;
      // A single descriptor at index 0 of a root type goes to group.roots, indexed by parameter.
      // Everything else goes to group.pushes, found by parameter and type.
      root = update.count == 1 && index == 0 && param < kMaxLayoutParams && RootDescriptorType(update.type);
    } else {
      groups = GroupsOf(state.api, stages);
    }
    // The per-stage APIs bind directly per stage and slot: the layout
    // parameter carries nothing there.
    const std::uint32_t kept_param = LayoutApi(state.api) ? param : 0;
    for (std::size_t g = 0; g < kStageGroups; ++g) {
      if ((groups & (1u << g)) == 0) continue;
      PushDescriptorGroup& group = capture.push_descriptors[g];
      // A layout change empties roots and pushes together, before the new value is stored.
      if (!(group.layout == layout)) ClearPushDescriptors(group, layout);
      if (root) {
        if (group.roots.size() <= param) group.roots.resize(param + 1);
        group.roots[param] = {static_cast<std::uint32_t>(update.type), 1, ValueAt(update, size, 0)};
      } else {
        PushedDescriptors& pushed = PushesFor(group, kept_param, update.type);
        // The list grows to the highest entry written and never shrinks here, so later pushes to
        // other bindings leave the earlier ones in place.
        if (pushed.bindings.size() < index + update.count) pushed.bindings.resize(index + update.count);
        for (std::uint32_t i = 0; i < update.count; ++i) pushed.bindings[index + i] = ValueAt(update, size, i);
      }
      group.changed = true;
    }
  });
}

void OnBindDescriptorTables(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                            std::uint32_t first, std::uint32_t count, const host::descriptor_table* tables) {
  // first is checked before the subtraction, which would otherwise wrap for a first above the
  // limit.
  if (first > kMaxLayoutParams || count > kMaxLayoutParams - first || (count != 0 && tables == nullptr)) return;
  Capturing("OnBindDescriptorTables", cmd, [&](State&, Capture& capture) {
    const std::uint32_t groups = TableGroupsOf(stages);
    for (std::size_t g = 0; g < 2; ++g) {
      if ((groups & (1u << g)) == 0) continue;
      DescriptorTableGroup& group = capture.descriptor_tables[g];
      // Tables bound under another layout are dropped even when this call binds none, so a bind
      // with count 0 can still empty the group.
      if (!(group.layout == layout)) {
        for (auto& table : group.tables) table = {};
        group.set = 0;
        group.layout = layout;
      }
      for (std::uint32_t i = 0; i < count; ++i) {
        group.tables[first + i] = tables[i];
        // The mask has 64 bits, one per layout parameter, which is why first + count may not pass
        // kMaxLayoutParams.
        group.set |= std::uint64_t{1} << (first + i);
      }
      group.changed = true;
    }
  });
}

// ---- Queries ----------------------------------------------------------------------------

namespace {
// The position of the slot that answers for a stage bit, or table.count.
std::size_t SlotIndex(const SlotTable& table, std::uint32_t stage) {
  // Stage 0 would match the first slot in the test below, since no bits are always contained, so
  // it is turned away here.
  if (stage == 0) return table.count;
  for (std::size_t i = 0; i < table.count; ++i) {
    // Ray tracing pipelines are recorded but not returned for a stage bit, so a ray tracing stage
    // gets no slot on d3d12 and vulkan.
    if (table.by_kind && i == kRayTracingSlot) continue;
    // A slot must hold all bits asked for: vertex and pixel together find slot 0 on d3d12 but
    // nothing on d3d11, where they lie in separate slots.
    if ((table.stages[i] & stage) == stage) return i;
  }
  return table.count;
}
const PipelineSlot* SlotIn(const State& state, const SlotTable& table, std::uint32_t stage) {
  const std::size_t i = SlotIndex(table, stage);
  return i < table.count && (state.pipelines.filled & (1u << i)) != 0 ? &state.pipelines.slots[i] : nullptr;
}
}  // namespace

// Null means that no slot answers for the stage or that nothing was recorded there. The pointer
// leads into the record, so it is good only while the record lives, and a later bind can change
// what it shows.
const PipelineSlot* BoundSlot(const State& state, std::uint32_t stage) {
  return SlotIn(state, SlotsOf(state.api), stage);
}

// Returns true when one answer in out holds for all stages, which spares a lookup per stage. On
// false out is not written, and the caller has to ask per stage, as BoundSlots does.
bool SharedSlot(const State& state, const std::uint32_t* stages, std::size_t count, const PipelineSlot** out) {
  if (count == 0) return false;
  const SlotTable table = SlotsOf(state.api);
  std::uint32_t all = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (stages[i] == 0) return false;
    all |= stages[i];
  }
  // One slot answers for all when the first slot holding any of the stages
  // holds them all (each stage answers from the first slot that holds it).
  for (std::size_t i = 0; i < table.count; ++i) {
    if (table.by_kind && i == kRayTracingSlot) continue;
    const std::uint32_t held = table.stages[i] & all;
    if (held == 0) continue;
    // On d3d11 vertex and pixel stop here, as slot 0 holds only the vertex stage. On d3d12 slot 0
    // holds both, and the call succeeds.
    if (held != all) return false;
    *out = (state.pipelines.filled & (1u << i)) != 0 ? &state.pipelines.slots[i] : nullptr;
    return true;
  }
  *out = nullptr;  // no slot for any of them
  return true;
}

void BoundSlots(const State& state, const std::uint32_t* stages, std::size_t count, const PipelineSlot** out) {
  // The table is fetched once for all stages. out needs room for count entries, and stages without
  // a filled slot give null.
  const SlotTable table = SlotsOf(state.api);
  for (std::size_t i = 0; i < count; ++i) out[i] = SlotIn(state, table, stages[i]);
}

host::pipeline BoundPipeline(const State& state, std::uint32_t stage) {
  const PipelineSlot* slot = BoundSlot(state, stage);
  return slot != nullptr ? slot->pipeline : host::pipeline{};
}

// A list without a record gives a null pipeline, the same answer as an empty slot.
host::pipeline BoundPipeline(host::command_list* cmd, std::uint32_t stage) {
  const State* state = StateOf(cmd);
  return state != nullptr ? BoundPipeline(*state, stage) : host::pipeline{};
}

// ---- Snapshots ---------------------------------------------------------------------------

bool TakeSnapshot(host::command_list* cmd, Snapshot& out) {
  // A snapshot is refused unless the shared switches ask for everything, since parts of the
  // capture might otherwise be missing. With no shared payload the check is passed over.
  const Switches* shared = SharedSwitches();
  if (shared != nullptr && !shared->everything) return false;
  const State* state = StateOf(cmd);
  if (state == nullptr) return false;
  // Clears what the caller's snapshot held before. From here on a false return can leave out
  // partly filled, so it should be used only after true.
  out = Snapshot{};
  out.api = state->api;
  out.pipelines = state->pipelines;
  try {
    if (state->capture != nullptr) {
      // A copy, so later binds on the list do not alter the snapshot. Copying the kept lists may
      // allocate, hence the try block.
      out.capture = *state->capture;
      out.has_capture = true;
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory("TakeSnapshot");
    return false;
  }
  // Without a native object the snapshot is still good; it just lacks what ReadNativeState would
  // add.
  const std::uint64_t native = cmd->get_native();
  if (native == 0) return true;
  ReadNativeState(state->api, native, out);
  return true;
}

void RestoreConstantBuffer(host::command_list* cmd, const Snapshot& snapshot, std::uint32_t slot, bool compute) {
  constexpr std::uint32_t kConstantBufferSlots = 14;
  // Slots 0 to 13 are served. A snapshot taken before anything was captured has nothing to
  // restore.
  if (cmd == nullptr || slot >= kConstantBufferSlots || !snapshot.has_capture) return;
  // Group indices (kStageGroupBits order) served per API and request.
  static constexpr std::size_t kD3d10Graphics[] = {0, 3, 4};
  // Direct3D 10 has no hull, domain or compute shaders, so its list above leaves out groups 1, 2
  // and 5.
  static constexpr std::size_t kD3d11Graphics[] = {0, 1, 2, 3, 4};
  static constexpr std::size_t kD3d11Compute[] = {5};
  // Other APIs, and compute on d3d10, leave count at 0, so the loop does nothing.
  const std::size_t* groups = nullptr;
  std::size_t count = 0;
  if (snapshot.api == device_api::d3d10 && !compute) {
    groups = kD3d10Graphics;
    count = std::size(kD3d10Graphics);
  } else if (snapshot.api == device_api::d3d11) {
    groups = compute ? kD3d11Compute : kD3d11Graphics;
    count = compute ? std::size(kD3d11Compute) : std::size(kD3d11Graphics);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const PushDescriptorGroup& group = snapshot.capture.push_descriptors[groups[i]];
    for (const PushedDescriptors& pushed : group.pushes) {
      // OnPushDescriptors stores these APIs' pushes under parameter 0, so other entries are passed
      // over, as are lists too short to reach the slot.
      if (pushed.param != 0 || pushed.type != static_cast<std::uint32_t>(host::descriptor_type::constant_buffer) ||
          pushed.bindings.size() <= slot) {
        continue;
      }
      host::buffer_range range;
      // The capture holds raw bytes, so the range is copied out rather than read through a cast
      // pointer.
      std::memcpy(&range, pushed.bindings[slot].data, sizeof range);
      // An entry that was never pushed or is null is skipped, and the slot keeps what is bound
      // now.
      if (!range.buffer) continue;
      host::descriptor_table_update update;
      update.binding = slot;
      update.count = 1;
      update.type = host::descriptor_type::constant_buffer;
      update.descriptors = &range;
      // Pushed for one stage at a time, because each stage may have had a different buffer in this
      // slot. The stage bit comes from the same table that chose the group at capture.
      cmd->push_descriptors(kStageGroupBits[groups[i]], host::pipeline_layout{}, 0, update);
    }
  }
}

}  // namespace utils::state
