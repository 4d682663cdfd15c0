#include "utils/pipeline/pipeline_util.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <vector>

#include "utils/boundary.hpp"
#include "utils/crc32/crc32.hpp"
#include "utils/log.hpp"
#include "utils/pipeline/gl_sources.hpp"
#include "utils/shared/cross_addon.hpp"
#include "utils/state/state.hpp"
#include "utils/thread_memo.hpp"
#include "utils/thread_storage.hpp"

namespace utils::pipeline_util {

namespace {

using host::event;
namespace pd = pipeline_description;

cross_addon::SharedType<PipelineStore> g_shared{cross_addon::type_id::pipeline};
ModuleSwitches g_switches;

// This module's own lists: they decide whether it wants create_pipeline and
// bind_pipeline from the host.
std::vector<CreationListener> g_own_creation;
std::vector<BindListener> g_own_bind;
std::vector<BindReplacementListener> g_own_bind_replacement;

// What a creation handler hashed before its listeners changed the
// description, for the init_pipeline that follows on the same thread: the
// init takes the hash of every shader the listeners left alone from here, so
// that each bytecode is read once per pipeline. Pipelines have a handful of
// shaders; those past the capacity (ray-tracing libraries) are hashed again
// at init.
struct PendingShader {
  std::uint32_t index;
  std::uint32_t hash;  // of the game's bytecode
  const void* code;  // after the listeners ran
  std::size_t code_size;
  const void* given_code;  // before
  std::size_t given_size;
};
constexpr std::size_t kPendingCapacity = 16;
struct PendingCreation {
  host::device* device;
  const host::pipeline_subobject* subobjects;
  std::uint32_t count;
  std::uint32_t size;
  PendingShader shaders[kPendingCapacity];
  bool valid;
};

// The hashes of the creation whose listeners run now on this thread (null
// outside), for HashedAtCreation.
struct Hashed {
  std::uint32_t index;
  std::uint32_t hash;
  const void* code;
  std::size_t code_size;
};
struct Hashing {
  const Hashed* hashed;
  std::size_t count;
};

// What the bind-replacement listeners answered for a pipeline bound with a
// mask, per thread: used again while the record's sub-map keeps its version
// (any change to a record advances it; a change of the listener lists
// touches the whole map). The listeners answer from the mask and the record.
struct BindKey {
  std::uint64_t pipeline;
  std::uint32_t stages;
  std::uint32_t zero;
  friend bool operator==(const BindKey&, const BindKey&) = default;
};
struct BindMemo {
  host::pipeline replacement;
  std::uint8_t kind;
  bool found;
};
using BindMemos = thread_memo<BindKey, BindMemo, 256>;

// Per thread: the bind answers, the record of the list the thread binds on
// for this module's own state tracking, and the creation in progress.
struct PerThread {
  BindMemos memos;
  state::HeldState list;
  PendingCreation pending;
  const Hashing* hashing;
};
ThreadStorage<PerThread> g_threads;  // open while attached

// Publishes a creation's hashes to its listeners for the scope, and puts
// back what an enclosing creation published.
class HashingScope {
 public:
  HashingScope(PerThread* thread, const Hashing* hashing)
      : thread_(thread), outer_(thread != nullptr ? thread->hashing : nullptr) {
    if (thread_ != nullptr) thread_->hashing = hashing;
  }
  ~HashingScope() {
    if (thread_ != nullptr) thread_->hashing = outer_;
  }
  HashingScope(const HashingScope&) = delete;
  HashingScope& operator=(const HashingScope&) = delete;

 private:
  PerThread* thread_;
  const Hashing* outer_;
};

PipelineStore* OpenStore() {
  cross_addon::Open(g_shared);
  return Store();
}

void FoldSwitches(PipelineStore& store) {
  if (g_switches.hash_shaders) store.hash_shaders = true;
  if (g_switches.keep_descriptions) store.keep_descriptions = true;
  if (g_switches.keep_destroyed_records) store.keep_destroyed_records = true;
}

template <typename List, typename Fn>
void AddOnce(List& list, Fn fn) {
  if (fn != nullptr && std::find(list.begin(), list.end(), fn) == list.end()) list.push_back(fn);
}
template <typename List, typename Fn>
void RemoveAll(List& list, Fn fn) {
  list.erase(std::remove(list.begin(), list.end(), fn), list.end());
}
template <typename List, typename Fn>
void Set(List& list, Fn fn, bool add) {
  if (add) AddOnce(list, fn);
  else RemoveAll(list, fn);
}

// Calls every listener of a list in order; read without a lock (lists change
// only while modules attach and detach).
template <typename Fn, typename... Args>
void CallAll(const ListenerList<Fn>& list, Args&&... args) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (Fn fn = list[i]; fn != nullptr) fn(args...);
  }
}

