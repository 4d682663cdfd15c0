#include "utils/command_action/command_action.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/shared/cross_addon.hpp"
#include "utils/submap_keys.hpp"
#include "utils/thread_memo.hpp"
#include "utils/thread_storage.hpp"

namespace utils::command_action {

namespace {

namespace ca = cross_addon;
using host::event;

ca::SharedType<CommandStore> g_shared{ca::type_id::command_action};

// ---- Stage tables per kind ------------------------------------------------------------------

namespace ps = host::pipeline_stage;
constexpr std::uint32_t kDrawStages[] = {ps::vertex_shader, ps::hull_shader, ps::domain_shader, ps::geometry_shader,
                                         ps::pixel_shader};
constexpr std::uint32_t kComputeStages[] = {ps::compute_shader};
constexpr std::uint32_t kMeshStages[] = {ps::amplification_shader, ps::mesh_shader, ps::pixel_shader};
constexpr std::size_t kMaxQueried = std::size(kDrawStages);
constexpr std::uint32_t kDrawMask = ps::vertex_shader | ps::hull_shader | ps::domain_shader | ps::geometry_shader |
                                    ps::pixel_shader;

template <std::size_t N>
constexpr QueriedStages Stages(const std::uint32_t (&stages)[N]) {
  return {stages, N};
}

constexpr std::size_t KindIndex(std::uint32_t kind_bit) {
  return static_cast<std::size_t>(std::countr_zero(kind_bit));
}

CommandStore* Payload() { return ca::PayloadOf(g_shared); }

std::atomic_ref<std::uint32_t> KindsInUse(CommandStore& store) { return std::atomic_ref(store.kinds_in_use); }

// ---- Per-thread storage ------------------------------------------------------------------

// The (identity, user data) pairs already called for the current command.
struct CalledPair {
  const void* identity;
  void* user_data;
  friend auto operator<=>(const CalledPair&, const CalledPair&) = default;
};

// Per kind. Every list keeps its capacity from command to command, so a
// command allocates only while the lists grow past what earlier ones needed.
struct KindScratch {
  std::vector<PostEntry> queue;
  std::vector<PipelineListener> placed[kMaxQueried];  // per queried slot, by position; empty positions have no callback
  std::vector<CalledPair> called;  // sorted
};

// A pipeline's listeners of one kind as a command needs them: none, the one
// (a copy), or more (then read in place under the table's reader lock).
struct KindListenersOf {
  std::uint32_t count;
  PipelineListener one;
};

// What the pipeline tables held for a (pipeline, kind), while the pipeline's
// sub-map of the tables keeps its version: a draw with a pipeline the thread
// has drawn with before takes no lock.
struct TableKey {
  std::uint64_t pipeline;
  std::uint32_t kind;
  std::uint32_t zero;
  friend bool operator==(const TableKey&, const TableKey&) = default;
};

using TableMemos = thread_memo<TableKey, KindListenersOf, 64>;

// Where the store keeps the listeners for every command of a kind, while
// their sub-map keeps the version it had: every command asks, and the
// lists change only while modules attach and detach.
struct EveryCopy {
  const heap_list<ListenerItem>* items = nullptr;  // null: none
  std::uint64_t version = 0;
  bool filled = false;
};

struct ThreadScratch {
  std::uint64_t serial = 0;  // one for all kinds
  EveryCopy every[kKindCount];
  state::HeldState list;  // the record of the list the thread records on
  KindScratch kinds[kKindCount];
  TableMemos tables;
  // Which shader hashes the sub-maps of listeners_by_hash held, and which
  // pipelines those of pipeline_tables held, for the pipeline listeners:
  // most shaders have no listener, most pipelines no table.
  submap_keys<HashListeners, 8> hashes;
  submap_keys<PipelineTables, 8> tables_held;
};

// Freed with its thread, and every thread's at detach (utils/thread_storage.hpp).
ThreadStorage<ThreadScratch> g_scratch;

ThreadScratch* Scratch() { return g_scratch.Get(); }

// ---- One command ---------------------------------------------------------------------------

void ClearMatch(CommandContext& context) {
  context.shader_hash = 0;
  context.matched_stage = 0;
  context.has_matched_stage = false;
  context.binding = {};
}

void PutBack(CommandContext& context, const PostEntry& entry) {
  context.post_user_data = entry.user_data;
  context.shader_hash = entry.shader_hash;
  context.matched_stage = entry.matched_stage;
  context.has_matched_stage = entry.has_matched_stage;
  context.binding = entry.binding;
}

void AfterPostCalls(CommandContext& context) {
  context.post_user_data = nullptr;
  ClearMatch(context);
}

// Newest first; the queue is then spent.
void RestoreStep(CommandContext& context, KindScratch& scratch) {
  for (std::size_t i = scratch.queue.size(); i-- > 0;) {
    const PostEntry& entry = scratch.queue[i];
    if (entry.result.restore == nullptr) continue;
    PutBack(context, entry);
    entry.result.restore(&context, entry.result.argument);
  }
  scratch.queue.clear();
  AfterPostCalls(context);
}

struct Run {
  CommandContext& context;
  KindScratch& scratch;
  bool called = false;
  bool pending = false;  // some listener asked for post work

