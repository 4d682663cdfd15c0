/*
 * Registers this module's replacement shaders in a store shared between modules and writes the
 * creation-time ones into pipeline descriptions. Attach joins the shared type, folds the switches
 * and hands the listeners to the pipeline tracking. OnInitDevice then copies the module tables
 * into the store under (device, hash), beside an offer that records which module supplied the
 * span. OnCreatePipeline takes a shader's hash, looks it up with FindReplacement, asks
 * FitsPipeline and rewrites the description in place. On detach the offers are withdrawn before
 * the module leaves the shared type, because the store holds bare pointers into module data.
 */
#include "utils/shader/shader.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/type_helpers.hpp"
#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/shader/shader_stage.hpp"
#include "utils/shared/cross_addon.hpp"
#include "utils/state/state.hpp"
#include "utils/submap_keys.hpp"
#include "utils/thread_storage.hpp"

namespace utils::shader {

namespace {

using host::event;
namespace pd = pipeline_description;

// This module's seat in the shared type. Store() and IsLeader() read through it, and its attached
// flag guards the steps of Attach that must run once per module.
cross_addon::SharedType<ReplacementStore> g_shared{cross_addon::type_id::shader};

// Per thread: which keys the sub-maps of the store's two replacement maps
// held, so that the lookup of a shader without a replacement (nearly every
// shader of every pipeline) takes no lock.
using ReplacementKeys = submap_keys<ReplacementsByDevice, 8>;
// One key set per map, because a hash can be absent from one map and present in the other.
struct ThreadKeys {
  ReplacementKeys creation;
  ReplacementKeys runtime;
};
ThreadStorage<ThreadKeys> g_keys;  // open while attached

// Picks the key set by the map's address, so it works only for the store's own two maps. Null
// (another map, no store, no thread storage) sends FindReplacement to the locked lookup instead.
ReplacementKeys* KeysOf(const ReplacementsByDevice& map) {
  const ReplacementStore* store = Store();
  ThreadKeys* keys = store != nullptr ? g_keys.Get() : nullptr;
  if (keys == nullptr) return nullptr;
  if (&map == &store->creation_replacements) return &keys->creation;
  if (&map == &store->runtime_replacements_by_device) return &keys->runtime;
  return nullptr;
}

// Deferral counts too: a replacement built on a later request needs the description kept from
// creation.
bool WantsKeptDescriptions(bool defer, bool keep, bool index) { return defer || keep || index; }

// Attach can call this twice: for the module's own switches before the tracking attaches, and for
// the folded ones after the join.
void KeepDescriptionsInTracking() {
  pipeline_util::TurnOnKeepDescriptions();
  pipeline_util::TurnOnKeepDestroyedRecords();
}

// AND for the first two, OR for the last three: nothing turns a store
// switch back.
void FoldSwitches(ReplacementStore& store) {
  // Only a false is written, so one module's refusal holds for all: if A attaches with true and B
  // with false, the store stays false even when C attaches with true.
  if (!replace_at_creation) store.replace_at_creation = false;
  if (!swap_at_bind) store.swap_at_bind = false;
  // Deferral brings the pipeline index with it, even when the module left index_pipelines off.
  if (defer_replacement) {
    store.defer_replacement = true;
    store.index_pipelines = true;
  }
  if (keep_pipeline_descriptions) store.keep_pipeline_descriptions = true;
  if (index_pipelines) store.index_pipelines = true;
}

// Copies a module table out first: its sub-map locks are never held together
// with the store's.
std::vector<std::pair<std::uint32_t, Bytecode>> Entries(const ReplacementTable& table) {
  std::vector<std::pair<std::uint32_t, Bytecode>> entries;
  table.for_each([&](const ReplacementTable::entry& e) { entries.emplace_back(e.key, e.value); });
  return entries;
}

// Compares module identity, not the span, so it finds this module's offer whatever bytecode it
// carries.
bool Mine(const Offer& offer) { return offer.owner == cross_addon::ModuleIdentity(); }

// The module's offer goes in first (replacing its earlier one, latest last),
// then the store's entry takes its span.
void Register(ReplacementsByDevice& map, OffersByDevice* offers, const host::device* device,
              const ReplacementTable& table, const char* kind) {
  // Read once per call and stored in the offer, so the flag has to be set before the device is
  // initialised; a later change does not reach offers already made.
  const std::uint32_t needs = replacements_need_injected_layout ? offer_needs::injected_layout : 0;
  for (const auto& entry : Entries(table)) {
    // Named apart, not bound: clang 14 cannot capture a structured binding.
    const std::uint32_t hash = entry.first;
    const Bytecode& bytecode = entry.second;
    const DeviceShaderKey key = KeyOf(device, hash);
    if (offers != nullptr) {
      // Erasing before pushing keeps at most one offer per module and key, and moves a renewed
      // offer to the end, where WithdrawOffers looks for the latest.
      offers->upsert(key, [&](OfferList& list, bool) {
        std::erase_if(list, Mine);
        list.push_back(Offer{cross_addon::ModuleIdentity(), bytecode, needs, 0});
      });
    }
    // The last registration wins. A hash held by both the generic and the API table is inserted by
    // the first pass, then overwritten with a warning by the second.
    const bool inserted = map.upsert(key, [&](Bytecode& value, bool) { value = bytecode; });
    const std::string text = log_text::Line("utils::shader::OnInitDevice", inserted ? "Registered " : "Overwriting ",
                                            kind, " replacement: ", log_text::Hash(hash));
    if (inserted) log::Debug(text);
    else log::Warning(text);
  }
}

// What this module offered leaves with it: each entry that still holds its
// span takes the latest offer left, or goes when none is left. The offers'
// sub-map locks are released before the store's are taken.
void WithdrawOffers(ReplacementsByDevice& map, OffersByDevice& offers) {
  // What the second pass needs once the offer lists are unlocked: the span to look for and the one
  // to put in its place, if there is one.
  struct Withdrawn {
    DeviceShaderKey key;
    Bytecode mine;
    std::optional<Bytecode> next;
  };
  std::vector<Withdrawn> withdrawn;
  offers.for_each_m([&](OffersByDevice::entry& e) {
    OfferList& list = e.value;
    const auto mine = std::find_if(list.begin(), list.end(), Mine);
    if (mine == list.end()) return;
    // The span is copied out before the erase below, which invalidates the iterator.
    Withdrawn w{e.key, mine->bytecode, std::nullopt};
    list.erase(mine);
    // The list runs oldest first, so back() is the latest offer left. With A, B, C: when C leaves,
    // B is next; when B leaves, C is next and the entry already holds it.
    if (!list.empty()) w.next = list.back().bytecode;
    withdrawn.push_back(w);
  });
  offers.erase_all_if([](OffersByDevice::entry& e) { return e.value.empty(); });
  for (const Withdrawn& w : withdrawn) {
    // Compares address and size, not content. An entry that another module has since overwritten
    // does not match and is left alone.
    const auto held = [&](const Bytecode& value) { return value.data == w.mine.data && value.size == w.mine.size; };
    if (w.next) {
      map.modify_if(w.key, [&](Bytecode& value) {
        if (held(value)) value = *w.next;
      });
    } else {
      map.erase_if(w.key, held);
    }
  }
}

// A layout whose record names a replacement layout: a shader mod recorded
// its injection facts there.
bool LayoutCarriesInjection(host::pipeline_layout layout) {
  // No registry, a null layout and an unknown layout all answer false, so a replacement that needs
  // the injected block is held back in those cases.
  const pipeline_layout::PipelineLayoutStore* layouts = pipeline_layout::Store();
  bool injected = false;
  if (layouts != nullptr && layout) {
    layouts->if_contains(layout, [&](const pipeline_layout::PipelineLayoutData& data) {
      injected = static_cast<bool>(data.replacement_layout);
    });
  }
  return injected;
}

// Pads to 16 uppercase digits: 0x7FF6A0 becomes 00000000007FF6A0. With the terminator that takes
// 17 of the 24 characters.
std::string Upper16(const void* address) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIX64, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

}  // namespace

// ---- Tables ---------------------------------------------------------------------------

const ReplacementTable& TableFor(const ApiReplacementTables& tables, host::device_api api) {
  // The result is a reference, so the empty table must outlive the call. Using find rather than
  // operator[] also keeps the lookup from adding a table for the API.
  static const ReplacementTable empty;
  const auto it = tables.find(api);
  return it == tables.end() ? empty : it->second;
}

void SetReplacement(ReplacementTable& table, std::uint32_t hash, Bytecode bytecode) {
  table.upsert(hash, [&](Bytecode& value, bool) { value = bytecode; });
}

void AddReplacements(ReplacementMap replacements, bool compile_time, bool runtime,
                     const std::set<host::device_api>& apis) {
  if (!compile_time && !runtime) return;
  for (const auto& [hash, bytecode] : replacements) {
    // An empty set means every API, not none: the generic tables are registered for each device,
    // whatever its API.
    if (apis.empty()) {
      if (compile_time) SetReplacement(compile_time_replacements, hash, bytecode);
      if (runtime) SetReplacement(runtime_replacements, hash, bytecode);
      continue;
    }
    for (const host::device_api api : apis) {
      if (compile_time) SetReplacement(api_compile_time_replacements[api], hash, bytecode);
      if (runtime) SetReplacement(api_runtime_replacements[api], hash, bytecode);
    }
  }
}

// ---- Attach -------------------------------------------------------------------------

namespace {

using Claim = cross_addon::ClaimRow<cross_addon::NoSwitches>;
// Shared by ClaimAll and WithdrawAll, so what attach claims is exactly what detach gives back.
constexpr Claim kClaims[] = {
    Claim::Of<event::destroy_device, &OnDestroyDevice>(),
};

}  // namespace

// Order matters in both directions: the subsystems attach before this module joins the shared type
// and detach after it has left. The store can be read only between the join and the leave.
void Attach(unsigned long reason) {
  if (reason == 1) {
    pipeline_util::TurnOnHashShaders();
    if (WantsKeptDescriptions(defer_replacement, keep_pipeline_descriptions, index_pipelines)) {
      KeepDescriptionsInTracking();
    }
    pipeline_util::Attach(1);
    pipeline_layout::Attach(1);
    state::switches.pipelines = true;
    state::Attach(1);

    cross_addon::JoinFolding(g_shared, FoldSwitches);
    // Null when the join gave no store. Attach still goes on, and the handlers check for null
    // themselves.
    ReplacementStore* store = Store();
    // Attaches run one at a time under the loader lock: no other module
    // makes the offers meanwhile.
    if (store != nullptr && store->offers == nullptr) {
      // The block is shared by modules that may unload in any order, so it comes from the process
      // heap and not from this module's allocator. If the allocation fails, offers stays null and
      // replacements are registered without offers.
      if (void* block = ProcessHeapAllocZeroed(sizeof(ReplacementOffers)); block != nullptr) {
        store->offers = ::new (block) ReplacementOffers();
      }
    }
    // Checked again with the folded switches: a module that attached earlier may have asked for
    // kept descriptions although this one did not.
    if (store != nullptr &&
        WantsKeptDescriptions(store->defer_replacement, store->keep_pipeline_descriptions, store->index_pipelines)) {
      KeepDescriptionsInTracking();
    }

    cross_addon::ClaimAll(g_shared, kClaims, cross_addon::NoSwitches{});
    // Takes the store's folded switches, not this module's own, so a single module that defers
    // turns creation-time replacement off here.
    pipeline_util::SetCreationListener(&OnCreatePipeline,
                                       store != nullptr && store->replace_at_creation && !store->defer_replacement);
    pipeline_util::SetInitListener(&OnInitPipeline, true);
    if (store != nullptr && store->swap_at_bind) pipeline_util::SetBindReplacementListener(&OnBindPipeline, true);
    pipeline_util::SetDestroyListener(&OnDestroyPipeline, true);
    // The bind answers follow the store's switches and this type's leader.
    pipeline_util::ForgetBindAnswers();

    // A repeated attach runs the steps above again but must not open the storage or register the
    // device handler twice.
    if (!g_shared.attached) {
      g_shared.attached = true;
      OpenResolveStorage();
      g_keys.Open();
      log::Info("utils::shader attached.");
      host::RegisterEvent<event::init_device>(boundary::Guarded<&OnInitDevice>);
    }
  } else if (reason == 0) {
    cross_addon::WithdrawAll(g_shared, kClaims);
    pipeline_util::SetCreationListener(&OnCreatePipeline, false);
    pipeline_util::SetInitListener(&OnInitPipeline, false);
    pipeline_util::SetBindReplacementListener(&OnBindPipeline, false);
    pipeline_util::SetDestroyListener(&OnDestroyPipeline, false);
    // Must come before Leave, while the store can still be reached: its entries may point at
    // bytecode inside this module, which can be unloaded after detach.
    if (ReplacementStore* store = Store(); store != nullptr && store->offers != nullptr) {
      try {
        WithdrawOffers(store->creation_replacements, store->offers->creation);
        WithdrawOffers(store->runtime_replacements_by_device, store->offers->runtime);
      } catch (const std::bad_alloc&) {
        log::Error("utils::shader::Attach(Out of memory withdrawing replacements)");
      }
    }
    cross_addon::Leave(g_shared);
    pipeline_util::ForgetBindAnswers();  // another module may lead now
    state::Attach(0);
    pipeline_layout::Attach(0);
    pipeline_util::Attach(0);
    // Undoes the once-only part of attach, and does nothing when that part never ran.
    if (g_shared.attached) {
      g_shared.attached = false;
      host::UnregisterEvent<event::init_device>(boundary::Guarded<&OnInitDevice>);
      CloseResolveStorage();
      g_keys.Close();
    }
  }
}

// ---- Handlers ------------------------------------------------------------------------

void OnInitDevice(host::device* device) {
  if (device == nullptr) return;
  const host::device_api api = device->get_api();
  log::Debug(log_text::Line("utils::shader::OnInitDevice", "Hooking device: ", log_text::Address(device), ", api: ",
                            host::DeviceApiName(api)));
  ReplacementStore* store = Store();
  if (store == nullptr) return;
  // Null offers make Register fill only the store's entry.
  OffersByDevice* creation = store->offers != nullptr ? &store->offers->creation : nullptr;
  OffersByDevice* runtime = store->offers != nullptr ? &store->offers->runtime : nullptr;
  try {
    // Generic tables go first and API tables second, so for the same hash the API-specific
    // replacement ends up in the store.
    Register(store->creation_replacements, creation, device, compile_time_replacements, "compile-time");
    Register(store->runtime_replacements_by_device, runtime, device, runtime_replacements, "runtime");
    Register(store->creation_replacements, creation, device, TableFor(api_compile_time_replacements, api),
             "API-based compile-time");
    Register(store->runtime_replacements_by_device, runtime, device, TableFor(api_runtime_replacements, api),
             "API-based runtime");
  } catch (const std::bad_alloc&) {
    log::Error("utils::shader::OnInitDevice(Out of memory registering replacements)");
  }
}

void OnDestroyDevice(host::device* device) {
  log::Info(log_text::Line("utils::shader::OnDestroyDevice", log_text::Address(device)));
  ReplacementStore* store = Store();
  if (store == nullptr) return;
  // Keys hold the device's address, which a later device may reuse. Entries left behind would then
  // pass for the new device's own.
  const auto device_key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(device));
  // Generic, because the maps hold different entry types that share only the key.
  const auto of_device = [&](const auto& e) { return e.key.device == device_key; };
  store->creation_replacements.erase_all_if(of_device);
  store->runtime_replacements_by_device.erase_all_if(of_device);
  store->pipelines_by_shader.erase_all_if(of_device);
  if (store->offers != nullptr) {
    store->offers->creation.erase_all_if(of_device);
    store->offers->runtime.erase_all_if(of_device);
  }
}