bool WantsBind() { return !g_own_bind.empty() || !g_own_bind_replacement.empty(); }

// What this module's listeners want now.
struct Wants {
  bool creation;
  bool bind;
};
Wants WantsNow() { return Wants{!g_own_creation.empty(), WantsBind()}; }

using Claim = cross_addon::ClaimRow<Wants>;
constexpr Claim kClaims[] = {
    Claim::Of<event::init_pipeline, &OnInitPipeline>(),
    Claim::Of<event::create_pipeline, &OnCreatePipeline>([](const Wants& w) { return w.creation; }),
    Claim::Of<event::bind_pipeline, &OnBindPipeline>([](const Wants& w) { return w.bind; }),
    Claim::Of<event::destroy_pipeline, &OnDestroyPipeline>(),
    Claim::Of<event::destroy_device, &OnDestroyDevice>(),
};
constexpr const Claim& kCreateClaim = kClaims[1];
constexpr const Claim& kBindClaim = kClaims[2];

void ClaimCreate() {
  if (g_shared.attached) cross_addon::ClaimOne(g_shared, kCreateClaim, WantsNow());
}
void ClaimBind() {
  if (g_shared.attached) cross_addon::ClaimOne(g_shared, kBindClaim, WantsNow());
}

void FillStageSlots(PipelineData& record) {
  for (StageSlot& slot : record.stage_slots) slot = StageSlot{};
  for (std::size_t i = 0; i < record.shader_entries.size(); ++i) {
    const std::size_t slot = pd::StageSlotOf(record.shader_entries[i].stage);
    if (slot == pd::kStageCount) continue;
    record.stage_slots[slot].index = i;
    record.stage_slots[slot].present = true;
  }
}

void* HeapAllocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void HeapRelease(void* block) { ProcessHeapFree(block); }
constexpr pd::Allocator kHeapAllocator{&HeapAllocate, &HeapRelease};

}  // namespace

// ---- Switches -------------------------------------------------------------------------

void TurnOnHashShaders() {
  g_switches.hash_shaders = true;
  if (PipelineStore* store = Store()) store->hash_shaders = true;
}
void TurnOnKeepDescriptions() {
  g_switches.keep_descriptions = true;
  if (PipelineStore* store = Store()) store->keep_descriptions = true;
}
void TurnOnKeepDestroyedRecords() {
  g_switches.keep_destroyed_records = true;
  if (PipelineStore* store = Store()) store->keep_destroyed_records = true;
}
const ModuleSwitches& Switches() { return g_switches; }

// ---- Attach -------------------------------------------------------------------------

void Attach(unsigned long reason) {
  if (reason == 1) {
    if (g_shared.attached) {
      if (PipelineStore* store = Store()) FoldSwitches(*store);
      return;
    }
    g_shared.attached = true;
    g_threads.Open();
    const bool activated = cross_addon::JoinFolding(g_shared, FoldSwitches);
    if (g_shared.participant == nullptr) return;  // type unavailable: no store, no claims
    if (activated) log::Info("PipelineUtil attached.");
    cross_addon::ClaimAll(g_shared, kClaims, WantsNow());
  } else if (reason == 0) {
    if (!g_shared.attached) return;
    cross_addon::Detach(g_shared, kClaims);
    g_threads.Close();  // the handlers are withdrawn: every thread's memos go
    g_own_creation.clear();
    g_own_bind.clear();
    g_own_bind_replacement.clear();
  }
}

// ---- Listener lists --------------------------------------------------------------------

void SetCreationListener(CreationListener listener, bool add) {
  if (PipelineStore* store = OpenStore()) Set(store->creation_listeners, listener, add);
  Set(g_own_creation, listener, add);
  ClaimCreate();
}

void SetBindListener(BindListener listener, bool add) {
  if (PipelineStore* store = OpenStore()) {
    Set(store->bind_listeners, listener, add);
    store->pipelines.touch();  // every thread's kept bind answers go
  }
  Set(g_own_bind, listener, add);
  ClaimBind();
}

void SetBindReplacementListener(BindReplacementListener listener, bool add) {
  if (PipelineStore* store = OpenStore()) {
    Set(store->bind_replacement_listeners, listener, add);
    store->pipelines.touch();
  }
  Set(g_own_bind_replacement, listener, add);
  ClaimBind();
}