  // Calls one listener; true when it cancelled the command (its restore step
  // has then run). Always inline: GCC's own choice flips as this file grows,
  // and a call here costs the one-listener draw about 2 ns.
  __attribute__((always_inline)) bool Call(ListenerCallback callback, void* user_data) {
    if (callback == nullptr) return false;
    CommandResult result{};
    callback(&context, user_data, &result);
    called = true;
    if (result.issue || result.after != nullptr || result.restore != nullptr) pending = true;
    if (result.after != nullptr || result.restore != nullptr) {
      PostEntry& entry = scratch.queue.emplace_back();
      entry.result = result;
      entry.user_data = user_data;
      entry.shader_hash = context.shader_hash;
      entry.matched_stage = context.matched_stage;
      entry.has_matched_stage = context.has_matched_stage;
      entry.binding = context.binding;
    }
    if (!result.skip) return false;
    RestoreStep(context, scratch);
    return true;
  }
};

bool Remember(std::vector<CalledPair>& called, const void* identity, void* user_data) {
  const CalledPair pair{identity, user_data};
  const auto at = std::lower_bound(called.begin(), called.end(), pair);
  if (at != called.end() && *at == pair) return false;
  called.insert(at, pair);
  return true;
}

void Place(std::vector<PipelineListener>& list, const PipelineListener& listener, std::uint64_t position) {
  if (position >= list.size()) list.resize(position + 1);
  if (list[position].item.callback == nullptr) {
    list[position] = listener;
  } else {
    list.push_back(listener);  // two listeners recorded at one position: keep both
  }
}

template <std::uint32_t K>
void Issue(const CommandContext& context) {
  const CommandArguments& a = context.arguments;
  host::command_list* cmd = context.cmd;
  if constexpr (K == kind::draw) {
    cmd->draw(a.draw.vertex_count, a.draw.instance_count, a.draw.first_vertex, a.draw.first_instance);
  } else if constexpr (K == kind::draw_indexed) {
    cmd->draw_indexed(a.draw_indexed.index_count, a.draw_indexed.instance_count, a.draw_indexed.first_index,
                      a.draw_indexed.vertex_offset, a.draw_indexed.first_instance);
  } else if constexpr (K == kind::dispatch) {
    cmd->dispatch(a.dispatch.x, a.dispatch.y, a.dispatch.z);
  } else if constexpr (K == kind::draw_or_dispatch_indirect) {
    cmd->draw_or_dispatch_indirect(a.indirect.type, a.indirect.buffer, a.indirect.offset, a.indirect.draw_count,
                                   a.indirect.stride);
  } else {
    cmd->dispatch_mesh(a.dispatch_mesh.x, a.dispatch_mesh.y, a.dispatch_mesh.z);
  }
}

// A pipeline bound at one queried stage.
struct BoundSlot {
  host::pipeline pipeline;
  std::uint32_t stage;  // the queried stage bit
  std::size_t table_index;  // its place in the stage table
  std::uint32_t bound_stages;  // the mask the game bound it with
};

// The pipelines bound for the stages a command queries, and each distinct
// one's listeners of its kind; found first, so that a command whose
// pipelines have no listeners of its kind ends there.
struct Matches {
  // One pipeline for all the queried stages, with one listener of the kind:
  // the listener (in the thread's memo, valid until its next lookup) and the
  // slot it answers at. Everything else goes through the lists below.
  const PipelineListener* single = nullptr;
  BoundSlot single_slot;

