// utils::command_action: the host's draw and dispatch events turned into
// calls of listeners that mods publish per shader hash. When a pipeline is
// initialised, the listeners whose hashes match its shaders are gathered into
// a table for it; when the game records a command, the pipelines bound for
// the stages the command runs (from the command-list state) lead to their
// tables, and each matched listener is called with a CommandContext naming
// the command, the matched shader and the bound pipeline with its details. A
// listener may cancel the command or ask for work after it; then the dispatch
// issues the command itself and the host drops the game's call.
//
// The listeners and tables are the payload of the shared type
// {AFECB945-902A-40E7-A32D-399BECD4628B}, so listeners of every add-on of the
// framework are found; only the leading module's handlers are registered.
// Every record below crosses module boundaries: their layouts are fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/pipeline/pipeline_description.hpp"
#include "utils/pipeline/pipeline_records.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/sharded_map.hpp"
#include "utils/shared/shared_layouts.hpp"
#include "utils/srw_lock.hpp"
#include "utils/state/state.hpp"

namespace utils::command_action {

// ---- Command kinds ----------------------------------------------------------------------

// One bit per kind; a listener is published for a mask of them.
namespace kind {
constexpr std::uint32_t draw = 1, draw_indexed = 2, dispatch = 4, draw_or_dispatch_indirect = 8,
                        dispatch_mesh = 16, all = 31;
}
constexpr std::size_t kKindCount = 5;

// ---- The command context ----------------------------------------------------------------

struct DrawArguments {
  std::uint32_t vertex_count, instance_count, first_vertex, first_instance;
};
struct DrawIndexedArguments {
  std::uint32_t index_count, instance_count, first_index;
  std::int32_t vertex_offset;
  std::uint32_t first_instance;
};
struct DispatchArguments {
  std::uint32_t x, y, z;
};
struct IndirectArguments {
  host::indirect_command type;
  std::uint32_t zero0;
  host::resource buffer;
  std::uint64_t offset;
  std::uint32_t draw_count;
  std::uint32_t stride;
  // Decided when the event arrives, for command type 0: a compute pipeline
  // is bound on the command list.
  bool compute_pipeline_bound;
  std::uint8_t zero1[7];
};
static_assert(sizeof(IndirectArguments) == 40);

// The command, per kind: the event's arguments in the event's order.
union CommandArguments {
  std::uint64_t words[5];  // first, so that {} zero-fills every member
  DrawArguments draw;
  DrawIndexedArguments draw_indexed;
  DispatchArguments dispatch;
  IndirectArguments indirect;
  DispatchArguments dispatch_mesh;
};
static_assert(sizeof(CommandArguments) == 40);

// The pipeline through which a per-pipeline listener was found.
struct Binding {
  std::uint32_t stage = 0;  // the queried stage bit
  std::uint32_t bound_stages = 0;  // the mask with which the game bound the pipeline
  host::pipeline pipeline = {};
  shader::PipelineShaderDetails* details = nullptr;  // the pipeline's details, or null
  bool valid = false;  // the fields above are filled
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(Binding) == 32);

// Built on the handler's stack, all zero but the command list and the
// arguments, and passed to every listener of the command by address.
struct CommandContext {
  host::command_list* cmd = nullptr;
  CommandArguments arguments = {};
  // A listener may cache the command list's target record of the swap-chain
  // utility here; zero when the context is built.
  void* target_record = nullptr;
  bool has_target_record = false;
  std::uint8_t zero0[7] = {};
  std::uint32_t shader_hash = 0;  // the matched shader, during a per-pipeline listener call
  std::uint32_t matched_stage = 0;  // the stage bit through which the pipeline was found
  bool has_matched_stage = false;
  std::uint8_t zero1[7] = {};
  void* post_user_data = nullptr;  // during an after or restore call: the asking listener's user data
  std::uint64_t command_serial = 0;  // this command's number on this thread
  state::State* state = nullptr;  // the command list's record, looked up once per command
  bool has_state = false;
  std::uint8_t zero2[7] = {};
  Binding binding;
};
static_assert(offsetof(CommandContext, cmd) == 0);
static_assert(offsetof(CommandContext, arguments) == 8);
static_assert(offsetof(CommandContext, target_record) == 48);
static_assert(offsetof(CommandContext, has_target_record) == 56);
static_assert(offsetof(CommandContext, shader_hash) == 64);
static_assert(offsetof(CommandContext, matched_stage) == 68);
static_assert(offsetof(CommandContext, has_matched_stage) == 72);
static_assert(offsetof(CommandContext, post_user_data) == 80);
static_assert(offsetof(CommandContext, command_serial) == 88);
static_assert(offsetof(CommandContext, state) == 96);
static_assert(offsetof(CommandContext, has_state) == 104);
static_assert(offsetof(CommandContext, binding) == 112);
static_assert(sizeof(CommandContext) == 144);

// ---- Listeners and their results ------------------------------------------------------

// Work a listener asks for: run after the command, or once the command is done
// or cancelled; argument is the result's.
using PostCallback = void (*)(CommandContext* context, void* argument);

// Filled by a listener; zeroed before each call.
struct CommandResult {
  PostCallback after = nullptr;
  void* argument = nullptr;
  bool skip = false;  // cancel the command
  bool issue = false;  // the dispatch issues the command itself, even without a callback
  std::uint8_t zero[6] = {};
  PostCallback restore = nullptr;
};
static_assert(sizeof(CommandResult) == 32);
static_assert(offsetof(CommandResult, argument) == 8);
static_assert(offsetof(CommandResult, skip) == 16);
static_assert(offsetof(CommandResult, issue) == 17);
static_assert(offsetof(CommandResult, restore) == 24);

using ListenerCallback = void (*)(CommandContext* context, void* user_data, CommandResult* result);
// One callback per kind, in kind-bit order (draw, indexed draw, dispatch,
// indirect, mesh dispatch).
using KindCallbacks = std::array<ListenerCallback, kKindCount>;

struct ListenerItem {
  std::uint32_t kind = 0;  // one kind bit
  std::uint32_t zero0 = 0;
  ListenerCallback callback = nullptr;
  const void* identity = nullptr;  // the publishing module's identity
  void* user_data = nullptr;  // passed to the callback
  std::uint32_t mask = 0;  // the kind mask that was published
  std::uint32_t zero1 = 0;
};
static_assert(sizeof(ListenerItem) == 40);
static_assert(offsetof(ListenerItem, callback) == 8);
static_assert(offsetof(ListenerItem, identity) == 16);
static_assert(offsetof(ListenerItem, user_data) == 24);
static_assert(offsetof(ListenerItem, mask) == 32);

constexpr std::size_t kStageSlots = pipeline_description::kStageCount;  // vertex ... mesh

// One per (listener, pipeline, kind), built when the pipeline is initialised.
struct PipelineListener {
  ListenerItem item;
  shader::PipelineShaderDetails* details = nullptr;  // inside the pipeline's PipelineData
  std::uint32_t stages = 0;  // OR of the stage bits of the pipeline's shaders that matched
  std::uint32_t hashes[kStageSlots] = {};  // per stage slot, the matched shader's hash, 0 if none
  std::uint32_t zero = 0;
  std::uint64_t positions[kStageSlots] = {};  // per stage slot, the item's position in its hash's list
};
static_assert(sizeof(PipelineListener) == 152);
static_assert(offsetof(PipelineListener, details) == 40);
static_assert(offsetof(PipelineListener, stages) == 48);
static_assert(offsetof(PipelineListener, hashes) == 52);
static_assert(offsetof(PipelineListener, positions) == 88);

// A queued post-command entry: the listener's result and what the context
// said when it was called.
struct PostEntry {
  CommandResult result;
  void* user_data = nullptr;
  std::uint32_t shader_hash = 0;
  std::uint32_t matched_stage = 0;
  bool has_matched_stage = false;
  std::uint8_t zero[7] = {};
  Binding binding;
};
static_assert(sizeof(PostEntry) == 88);
static_assert(offsetof(PostEntry, user_data) == 32);
static_assert(offsetof(PostEntry, binding) == 56);

// ---- The shared payload --------------------------------------------------------------------

// Shader hash -> its listeners, each list in a node of its own.
using HashListeners = sharded_map<std::uint32_t, heap_list<ListenerItem>, table_storage::node>;
// Kind bit -> the listeners for every command of that kind. No locks: written
// only while modules attach and detach.
using KindListeners =
    sharded_map<std::uint32_t, heap_list<ListenerItem>, table_storage::flat, process_heap_allocator<std::byte>, no_lock>;
// Per pipeline: kind bit -> its matched listeners, and the id of the
// PipelineData record the table was built for.
using KindTable = sharded_map<std::uint32_t, heap_list<PipelineListener>, table_storage::flat,
                              process_heap_allocator<std::byte>, no_lock>;
struct PipelineListeners {
  KindTable kinds;
  std::uint64_t id = 0;
};
static_assert(sizeof(PipelineListeners) == 1032);
using PipelineTables = sharded_map<host::pipeline, PipelineListeners, table_storage::node>;

struct CommandStore {
  HashListeners listeners_by_hash;
  KindListeners listeners_by_kind;
  PipelineTables pipeline_tables;
  std::uint32_t kinds_in_use = 0;  // OR of the masks published for non-zero hashes
  std::uint8_t zero[60] = {};
};
static_assert(sizeof(CommandStore) == 3136);
static_assert(offsetof(CommandStore, listeners_by_hash) == cross_addon::layout::command_store::listeners_by_hash);
static_assert(offsetof(CommandStore, listeners_by_kind) == cross_addon::layout::command_store::listeners_by_kind);
static_assert(offsetof(CommandStore, pipeline_tables) == cross_addon::layout::command_store::pipeline_tables);
static_assert(offsetof(CommandStore, kinds_in_use) == 3072);

// ---- Attach --------------------------------------------------------------------------------

// 1: attach the command-list state with bound-pipeline tracking, join the
// shared type, hand the pipeline init and destroy listeners to the pipeline
// tracking and claim the five command events, each wanted when some published
// item carries its kind. 0: detach the state, remove the listeners, withdraw
// and leave (published listeners stay until withdrawn). Other codes only
// reach the state's attach.
void Attach(unsigned long reason);

// ---- Publishing ----------------------------------------------------------------------------

// Publishes one item per kind bit of mask (1 to 31; anything else publishes
// nothing) for the shader hash, or, for hash 0, for every command of those
// kinds. An earlier publication with the same identity, user data and mask is
// replaced. identity must be the same for all of a module's publications and
// differ between modules: cross_addon::ModuleIdentity() is. Needs the store;
// pipelines initialised before the publication do not see it.
void PublishListeners(std::uint32_t hash, std::uint32_t mask, const void* identity, void* user_data,
                      const KindCallbacks& callbacks);

// Removes every item of that identity from the store and from the tables of
// existing pipelines.
void WithdrawListeners(const void* identity);

// ---- Listeners handed to the pipeline tracking ---------------------------------------------

void OnInitPipeline(pipeline_util::PipelineData& record, std::uint32_t subobject_count,
                    const host::pipeline_subobject* subobjects);
void OnDestroyPipeline(const pipeline_util::PipelineData& record);

// ---- Host handlers (true: the host drops the game's call) ----------------------------------

bool OnDraw(host::command_list* cmd, std::uint32_t vertex_count, std::uint32_t instance_count,
            std::uint32_t first_vertex, std::uint32_t first_instance);
bool OnDrawIndexed(host::command_list* cmd, std::uint32_t index_count, std::uint32_t instance_count,
                   std::uint32_t first_index, std::int32_t vertex_offset, std::uint32_t first_instance);
bool OnDispatch(host::command_list* cmd, std::uint32_t x, std::uint32_t y, std::uint32_t z);
bool OnDrawOrDispatchIndirect(host::command_list* cmd, host::indirect_command type, host::resource buffer,
                              std::uint64_t offset, std::uint32_t draw_count, std::uint32_t stride);
bool OnDispatchMesh(host::command_list* cmd, std::uint32_t x, std::uint32_t y, std::uint32_t z);
// destroy_device: the pipeline tracking drops a device's records without
// calling its destroy listeners, so the tables built for them go here.
void OnDestroyDevice(host::device* device);

// ---- For other subsystems ------------------------------------------------------------------

// The stage bits a command queries, in order: draws vertex to pixel;
// dispatch compute; mesh dispatch amplification, mesh, pixel; indirect by its
// command type (type 0 as a dispatch when compute_pipeline_bound, else as a draw).
struct QueriedStages {
  const std::uint32_t* stages;
  std::size_t count;
};
QueriedStages StagesOf(std::uint32_t kind_bit, const CommandArguments& arguments);

// The shared store, opening the shared type on first use; null when it is
// unavailable.
CommandStore* Store();

}  // namespace utils::command_action
