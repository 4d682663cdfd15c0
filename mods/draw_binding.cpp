// Draw-time binding: before each draw or dispatch of a pipeline with a
// custom shader, push the injected block into the slot the layout injection
// made, bind the replacement pipeline and the custom shader's views; the
// present handler and the mirroring of the game's bindings onto injection
// clones.
#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/type_helpers.hpp"
#include "mods/descriptor_plan.hpp"
#include "mods/device_data.hpp"
#include "mods/draw_binding.hpp"
#include "mods/fixed_slots.hpp"
#include "mods/game_registers.hpp"
#include "mods/layout_plan.hpp"
#include "mods/root_uav.hpp"
#include "mods/shader_mod.hpp"
#include "utils/descriptor_table/descriptor_table.hpp"
#include "utils/log.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/settings/setting.hpp"
#include "utils/shader/replacement_pipeline.hpp"
#include "utils/state/state.hpp"
#include "utils/swapchain/swapchain.hpp"
#include "utils/thread_memo.hpp"
#include "utils/thread_storage.hpp"

namespace mods::shader {

namespace {

namespace ca = utils::command_action;
namespace dp = mods::descriptor_plan;
using host::device_api;
using utils::log_text::Handle;
using utils::log_text::Hash;
using utils::shader::PipelineShaderDetails;

constexpr std::uint32_t kConstantBuffer = static_cast<std::uint32_t>(host::descriptor_type::constant_buffer);
constexpr std::uint32_t kBufferUav = static_cast<std::uint32_t>(host::descriptor_type::buffer_unordered_access_view);
constexpr std::uint32_t kCbufferSlots = 14;

// A command's work left for after it: queued per thread, for the current
// command only.
struct PostEntry {
  const CommandCallback* after = nullptr;
  std::vector<ConstantBufferSnapshot> snapshots;
  bool compute = false;
  bool put_back_registers = false;
};

// The injected count of a layout's record as this thread last read it,
// while the layout's sub-map of the registry keeps its version.
struct HeldKey {
  std::uint64_t layout;
  friend bool operator==(const HeldKey&, const HeldKey&) = default;
};
using HeldMemos = utils::thread_memo<HeldKey, std::uint32_t, 16>;

// What a replaced draw of one pipeline looked up, as this thread last did:
// the registry's answer, while the pipeline's sub-map of the pipeline
// tracking keeps the version read before the answer was asked for (an
// answer made later than that version moves it, and the copy is then not
// used), and the injected count of the pipeline's layout, while the
// layout's sub-map of the layout registry keeps its version. The same rules
// as the stores' own per-thread copies (utils/thread_memo.hpp), for both in
// one entry: a draw checks two versions instead of finding two copies.
struct DrawMemo {
  std::uint64_t pipeline = 0;
  std::size_t pipeline_submap = 0;
  std::uint64_t pipeline_version = 0;
  utils::shader::ReplacementAnswer answer;
  bool filled = false;
  bool counted = false;  // held is kept
  std::uint32_t held = 0;
  std::size_t layout_submap = 0;
  std::uint64_t layout_version = 0;
};
constexpr std::size_t kDrawMemos = 64;
// Only for the slot of a pipeline's entry: the copies' own slot arithmetic.
using DrawSlots = utils::thread_memo<HeldKey, std::uint32_t, kDrawMemos>;

// The device of the list the thread draws on last, and its API. A list
// keeps its device for life: the copy holds while the state tracking's count
// of records made and freed stands (utils::state::HeldState).
struct HeldList {
  host::command_list* cmd = nullptr;
  std::uint64_t changed = 0;
  host::device* device = nullptr;
  device_api api = device_api::d3d12;
};

// Reused from command to command, so a draw without views allocates nothing.
struct ThreadDraws {
  DrawMemo draws[kDrawMemos];
  HeldList list;
  HeldMemos held;
  HeldDeviceData device;
  std::vector<dp::Write> writes;
  std::vector<dp::Group> groups;
  std::vector<host::resource_view> views;
  std::vector<host::buffer_range> ranges;
  std::vector<host::resource_view> group_views;
  std::vector<host::buffer_range> group_ranges;
  std::vector<float> padded;  // a pushed block longer than PushBlock's own buffer
  std::uint64_t serial = 0;
  std::deque<PostEntry> queue;  // stable addresses: results point at entries
};

utils::ThreadStorage<ThreadDraws> g_thread_draws;

void Warn(const std::string& text) { utils::log::Warning("mods::shader::OnCommandAction(" + text); }

// Stages the block is pushed for.
std::uint32_t PushStages(device_api api, bool compute, std::uint32_t vulkan_visibility) {
  if (api == device_api::d3d9) return host::shader_stage::pixel;
  if (api == device_api::vulkan) return vulkan_visibility;
  return compute ? host::shader_stage::compute : host::shader_stage::all_graphics;
}

std::uint32_t ViewStages(bool compute) {
  return compute ? host::shader_stage::compute : host::shader_stage::all_graphics;
}

// The stages of the injected range, which every push of it must name on
// Vulkan. An injection clone is not in the registry: its range is the one the
// clone's plan chose from the game's own layout.
std::uint32_t InjectedVisibility(device_api api, const PipelineShaderDetails& details) {
  if (!clone_layouts) return details.injection_visibility;
  std::uint32_t stages = host::shader_stage::all;
  utils::pipeline_layout::PipelineLayoutStore* store = utils::pipeline_layout::Store();
  if (api != device_api::vulkan || store == nullptr || !details.layout) return stages;
  store->if_contains(details.layout, [&](const utils::pipeline_layout::PipelineLayoutData& d) {
    const std::span<const host::pipeline_layout_param> params(d.params.data(), d.params.size());
    const layout_plan::VulkanPlacement place = layout_plan::PlaceVulkanBlock(params, vulkan_injection_stages);
    if (!place.possible) return;
    stages = place.extend >= 0 ? params[static_cast<std::size_t>(place.extend)].push_constants.visibility
                               : place.new_stages;
  });
  return stages;
}

// The injected count of a layout's record (0: none or not recorded), read
// under the sub-map's reader lock, with the version seen there.
std::uint32_t InjectedCount(const utils::pipeline_layout::PipelineLayoutStore& store, host::pipeline_layout layout,
                            std::uint64_t* seen) {
  std::uint32_t held = 0;
  store.if_contains(layout, seen, [&](const utils::pipeline_layout::PipelineLayoutData& d) { held = d.injected_count; });
  return held;
}

// The values to push: the block, but no more than the injected parameter
// holds when creation had to cut it.
// memo: the draw's entry for its pipeline, whose layout is details.layout
// (null: the thread's copies by layout).
std::uint32_t PushCount(device_api api, const PipelineShaderDetails& details, ThreadDraws* t,
                        DrawMemo* memo = nullptr) {
  if (api == device_api::d3d9) return mods::fixed_slots::D3D9RegisterValues(injection_count);
  if (api != device_api::d3d12 && api != device_api::vulkan) return injection_count;
  utils::pipeline_layout::PipelineLayoutStore* store = utils::pipeline_layout::Store();
  if (store == nullptr || !details.layout) return injection_count;
  using Store = utils::pipeline_layout::PipelineLayoutStore;
  // Only when looked up: a draw with a current entry hashes nothing.
  const auto submap = [&] { return Store::SubmapIndex(Store::MixedHash(details.layout)); };
  std::uint32_t held = 0;
  if (memo != nullptr && memo->counted && store->version_at(memo->layout_submap) == memo->layout_version) {
    held = memo->held;
  } else if (memo != nullptr) {
    held = InjectedCount(*store, details.layout, &memo->layout_version);
    memo->held = held;
    memo->layout_submap = submap();
    memo->counted = true;
  } else {
    const HeldKey key{details.layout.handle};
    const std::size_t slot = HeldMemos::SlotOf(key.layout);
    if (const std::uint32_t* kept = t != nullptr ? t->held.find(*store, slot, key) : nullptr) {
      held = *kept;
    } else {
      std::uint64_t seen = 0;
      held = InjectedCount(*store, details.layout, &seen);
      if (t != nullptr) t->held.keep(slot, key, submap(), seen, held);
    }
  }
  return held != 0 && held < injection_count ? held : injection_count;
}

// The block as the panel last wrote it, read without a lock (see
// ReadTargets); beyond a root signature's 64 values it goes as it lies.
// count may be more than the block (Direct3D 9 whole registers): the rest is zeros.
constexpr std::uint32_t kMaxPushedValues = 64;

void PushBlock(host::command_list* cmd, device_api api, std::uint32_t stages, const PipelineShaderDetails& details,
               std::uint32_t count, ThreadDraws* t) {
  const std::uint32_t first = injection_offset_override != 0 ? injection_offset_override : details.injection_offset;
  // Root constants and push-constant ranges end where the block ends: an
  // override past the block's start sends only what still lies inside.
  if ((api == device_api::d3d12 || api == device_api::vulkan) && first > details.injection_offset) {
    const std::uint32_t shift = first - details.injection_offset;
    if (count <= shift) return;
    count -= shift;
  }
  float read[kMaxPushedValues];
  std::vector<float> own;
  float* values = read;
  if (count > kMaxPushedValues) {
    std::vector<float>& padded = t != nullptr ? t->padded : own;
    padded.resize(count);
    values = padded.data();
  }
  const std::uint32_t held = std::min(count, injection_count);
  utils::settings::ReadTargets(injection_data, held, values);
  std::fill(values + held, values + count, 0.0f);
  cmd->push_constants(stages, details.injection_layout, static_cast<std::uint32_t>(details.injection_index), first,
                      count, values);
}

// Vulkan: the table of one set of the injection layout, cached in the
// pipeline's details (under its record's lock: other threads draw with the
// same pipeline) and in the descriptor-table store.
bool TableFor(host::device* device, host::pipeline pipeline, const PipelineShaderDetails& details, std::uint32_t set,
              host::descriptor_table* out) {
  utils::pipeline_util::PipelineStore* store = utils::pipeline_util::Store();
  *out = {};
  if (store != nullptr) {
    store->pipelines.if_contains(pipeline, [&](const utils::pipeline_util::PipelineData& record) {
      if (set < record.details.descriptor_tables.size()) *out = record.details.descriptor_tables[set];
    });
  }
  if (*out) return true;
  if (!utils::descriptor_table::GetOrAllocateDescriptorTable(device, details.layout, details.injection_layout, set,
                                                             out)) {
    return false;
  }
  if (store != nullptr) {
    const host::descriptor_table table = *out;
    store->pipelines.modify_if(pipeline, [&](utils::pipeline_util::PipelineData& record) {
      auto& tables = record.details.descriptor_tables;
      if (tables.size() <= set) tables.resize(set + 1);
      tables[set] = table;
    });
  }
  return true;
}

// One command's binding, gathered once: what every step below works from.
struct DrawBinding {
  ca::CommandContext& context;
  const ReplacementShader& shader;
  const PipelineShaderDetails& details;
  host::command_list* cmd;
  host::device* device;
  device_api api;
  host::pipeline pipeline;  // the game's, bound for the command
  bool compute;
  bool replaced = false;  // a replacement is in place
  std::uint32_t pushed = 0;  // values pushed, 0 for none
  const ShaderModDeviceData* data = nullptr;
  ThreadDraws* thread = nullptr;  // this thread's storage, or null
  DrawMemo* memo = nullptr;  // the thread's entry for the pipeline's answer, or null
};

// Why a command gets no view writes: logged, and false.
bool ViewsPossible(const DrawBinding& d, const std::string& who) {
  const std::string pipeline = Handle(d.pipeline.handle);
  if (clone_layouts && !d.replaced) {
    Warn("descriptor injection unavailable for shader " + who + ": replacement pipeline was not applied" +
         ", pipeline: " + pipeline + ", injection layout: " + Handle(d.details.injection_layout.handle) + ")");
    return false;
  }
  if (!d.details.injection_layout) {
    Warn("descriptor push unavailable for shader " + who + ": injection layout missing" + ", pipeline: " + pipeline +
         ", original layout: " + Handle(d.details.layout.handle) + ")");
    return false;
  }
  if (d.details.view_locations.empty()) {
    Warn("descriptor push unavailable for shader " + who + ": descriptor push locations missing" + ", pipeline: " +
         pipeline + ", injection layout: " + Handle(d.details.injection_layout.handle) + ")");
    return false;
  }
  return true;
}

// One view binding's write into the thread's lists; false (logged) when it
// has no location or its provider gives nothing.
bool GatherViewWrite(const DrawBinding& d, const std::string& who, ThreadDraws& t, const ViewBinding& b,
                     const BufferRangeProvider& range_of) {
  const auto* at = d.details.view_locations.find({b.type, b.slot, b.space});
  if (at == nullptr) {
    Warn("view binding location missing for shader " + who +
         ": type=" + host::DescriptorTypeName(static_cast<host::descriptor_type>(b.type)) +
         ", slot=" + std::to_string(b.slot) + ", space=" + std::to_string(b.space) + ")");
    return false;
  }
  bool null = false;
  std::size_t source = 0;
  if (b.type == kConstantBuffer) {
    // A binding without a provider binds nothing: reported as null.
    const host::buffer_range range = range_of ? range_of(d.cmd) : host::buffer_range{};
    null = !range.buffer;
    source = t.ranges.size();
    t.ranges.push_back(range);
  } else {
    const host::resource_view view = b.get_view ? b.get_view(d.cmd) : host::resource_view{};
    null = !view;
    source = t.views.size();
    t.views.push_back(view);
  }
  if (null) {
    Warn("view binding returned null for shader " + who + ", slot=" + std::to_string(b.slot) +
         ", space=" + std::to_string(b.space) + ")");
    return false;
  }
  t.writes.push_back({at->value.param_index, at->value.binding_offset, b.type, source});
  return true;
}

// Every view binding of the shader as a pending write; false when one failed
// (then nothing is written).
bool GatherViewWrites(const DrawBinding& d, const std::string& who, ThreadDraws& t) {
  t.writes.clear();
  t.views.clear();
  t.ranges.clear();
  bool failed = false;
  ForEachBinding(d.data, d.shader, [&](const ViewBinding& b, const BufferRangeProvider& range_of) {
    if (!failed) failed = !GatherViewWrite(d, who, t, b, range_of);
  });
  return !failed;
}

// Vulkan: the group's set written into its table and the table bound; false
// (logged) when no table could be had.
bool SubmitVulkanTable(const DrawBinding& d, const std::string& who, const dp::Write& first,
                       host::descriptor_table_update& update) {
  host::descriptor_table table;
  if (!TableFor(d.device, d.pipeline, d.details, first.param_index, &table)) {
    Warn("descriptor table allocation failed for shader " + who + ": set=" + std::to_string(first.param_index) +
         ", pipeline: " + Handle(d.pipeline.handle) + ", injection layout: " +
         Handle(d.details.injection_layout.handle) + ")");
    return false;
  }
  update.table = table;
  d.device->update_descriptor_tables(1, &update);
  d.cmd->bind_descriptor_tables(ViewStages(d.compute), d.details.injection_layout, first.param_index, 1, &table);
  return true;
}

// Direct3D 12: a root unordered-access view has no host call of its own.
void SubmitRootUav(const DrawBinding& d, const dp::Write& first, host::resource_view view) {
  const std::uint64_t native = d.cmd->get_native();
  if (native != 0) {
    SetGraphicsRootUnorderedAccessView(native, first.param_index, d.device->get_resource_view_gpu_address(view));
  }
}

void SubmitPushDescriptors(const DrawBinding& d, const dp::Write& first, const host::descriptor_table_update& update) {
  d.cmd->push_descriptors(ViewStages(d.compute), d.details.injection_layout, first.param_index, update);
}

// One group of writes (consecutive bindings of one parameter and type) in
// the back end's way; false when the command's view work stops here.
bool SubmitViewGroup(const DrawBinding& d, const std::string& who, ThreadDraws& t, const dp::Group& g) {
  const dp::Write& first = t.writes[g.first];
  const bool buffers = first.type == kConstantBuffer;
  t.group_views.clear();
  t.group_ranges.clear();
  for (std::size_t i = g.first; i < g.first + g.count; ++i) {
    if (buffers) {
      t.group_ranges.push_back(t.ranges[t.writes[i].source]);
    } else {
      t.group_views.push_back(t.views[t.writes[i].source]);
    }
  }
  host::descriptor_table_update update;
  update.binding = first.binding;
  update.count = static_cast<std::uint32_t>(g.count);
  update.type = static_cast<host::descriptor_type>(first.type);
  update.descriptors = buffers ? static_cast<const void*>(t.group_ranges.data())
                               : static_cast<const void*>(t.group_views.data());
  if (d.api == device_api::vulkan) return SubmitVulkanTable(d, who, first, update);
  if (d.api == device_api::d3d12 && !d.compute && first.type == kBufferUav && first.binding == 0 && g.count == 1) {
    SubmitRootUav(d, first, t.group_views.front());
  } else {
    SubmitPushDescriptors(d, first, update);
  }
  return true;
}

void BindViews(const DrawBinding& d) {
  const std::string who = Hash(d.shader.hash);
  if (!ViewsPossible(d, who)) return;
  ThreadDraws* t = d.thread;
  if (t == nullptr || !GatherViewWrites(d, who, *t)) return;
  dp::GroupWrites(t->writes, t->groups);
  for (const dp::Group& g : t->groups) {
    if (!SubmitViewGroup(d, who, *t, g)) return;
  }
}

// ---- The steps of one command's binding ----------------------------------------------

// The pipeline's details: the binding's pointer, else looked up once and kept there.
const PipelineShaderDetails* DetailsOf(ca::Binding& binding) {
  if (binding.details == nullptr) {
    if (utils::pipeline_util::PipelineData* record = utils::pipeline_util::FindPipeline(binding.pipeline)) {
      binding.details = &record->details;
    }
  }
  return binding.details;
}

// The record's checks, before any work: false when the command's binding
// ends here (with skip set when the draw is cancelled).
bool PassesChecks(const ReplacementShader& shader, host::command_list* cmd, CommandOutcome& result) {
  if (shader.draw_check && !shader.draw_check(cmd)) {
    result.skip = true;
    return false;
  }
  if (shader.after_draw) result.after = &shader.after_draw;
  return !shader.replace_check || shader.replace_check(cmd);
}

// The pipeline to bind over the game's: the record's source, else the
// registry's answer for the bound pipeline.
struct ReplacementChoice {
  host::pipeline sourced = {};
  std::optional<utils::shader::ReplacementAnswer> answer;
};

// The registry's answer through the thread's entry for the pipeline. Only
// an answer is kept: no answer may be a failure that is to be asked again.
std::optional<utils::shader::ReplacementAnswer> ResolveThroughMemo(DrawBinding& d) {
  using Map = utils::pipeline_util::PipelineMap;
  const utils::pipeline_util::PipelineStore* tracking = utils::pipeline_util::Store();
  if (d.thread == nullptr || tracking == nullptr) return utils::shader::ResolveReplacementPipeline(d.pipeline);
  DrawMemo& memo = d.thread->draws[DrawSlots::SlotOf(d.pipeline.handle)];
  if (memo.filled && memo.pipeline == d.pipeline.handle &&
      tracking->pipelines.version_at(memo.pipeline_submap) == memo.pipeline_version) {
    d.memo = &memo;
    return memo.answer;
  }
  const std::size_t submap = Map::SubmapIndex(Map::MixedHash(d.pipeline));
  // Read before the answer: a change the answer sees, or makes, moves it past this.
  const std::uint64_t version = tracking->pipelines.version_at(submap);
  std::optional<utils::shader::ReplacementAnswer> answer = utils::shader::ResolveReplacementPipeline(d.pipeline);
  memo.filled = false;
  if (!answer) return answer;
  memo.pipeline = d.pipeline.handle;
  memo.pipeline_submap = submap;
  memo.pipeline_version = version;
  memo.answer = *answer;
  memo.counted = false;
  memo.filled = true;
  d.memo = &memo;
  return answer;
}

ReplacementChoice ChooseReplacement(DrawBinding& d) {
  ReplacementChoice choice;
  if (d.shader.pipeline_source) choice.sourced = d.shader.pipeline_source(d.cmd);
  if (!choice.sourced) choice.answer = ResolveThroughMemo(d);
  return choice;
}

// The block pushed into the injected slot, when the command pushes at all;
// false when the layout has no slot (then nothing is pushed or bound).
bool PushInjectedBlock(DrawBinding& d, bool inject, float value, CommandOutcome& result) {
  if (injection_count == 0 || injection_data == nullptr || !inject ||
      (d3d12_buffer_injection && d.api == device_api::d3d12)) {
    return true;
  }
  const PipelineShaderDetails& details = d.details;
  if (!details.injection_layout || details.injection_index == -1) {
    Note(injection_activity.refused, std::uint8_t{1});
    return false;
  }
  const std::uint32_t visibility = InjectedVisibility(d.api, details);
  // The slot is a register of space 0 whatever injection_space is (Direct3D 10 and 11 have no other).
  if ((d.api == device_api::d3d10 || d.api == device_api::d3d11) && restore_game_constant_buffer &&
      details.cbv_index >= 0) {
    ConstantBufferSnapshot saved{std::make_unique<utils::state::Snapshot>(), details.cbv_index};
    if (utils::state::TakeSnapshot(d.cmd, *saved.snapshot)) result.snapshots.push_back(std::move(saved));
  }
  if (swap_chain_value_target != nullptr) *swap_chain_value_target = value;
  d.pushed = PushCount(d.api, details, d.thread, d.memo);
  PushBlock(d.cmd, d.api, PushStages(d.api, d.compute, visibility), details, d.pushed, d.thread);
  if (d.api == device_api::d3d9) result.put_back_registers = GameSetBlockRegisters(d.cmd);
  return true;
}

// Binds a replacement with the game's mask, unless the framework bound this
// one on the list since the game's last bind (at that bind, or for an earlier
// draw): another bind of the game, a reset or a clearing of the list, another
// add-on's bind or another mask makes it bind again.
void BindOver(const DrawBinding& d, host::pipeline replacement) {
  const std::uint32_t stages = d.context.binding.bound_stages;
  utils::state::State* state = d.context.state;
  if (state != nullptr && utils::state::AddonBound(*state, stages, replacement)) return;
  d.cmd->bind_pipeline(stages, replacement);
  if (state != nullptr) utils::state::NoteAddonBind(*state, stages, replacement);
}

// Binds the choice, and tells whether a replacement is in place: a sourced
// pipeline; an answer without a pipeline (the game's carries it, or nothing
// replaces it); an answer's pipeline whose stages include the queried one.
void BindReplacement(DrawBinding& d, const ReplacementChoice& choice) {
  if (choice.sourced) {
    BindOver(d, choice.sourced);
    d.replaced = true;
  } else if (choice.answer) {
    if (!choice.answer->pipeline) {
      d.replaced = true;
    } else if ((choice.answer->replaced_stages & d.context.binding.stage) != 0) {
      BindOver(d, choice.answer->pipeline);
      d.replaced = true;
    }
  }
}

// For a status display, only a replacement that is really there: bound
// here, or carried by the game's own pipeline where creation may put it in
// (an answer without a pipeline is also what a refused replacement gives).
void NoteActivity(const DrawBinding& d, const ReplacementChoice& choice) {
  const bool bound = choice.sourced || (choice.answer && choice.answer->pipeline);
  if (!d.replaced || !(bound || (!always_clone_pipelines && !clone_layouts))) return;
  Note(d.shader.activity.replaced, std::uint8_t{1});
  if (d.pushed != 0 && d.pushed >= injection_count) {
    Note(injection_activity.whole, std::uint8_t{1});
  } else if (d.pushed != 0) {
    Note(injection_activity.cut_to, d.pushed);
  }
}

// A dispatch, and an indirect command that dispatches, is a compute command.
bool IsComputeKind(std::uint32_t kind, const ca::CommandArguments& arguments) {
  if (kind == ca::kind::dispatch) return true;
  if (kind != ca::kind::draw_or_dispatch_indirect) return false;
  const host::indirect_command type = arguments.indirect.type;
  if (type == host::indirect_command::dispatch || type == host::indirect_command::dispatch_rays) return true;
  return type == host::indirect_command::unknown && arguments.indirect.compute_pipeline_bound;
}

void RestoreSnapshots(host::command_list* cmd, const std::vector<ConstantBufferSnapshot>& snapshots, bool compute) {
  for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
    if (it->snapshot == nullptr || it->slot < 0 || it->slot >= static_cast<std::int32_t>(kCbufferSlots)) continue;
    const device_api api = it->snapshot->api;
    if (api != device_api::d3d10 && api != device_api::d3d11) continue;
    utils::state::RestoreConstantBuffer(cmd, *it->snapshot, static_cast<std::uint32_t>(it->slot), compute);
  }
}

void RunAfter(ca::CommandContext* context, void* argument) {
  const auto* entry = static_cast<const PostEntry*>(argument);
  if (entry == nullptr || entry->after == nullptr || !*entry->after) return;
  (*entry->after)(context->cmd);
  // It may have bound a pipeline of its own: the next draw binds again.
  if (context->state != nullptr) context->state->addon_bind = {};
}

void RunRestore(ca::CommandContext* context, void* argument) {
  const auto* entry = static_cast<const PostEntry*>(argument);
  if (entry != nullptr) RestoreSnapshots(context->cmd, entry->snapshots, entry->compute);
  if (entry != nullptr && entry->put_back_registers) PutBackGameRegisters(context->cmd);
  ThreadDraws* t = g_thread_draws.Get();
  if (t != nullptr && !t->queue.empty()) t->queue.pop_back();
}

CommandOutcome BindCommand(ca::CommandContext& context, std::uint32_t matched_stage, const ReplacementShader& shader,
                           float value, ThreadDraws* thread);

template <std::uint32_t Kind>
void Listener(ca::CommandContext* context, void* user_data, ca::CommandResult* result) {
  // Only per-pipeline calls carry a matched shader.
  if (context == nullptr || user_data == nullptr || context->shader_hash == 0 || !context->has_matched_stage ||
      !context->binding.valid) {
    return;
  }
  ThreadDraws* t = g_thread_draws.Get();
  if (t == nullptr) return;
  if (context->command_serial != t->serial) {
    // clear() of a deque runs out of line even when empty: every draw came here.
    if (!t->queue.empty()) t->queue.clear();
    t->serial = context->command_serial;
  }
  const bool compute = IsComputeKind(Kind, context->arguments);
  float value = -1.0f;
  if (!compute && swap_chain_value_target != nullptr) {
    if (!context->has_target_record) {
      context->target_record = utils::swapchain::GetCommandListTargets(context->cmd);
      context->has_target_record = context->target_record != nullptr;
    }
    if (context->has_target_record) {
      value = utils::swapchain::FirstRenderTargetValue(*static_cast<utils::swapchain::CommandListTargets*>(context->target_record));
    } else {
      utils::log::Error("mods::shader::OnCommandAction(swapchain state is null)");
    }
  }
  try {
    CommandOutcome outcome =
        BindCommand(*context, context->matched_stage, *static_cast<const ReplacementShader*>(user_data), value, t);
    if (outcome.skip) {
      RestoreSnapshots(context->cmd, outcome.snapshots, compute);
      result->skip = true;
      return;
    }
    if (outcome.after == nullptr && outcome.snapshots.empty() && !outcome.put_back_registers) return;
    t->queue.push_back({outcome.after, std::move(outcome.snapshots), compute, outcome.put_back_registers});
    result->issue = true;
    result->argument = &t->queue.back();
    if (outcome.after != nullptr) result->after = &RunAfter;
    result->restore = &RunRestore;
  } catch (const std::bad_alloc&) {
    utils::log::Error("mods::shader::OnCommandAction(out of memory)");
  } catch (...) {
    // A custom shader's callback threw: the command goes ahead as the game made it.
    utils::log::Error("mods::shader::OnCommandAction(callback failed)");
  }
}

constexpr ca::KindCallbacks kListeners = {&Listener<ca::kind::draw>, &Listener<ca::kind::draw_indexed>,
                                          &Listener<ca::kind::dispatch>, &Listener<ca::kind::draw_or_dispatch_indirect>,
                                          &Listener<ca::kind::dispatch_mesh>};

// The clone of a game layout, or 0.
host::pipeline_layout CloneOf(host::pipeline_layout layout) {
  utils::pipeline_layout::PipelineLayoutStore* store = utils::pipeline_layout::Store();
  host::pipeline_layout clone = {};
  if (store != nullptr && layout) {
    store->if_contains(layout, [&](const utils::pipeline_layout::PipelineLayoutData& d) { clone = d.replacement_layout; });
  }
  return clone;
}

}  // namespace