void SetInitListener(InitListener listener, bool add) {
  if (PipelineStore* store = OpenStore()) Set(store->init_listeners, listener, add);
}
void SetDestroyListener(DestroyListener listener, bool add) {
  if (PipelineStore* store = OpenStore()) Set(store->destroy_listeners, listener, add);
}
void SetChangeListener(ChangeListener listener, bool add) {
  if (PipelineStore* store = OpenStore()) Set(store->change_listeners, listener, add);
}

// ---- Handlers ------------------------------------------------------------------------

bool OnCreatePipeline(host::device* device, host::pipeline_layout layout, std::uint32_t subobject_count,
                      const host::pipeline_subobject* subobjects) {
  PipelineStore* store = Store();
  if (store == nullptr) return false;
  PerThread* thread = g_threads.Get();
  if (thread != nullptr) {
    thread->pending.valid = false;
    thread->pending.size = 0;
  }

  // Hashes of the game's bytecode, before any listener changes it.
  Hashed hashed[kPendingCapacity];
  std::size_t hashed_count = 0;
  const bool hashing = store->hash_shaders && subobjects != nullptr;
  if (hashing) {
    for (std::uint32_t i = 0; i < subobject_count && hashed_count < kPendingCapacity; ++i) {
      if (const host::shader_desc* desc = pd::HashableShader(subobjects[i])) {
        hashed[hashed_count++] = {i, crc32(desc->code, desc->code_size), desc->code, desc->code_size};
      }
    }
  }

  bool changed = false;
  {
    const Hashing published{hashed, hashed_count};
    HashingScope scope(thread, &published);
    const auto& listeners = store->creation_listeners;
    for (std::size_t i = 0; i < listeners.size(); ++i) {
      if (CreationListener fn = listeners[i]; fn != nullptr) {
        changed = fn(device, layout, subobject_count, subobjects) || changed;
      }
    }
  }

  if (hashing && changed && device != nullptr && device->get_api() == host::device_api::opengl) {
    // No init follows the source; the program's, at link, reads it back.
    for (std::size_t h = 0; h < hashed_count; ++h) {
      const host::shader_desc* desc = pd::HashableShader(subobjects[hashed[h].index]);
      if (desc != nullptr && (desc->code != hashed[h].code || desc->code_size != hashed[h].code_size)) {
        gl_sources::NoteReplaced(device, desc->code, desc->code_size, hashed[h].hash);
      }
    }
  }

  if (hashing && thread != nullptr) {
    // Kept also when nothing changed: the init then reads no bytecode again.
    PendingCreation& pending = thread->pending;
    pending.device = device;
    pending.subobjects = subobjects;
    pending.count = subobject_count;
    for (std::size_t h = 0; h < hashed_count; ++h) {
      const host::shader_desc* desc = pd::HashableShader(subobjects[hashed[h].index]);
      if (desc == nullptr) continue;
      pending.shaders[pending.size++] = {hashed[h].index, hashed[h].hash, desc->code,
                                         desc->code_size,  hashed[h].code, hashed[h].code_size};
    }
    pending.valid = true;
  }
  return changed;
}

