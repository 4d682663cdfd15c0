/*
 * Keeps the shared store of resources and views in step with the host's events. Attach joins the
 * shared type and claims the events; from then on the init handlers build a record and insert it,
 * and the destroy handlers flag a record, show it to the removed listeners and erase it. Resources
 * and views refer to each other, a resource by a table of view handles and a view by a pointer to
 * its resource's record, so a handler that changes one side goes on to the other. It does so after
 * the first lock is released, never holding both.
 */
#include "utils/resource/resource.hpp"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/shared/cross_addon.hpp"

namespace utils::resource {

namespace {

// This module's link to the shared store: Attach joins and leaves through it, and Store reads the
// payload from it.
cross_addon::SharedType<ResourceStore> g_shared{cross_addon::type_id::resource};

template <typename Record>
void Notify(const heap_list<void (*)(Record*)>& listeners, Record& record) {
  // A listener gets the record itself, not a copy, and is called with the record's sub-map locked:
  // the pointer is good for the call only, and the listener must not come back into that map. Null
  // entries are skipped.
  for (auto* listener : listeners) {
    if (listener != nullptr) listener(&record);
  }
}

void NotifyChanged(const ResourceStore& store) {
  for (ChangeListener listener : store.on_store_changed) {
    if (listener != nullptr) listener();
  }
}

// Insert or replace, under the sub-map's lock for the whole step: a new key
// gets the prepared record; a reused handle first shows its old record to the
// removed listeners (unless it was destroyed already), then takes the
// prepared one. The changed listeners run after the lock is released.
template <typename Map, typename Key, typename Record>
void InsertOrReplace(ResourceStore& store, Map& map, const Key& key, Record prepared,
                     const heap_list<void (*)(Record*)>& added, const heap_list<void (*)(Record*)>& removed) {
  // Set only when a live record is replaced. A new key, or a handle whose old record was already
  // flagged destroyed, reaches the added listeners but raises no store-changed call.
  bool changed = false;
  // upsert builds the node from prepared only when the key is new.
  map.upsert(
      key,
      [&](Record& record, bool inserted) {
        if (!inserted) {
          if (!record.destroyed) {
            Notify(removed, record);
            changed = true;
          }
          record = std::move(prepared);
        }
        Notify(added, record);
      },
      std::move(prepared));
  if (changed) NotifyChanged(store);
}

// The views of a resource whose record goes, while its lock is held.
std::vector<host::resource_view> Views(const ResourceRecord& record) {
  // Copied out because the record, and its table with it, is gone once the erase callback has
  // returned true, while Unlink needs the handles after that.
  std::vector<host::resource_view> views;
  views.reserve(record.views.table.size());
  record.views.table.for_each([&](const auto& e) { views.push_back(e.key); });
  return views;
}

// The views of a resource whose record went no longer point at it (one
// view's lock at a time, after the resource's was released).
void Unlink(ResourceStore& store, const std::vector<host::resource_view>& views, host::resource resource) {
  for (const host::resource_view view : views) {
    store.views.modify_if(view, [&](ViewRecord& record) {
      // Between the two locks the view's handle may have been recorded anew for another resource;
      // the comparison leaves such a view's pointer alone.
      if (record.resource == resource) record.resource_record = nullptr;
    });
  }
}

std::string ResourceLine(const char* what, host::resource resource) {
  return log_text::Line("utils::resource::OnDestroyResource", what, log_text::Handle(resource.handle));
}

std::string ViewLine(const char* what, host::resource_view view) {
  return log_text::Line("utils::resource::OnDestroyResourceView", what, log_text::Handle(view.handle));
}

}  // namespace

// Fetched anew by each handler, which returns without recording anything when it is null.
ResourceStore* Store() { return cross_addon::PayloadOf(g_shared); }

namespace {

// What a row's condition may ask; of the rows below only update_texture_region has one.
struct Switches {
  bool track_uploads;
};
using Claim = cross_addon::ClaimRow<Switches>;
using host::event;

// update_texture_region comes first: it is claimed before the attach line.
constexpr Claim kClaims[] = {
    Claim::Of<event::update_texture_region, &OnUpdateTextureRegion>([](const Switches& s) { return s.track_uploads; }),
    Claim::Of<event::init_swapchain, &OnInitSwapChain>(),
    Claim::Of<event::destroy_swapchain, &OnDestroySwapChain>(),
    Claim::Of<event::init_resource, &OnInitResource>(),
    Claim::Of<event::destroy_resource, &OnDestroyResource>(),
    Claim::Of<event::init_resource_view, &OnInitResourceView>(),
    Claim::Of<event::destroy_resource_view, &OnDestroyResourceView>(),
    Claim::Of<event::destroy_device, &OnDestroyDevice>(),
};

}  // namespace

void Attach(unsigned long reason) {
  namespace ca = cross_addon;
  // reason takes DllMain's values: 1 is process attach, 0 process detach. The thread notices, 2
  // and 3, match neither branch.
  if (reason == 1) {
    const bool activated = ca::Join(g_shared);
    // The store's flag is raised here and not lowered: one module that tracks uploads turns
    // tracking on for all that share the store, and a module without the switch leaves the flag as
    // it found it.
    if (ResourceStore* store = Store(); store != nullptr && track_uploads) store->track_uploads = true;
    const Switches on{track_uploads};
    ca::ClaimOne(g_shared, kClaims[0], on);
    if (activated) log::Info("ResourceUtil attached.");
    ca::ClaimAll(g_shared, std::span(kClaims).subspan(1), on);
  } else if (reason == 0) {
    // After the first detach the participant is gone and these do nothing.
    ca::WithdrawAll(g_shared, kClaims);
    // Last, since the claims are withdrawn in the name of a participant that is gone after this.
    ca::Leave(g_shared);
  }
}

namespace {

// Records (or replaces) a resource; out of memory, the resource stays untracked
// and one line says so.
void RecordResource(ResourceStore& store, host::resource resource, ResourceRecord&& record, const char* where,
            const char* what) {
  try {
    // record is moved from here on, so the error line below takes the handle from the parameter
    // and not from the record.
    InsertOrReplace(store, store.resources, resource, std::move(record), store.on_resource_added,
                    store.on_resource_removed);
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line(where, what, log_text::Handle(resource.handle)));
  }
}

template <typename Visit>
void ForEachBackBuffer(host::swap_chain& swap_chain, Visit visit) {
  const std::uint32_t count = swap_chain.get_back_buffer_count();
  for (std::uint32_t i = 0; i < count; ++i) visit(swap_chain.get_back_buffer(i));
}

}  // namespace