  BoundSlot slots[kMaxQueried];
  std::size_t count = 0;  // slots
  struct Pipeline {
    std::size_t slot;  // its first slot
    std::uint32_t wanted;  // the queried stages it is bound at
    std::uint32_t listeners;  // 1, or 2 for more
    // The one listener, copied (left unfilled otherwise: a command builds
    // this on its stack and should not clear it).
    alignas(PipelineListener) unsigned char one_bytes[sizeof(PipelineListener)];
    const PipelineListener& one() const { return *std::launder(reinterpret_cast<const PipelineListener*>(one_bytes)); }
  };
  Pipeline pipelines[kMaxQueried];
  std::size_t pipeline_count = 0;  // distinct pipelines with listeners
};
static_assert(std::is_trivially_copyable_v<PipelineListener>);

void CopyListeners(const KindListenersOf& from, Matches::Pipeline& p) {
  p.listeners = from.count;
  if (from.count == 1) std::memcpy(p.one_bytes, &from.one, sizeof(PipelineListener));
}

// Under the tables' reader lock, and kept for the next command of this
// thread; the returned copy lives in the memo. Out of line: the memo's hit
// path stays a few loads.
template <std::uint32_t K>
__attribute__((noinline)) const KindListenersOf& LookUpListeners(const CommandStore& store, ThreadScratch& thread, host::pipeline pipeline,
                                       const TableKey& key, std::size_t slot) {
  KindListenersOf found{};
  std::uint64_t seen = 0;
  store.pipeline_tables.if_contains(pipeline, &seen, [&](const PipelineListeners& table) {
    table.kinds.if_contains(K, [&](const heap_list<PipelineListener>& listeners) {
      found.count = static_cast<std::uint32_t>(std::min<std::size_t>(listeners.size(), 2));
      if (listeners.size() == 1) found.one = listeners.front();
    });
  });
  return thread.tables.keep(slot, key, PipelineTables::SubmapIndex(PipelineTables::MixedHash(pipeline)), seen, found);
}

// The pipeline's listeners of kind K: this thread's copy while the
// pipeline's sub-map of the tables is unchanged, else looked up. Valid
// until the thread's next lookup.
template <std::uint32_t K>
const KindListenersOf& ListenersOf(const CommandStore& store, ThreadScratch& thread, host::pipeline pipeline) {
  const TableKey key{pipeline.handle, K, 0};
  const std::size_t slot = TableMemos::SlotOf(pipeline.handle + K);
  if (const KindListenersOf* kept = thread.tables.find(store.pipeline_tables, slot, key)) return *kept;
  return LookUpListeners<K>(store, thread, pipeline, key, slot);
}

template <std::uint32_t K>
bool FindEveryMatch(const CommandStore& store, ThreadScratch& thread, const state::State& state,
                    const QueriedStages& queried, Matches& m);

template <std::uint32_t K>
bool FindMatches(const CommandStore& store, ThreadScratch& thread, const state::State& state,
                 const CommandArguments& arguments, Matches& m) {
  const QueriedStages queried = StagesOf(K, arguments);
  // One pipeline for all the stages (back ends with layouts): most commands
  // end here, their pipeline having no listeners of the kind.
  std::uint32_t mask = 0;
  if constexpr (K == kind::draw || K == kind::draw_indexed) {
    mask = kDrawMask;  // the same stages every time
  } else {
    for (std::size_t i = 0; i < queried.count; ++i) mask |= queried.stages[i];
  }
  const state::PipelineSlot* shared = nullptr;
  if (state::LayoutApiSlot(state, mask, &shared) || state::SharedSlot(state, queried.stages, queried.count, &shared)) {
    if (shared == nullptr || !shared->pipeline) return false;
    const KindListenersOf& listeners = ListenersOf<K>(store, thread, shared->pipeline);
    if (listeners.count == 0) return false;
    if (listeners.count == 1) {
      // Its place: the first queried stage it matched.
      for (std::size_t i = 0; i < queried.count; ++i) {
        if ((queried.stages[i] & listeners.one.stages) == 0) continue;
        m.single = &listeners.one;
        m.single_slot.pipeline = shared->pipeline;
        m.single_slot.stage = queried.stages[i];
        m.single_slot.table_index = pipeline_description::StageSlotOf(queried.stages[i]);
        m.single_slot.bound_stages = shared->stages;
        return true;
      }
      return false;
    }
  }
  return FindEveryMatch<K>(store, thread, state, queried, m);
}

// Every pipeline bound at the queried stages and its listeners (more than one
// pipeline, or more than one listener). Out of line: most commands never
// come here, and the common path keeps few registers.
template <std::uint32_t K>
__attribute__((noinline)) bool FindEveryMatch(const CommandStore& store, ThreadScratch& thread,
                                              const state::State& state, const QueriedStages& queried, Matches& m) {
  const state::PipelineSlot* found[kMaxQueried];
  state::BoundSlots(state, queried.stages, queried.count, found);
  // The distinct pipelines, each with its first slot and the stages it is
  // bound at, gathered as the slots are.
  struct Distinct {
    host::pipeline pipeline;
    std::size_t slot;
    std::uint32_t wanted;
  };
  Distinct distinct[kMaxQueried];
  std::size_t distinct_count = 0;
  for (std::size_t i = 0; i < queried.count; ++i) {
    const state::PipelineSlot* bound = found[i];
    if (bound == nullptr || !bound->pipeline) continue;
    const std::size_t at = m.count++;
    BoundSlot& slot = m.slots[at];
    slot.pipeline = bound->pipeline;
    slot.stage = queried.stages[i];
    slot.table_index = pipeline_description::StageSlotOf(queried.stages[i]);
    slot.bound_stages = bound->stages;
    std::size_t d = 0;
    while (d < distinct_count && !(distinct[d].pipeline == slot.pipeline)) ++d;
    if (d == distinct_count) {
      // Field by field: a braced temporary here is built on the stack and
      // read back in one piece, which stalls the load.
      ++distinct_count;
      distinct[d].pipeline = slot.pipeline;
      distinct[d].slot = at;
      distinct[d].wanted = slot.stage;
    } else {
      distinct[d].wanted |= slot.stage;
    }
  }
  for (std::size_t d = 0; d < distinct_count; ++d) {
    Matches::Pipeline& p = m.pipelines[m.pipeline_count];
    CopyListeners(ListenersOf<K>(store, thread, distinct[d].pipeline), p);
    if (p.listeners == 0) continue;
    p.slot = distinct[d].slot;
    p.wanted = distinct[d].wanted;
    ++m.pipeline_count;
  }
  return m.pipeline_count != 0;
}

// Puts a pipeline's listener in the first slot (from the pipeline's first
// on) whose queried stage it matched, at its recorded position. True when
// it was placed.
bool PlaceListener(const Matches& m, std::size_t first, std::uint32_t wanted, const PipelineListener& listener,
                   KindScratch& scratch) {
  if ((listener.stages & wanted) == 0) return false;
  const host::pipeline pipeline = m.slots[first].pipeline;
  for (std::size_t k = first; k < m.count; ++k) {
    if (!(m.slots[k].pipeline == pipeline) || (m.slots[k].stage & listener.stages) == 0) continue;
    Place(scratch.placed[k], listener, listener.positions[m.slots[k].table_index]);
    return true;
  }
  return false;
}

// The one listener of the one bound pipeline (most commands that call
// anything). True when it cancelled the command.
inline bool RunSingleListener(const Matches& m, Run& run) {
  CommandContext& context = run.context;
  const BoundSlot& at = m.single_slot;
  context.shader_hash = m.single->hashes[at.table_index];
  context.matched_stage = at.stage;
  context.has_matched_stage = true;
  context.binding = {at.stage, at.bound_stages, at.pipeline, m.single->details, true, {}};
  const bool skipped = run.Call(m.single->item.callback, m.single->item.user_data);
  ClearMatch(context);
  return skipped;
}

// The per-pipeline listeners of one command. True when one cancelled it.
template <std::uint32_t K>
__attribute__((noinline)) bool RunPipelineListeners(const CommandStore& store, const Matches& m, Run& run) {
  if (m.single != nullptr) return RunSingleListener(m, run);
  CommandContext& context = run.context;
  KindScratch& scratch = run.scratch;
  for (std::size_t j = 0; j < m.count; ++j) scratch.placed[j].clear();

  std::size_t placing = 0;  // pipelines that placed a listener
  for (std::size_t p = 0; p < m.pipeline_count; ++p) {
    const Matches::Pipeline& bound = m.pipelines[p];
    bool placed = false;
    if (bound.listeners == 1) {
      placed = PlaceListener(m, bound.slot, bound.wanted, bound.one(), scratch);
    } else {
      store.pipeline_tables.if_contains(m.slots[bound.slot].pipeline, [&](const PipelineListeners& table) {
        table.kinds.if_contains(K, [&](const heap_list<PipelineListener>& listeners) {
          for (const PipelineListener& listener : listeners) {
            placed = PlaceListener(m, bound.slot, bound.wanted, listener, scratch) || placed;
          }
        });
      });
    }
    if (placed) ++placing;
  }

  for (std::size_t j = 0; j < m.count; ++j) {
    for (const PipelineListener& listener : scratch.placed[j]) {
      if (listener.item.callback == nullptr) continue;
      // On per-stage back ends one listener may match several bound
      // pipelines of the command; it runs once.
      if (placing > 1 && !Remember(scratch.called, listener.item.identity, listener.item.user_data)) continue;
      context.shader_hash = listener.hashes[m.slots[j].table_index];
      context.matched_stage = m.slots[j].stage;
      context.has_matched_stage = true;
      context.binding = {m.slots[j].stage, m.slots[j].bound_stages, m.slots[j].pipeline, listener.details, true, {}};
      const bool skipped = run.Call(listener.item.callback, listener.item.user_data);
      ClearMatch(context);
      if (skipped) {
        scratch.called.clear();
        return true;
      }
    }
  }
  scratch.called.clear();
  return false;
}

// The listeners for every command of kind K, or null: through the thread's
// copy while their sub-map keeps its version.
template <std::uint32_t K>
const heap_list<ListenerItem>* EveryListeners(const CommandStore& store, ThreadScratch& thread) {
  EveryCopy& copy = thread.every[KindIndex(K)];
  // A constant: the version's load does not wait for the thread's storage.
  const std::size_t submap = KindListeners::SubmapIndex(KindListeners::MixedHash(K));
  const std::uint64_t now = store.listeners_by_kind.version_at(submap);
  if (copy.filled && now == copy.version) return copy.items;
  const heap_list<ListenerItem>* every = nullptr;
  std::uint64_t seen = 0;
  store.listeners_by_kind.if_contains(K, &seen, [&](const heap_list<ListenerItem>& items) {
    if (!items.empty()) every = &items;
  });
  copy = {every, seen, true};
  return every;
}

template <std::uint32_t K>
bool RunCommand(CommandStore& store, ThreadScratch& thread, host::command_list* cmd, const CommandArguments& arguments,
                state::State* state, std::uint64_t serial, const heap_list<ListenerItem>* every, Matches& matches);

// One command, from the host's event to the listeners and back:
//   OnDraw (OnDrawIndexed, OnDispatch, ...) → Dispatch<K>: EveryListeners<K>,
//   FindMatches<K> (LayoutApiSlot or SharedSlot → ListenersOf<K>, else
//   FindEveryMatch<K>) → RunCommand<K>: [the kind's listeners for every
//   command: Run::Call, then FindMatches<K> →] RunSingleListener or
//   RunPipelineListeners<K> → Run::Call → listener; when a listener asked for
//   work after the command: Issue<K> → after → RestoreStep.
// Most commands have nothing to call: Dispatch decides that before a context
// is built. state is the list's record when the handler looked it up
// already, else null.
template <std::uint32_t K>
bool Dispatch(host::command_list* cmd, const CommandArguments& arguments, state::State* state) {
  CommandStore* store = Payload();
  if (store == nullptr) return false;
  ThreadScratch* thread = Scratch();
  if (thread == nullptr) return false;
  const std::uint64_t serial = ++thread->serial;
  const heap_list<ListenerItem>* every = EveryListeners<K>(*store, *thread);
  Matches matches;
  // Without listeners for every command, the bound pipelines decide whether
  // anything is called at all.
  if (every == nullptr) {
    if ((KindsInUse(*store).load(std::memory_order_relaxed) & K) == 0) return false;
    if (state == nullptr) state = state::StateOf(cmd, thread->list);
    if (state == nullptr || !FindMatches<K>(*store, *thread, *state, arguments, matches)) return false;
  }
  return RunCommand<K>(*store, *thread, cmd, arguments, state, serial, every, matches);
}

// The context's zero bytes as a few vector stores: the generic tuning clears
// them with a string instruction whose start-up costs more than the rest of
// a command. Tuning only (the instructions are the same x86-64 ones), and
// kept off Dispatch: a function tuned otherwise inlines nothing.
#define ORVANE_CONTEXT_CLEARING __attribute__((target("tune=skylake")))

// The command's listeners: those for every command of the kind (every, or
// null), then those of the bound pipelines (already in matches when every
// is null).
template <std::uint32_t K>
__attribute__((noinline)) ORVANE_CONTEXT_CLEARING bool RunCommand(CommandStore& store, ThreadScratch& thread,
                                                                  host::command_list* cmd,
                                                                  const CommandArguments& arguments,
                                                                  state::State* state, std::uint64_t serial,
                                                                  const heap_list<ListenerItem>* every,
                                                                  Matches& matches) {
  CommandContext context;
  context.cmd = cmd;
  context.arguments = arguments;
  context.command_serial = serial;
  context.state = state;
  context.has_state = state != nullptr;
  const auto per_pipeline = [&] { return (KindsInUse(store).load(std::memory_order_relaxed) & K) != 0; };
  KindScratch& scratch = thread.kinds[KindIndex(K)];
  scratch.queue.clear();
  Run run{context, scratch};
  // Once the command is issued here the game's call must be dropped, whatever
  // happens after: answering false would have the host draw it a second time.
  bool issued = false;
  try {
    if (every != nullptr) {
      for (const ListenerItem& item : *every) {
        if (run.Call(item.callback, item.user_data)) return true;
      }
      // What is bound is read after these listeners ran.
      if (per_pipeline()) {
        if (!context.has_state) {
          context.state = state::StateOf(cmd, thread.list);
          context.has_state = context.state != nullptr;
        }
        if (context.state != nullptr && FindMatches<K>(store, thread, *context.state, context.arguments, matches) &&
            RunPipelineListeners<K>(store, matches, run)) {
          return true;
        }
      }
    } else if (matches.single != nullptr ? RunSingleListener(matches, run)
                                         : RunPipelineListeners<K>(store, matches, run)) {
      return true;
    }

    if (!run.called || !run.pending) return false;
    Issue<K>(context);
    issued = true;
    for (std::size_t i = 0; i < scratch.queue.size(); ++i) {
      const PostEntry& entry = scratch.queue[i];
      if (entry.result.after == nullptr) continue;
      PutBack(context, entry);
      entry.result.after(&context, entry.result.argument);
    }
    AfterPostCalls(context);
    RestoreStep(context, scratch);
    return true;
  } catch (const std::bad_alloc&) {
    // Only the per-thread lists grow here; without them the game's call goes ahead.
    log::Error("utils::command_action::Dispatch(Out of memory)");
    scratch.queue.clear();
    scratch.called.clear();
    return issued;
  } catch (...) {
    // A listener's work after the command threw: the boundary guard takes it
    // unless the command already ran.
    scratch.queue.clear();
    scratch.called.clear();
    if (!issued) throw;
    boundary::LogEscapeAt("utils::command_action::Dispatch");
    return true;
  }
}

// ---- Claims -------------------------------------------------------------------------------

std::uint32_t WantedKinds(CommandStore& store) {
  std::uint32_t kinds = 0;
  store.listeners_by_hash.for_each([&](const HashListeners::entry& e) {
    for (const ListenerItem& item : e.value) kinds |= item.kind;
  });
  store.listeners_by_kind.for_each([&](const KindListeners::entry& e) {
    for (const ListenerItem& item : e.value) kinds |= item.kind;
  });
  return kinds;
}

bool SameIdentity(const ListenerItem& item, const void* identity) { return item.identity == identity; }

}  // namespace

// ---- Stage tables ------------------------------------------------------------------------

QueriedStages StagesOf(std::uint32_t kind_bit, const CommandArguments& arguments) {
  switch (kind_bit) {
    case kind::dispatch: return Stages(kComputeStages);
    case kind::dispatch_mesh: return Stages(kMeshStages);
    case kind::draw_or_dispatch_indirect:
      switch (arguments.indirect.type) {
        case host::indirect_command::dispatch_mesh: return Stages(kMeshStages);
        case host::indirect_command::dispatch:
        case host::indirect_command::dispatch_rays: return Stages(kComputeStages);
        case host::indirect_command::unknown:
          return arguments.indirect.compute_pipeline_bound ? Stages(kComputeStages) : Stages(kDrawStages);
        default: return Stages(kDrawStages);
      }
    default: return Stages(kDrawStages);
  }
}

CommandStore* Store() {
  ca::Open(g_shared);
  return Payload();
}

// ---- Attach --------------------------------------------------------------------------------

namespace {

// The kinds some module's listeners want (a mask of kind::).
struct Kinds {
  std::uint32_t wanted;
};
template <std::uint32_t K>
bool Wants(const Kinds& kinds) {
  return (kinds.wanted & K) != 0;
}

using Claim = ca::ClaimRow<Kinds>;
constexpr Claim kClaims[] = {
    Claim::Of<event::draw, &OnDraw>(&Wants<kind::draw>),
    Claim::Of<event::draw_indexed, &OnDrawIndexed>(&Wants<kind::draw_indexed>),
    Claim::Of<event::dispatch, &OnDispatch>(&Wants<kind::dispatch>),
    Claim::Of<event::draw_or_dispatch_indirect, &OnDrawOrDispatchIndirect>(&Wants<kind::draw_or_dispatch_indirect>),
    Claim::Of<event::dispatch_mesh, &OnDispatchMesh>(&Wants<kind::dispatch_mesh>),
    Claim::Of<event::destroy_device, &OnDestroyDevice>(),
};

}  // namespace

void Attach(unsigned long reason) {
  if (reason == 1) {
    state::switches.pipelines = true;
    state::Attach(1);
    if (ca::Join(g_shared)) log::Info("utils::command_action attached...");
    g_scratch.Open();
    pipeline_util::SetInitListener(&OnInitPipeline, true);
    pipeline_util::SetDestroyListener(&OnDestroyPipeline, true);
    ca::ClaimAll(g_shared, kClaims, Kinds{Payload() != nullptr ? WantedKinds(*Payload()) : 0});
  } else if (reason == 0) {
    state::Attach(0);
    pipeline_util::SetInitListener(&OnInitPipeline, false);
    pipeline_util::SetDestroyListener(&OnDestroyPipeline, false);
    ca::WithdrawAll(g_shared, kClaims);
    ca::Leave(g_shared);
    // The handlers are unregistered now: every thread's storage can go.
    g_scratch.Close();
  } else {
    state::Attach(reason);
  }
}

// ---- Publishing ----------------------------------------------------------------------------

void PublishListeners(std::uint32_t hash, std::uint32_t mask, const void* identity, void* user_data,
                      const KindCallbacks& callbacks) {
  if (mask == 0 || mask > kind::all) return;
  CommandStore* store = Store();
  if (store == nullptr) return;
  const auto same = [&](const ListenerItem& item) {
    return item.identity == identity && item.user_data == user_data && item.mask == mask;
  };
  const auto item_for = [&](std::size_t k) {
    ListenerItem item;
    item.kind = 1u << k;
    item.callback = callbacks[k];
    item.identity = identity;
    item.user_data = user_data;
    item.mask = mask;
    return item;
  };
  try {
    if (hash != 0) {
      store->listeners_by_hash.upsert(hash, [&](heap_list<ListenerItem>& items, bool inserted) {
        if (!inserted) std::erase_if(items, same);
        for (std::size_t k = 0; k < kKindCount; ++k) {
          // A kind without a callback has nothing to call.
          if ((mask & (1u << k)) != 0 && callbacks[k] != nullptr) items.push_back(item_for(k));
        }
      });
      KindsInUse(*store).fetch_or(mask);
      return;
    }
    for (std::size_t k = 0; k < kKindCount; ++k) {
      if ((mask & (1u << k)) == 0) continue;
      store->listeners_by_kind.upsert(1u << k, [&](heap_list<ListenerItem>& items, bool) {
        std::erase_if(items, same);
        if (callbacks[k] != nullptr) items.push_back(item_for(k));
      });
    }
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("utils::command_action::PublishListeners", "Out of memory publishing ",
                              log_text::Hash(hash)));
  }
}