void OnInitPipeline(host::device* device, host::pipeline_layout layout, std::uint32_t subobject_count,
                    const host::pipeline_subobject* subobjects, host::pipeline pipeline) {
  PipelineStore* store = Store();
  if (store == nullptr) return;
  // Read before any listener runs; nothing on this thread writes it meanwhile.
  PerThread* thread = g_threads.Get();
  static constexpr PendingCreation kNothingPending{};
  const PendingCreation& pending = thread != nullptr ? thread->pending : kNothingPending;
  const bool pending_valid = pending.valid;
  if (thread != nullptr) thread->pending.valid = false;
  if (subobjects == nullptr) subobject_count = 0;
  try {
    PipelineData record;
    record.pipeline = pipeline;
    record.device = device;
    record.layout = layout;
    record.kind = pd::KindOf(subobject_count, subobjects);
    record.details.pipeline = pipeline;
    record.details.device = device;
    record.details.layout = layout;
    record.id = std::atomic_ref<std::uint64_t>(store->next_id).fetch_add(1) + 1;

    if (store->hash_shaders) {
      const bool same_creation = pending_valid && pending.device == device && pending.subobjects == subobjects &&
                                 pending.count == subobject_count;
      const bool linked_program = device != nullptr && device->get_api() == host::device_api::opengl;
      std::size_t shaders = 0;
      for (std::uint32_t i = 0; i < subobject_count; ++i) shaders += pd::HashableShader(subobjects[i]) != nullptr;
      record.shader_entries.reserve(shaders);
      for (std::uint32_t i = 0; i < subobject_count; ++i) {
        const host::shader_desc* desc = pd::HashableShader(subobjects[i]);
        if (desc == nullptr) continue;
        const PendingShader* hashed = nullptr;
        for (std::uint32_t p = 0; same_creation && p < pending.size; ++p) {
          const PendingShader& s = pending.shaders[p];
          if (s.index == i && s.code == desc->code && s.code_size == desc->code_size) {
            hashed = &s;
            break;
          }
        }
        std::uint32_t hash;
        if (linked_program) {
          bool replaced = false;
          hash = gl_sources::LinkedHash(device, desc->code, desc->code_size, &replaced);
          if (replaced) record.replaced_at_creation.push_back(i);
        } else if (hashed == nullptr) {
          hash = crc32(desc->code, desc->code_size);
        } else {
          hash = hashed->hash;
          // A listener put other bytecode in: the game's hash stays the entry's.
          const bool left_alone = hashed->code == hashed->given_code && hashed->code_size == hashed->given_size;
          if (!left_alone && crc32(desc->code, desc->code_size) != hash) record.replaced_at_creation.push_back(i);
        }
        record.shader_entries.push_back({i, hash, pd::StageOf(subobjects[i].type)});
      }
    }

    bool changed = false;
    store->pipelines.upsert(pipeline, [&](PipelineData& node, bool inserted) {
      if (!inserted) {
        // A handle the host reused without our seeing its destruction, or a
        // kept destroyed record: the old record goes first.
        CallAll(store->destroy_listeners, static_cast<const PipelineData&>(node));
        changed = true;
        FreeKeptDescription(node);
      }
      node = std::move(record);
      CallAll(store->init_listeners, node, subobject_count, subobjects);
      FillStageSlots(node);
      node.initialized = true;
    });
    if (changed) CallAll(store->change_listeners);
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("PipelineUtil::OnInitPipeline", "Out of memory recording pipeline: ",
                              log_text::Handle(pipeline.handle)));
  }
}

void OnBindPipeline(host::command_list* cmd, std::uint32_t stages, host::pipeline pipeline) {
  PipelineStore* store = Store();
  if (store == nullptr) return;
  std::uint8_t kind = KindOfStages(stages);
  const bool all = stages == host::pipeline_stage::all;
  bool found = false;
  bool unanswered = false;
  host::pipeline replacement{};
  const auto& replacers = store->bind_replacement_listeners;
  PerThread* thread = g_threads.Get();

  if ((all || !replacers.empty()) && pipeline) {
    const BindKey key{pipeline.handle, stages, 0};
    const std::size_t slot = BindMemos::SlotOf(pipeline.handle ^ stages);
    BindMemos* memos = thread != nullptr ? &thread->memos : nullptr;
    const BindMemo* memo = memos != nullptr ? memos->find(store->pipelines, slot, key) : nullptr;
    if (memo != nullptr) {
      found = memo->found;
      kind = memo->kind;
      replacement = memo->replacement;
    } else {
      std::uint64_t seen = 0;
      found = store->pipelines.if_contains(pipeline, &seen, [&](const PipelineData& record) {
        if (all) kind = record.kind;
        for (std::size_t i = 0; i < replacers.size(); ++i) {
          BindReplacementListener fn = replacers[i];
          if (fn == nullptr) continue;
          BindAnswer answer;
          fn(&answer, cmd, stages, pipeline, kind, &record);
          if (!answer.answered) unanswered = true;
          else if (answer.pipeline) replacement = answer.pipeline;
        }
      });
      // An open question is asked again at the next bind.
      if (!unanswered && memos != nullptr) {
        memos->keep(slot, key, PipelineMap::SubmapIndex(PipelineMap::MixedHash(pipeline)), seen,
                    {replacement, kind, found});
      }
    }
  }

  // This module's state tracking records the bind into the list's record
  // found through the thread's copy, which the note of a replacement below
  // reuses; a state listener of another module looks the record up itself.
  state::State* record = nullptr;
  bool looked_up = false;
  constexpr BindListener kOwnState = &state::OnPipelineBound;
  const auto& listeners = store->bind_listeners;
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    BindListener fn = listeners[i];
    if (fn == nullptr) continue;
    if (fn == kOwnState && thread != nullptr) {
      record = state::StateOf(cmd, thread->list);
      looked_up = true;
      if (record != nullptr) state::RecordBind(*record, stages, pipeline, kind);
    } else {
      fn(cmd, stages, pipeline, kind);
    }
  }

  if (found && unanswered) {
    // Asked again without the record and without the lock: a listener may
    // now build what it could not build under the lock.
    for (std::size_t i = 0; i < replacers.size(); ++i) {
      BindReplacementListener fn = replacers[i];
      if (fn == nullptr) continue;
      BindAnswer answer;
      fn(&answer, cmd, stages, pipeline, kind, nullptr);
      if (answer.answered && answer.pipeline) replacement = answer.pipeline;
    }
  }

  if (replacement && cmd != nullptr) {
    cmd->bind_pipeline(stages, replacement);
    // The draw that follows finds it bound and leaves it.
    if (!looked_up) record = thread != nullptr ? state::StateOf(cmd, thread->list) : state::StateOf(cmd);
    if (record != nullptr) state::NoteAddonBind(*record, stages, replacement);
  }
}