void OnInitResource(host::device* device, const host::resource_desc& desc, const host::subresource_data* initial_data,
                    std::uint32_t initial_usage, host::resource resource) {
  if (!resource) return;
  ResourceStore* store = Store();
  if (store == nullptr) return;
  ResourceRecord record;
  record.device = device;
  record.desc = desc;
  record.resource = resource;
  record.initial_usage = initial_usage;
  // Dereferencing initial_data reads its first element, which is why the fingerprint is made for
  // subresource 0.
  if (store->track_uploads && initial_data != nullptr) {
    if (const auto fingerprint = FingerprintUpload(desc, *initial_data, 0, kOriginCreation, true)) {
      // Both start out equal; later uploads replace latest alone, so creation goes on telling what
      // the resource was made with.
      record.creation = {*fingerprint, true};
      record.latest = record.creation;
    }
  }
  RecordResource(*store, resource, std::move(record), "utils::resource::OnInitResource",
                 "Out of memory recording resource: ");
}

void OnInitSwapChain(host::swap_chain* swap_chain, bool /*resize*/) {
  ResourceStore* store = Store();
  if (store == nullptr || swap_chain == nullptr) return;
  host::device* device = swap_chain->get_device();
  // A first creation and a resize take the same path: a buffer handle that is still recorded has
  // its record replaced, any other gets a new one.
  ForEachBackBuffer(*swap_chain, [&](host::resource buffer) {
    if (!buffer) return;
    ResourceRecord record;
    record.device = device;
    // The event brings no description, so the device is asked; without a device the record keeps
    // its default one.
    if (device != nullptr) record.desc = device->get_resource_desc(buffer);
    record.resource = buffer;
    record.is_swap_chain = true;
    record.initial_usage = host::resource_usage::present;
    RecordResource(*store, buffer, std::move(record), "utils::resource::OnInitSwapChain",
           "Out of memory recording back buffer: ");
  });
}