void OpenDrawStorage() { g_thread_draws.Open(); }
void CloseDrawStorage() { g_thread_draws.Close(); }

const ca::KindCallbacks& CommandListeners() { return kListeners; }

CommandOutcome OnCommandAction(ca::CommandContext& context, std::uint32_t matched_stage,
                               const ReplacementShader& shader, float value) {
  return BindCommand(context, matched_stage, shader, value, g_thread_draws.Get());
}

namespace {

// The list's device and its API, through the thread's copy when there is one.
host::device* DeviceOf(host::command_list* cmd, ThreadDraws* thread, device_api* api) {
  const std::uint64_t changed = utils::state::records_changed.load(std::memory_order_acquire);
  if (thread != nullptr && thread->list.cmd == cmd && thread->list.changed == changed) {
    *api = thread->list.api;
    return thread->list.device;
  }
  host::device* device = cmd->get_device();
  if (device == nullptr) return nullptr;
  *api = device->get_api();
  // Kept only while the state tracking sees every list made and freed.
  if (thread != nullptr && (changed & 1) != 0) thread->list = {cmd, changed, device, *api};
  return device;
}

// One command's binding, with this thread's storage (null: nothing kept).
CommandOutcome BindCommand(ca::CommandContext& context, std::uint32_t matched_stage, const ReplacementShader& shader,
                           float value, ThreadDraws* thread) {
  CommandOutcome result;
  if (!context.binding.pipeline) return result;
  Note(shader.activity.matched, std::uint8_t{1});
  const PipelineShaderDetails* details = DetailsOf(context.binding);
  if (details == nullptr) return result;
  host::command_list* cmd = context.cmd;
  if (!PassesChecks(shader, cmd, result)) return result;
  const bool inject = !shader.inject_check || shader.inject_check(cmd);
  device_api api = device_api::d3d12;
  host::device* device = DeviceOf(cmd, thread, &api);
  if (device == nullptr) return result;
  DrawBinding d{context, shader, *details, cmd, device, api, context.binding.pipeline,
                matched_stage == host::pipeline_stage::compute_shader};
  d.thread = thread;
  const ReplacementChoice choice = ChooseReplacement(d);
  if (!PushInjectedBlock(d, inject, value, result)) return result;
  BindReplacement(d, choice);
  NoteActivity(d, choice);
  d.data = thread != nullptr ? DeviceData(device, thread->device) : DeviceData(device);
  if (HasBindings(d.data, shader)) BindViews(d);
  return result;
}

}  // namespace