// The subobject array is const but the shader descriptions it leads to are not: they are edited in
// place, and the return value tells the caller whether any was.
bool OnCreatePipeline(host::device* device, host::pipeline_layout layout, std::uint32_t subobject_count,
                      const host::pipeline_subobject* subobjects) {
  ReplacementStore* store = Store();
  // The switches are read again on each call, since a module that attached after this listener was
  // set may have changed them.
  if (store == nullptr || !store->replace_at_creation || store->defer_replacement) return false;
  if (device == nullptr || subobjects == nullptr) return false;
  const bool vulkan = device->get_api() == host::device_api::vulkan;
  const bool opengl = device->get_api() == host::device_api::opengl;
  bool changed = false;
  for (std::uint32_t i = 0; i < subobject_count; ++i) {
    host::shader_desc* desc = pd::HashableShader(subobjects[i]);
    if (desc == nullptr) continue;
    // The tracking hashed the game's bytecode a moment ago; read it again
    // only when the description no longer holds it.
    std::uint32_t hash = 0;
    if (!pipeline_util::HashedAtCreation(i, *desc, &hash)) hash = crc32(desc->code, desc->code_size);
    const std::optional<Bytecode> found = FindReplacement(store->creation_replacements, device, hash);
    // An entry of size 0 counts as no replacement, and the game's shader stays.
    if (!found || found->size == 0) continue;
    if (!FitsPipeline("utils::shader::OnCreatePipeline", CreationOffers(), device, hash, pd::StageOf(subobjects[i].type),
                      *found, layout, LayoutCarriesInjection(layout))) {
      continue;
    }
    // Only the pointer and size change hands; the bytecode is not copied and stays the mod's.
    desc->code_size = static_cast<std::size_t>(found->size);
    // Vulkan selects the SPIR-V entry point by name, so a replacement must call its own "main",
    // the same name SpirvStage searches for.
    desc->entry_point = vulkan ? "main" : nullptr;
    desc->code = found->data;
    // This is glShaderSource's text and length: no terminating NUL in it.
    if (opengl) pd::DropSourceTerminators(1, &subobjects[i]);
    changed = true;
    log::Info(log_text::Line("utils::shader::OnCreatePipeline", "replacing ", log_text::Hash(hash), " with ",
                             found->size, " bytes  at ", Upper16(found->data)));
  }
  return changed;
}