void OnDestroySwapChain(host::swap_chain* swap_chain, bool /*resize*/) {
  ResourceStore* store = Store();
  if (store == nullptr || swap_chain == nullptr) return;
  host::device* device = swap_chain->get_device();
  ForEachBackBuffer(*swap_chain, [&](host::resource buffer) {
    // Filled inside the erase callback and used after it, when the resource's lock is free and
    // Unlink may lock the view map.
    std::vector<host::resource_view> views;
    store->resources.erase_if(buffer, [&](ResourceRecord& record) {
      // Filled in before the listeners run, so that they see the swap chain's device on a record
      // made without one.
      if (record.device == nullptr) record.device = device;
      record.destroyed = true;
      Notify(store->on_resource_removed, record);
      views = Views(record);
      return true;
    });
    Unlink(*store, views, buffer);
    NotifyChanged(*store);
  });
}

void OnDestroyResource(host::device* device, host::resource resource) {
  if (!resource) return;
  ResourceStore* store = Store();
  if (store == nullptr) return;
  // found tells an unknown handle from a refused one, and changed is set only where the listeners
  // were told. A record already flagged destroyed ends with found true and changed false: it is
  // erased, but nobody hears of it twice.
  bool found = false;
  bool changed = false;
  std::vector<host::resource_view> views;
  store->resources.erase_if(resource, [&](ResourceRecord& record) {
    found = true;
    if (record.destroyed) {
      // Marked by a module that keeps destroyed records: it goes now.
      log::Warning(ResourceLine(record.is_swap_chain ? "Swap chain resource already destroyed: "
                                                     : "Resource already destroyed: ",
                                resource));
      return true;
    }
    if (record.device != device) log::Error(ResourceLine("Resource destroyed on different device: ", resource));
    if (record.resource != resource) {
      log::Error(log_text::Line("utils::resource::OnDestroyResource", "Resource handle mismatch: ",
                                log_text::Handle(resource.handle), " != ", log_text::Handle(record.resource.handle)));
      // False keeps the record in the map, here and for a clone below; true erases it.
      return false;
    }
    if (record.is_clone) {
      log::Error(ResourceLine("Resource is a clone, cannot destroy directly: ", resource));
      return false;
    }
    // Flagged before the listeners run, so that they see the record as destroyed while its other
    // fields can still be read.
    record.destroyed = true;
    Notify(store->on_resource_removed, record);
    views = Views(record);
    changed = true;
    return true;
  });
  if (!found) log::Error(ResourceLine("Resource not found for handle: ", resource));
  if (!changed) return;
  Unlink(*store, views, resource);
  NotifyChanged(*store);
}

void OnInitResourceView(host::device* device, host::resource resource, std::uint32_t usage_type,
                        const host::resource_view_desc& desc, host::resource_view view) {
  if (!view) return;
  ResourceStore* store = Store();
  if (store == nullptr) return;
  const host::device_api api = device != nullptr ? device->get_api() : host::device_api{};
  ViewRecord record;
  record.device = device;
  record.view = view;
  record.resource = resource;
  record.usage_type = usage_type;
  host::resource_desc resource_desc;
  // Covers the allocations of the whole step: the entry in the owner's table, the completed
  // description and the view's own record.
  try {
    if (resource) {
      // The view is finished under the resource's lock, which is released
      // before the view map is locked: one sub-map lock at a time.
      const bool tracked = store->resources.modify_if(resource, [&](ResourceRecord& owner) {
        // This entry is how the destruction of the resource finds the view later. A handle already
        // in the table keeps its entry.
        owner.views.table.try_emplace(view);
        record.view_flags[0] = owner.view_flags[0];
        record.view_flags[1] = owner.view_flags[1];
        record.is_swap_chain = owner.is_swap_chain;
        record.view_pointer = owner.view_pointer;
        // The address is kept beyond the lock, so code that erases a resource record must also
        // clear it from the views, as Unlink does. Replacing a record assigns it in place, and the
        // address stays good.
        record.resource_record = &owner;
        // Has to come before CompleteViewDesc, which takes the usage from the record. On Vulkan a
        // view with usage 0 on a resource with usage 8 is recorded and completed with 8; a view
        // that brings usage 4 keeps 4.
        if (api == host::device_api::vulkan && record.usage_type == 0) record.usage_type = owner.desc.usage;
        resource_desc = owner.desc;
      });
      // A resource the store does not know still gives its view a full description, asked of the
      // device, but resource_record is not set.
      if (!tracked && device != nullptr) resource_desc = device->get_resource_desc(resource);
    }
    record.desc = CompleteViewDesc(api, resource_desc, record.usage_type, desc);
    InsertOrReplace(*store, store->views, view, std::move(record), store->on_view_added, store->on_view_removed);
  } catch (const std::bad_alloc&) {
    log::Error(log_text::Line("utils::resource::OnInitResourceView", "Out of memory recording view: ",
                              log_text::Handle(view.handle)));
  }
}

