// utils::shader: exchanging the game's shaders, recognised by the CRC-32 of
// their bytecode. A replacement is made at pipeline creation (the game's own
// pipeline gets the replacement bytecode) or after it (a second pipeline, the
// replacement pipeline, is built from a copy of the description and bound
// whenever the game binds its own); see utils/shader/replacement_pipeline.hpp.
//
// Replacements are given per shader hash, for every device API or for one;
// each device registers them at init_device into the process-wide
// ReplacementStore, keyed by (device, hash), the payload of the shared type
// {5034968B-31F6-401D-A43B-68841AA55DEC}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/compact_table.hpp"
#include "utils/crc32/crc32.hpp"
#include "utils/hash_mix.hpp"
#include "utils/pipeline/pipeline_records.hpp"
#include "utils/pipeline/pipeline_util.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/shader/replacement_pipeline.hpp"
#include "utils/sharded_map.hpp"
#include "utils/shared/shared_layouts.hpp"
#include "utils/srw_lock.hpp"

namespace utils::shader {

// ---- Records ------------------------------------------------------------------------

// The shader hash: zlib's CRC-32 over every byte of the bytecode.
using utils::crc32;

// Bytecode span: points at the mod's data, never owned or freed here.
struct Bytecode {
  const void* data = nullptr;
  std::uint64_t size = 0;
};
static_assert(sizeof(Bytecode) == 16);

// (device, shader hash), the key of the store's maps.
struct DeviceShaderKey {
  std::uint64_t device = 0;  // the device's address
  std::uint32_t hash = 0;
  std::uint32_t zero = 0;
  friend bool operator==(const DeviceShaderKey& a, const DeviceShaderKey& b) {
    return a.device == b.device && a.hash == b.hash;
  }
};
static_assert(sizeof(DeviceShaderKey) == 16);
// Part of the binary interface: every module places a key in the same sub-map and slot.
inline std::uint64_t HashValue(const DeviceShaderKey& key) { return hash_mix::Combine(key.device, key.hash); }
inline DeviceShaderKey KeyOf(const host::device* device, std::uint32_t hash) {
  return {reinterpret_cast<std::uintptr_t>(device), hash, 0};
}

using ReplacementsByDevice = sharded_map<DeviceShaderKey, Bytecode, table_storage::flat>;
static_assert(sizeof(ReplacementsByDevice::entry) == 32);
// A set of pipeline handles.
using PipelineSet = compact_table<host::pipeline, std::uint8_t, table_storage::flat, process_heap_allocator<std::byte>>;
using PipelinesByShader = sharded_map<DeviceShaderKey, PipelineSet, table_storage::node>;

// Every module's offer of a replacement for one (device, hash), oldest
// first. The store's entry holds the span of the latest offer; when a module
// leaves it withdraws its offers, and each entry that held its span takes the
// latest offer left (of a module still loaded) or goes. So nothing in the
// store points into a module that unloaded, and a replacement whose module
// left is not built into new pipelines.
struct Offer {
  const void* owner = nullptr;  // the offering module's identity
  Bytecode bytecode;
  std::uint32_t needs = 0;  // offer_needs bits
  std::uint32_t zero = 0;
};
static_assert(sizeof(Offer) == 32);
namespace offer_needs {
// The replacement reads the block its shader mod injects: it goes only into
// pipelines on a layout that carries injection facts (recorded by a shader
// mod), never onto a layout without the block, where the graphics API
// refuses the pipeline or the draw reads unbound constants.
constexpr std::uint32_t injected_layout = 1;
}  // namespace offer_needs
using OfferList = heap_list<Offer>;
using OffersByDevice = sharded_map<DeviceShaderKey, OfferList, table_storage::node>;
struct ReplacementOffers {
  OffersByDevice creation;  // behind creation_replacements
  OffersByDevice runtime;   // behind runtime_replacements_by_device
};

struct ReplacementStore {
  ReplacementsByDevice creation_replacements;
  ReplacementsByDevice runtime_replacements_by_device;
  bool replace_at_creation = true;
  bool swap_at_bind = true;
  bool defer_replacement = false;
  bool keep_pipeline_descriptions = false;
  bool index_pipelines = false;
  std::uint8_t zero0[3] = {};
  // The modules' offers, on the process heap, made by the first module that
  // attaches with them; null while only modules that predate them attached
  // (these bytes were zero for them).
  ReplacementOffers* offers = nullptr;
  std::uint8_t zero1[48] = {};
  PipelinesByShader pipelines_by_shader;
};
static_assert(sizeof(ReplacementStore) == 3136);
static_assert(offsetof(ReplacementStore, creation_replacements) ==
              cross_addon::layout::replacement_store::creation_replacements);
static_assert(offsetof(ReplacementStore, runtime_replacements_by_device) ==
              cross_addon::layout::replacement_store::runtime_replacements_by_device);
static_assert(offsetof(ReplacementStore, replace_at_creation) == 2048);
static_assert(offsetof(ReplacementStore, swap_at_bind) == 2049);
static_assert(offsetof(ReplacementStore, defer_replacement) == 2050);
static_assert(offsetof(ReplacementStore, keep_pipeline_descriptions) == 2051);
static_assert(offsetof(ReplacementStore, index_pipelines) == 2052);
static_assert(offsetof(ReplacementStore, offers) == 2056);
static_assert(offsetof(ReplacementStore, pipelines_by_shader) ==
              cross_addon::layout::replacement_store::pipelines_by_shader);

// ---- The module's replacement tables ------------------------------------------------------

// Filled by the shader mod before attach; read at every init_device. Adding
// a hash that is present replaces its span.
using ReplacementTable = sharded_map<std::uint32_t, Bytecode, table_storage::flat, std::allocator<std::byte>>;
using ApiReplacementTables = std::map<host::device_api, ReplacementTable>;

inline ReplacementTable compile_time_replacements;
inline ReplacementTable runtime_replacements;
inline ApiReplacementTables api_compile_time_replacements;
inline ApiReplacementTables api_runtime_replacements;

// The API's table, or an empty one.
const ReplacementTable& TableFor(const ApiReplacementTables& tables, host::device_api api);
// Inserts or replaces one entry (under the sub-map's writer lock).
void SetReplacement(ReplacementTable& table, std::uint32_t hash, Bytecode bytecode);

using ReplacementMap = std::map<std::uint32_t, Bytecode>;

// Inserts every (hash, span) of the map, in its order, into the generic
// tables (no APIs) or into the per-API tables of each API (created on first
// use): the compile-time table when compile_time, the runtime table when
// runtime. With neither flag it only drops the map.
void AddReplacements(ReplacementMap replacements, bool compile_time, bool runtime,
                     const std::set<host::device_api>& apis = {});

// ---- Module switches -------------------------------------------------------------------

// Folded into the store at attach: the first two are ANDed, the last three
// ORed over every module that attached since the store was created.
inline bool replace_at_creation = true;
inline bool swap_at_bind = true;
inline bool defer_replacement = false;
inline bool keep_pipeline_descriptions = false;
inline bool index_pipelines = false;

// Set by the shader mod when it injects a block, which its custom shaders
// read: the module's offers then need an injected layout
// (offer_needs::injected_layout).
inline bool replacements_need_injected_layout = false;

// ---- Attach -------------------------------------------------------------------------

// 1: turn on shader hashing, attach the pipeline tracking, the layout
// registry and the command-list state, join the shared type and fold the
// switches, claim destroy_device, hand the listeners to the pipeline
// tracking, register OnInitDevice with the host; 0: the reverse. Other codes
// are ignored.
void Attach(unsigned long reason);

// ---- Handlers ------------------------------------------------------------------------

// Registered with the host directly by every module.
void OnInitDevice(host::device* device);
// Claimed through the shared type: only the leader's runs.
void OnDestroyDevice(host::device* device);

// Creation listener (pipeline tracking's creation lists): puts the
// creation-time replacement into the description. True when it changed one.
bool OnCreatePipeline(host::device* device, host::pipeline_layout layout, std::uint32_t subobject_count,
                      const host::pipeline_subobject* subobjects);

// ---- For other subsystems ----------------------------------------------------------------

// The shared store, or null when the shared type is unavailable.
ReplacementStore* Store();

// This module leads the shared type: the replacement-pipeline listeners act
// only then.
bool IsLeader();

// The replacement registered for (device, hash) in one of the store's maps.
std::optional<Bytecode> FindReplacement(const ReplacementsByDevice& map, const host::device* device,
                                        std::uint32_t hash);

// The store's offers behind creation_replacements or behind
// runtime_replacements_by_device (null when the store has none).
const OffersByDevice* CreationOffers();
const OffersByDevice* RuntimeOffers();

// Whether the replacement found for (device, hash) may go into the shader at
// this stage of a pipeline on the layout: the bytecode must be of that stage
// when it tells its stage, and an offer that needs an injected layout needs
// the layout's injection facts (injected_layout: the layout's record names a
// replacement layout). Logs why not, as the function (its qualified name) that asks.
bool FitsPipeline(const char* function, const OffersByDevice* offers, const host::device* device,
                  std::uint32_t hash, std::uint32_t stage, const Bytecode& bytecode, host::pipeline_layout layout,
                  bool injected_layout);

}  // namespace utils::shader