void WithdrawListeners(const void* identity) {
  CommandStore* store = Payload();
  if (store == nullptr) return;
  const auto of = [&](const ListenerItem& item) { return SameIdentity(item, identity); };
  store->listeners_by_kind.erase_all_if([&](KindListeners::entry& e) {
    std::erase_if(e.value, of);
    return e.value.empty();
  });
  store->listeners_by_hash.erase_all_if([&](HashListeners::entry& e) {
    std::erase_if(e.value, of);
    return e.value.empty();
  });
  std::uint32_t kinds = 0;
  store->listeners_by_hash.for_each([&](const HashListeners::entry& e) {
    for (const ListenerItem& item : e.value) kinds |= item.kind;
  });
  KindsInUse(*store).store(kinds);
  store->pipeline_tables.erase_all_if([&](PipelineTables::entry& table) {
    table.value.kinds.erase_all_if([&](KindTable::entry& e) {
      std::erase_if(e.value, [&](const PipelineListener& listener) { return SameIdentity(listener.item, identity); });
      return e.value.empty();
    });
    return table.value.kinds.size() == 0;
  });
}

// ---- Pipeline listeners -----------------------------------------------------------------------

void OnInitPipeline(pipeline_util::PipelineData& record, std::uint32_t, const host::pipeline_subobject*) {
  CommandStore* store = Payload();
  if (store == nullptr || !record.pipeline) return;
  try {
    heap_list<PipelineListener> lists[kKindCount];
    bool any = false;
    ThreadScratch* thread = Scratch();
    for (const pipeline_util::ShaderEntry& entry : record.shader_entries) {
      const std::size_t slot = pipeline_description::StageSlotOf(entry.stage);
      if (slot >= kStageSlots) continue;
      if (thread != nullptr && thread->hashes.surely_absent(store->listeners_by_hash, entry.hash)) continue;
      store->listeners_by_hash.if_contains(entry.hash, [&](const heap_list<ListenerItem>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
          const ListenerItem& item = items[i];
          if (!std::has_single_bit(item.kind) || item.kind > kind::all) continue;
          heap_list<PipelineListener>& list = lists[KindIndex(item.kind)];
          auto found = std::find_if(list.begin(), list.end(), [&](const PipelineListener& l) {
            return l.item.callback == item.callback && l.item.identity == item.identity &&
                   l.item.user_data == item.user_data;
          });
          if (found == list.end()) {
            PipelineListener& added = list.emplace_back();
            added.item = item;
            added.details = &record.details;
            found = list.end() - 1;
          }
          found->stages |= entry.stage;
          if (found->hashes[slot] == 0) {
            found->hashes[slot] = entry.hash;
            found->positions[slot] = i;
          }
          any = true;
        }
      });
    }
    if (!any) {
      if (thread == nullptr || !thread->tables_held.surely_absent(store->pipeline_tables, record.pipeline)) {
        store->pipeline_tables.erase(record.pipeline);
      }
      return;
    }
    store->pipeline_tables.upsert(record.pipeline, [&](PipelineListeners& table, bool) {
      table.kinds.clear();
      for (std::size_t k = 0; k < kKindCount; ++k) {
        if (lists[k].empty()) continue;
        table.kinds.upsert(1u << k, [&](heap_list<PipelineListener>& list, bool) { list = std::move(lists[k]); });
      }
      table.id = record.id;
    });
  } catch (const std::bad_alloc&) {
    // The pipeline runs without listeners rather than the host seeing the error.
    store->pipeline_tables.erase(record.pipeline);
    log::Error(log_text::Line("utils::command_action::OnInitPipeline", "Out of memory for pipeline ",
                              log_text::Handle(record.pipeline.handle)));
  }
}

