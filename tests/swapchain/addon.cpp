// A small add-on built from the framework that attaches the swap-chain
// utility (and through it the resource utility) as the game add-on does, and
// lets a scenario look into what they keep: the simulator's 'probe' command
// calls HostsimProbe, which logs the shared records or changes a field that
// only other modules would set (the per-resource value, the colour space).
// Its draw handler does what the draw-time binding does with
// swap_chain_value_target: it takes the per-resource value of the first bound
// render target (-1.0 when none) and logs it.
//
// Built several times (ORVANE_TEST_ADDON names the copy); copies built with
// ORVANE_TEST_TRACK_UPLOADS=1 want upload fingerprints.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/binding.hpp"
#include "tests/support/test_addon_entry.hpp"
#include "utils/log.hpp"
#include "utils/platform/export.hpp"
#include "utils/platform/module_entry.hpp"
#include "utils/resource/resource.hpp"
#include "utils/swapchain/swapchain.hpp"

extern "C" {
// The copy's name is joined on as a string literal at compile time, so ORVANE_TEST_ADDON must
// expand to a quoted string.
ORVANE_EXPORT const char* NAME = "Orvane swap-chain test add-on " ORVANE_TEST_ADDON;
ORVANE_EXPORT const char* DESCRIPTION = "Resource and swap-chain tracking under test";
}