void OnPresent(host::command_queue* queue, host::swap_chain* swap_chain, const host::rect*, const host::rect*,
               std::uint32_t, const host::rect*) {
  host::device* device = swap_chain != nullptr ? swap_chain->get_device() : nullptr;
  ShaderModDeviceData* data = DeviceData(device);
  if (data == nullptr || injection_data == nullptr || injection_count == 0) return;
  const device_api api = device->get_api();
  if (api == device_api::d3d12 && d3d12_buffer_injection) {
    utils::exclusive_guard guard(*data->buffer_lock);
    const host::buffer_range range = *data->root_constants_buffer;
    if (range.buffer) {
      void* mapped = nullptr;
      const std::uint64_t bytes = std::uint64_t{injection_count} * 4;
      if (!device->map_buffer_region(range.buffer, range.offset, bytes, host::map_access::write_only, &mapped)) return;
      if (mapped != nullptr) utils::settings::ReadTargets(injection_data, injection_count, static_cast<float*>(mapped));
      device->unmap_buffer_region(range.buffer);
    }
  }
  if (!push_at_present) return;
  host::command_list* cmd = queue != nullptr ? queue->get_immediate_command_list() : nullptr;
  if (cmd == nullptr) return;
  host::pipeline pipeline = utils::state::BoundPipeline(cmd, host::pipeline_stage::pixel_shader);
  if (!pipeline) pipeline = utils::state::BoundPipeline(cmd, host::pipeline_stage::vertex_shader);
  const utils::pipeline_util::PipelineData* record = pipeline ? utils::pipeline_util::FindPipeline(pipeline) : nullptr;
  if (record == nullptr) return;
  const PipelineShaderDetails& details = record->details;
  if (!details.injection_layout || details.injection_index == -1) return;
  const std::uint32_t visibility = InjectedVisibility(api, details);
  ThreadDraws* t = g_thread_draws.Get();
  PushBlock(cmd, api, PushStages(api, false, visibility), details, PushCount(api, details, t), t);
}