void OnDestroyPipeline(host::device* /*device*/, host::pipeline pipeline) {
  PipelineStore* store = Store();
  if (store == nullptr) return;
  try {
    std::optional<PipelineData> copy;
    store->pipelines.modify_if(pipeline, [&](PipelineData& record) { copy.emplace(record); });
    if (copy) CallAll(store->destroy_listeners, static_cast<const PipelineData&>(*copy));

    store->pipelines.erase_if(pipeline, [&](PipelineData& record) {
      // A newer record of a reused handle, initialised while the listeners
      // ran, is not the one the game destroyed.
      if (copy && record.id != copy->id) return false;
      record.shader_entries.clear();
      record.replaced_at_creation.clear();
      for (StageSlot& slot : record.stage_slots) slot = StageSlot{};
      record.initialized = false;
      if (store->keep_destroyed_records && !record.details.subobjects.empty()) {
        // The destroy listeners released the replacement pipeline: the kept
        // record must not bind it, nor hand it to them a second time when
        // the handle is initialised again.
        record.details.replacement_pipeline = {};
        record.details.replaced_stages = 0;
        return false;
      }
      FreeKeptDescription(record);
      return true;
    });
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("PipelineUtil::OnDestroyPipeline", "Out of memory copying pipeline: ",
                              log_text::Handle(pipeline.handle)));
  }
  CallAll(store->change_listeners);
}

void OnDestroyDevice(host::device* device) {
  gl_sources::ForgetDevice(device);
  PipelineStore* store = Store();
  if (store == nullptr) return;
  store->pipelines.erase_all_if([&](PipelineMap::entry& e) {
    if (e.value.device != device) return false;
    FreeKeptDescription(e.value);
    return true;
  });
}

// ---- For other subsystems ----------------------------------------------------------------

PipelineStore* Store() { return cross_addon::PayloadOf(g_shared); }

PipelineData* FindPipeline(host::pipeline pipeline) {
  PipelineStore* store = Store();
  return store != nullptr ? store->pipelines.find_stable(pipeline) : nullptr;
}

void ForgetBindAnswers() {
  if (PipelineStore* store = Store()) store->pipelines.touch();
}

bool HashedAtCreation(std::uint32_t index, const host::shader_desc& desc, std::uint32_t* hash) {
  const PerThread* thread = g_threads.Get();
  const Hashing* hashing = thread != nullptr ? thread->hashing : nullptr;
  if (hashing == nullptr) return false;
  for (std::size_t i = 0; i < hashing->count; ++i) {
    const Hashed& h = hashing->hashed[i];
    if (h.index != index || h.code != desc.code || h.code_size != desc.code_size) continue;
    *hash = h.hash;
    return true;
  }
  return false;
}

std::uint8_t KindOfStages(std::uint32_t stages) {
  using namespace host::pipeline_stage;
  if (stages == all) return kind::unknown;
  if ((stages & all_ray_tracing) != 0) return kind::ray_tracing;
  if ((stages & compute_shader) != 0) return kind::compute;
  if ((stages & (all_graphics | amplification_shader | mesh_shader)) != 0) return kind::graphics;
  return kind::unknown;
}

const pd::Allocator& DescriptionAllocator() { return kHeapAllocator; }

void FreeKeptDescription(PipelineData& record) {
  auto& kept = record.details.subobjects;
  if (!kept.empty()) pd::FreeCopy(static_cast<std::uint32_t>(kept.size()), kept.data(), kHeapAllocator);
  heap_list<host::pipeline_subobject>().swap(kept);
  heap_list<ShaderEntry>().swap(record.details.shader_entries);
}

}  // namespace utils::pipeline_util
