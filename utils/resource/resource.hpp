// ResourceUtil (utils::resource): a record of every resource and resource
// view the game creates after attach, swap-chain back buffers included, kept
// until the host reports their destruction or that of their device (the
// removed listeners then see them marked destroyed, and they go).
// Records carry their descriptions, a per-resource value that other modules
// may set (read by the draw-time binding for the first bound render target),
// and, when some module asks for it, the CRC-32 of pixel data uploaded into
// 2D textures. Notification lists let any module follow additions and
// removals.
//
// The store is the payload of the shared type
// {B5FDFD6A-CB13-4523-A499-E3B5E4759665}: every add-on of the framework in the
// process reads it, only the leader's handlers fill it. Its layout is a
// binary interface between separately built modules; all of its memory is
// on the process heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "utils/compact_table.hpp"
#include "utils/process_heap_allocator.hpp"
#include "utils/resource/resource_desc.hpp"
#include "utils/sharded_map.hpp"
#include "utils/shared/shared_layouts.hpp"

namespace utils::resource {

// ---- Records ------------------------------------------------------------------------

// The module's wish, set before attach: fingerprint uploads into 2D
// textures. False in this add-on. Every attach ORs it into the store's
// switch, which is never cleared.
inline bool track_uploads = false;

// The views created on a resource: a hash set of 64 bytes.
struct ViewSet {
  struct member {};
  compact_table<host::resource_view, member, table_storage::flat, process_heap_allocator<std::byte>> table;
  std::uint64_t reserved[2] = {};
};
static_assert(sizeof(ViewSet) == 64);

// A fingerprint slot: the fingerprint and whether there is one.
struct FingerprintSlot {
  Fingerprint fingerprint;
  bool present = false;
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(FingerprintSlot) == 64);
static_assert(offsetof(FingerprintSlot, present) == 56);

struct ResourceRecord {
  host::device* device = nullptr;
  host::resource_desc desc;  // as given at creation
  host::resource_desc reserved_desc[2];
  host::resource resource = {};
  std::uint8_t reserved0[16] = {};
  bool destroyed = false;
  std::uint8_t reserved_flag = 0;
  std::uint8_t view_flags[2] = {};  // copied into each new view of the resource
  bool is_swap_chain = false;  // a swap chain's back buffer
  bool is_clone = false;  // cannot be destroyed through destroy_resource
  std::uint8_t zero0[2] = {};
  std::uint64_t reserved1 = 0;
  void* view_pointer = nullptr;  // copied into each new view
  std::uint64_t reserved2 = 0;
  std::uint32_t initial_usage = 0;  // host usage bits
  std::uint32_t zero1 = 0;
  ViewSet views;
  float value = -1.0f;  // the per-resource value; -1.0 unset
  std::uint8_t zero2[36] = {};
  FingerprintSlot creation;  // of the initial data
  FingerprintSlot latest;  // of the latest whole upload (or the initial data)
};
static_assert(sizeof(ResourceRecord) == 448);
static_assert(offsetof(ResourceRecord, desc) == 8);
static_assert(offsetof(ResourceRecord, reserved_desc) == 56);
static_assert(offsetof(ResourceRecord, resource) == 152);
static_assert(offsetof(ResourceRecord, destroyed) == 176);
static_assert(offsetof(ResourceRecord, view_flags) == 178);
static_assert(offsetof(ResourceRecord, is_swap_chain) == 180);
static_assert(offsetof(ResourceRecord, is_clone) == 181);
static_assert(offsetof(ResourceRecord, view_pointer) == 192);
static_assert(offsetof(ResourceRecord, initial_usage) == 208);
static_assert(offsetof(ResourceRecord, views) == 216);
static_assert(offsetof(ResourceRecord, value) == 280);
static_assert(offsetof(ResourceRecord, creation) == 320);
static_assert(offsetof(ResourceRecord, latest) == 384);

struct ViewRecord {
  host::device* device = nullptr;
  host::resource_view_desc desc;  // completed (see CompleteViewDesc)
  std::uint8_t reserved0[48] = {};
  host::resource_view view = {};
  std::uint8_t reserved1[16] = {};
  bool destroyed = false;
  std::uint8_t zero0 = 0;
  std::uint8_t view_flags[2] = {};  // the resource record's, at creation
  std::uint32_t zero1 = 0;
  host::resource resource = {};
  std::uint64_t zero2 = 0;
  // Where the resource's record was when the view was created; null when the
  // resource was not tracked, and once the resource's record went.
  ResourceRecord* resource_record = nullptr;
  void* view_pointer = nullptr;  // the resource record's, at creation
  std::uint64_t zero3 = 0;
  std::uint32_t usage_type = 0;  // host usage bits
  std::uint8_t zero4 = 0;
  bool is_swap_chain = false;  // the resource record's, at creation
  std::uint8_t zero5[2] = {};
};
static_assert(sizeof(ViewRecord) == 160);
static_assert(offsetof(ViewRecord, desc) == 8);
static_assert(offsetof(ViewRecord, view) == 80);
static_assert(offsetof(ViewRecord, destroyed) == 104);
static_assert(offsetof(ViewRecord, view_flags) == 106);
static_assert(offsetof(ViewRecord, resource) == 112);
static_assert(offsetof(ViewRecord, resource_record) == 128);
static_assert(offsetof(ViewRecord, view_pointer) == 136);
static_assert(offsetof(ViewRecord, usage_type) == 152);
static_assert(offsetof(ViewRecord, is_swap_chain) == 157);

// Records live in nodes of their own (handle, then record), so their
// addresses hold until their handle is reused.
using ResourceMap = sharded_map<host::resource, ResourceRecord, table_storage::node>;
using ViewMap = sharded_map<host::resource_view, ViewRecord, table_storage::node>;
static_assert(sizeof(ResourceMap::entry) == 456);
static_assert(sizeof(ViewMap::entry) == 168);

using ResourceListener = void (*)(ResourceRecord* record);
using ViewListener = void (*)(ViewRecord* record);
using ChangeListener = void (*)();

// The shared payload. Empty (null) slots in the listener lists are skipped.
struct ResourceStore {
  ResourceMap resources;
  ViewMap views;
  heap_list<ResourceListener> on_resource_added;
  heap_list<ResourceListener> on_resource_removed;
  heap_list<ViewListener> on_view_added;
  heap_list<ViewListener> on_view_removed;
  heap_list<ChangeListener> on_store_changed;  // always called with no lock held
  bool track_uploads = false;  // some module wants upload fingerprints
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(ResourceStore) == 2176);
static_assert(offsetof(ResourceStore, resources) == cross_addon::layout::resource_store::resources);
static_assert(offsetof(ResourceStore, views) == cross_addon::layout::resource_store::views);
static_assert(offsetof(ResourceStore, on_resource_added) == cross_addon::layout::resource_store::on_resource_added);
static_assert(offsetof(ResourceStore, on_resource_removed) == cross_addon::layout::resource_store::on_resource_removed);
static_assert(offsetof(ResourceStore, on_view_added) == cross_addon::layout::resource_store::on_view_added);
static_assert(offsetof(ResourceStore, on_view_removed) == cross_addon::layout::resource_store::on_view_removed);
static_assert(offsetof(ResourceStore, on_store_changed) == cross_addon::layout::resource_store::on_store_changed);
static_assert(offsetof(ResourceStore, track_uploads) == 2168);

// ---- Attach -------------------------------------------------------------------------

// 1: join the shared type, OR track_uploads into the store's switch, claim
// update_texture_region (wanted with track_uploads) and the creation and
// destruction events of swap chains, resources and views. 0: withdraw them
// and leave; the first detach leaves, whichever of the module's callers
// makes it. Other codes are ignored.
void Attach(unsigned long reason);

// ---- Handlers ------------------------------------------------------------------------

// A resize (resize true) is a destruction and a creation like any other: the
// back buffers are new.
void OnInitSwapChain(host::swap_chain* swap_chain, bool resize);
void OnDestroySwapChain(host::swap_chain* swap_chain, bool resize);
void OnInitResource(host::device* device, const host::resource_desc& desc, const host::subresource_data* initial_data,
                    std::uint32_t initial_usage, host::resource resource);
void OnDestroyResource(host::device* device, host::resource resource);
void OnInitResourceView(host::device* device, host::resource resource, std::uint32_t usage_type,
                        const host::resource_view_desc& desc, host::resource_view view);
void OnDestroyResourceView(host::device* device, host::resource_view view);
// Every record of the device goes, also of objects the game never destroyed.
void OnDestroyDevice(host::device* device);
// Always false: the host never skips the upload.
bool OnUpdateTextureRegion(host::device* device, const host::subresource_data& data, host::resource resource,
                           std::uint32_t subresource, const host::subresource_box* box);

// ---- For other subsystems ---------------------------------------------------------------

// The per-resource value of the view's resource; -1.0 when the view or its
// resource is unknown or destroyed (or the store is absent). Shared locks
// only, one at a time.
float GetResourceValue(host::resource_view view);

// The shared store, or null when the shared type is unavailable.
ResourceStore* Store();

}  // namespace utils::resource