void OnPushConstants(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                     std::uint32_t param, std::uint32_t first, std::uint32_t count, const void* values) {
  const host::pipeline_layout clone = CloneOf(layout);
  if (clone) cmd->push_constants(stages, clone, param, first, count, values);
}

void OnPushDescriptors(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                       std::uint32_t param, const host::descriptor_table_update& update) {
  const host::pipeline_layout clone = CloneOf(layout);
  if (!clone) return;
  cmd->push_descriptors(stages, clone, param, update);
  // Binding the clone displaced the game's layout: put the game's push back.
  host::device* device = cmd->get_device();
  if (device != nullptr && device->get_api() != device_api::vulkan) cmd->push_descriptors(stages, layout, param, update);
}

void OnBindDescriptorTables(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                            std::uint32_t first, std::uint32_t count, const host::descriptor_table* tables) {
  const host::pipeline_layout clone = CloneOf(layout);
  if (!clone || count == 0 || tables == nullptr) return;
  host::device* device = cmd->get_device();
  const bool vulkan = device != nullptr && device->get_api() == device_api::vulkan;
  for (std::uint32_t i = 0; i < count; ++i) {
    cmd->bind_descriptor_tables(stages, clone, first + i, 1, &tables[i]);
    if (!vulkan) cmd->bind_descriptor_tables(stages, layout, first + i, 1, &tables[i]);
  }
}

}  // namespace mods::shader