namespace {

namespace res = utils::resource;
namespace sc = utils::swapchain;
using utils::log_text::Handle;

std::string Float(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

void Say(const std::string& text) { utils::log::Info("swapchain_test::" + text); }

// An empty slot reads "none", which keeps it apart from a fingerprint whose fields happen to be
// zero. ProbeResource calls this twice, for the creation slot and the latest slot.
std::string FingerprintText(const res::FingerprintSlot& slot) {
  if (!slot.present) return "none";
  const res::Fingerprint& f = slot.fingerprint;
  return "origin " + std::to_string(f.origin) + " sub " + std::to_string(f.subresource) + " crc " +
         utils::log_text::Hash(f.crc) + " format " + std::to_string(f.format) + " " + std::to_string(f.width) + "x" +
         std::to_string(f.height) + "x" + std::to_string(f.depth) + " pitch " + std::to_string(f.row_pitch) +
         " bytes " + std::to_string(f.byte_count) + "/" + std::to_string(f.byte_count_again) + " whole " +
         std::to_string(f.whole);
}

std::string DescText(const host::resource_desc& d) {
  return "type " + std::to_string(static_cast<unsigned>(d.type)) + " " + std::to_string(d.texture.width) + "x" +
         std::to_string(d.texture.height) + " format " + std::to_string(d.texture.format);
}

// The line is built inside the callback, where the reference to the shared record is valid. A
// missing store and a missing resource both end as "absent"; the store probe tells the two apart.
void ProbeResource(host::resource resource) {
  const res::ResourceStore* store = res::Store();
  const bool found = store != nullptr && store->resources.if_contains(resource, [&](const res::ResourceRecord& r) {
    Say("Probe(resource " + Handle(resource.handle) + ": destroyed " + std::to_string(r.destroyed) + ", swapchain " +
        std::to_string(r.is_swap_chain) + ", usage " + utils::log_text::Hash(r.initial_usage) + ", " + DescText(r.desc) +
        ", views " + std::to_string(r.views.table.size()) + ", value " + Float(r.value) + ", creation " +
        FingerprintText(r.creation) + ", latest " + FingerprintText(r.latest) + ")");
  });
  if (!found) Say("Probe(resource " + Handle(resource.handle) + ": absent)");
}

void ProbeView(host::resource_view view) {
  res::ResourceStore* store = res::Store();
  res::ViewRecord v;
  // The record is copied out so that the resource map can be searched after this callback has
  // returned, not from within it.
  const bool found = store != nullptr && store->views.if_contains(view, [&](const res::ViewRecord& r) { v = r; });
  if (!found) {
    Say("Probe(view " + Handle(view.handle) + ": absent)");
    return;
  }
  // One sub-map lock at a time: the view's copy is taken, then the resource looked up.
  const res::ResourceRecord* owner = v.resource ? store->resources.find_stable(v.resource) : nullptr;
  // The pointer kept in the view is compared with the address the resource map holds now, and is
  // not followed. "stale" therefore also covers a view whose resource has left the map: owner is
  // null then, while the view still holds a pointer.
  const char* link = v.resource_record == nullptr ? "none" : v.resource_record == owner ? "resource's" : "stale";
  // Ranges read as first+count, so levels 2+3 are levels 2, 3 and 4. The two flags are printed
  // with nothing between them: 1 and 0 read as 10.
  Say("Probe(view " + Handle(view.handle) + ": destroyed " + std::to_string(v.destroyed) + ", resource " +
      Handle(v.resource.handle) + ", record " + link + ", type " + std::to_string(static_cast<unsigned>(v.desc.type)) +
      ", format " + std::to_string(v.desc.format) + ", levels " + std::to_string(v.desc.texture.first_level) + "+" +
      std::to_string(v.desc.texture.level_count) + ", layers " + std::to_string(v.desc.texture.first_layer) + "+" +
      std::to_string(v.desc.texture.layer_count) + ", usage " + utils::log_text::Hash(v.usage_type) +
      ", swapchain " + std::to_string(v.is_swap_chain) + ", flags " + std::to_string(v.view_flags[0]) +
      std::to_string(v.view_flags[1]) + ", pointer " + utils::log_text::Address(v.view_pointer) + ")");
}

// With clear_changed a scenario can tell whether the targets were touched between two probes: the
// first probe resets the flag, and a 1 in the second means something set it since.
void ProbeTargets(host::command_list* cmd, bool clear_changed) {
  sc::CommandListTargets* t = sc::GetCommandListTargets(cmd);
  if (t == nullptr) {
    Say("Probe(targets: none)");
    return;
  }
  std::string rtvs;
  for (const auto& v : t->render_targets) rtvs += (rtvs.empty() ? "" : ",") + Handle(v.handle);
  Say("Probe(targets: rtvs [" + rtvs + "], dsv " + Handle(t->depth_stencil.handle) + ", changed " +
      std::to_string(t->changed) + ", depth " + std::to_string(t->render_pass_depth) + ", first value " +
      Float(sc::FirstRenderTargetValue(*t)) + ")");
  // Reset after the line is logged, so the log shows the flag as it was found.
  if (clear_changed) t->changed = 0;
}

void ProbeDevice(host::device* device) {
  sc::DeviceRecord* d = sc::GetDeviceRecord(device);
  // The lock is part of the record, so the null check has to come before the guard.
  if (d == nullptr) {
    Say("Probe(device: none)");
    return;
  }
  // Held to the end of the function, so the description, the runtime count and the colour space
  // come from one moment. The set-color-space command takes the same lock exclusively.
  utils::shared_guard guard(d->lock);
  Say("Probe(device: back buffer " + DescText(d->back_buffer_desc) + ", runtimes " +
      std::to_string(d->runtimes.table.size()) + ", colour space " +
      std::to_string(static_cast<unsigned>(d->color_space)) + ")");
}

// Listeners report every notification; removed again before the module goes.
void OnResourceAdded(res::ResourceRecord* r) { Say("OnResourceAdded(" + Handle(r->resource.handle) + ")"); }
// The destroyed flag is logged as it stands when the listener is called, which shows whether the
// record was marked before or after the notification.
void OnResourceRemoved(res::ResourceRecord* r) {
  Say("OnResourceRemoved(" + Handle(r->resource.handle) + ", destroyed " + std::to_string(r->destroyed) + ")");
}
void OnViewAdded(res::ViewRecord* v) { Say("OnViewAdded(" + Handle(v->view.handle) + ")"); }
void OnViewRemoved(res::ViewRecord* v) {
  Say("OnViewRemoved(" + Handle(v->view.handle) + ", destroyed " + std::to_string(v->destroyed) + ")");
}
void OnStoreChanged() { Say("OnStoreChanged()"); }

template <typename Fn>
void Unlisten(utils::heap_list<Fn>& list, Fn fn) {
  // remove moves the kept entries forward and erase cuts off the rest. Every entry equal to fn
  // goes, and a list without it stays as it was.
  list.erase(std::remove(list.begin(), list.end(), fn), list.end());
}

// Turns this module's store listeners on or off. Both ways begin by removing them, so a second
// "listen" does not make a notification arrive twice, and "unlisten" without an earlier "listen"
// does no harm to the lists.
void Listen(bool on) {
  res::ResourceStore* store = res::Store();
  if (store == nullptr) return;
  // The lists belong to the store that other modules share, while these functions live in this
  // module. An entry left behind would be called after the module's code is gone.
  Unlisten<res::ResourceListener>(store->on_resource_added, &OnResourceAdded);
  Unlisten<res::ResourceListener>(store->on_resource_removed, &OnResourceRemoved);
  Unlisten<res::ViewListener>(store->on_view_added, &OnViewAdded);
  Unlisten<res::ViewListener>(store->on_view_removed, &OnViewRemoved);
  Unlisten<res::ChangeListener>(store->on_store_changed, &OnStoreChanged);
  if (!on) return;
  store->on_resource_added.push_back(&OnResourceAdded);
  store->on_resource_removed.push_back(nullptr);  // empty slots are skipped
  store->on_resource_removed.push_back(&OnResourceRemoved);
  store->on_view_added.push_back(&OnViewAdded);
  store->on_view_removed.push_back(&OnViewRemoved);
  store->on_store_changed.push_back(&OnStoreChanged);
}

bool OnDraw(host::command_list* cmd, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  const sc::CommandListTargets* targets = sc::GetCommandListTargets(cmd);
  // "no record" means the command list has no target record at all; -1 means there is a record but
  // no bound render target to take a value from.
  Say("OnDraw(swap_chain_value_target " + (targets != nullptr ? Float(sc::FirstRenderTargetValue(*targets))
                                                               : std::string("no record")) + ")");
  // In a ReShade draw event, false lets the draw go ahead and true would suppress it. This handler
  // only observes.
  return false;
}

void Configure(unsigned long reason) {
  // Sets this module's own switch. The store probe logs the store's track_uploads instead, so a
  // scenario can see what the shared store ended up with.
  if (reason == utils::platform::kProcessAttach) res::track_uploads = ORVANE_TEST_TRACK_UPLOADS != 0;
}

// The draw handler; at detach also the store listeners a probe turned on.
void Handlers(unsigned long reason) {
  // Main passes thread codes to the attach steps as well, so the reason is tested here and those
  // codes fall through without effect.
  if (reason == utils::platform::kProcessAttach) {
    host::RegisterEvent<host::event::draw>(&OnDraw);
  } else if (reason == utils::platform::kProcessDetach) {
    host::UnregisterEvent<host::event::draw>(&OnDraw);
    Listen(false);
  }
}

}  // namespace

// what: resource, view, value (a view), targets (a command list; arg "clear"
// clears the changed flag afterwards), device, store; set-value RESOURCE F,
// set-color-space DEVICE N, set-clone RESOURCE, set-view-fields RESOURCE;
// listen / unlisten; attach / detach (the swap-chain utility once more),
// resource-attach / resource-detach (the resource utility alone).
extern "C" ORVANE_EXPORT void HostsimProbe(const char* what_text, void* object, std::uint64_t handle,
                                                   const char* arg) {
  // Copied into a string so that the comparisons below look at the text and not at the pointer.
  // what_text must not be null, and neither may arg for targets, set-value and set-color-space,
  // which read it.
  const std::string what = what_text;
  // Fetched once for the whole command. The set commands on resources need it: without a store,
  // set-value matches no branch and is logged as unknown.
  res::ResourceStore* store = res::Store();
  if (what == "resource") {
    ProbeResource({handle});
  } else if (what == "view") {
    ProbeView({handle});
  } else if (what == "value") {
    Say("Probe(value of " + Handle(handle) + ": " + Float(res::GetResourceValue({handle})) + ")");
  } else if (what == "targets") {
    ProbeTargets(static_cast<host::command_list*>(object), std::string(arg) == "clear");
  } else if (what == "device") {
    ProbeDevice(static_cast<host::device*>(object));
  } else if (what == "store") {
    Say(store == nullptr ? std::string("Probe(store: absent)")
                         : "Probe(store: resources " + std::to_string(store->resources.size()) + ", views " +
                               std::to_string(store->views.size()) + ", upload tracking " +
                               std::to_string(store->track_uploads) + ")");
  } else if (what == "set-value" && store != nullptr) {
    // Text that is not a number parses as 0, so a mistyped argument sets the value to 0.
    const float value = std::strtof(arg, nullptr);
    store->resources.modify_if({handle}, [&](res::ResourceRecord& r) { r.value = value; });
  } else if (what == "set-clone" && store != nullptr) {
    store->resources.modify_if({handle}, [&](res::ResourceRecord& r) { r.is_clone = true; });
  } else if (what == "set-view-fields" && store != nullptr) {
    store->resources.modify_if({handle}, [&](res::ResourceRecord& r) {
      r.view_flags[0] = 1;
      r.view_flags[1] = 1;
      // A marker to look for in later output; nothing in this add-on follows the pointer.
      r.view_pointer = reinterpret_cast<void*>(std::uintptr_t{0x1234});
    });
  } else if (what == "set-color-space") {
    if (sc::DeviceRecord* d = sc::GetDeviceRecord(static_cast<host::device*>(object)); d != nullptr) {
      // The write is exclusive because ProbeDevice, and other holders of the shared lock, may be
      // reading the record.
      utils::exclusive_guard guard(d->lock);
      // Base 0 accepts decimal and prefixed numbers: 16 and 0x10 are the same value, but a leading
      // zero means octal, so 010 is 8.
      d->color_space = static_cast<host::color_space>(std::strtoul(arg, nullptr, 0));
    }
  } else if (what == "listen" || what == "unlisten") {
    Listen(what == "listen");
  } else if (what == "attach") {
    // Calls the utility directly, not through Main, so the host registration and the draw handler
    // stay as they are. After a "detach" probe OnDraw is still registered and keeps logging.
    sc::Attach(utils::platform::kProcessAttach);
  } else if (what == "detach") {
    sc::Attach(utils::platform::kProcessDetach);
  } else if (what == "resource-attach") {
    res::Attach(utils::platform::kProcessAttach);  // as the shader mod's attach does
  } else if (what == "resource-detach") {
    res::Attach(utils::platform::kProcessDetach);
  } else {
    Say("Probe(unknown: " + what + ")");
  }
}

bool Entry(void* module, unsigned long reason) {
  // The order matters. Configure sets the upload switch before sc::Attach brings up the resource
  // utility, and Handlers comes last. At detach Handlers runs first, because Listen needs to reach
  // the store to take its entries out; the add-on then unregisters from the host, and the utility
  // is detached at the end.
  return test_addon::Main(module, reason, {&Configure, &sc::Attach, &Handlers},
                          {&Handlers, &test_addon::Unregister, &sc::Attach});
}

ORVANE_MODULE_ENTRY(Entry)