void OnDestroyPipeline(const pipeline_util::PipelineData& record) {
  CommandStore* store = Payload();
  if (store == nullptr) return;
  ThreadScratch* thread = Scratch();
  if (thread != nullptr && thread->tables_held.surely_absent(store->pipeline_tables, record.pipeline)) return;
  if (!store->pipeline_tables.contains(record.pipeline)) return;
  // A table built for a newer record of a reused handle stays.
  store->pipeline_tables.erase_if(record.pipeline,
                                  [&](const PipelineListeners& table) { return table.id == record.id; });
}

// ---- Host handlers ----------------------------------------------------------------------------

void OnDestroyDevice(host::device* device) {
  CommandStore* store = Payload();
  pipeline_util::PipelineStore* pipelines = pipeline_util::Store();
  if (store == nullptr) return;
  // A table stays while its record lives on another device. The tables are
  // read first and the records after, so that no lock of the table store is
  // held while a pipeline lock is taken (the init listener takes them the
  // other way round).
  struct Held {
    host::pipeline pipeline;
    std::uint64_t id;
  };
  try {
    heap_list<Held> held;
    store->pipeline_tables.for_each(
        [&](const PipelineTables::entry& e) { held.push_back({e.key, e.value.id}); });
    for (const Held& table : held) {
      bool live = false;
      if (pipelines != nullptr) {
        pipelines->pipelines.if_contains(table.pipeline, [&](const pipeline_util::PipelineData& record) {
          live = record.id == table.id && record.device != device;
        });
      }
      if (live) continue;
      store->pipeline_tables.erase_if(table.pipeline,
                                      [&](const PipelineListeners& kept) { return kept.id == table.id; });
    }
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("utils::command_action::OnDestroyDevice", "Out of memory for device ",
                              log_text::Address(device)));
  }
}

