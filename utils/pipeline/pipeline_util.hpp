// PipelineUtil: records every pipeline the game initialises (device, layout,
// kind and its shaders with their CRC-32 hashes, also the hashes from before
// a creation-time replacement) and hands the host's four pipeline events to
// listener lists, so that the shader utility, the command-action dispatch
// and the command-list state share one registration.
//
// The records and the lists are the payload of the shared type
// {A92DFF63-BB92-4543-80AA-3948B089F964}: every add-on of the framework sees
// the same records, and only the leading module's handlers are registered
// with the host. The lists hold the listeners of every module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/pipeline/pipeline_description.hpp"
#include "utils/pipeline/pipeline_records.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/sharded_map.hpp"
#include "utils/shared/shared_layouts.hpp"

namespace utils::pipeline_util {

// ---- Records ------------------------------------------------------------------------

namespace kind = pipeline_description::kind;  // 0 unknown/mixed, 1 graphics, 2 compute, 3 ray tracing

// Position in shader_entries of the last entry of one stage.
struct StageSlot {
  std::uint64_t index = 0;
  bool present = false;
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(StageSlot) == 16);

// One tracked pipeline. Lives in a node of its own, so its address (and that
// of its details) stays valid until the record is erased.
struct PipelineData {
  host::pipeline pipeline = {};
  host::device* device = nullptr;
  host::pipeline_layout layout = {};
  std::uint8_t kind = kind::unknown;
  std::uint8_t zero0[7] = {};
  heap_list<ShaderEntry> shader_entries;         // subobject order; filled while hash_shaders is on
  heap_list<std::uint32_t> replaced_at_creation;  // subobject indices a creation listener replaced
  shader::PipelineShaderDetails details;         // filled by the shader utility's init listener
  std::uint64_t id = 0;                          // unique in the process; tells records of one handle apart
  // Stages vertex, hull, domain, geometry, pixel, compute, amplification, mesh.
  StageSlot stage_slots[pipeline_description::kStageCount];
  bool initialized = false;  // the init listeners have run
  std::uint8_t zero1[7] = {};
};
static_assert(sizeof(PipelineData) == 416);
static_assert(offsetof(PipelineData, pipeline) == 0);
static_assert(offsetof(PipelineData, device) == 8);
static_assert(offsetof(PipelineData, layout) == 16);
static_assert(offsetof(PipelineData, kind) == 24);
static_assert(offsetof(PipelineData, shader_entries) == 32);
static_assert(offsetof(PipelineData, replaced_at_creation) == 56);
static_assert(offsetof(PipelineData, details) == 80);
static_assert(offsetof(PipelineData, id) == 272);
static_assert(offsetof(PipelineData, stage_slots) == 280);
static_assert(offsetof(PipelineData, initialized) == 408);

// ---- Listeners --------------------------------------------------------------------

// After the host created a pipeline, under the writer lock of the record's
// sub-map: the stored record, which the listener may fill.
using InitListener = void (*)(PipelineData& record, std::uint32_t subobject_count,
                              const host::pipeline_subobject* subobjects);
// Every bind the game records; kind from the stage mask (0 for the mask
// 0x7FFFFFFF).
using BindListener = void (*)(host::command_list* cmd, std::uint32_t stages, host::pipeline pipeline,
                              std::uint8_t kind);
// A copy of the record of a pipeline the game destroys (or whose handle is
// initialised again), outside any lock.
using DestroyListener = void (*)(const PipelineData& record);
// Before the host creates a pipeline; may rewrite the shader descriptions the
// subobjects point at. True: it changed a subobject.
using CreationListener = bool (*)(host::device* device, host::pipeline_layout layout, std::uint32_t subobject_count,
                                  const host::pipeline_subobject* subobjects);
// After a record was replaced or erased by a destroy.
using ChangeListener = void (*)();

// A bind-replacement listener's answer: nothing (answered false), or a
// pipeline to bind over the game's (0: keep the game's).
struct BindAnswer {
  host::pipeline pipeline = {};
  bool answered = false;
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(BindAnswer) == 16);
static_assert(offsetof(BindAnswer, answered) == 8);
// Called with the record under its sub-map's reader lock, then, if some
// listener gave no answer, again with a null record and no lock. The answers
// must follow from the mask, the pipeline, the kind and the record: when
// every listener answered, each thread keeps the outcome and binds the same
// pipeline with the same mask again without asking, until a record of the
// sub-map or a listener list changes.
using BindReplacementListener = void (*)(BindAnswer* answer, host::command_list* cmd, std::uint32_t stages,
                                         host::pipeline pipeline, std::uint8_t kind, const PipelineData* record);

// A growable array of function addresses on the process heap; a null entry
// is skipped when calling.
template <typename Fn>
using ListenerList = heap_list<Fn>;

// ---- The shared payload --------------------------------------------------------------

using PipelineMap = sharded_map<host::pipeline, PipelineData, table_storage::node>;
static_assert(sizeof(PipelineMap::entry) == 424);

struct PipelineStore {
  PipelineMap pipelines;
  ListenerList<InitListener> init_listeners;
  ListenerList<BindListener> bind_listeners;
  ListenerList<DestroyListener> destroy_listeners;
  ListenerList<CreationListener> creation_listeners;
  ListenerList<ChangeListener> change_listeners;
  bool hash_shaders = false;
  bool keep_destroyed_records = false;
  std::uint8_t zero0[6] = {};
  std::uint64_t next_id = 0;  // atomically incremented; the first record gets 1
  ListenerList<BindReplacementListener> bind_replacement_listeners;
  bool keep_descriptions = false;
  std::uint8_t zero1[31] = {};
};
static_assert(sizeof(PipelineStore) == 1216);
static_assert(offsetof(PipelineStore, pipelines) == cross_addon::layout::pipeline_store::pipelines);
static_assert(offsetof(PipelineStore, init_listeners) == cross_addon::layout::pipeline_store::init_listeners);
static_assert(offsetof(PipelineStore, bind_listeners) == cross_addon::layout::pipeline_store::bind_listeners);
static_assert(offsetof(PipelineStore, destroy_listeners) == cross_addon::layout::pipeline_store::destroy_listeners);
static_assert(offsetof(PipelineStore, creation_listeners) == cross_addon::layout::pipeline_store::creation_listeners);
static_assert(offsetof(PipelineStore, change_listeners) == cross_addon::layout::pipeline_store::change_listeners);
static_assert(offsetof(PipelineStore, hash_shaders) == 1144);
static_assert(offsetof(PipelineStore, keep_destroyed_records) == 1145);
static_assert(offsetof(PipelineStore, next_id) == 1152);
static_assert(offsetof(PipelineStore, bind_replacement_listeners) ==
              cross_addon::layout::pipeline_store::bind_replacement_listeners);
static_assert(offsetof(PipelineStore, keep_descriptions) == 1184);

// ---- Module switches -------------------------------------------------------------------

// Turned on by the utilities that need them before they attach the tracking;
// folded into the payload at attach (a switch on in any module turns the
// payload's on; nothing turns it off). Each call sets the module switch and,
// when the payload is already open, its byte.
void TurnOnHashShaders();
void TurnOnKeepDescriptions();
void TurnOnKeepDestroyedRecords();

struct ModuleSwitches {
  bool hash_shaders = false;
  bool keep_descriptions = false;
  bool keep_destroyed_records = false;
};
const ModuleSwitches& Switches();

// ---- Attach -------------------------------------------------------------------------

// 1: join the shared type, fold the switches, claim init_pipeline,
// create_pipeline, bind_pipeline, destroy_pipeline and destroy_device (a
// repeated attach only folds the switches); 0: withdraw, leave and empty the
// module's own lists. Other codes are ignored.
void Attach(unsigned long reason);

// ---- Listener lists --------------------------------------------------------------------

// Creation listeners: the shared list and the module's own; create_pipeline
// is wanted exactly while the module's own list is not empty.
void SetCreationListener(CreationListener listener, bool add);
// Plain bind listeners, likewise for bind_pipeline (wanted while the module's
// plain or bind-replacement list is not empty).
void SetBindListener(BindListener listener, bool add);
// Bind-replacement listeners: the shared list and the module's own; adding
// claims bind_pipeline as wanted.
void SetBindReplacementListener(BindReplacementListener listener, bool add);
// The shared init, destroy and change lists (each function at most once).
void SetInitListener(InitListener listener, bool add);
void SetDestroyListener(DestroyListener listener, bool add);
void SetChangeListener(ChangeListener listener, bool add);

// ---- Handlers (claimed through the shared type) ------------------------------------------

void OnInitPipeline(host::device* device, host::pipeline_layout layout, std::uint32_t subobject_count,
                    const host::pipeline_subobject* subobjects, host::pipeline pipeline);
bool OnCreatePipeline(host::device* device, host::pipeline_layout layout, std::uint32_t subobject_count,
                      const host::pipeline_subobject* subobjects);
void OnBindPipeline(host::command_list* cmd, std::uint32_t stages, host::pipeline pipeline);
void OnDestroyPipeline(host::device* device, host::pipeline pipeline);
void OnDestroyDevice(host::device* device);

// ---- For other subsystems ----------------------------------------------------------------

// The shared store, or null when the shared type is unavailable.
PipelineStore* Store();

// The record of a pipeline, or null. Looked up under the reader lock of its
// sub-map; the address stays valid until the record is erased (its
// destroy_pipeline, or its device's destruction).
PipelineData* FindPipeline(host::pipeline pipeline);

// Runs fn(const PipelineData&) under the reader lock of the pipeline's
// sub-map; false when it has no record. fn must not take that lock again.
template <typename Fn>
bool WithPipeline(host::pipeline pipeline, Fn&& fn) {
  PipelineStore* store = Store();
  return store != nullptr && store->pipelines.if_contains(pipeline, fn);
}

// For a creation listener of this module, while this module's creation
// handler calls it: the hash the handler computed for the subobject at index
// when the description still holds the same code address and size (an
// earlier listener may have put other bytecode in). False otherwise: the
// listener hashes the code itself.
bool HashedAtCreation(std::uint32_t index, const host::shader_desc& desc, std::uint32_t* hash);

// Every thread asks the bind-replacement listeners again at its next bind of
// each pipeline: for a change their answers follow that no record shows
// (a shared switch of the shader utility, a new leader of its type).
void ForgetBindAnswers();

// The kind a bind's stage mask tells: 0x200000 ray tracing, else 0x800
// compute, else any bit of 0x1807FE graphics, else 0; 0 for 0x7FFFFFFF.
std::uint8_t KindOfStages(std::uint32_t stages);

// The allocator of kept descriptions: the process heap, so that any module
// can free a copy another made.
const pipeline_description::Allocator& DescriptionAllocator();

// Frees a record's kept description (its details' subobjects and their
// duplicated blocks) and empties the details' shader entries.
void FreeKeptDescription(PipelineData& record);

}  // namespace utils::pipeline_util