void OnDestroyResourceView(host::device* device, host::resource_view view) {
  if (!view) return;
  ResourceStore* store = Store();
  if (store == nullptr) return;
  bool found = false;
  bool changed = false;
  host::resource resource = {};
  store->views.erase_if(view, [&](ViewRecord& record) {
    found = true;
    if (record.destroyed) {
      // Marked by a module that keeps destroyed records: it goes now.
      log::Warning(ViewLine("Resource view already destroyed: ", view));
      return true;
    }
    if (record.device == nullptr) record.device = device;
    record.destroyed = true;
    Notify(store->on_view_removed, record);
    // Carried out of the callback, because the owner's map may be locked only after the view's
    // lock is released.
    resource = record.resource;
    changed = true;
    return true;
  });
  if (!found) {
    log::Error(ViewLine("Resource view not found for handle: ", view));
    return;
  }
  if (!changed) return;
  if (resource) {
    // The owner may have gone first; then there is no table left to take the view from.
    store->resources.modify_if(resource, [&](ResourceRecord& owner) { owner.views.table.erase(view); });
  }
  NotifyChanged(*store);
}

void OnDestroyDevice(host::device* device) {
  ResourceStore* store = Store();
  if (store == nullptr || device == nullptr) return;
  // Views first: none is left pointing at a resource record that goes.
  const std::size_t views = store->views.erase_all_if([&](ViewMap::entry& e) {
    // False keeps the records of other devices. One already flagged destroyed is erased without a
    // second call to the removed listeners.
    if (e.value.device != device) return false;
    if (!e.value.destroyed) Notify(store->on_view_removed, e.value);
    return true;
  });
  const std::size_t resources = store->resources.erase_all_if([&](ResourceMap::entry& e) {
    if (e.value.device != device) return false;
    if (!e.value.destroyed) Notify(store->on_resource_removed, e.value);
    return true;
  });
  // One notice for both passes: 40 views and 12 resources call each change listener once, not 52
  // times.
  if (views != 0 || resources != 0) NotifyChanged(*store);
}

// Only observes: the answer is false on every path, whether or not the upload was fingerprinted.
bool OnUpdateTextureRegion(host::device* device, const host::subresource_data& data, host::resource resource,
                           std::uint32_t subresource, const host::subresource_box* box) {
  ResourceStore* store = Store();
  // Asks the store's flag, not this module's own switch, so another module may have turned
  // tracking on.
  if (!resource || store == nullptr || !store->track_uploads) return false;
  bool live = false;
  host::resource_desc desc;
  store->resources.if_contains(resource, [&](const ResourceRecord& record) {
    // Liveness and description are copied out together under the lock, so the fingerprint is
    // computed from one consistent record.
    live = !record.destroyed && record.device == device;
    desc = record.desc;
  });
  if (!live) return false;
  // The CRC runs with no lock held; the record is checked again before the store.
  const auto fingerprint =
      FingerprintUpload(desc, data, subresource, kOriginUpload, IsWholeUpload(desc, subresource, box));
  if (!fingerprint) return false;
  store->resources.modify_if(resource, [&](ResourceRecord& record) {
    // While the fingerprint was computed the resource may have been destroyed, or its handle
    // recorded for another device; the result is then dropped.
    if (!record.destroyed && record.device == device) record.latest = {*fingerprint, true};
  });
  return false;
}

// Goes from the view to its resource by handle, in two separate lookups, and not through
// resource_record, which is not followed here without the resource's lock. The answer is -1 when
// there is no store, or when the view or its resource is unknown or flagged destroyed.
float GetResourceValue(host::resource_view view) {
  const ResourceStore* store = Store();
  if (store == nullptr) return -1.0f;
  host::resource resource = {};
  bool live = false;
  store->views.if_contains(view, [&](const ViewRecord& record) {
    live = !record.destroyed;
    resource = record.resource;
  });
  if (!live) return -1.0f;
  float value = -1.0f;
  store->resources.if_contains(resource, [&](const ResourceRecord& record) {
    if (!record.destroyed) value = record.value;
  });
  return value;
}

}  // namespace utils::resource