bool OnDraw(host::command_list* cmd, std::uint32_t vertex_count, std::uint32_t instance_count,
            std::uint32_t first_vertex, std::uint32_t first_instance) {
  CommandArguments arguments = {};
  arguments.draw = {vertex_count, instance_count, first_vertex, first_instance};
  return Dispatch<kind::draw>(cmd, arguments, nullptr);
}

bool OnDrawIndexed(host::command_list* cmd, std::uint32_t index_count, std::uint32_t instance_count,
                   std::uint32_t first_index, std::int32_t vertex_offset, std::uint32_t first_instance) {
  CommandArguments arguments = {};
  arguments.draw_indexed = {index_count, instance_count, first_index, vertex_offset, first_instance};
  return Dispatch<kind::draw_indexed>(cmd, arguments, nullptr);
}

bool OnDispatch(host::command_list* cmd, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  CommandArguments arguments = {};
  arguments.dispatch = {x, y, z};
  return Dispatch<kind::dispatch>(cmd, arguments, nullptr);
}

bool OnDrawOrDispatchIndirect(host::command_list* cmd, host::indirect_command type, host::resource buffer,
                              std::uint64_t offset, std::uint32_t draw_count, std::uint32_t stride) {
  CommandArguments arguments = {};
  arguments.indirect = {type, 0, buffer, offset, draw_count, stride, false, {}};
  if (type != host::indirect_command::unknown) {
    return Dispatch<kind::draw_or_dispatch_indirect>(cmd, arguments, nullptr);
  }
  // Whether this runs as a dispatch depends on what is bound now.
  state::State* state = state::StateOf(cmd);
  arguments.indirect.compute_pipeline_bound =
      state != nullptr && static_cast<bool>(state::BoundPipeline(*state, ps::compute_shader));
  return Dispatch<kind::draw_or_dispatch_indirect>(cmd, arguments, state);
}

bool OnDispatchMesh(host::command_list* cmd, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  CommandArguments arguments = {};
  arguments.dispatch_mesh = {x, y, z};
  return Dispatch<kind::dispatch_mesh>(cmd, arguments, nullptr);
}

}  // namespace utils::command_action