// ---- For other subsystems ----------------------------------------------------------------

const OffersByDevice* CreationOffers() {
  const ReplacementStore* store = Store();
  return store != nullptr && store->offers != nullptr ? &store->offers->creation : nullptr;
}

// Pair this with runtime_replacements_by_device and CreationOffers with creation_replacements;
// mixing them would make FitsPipeline read the needs of another map's offers.
const OffersByDevice* RuntimeOffers() {
  const ReplacementStore* store = Store();
  return store != nullptr && store->offers != nullptr ? &store->offers->runtime : nullptr;
}

bool FitsPipeline(const char* function, const OffersByDevice* offers, const host::device* device,
                  std::uint32_t hash, std::uint32_t stage, const Bytecode& bytecode, host::pipeline_layout layout,
                  bool injected_layout) {
  // 0 means the bytecode does not tell its stage, as with GLSL text, and passes. A DXBC version
  // token of 0x00010050 has type 1 in its high half, a vertex shader, so it is refused for a pixel
  // stage.
  const std::uint32_t own = shader_stage::StageOf(bytecode.data, static_cast<std::size_t>(bytecode.size));
  if (own != 0 && own != stage) {
    log::Warning(log_text::Line(function, "Not replacing ", log_text::Hash(hash), " in ", pd::StageName(stage),
                                ": the replacement is a ", pd::StageName(own)));
    return false;
  }
  // The offers are consulted only for a layout without injection; with it, no need can go unmet.
  if (injected_layout || offers == nullptr) return true;
  // Only the offer whose span the entry holds says what the entry needs;
  // entries of modules that predate offers need nothing.
  std::uint32_t needs = 0;
  // An unknown key or a span no offer holds leaves needs at 0. If two offers hold the same span,
  // the later one decides.
  offers->if_contains(KeyOf(device, hash), [&](const OfferList& list) {
    for (const Offer& offer : list) {
      if (offer.bytecode.data == bytecode.data && offer.bytecode.size == bytecode.size) needs = offer.needs;
    }
  });
  if ((needs & offer_needs::injected_layout) == 0) return true;
  // The layout's own init already warned that it was left as it is.
  log::Debug(log_text::Line(function, "Not replacing ", log_text::Hash(hash), " on layout ",
                            log_text::Handle(layout.handle), ": the layout carries no injection"));
  return false;
}

ReplacementStore* Store() { return cross_addon::PayloadOf(g_shared); }

// The null check comes first so that a module that has not joined is never taken for the leader,
// even if there is no leader to compare with.
bool IsLeader() {
  return g_shared.participant != nullptr && cross_addon::Leader(g_shared) == g_shared.participant;
}

// Returns a copy of the span taken inside the map's callback, so the caller holds no reference
// into the map.
std::optional<Bytecode> FindReplacement(const ReplacementsByDevice& map, const host::device* device,
                                        std::uint32_t hash) {
  std::optional<Bytecode> found;
  const DeviceShaderKey key = KeyOf(device, hash);
  // The key set can only rule a key out. Any other answer goes on to the real lookup, so a
  // possible match costs time but never gives a wrong result.
  if (ReplacementKeys* keys = KeysOf(map); keys != nullptr && keys->surely_absent(map, key)) return found;
  map.if_contains(key, [&](const Bytecode& value) { found = value; });
  return found;
}

}  // namespace utils::shader
