/*
 * Keeps one registry per shared type in the process, and sees to it that one elected module's
 * handlers serve the host events that the active modules want. Open finds or creates the header
 * and payload through a named slot, Join activates the module's participant, and Claim and
 * Withdraw record its wishes. Each of these changes ends in Reconcile, which compares the wishes
 * with what the leader has registered. A handle must have joined before Claim or Withdraw has an
 * effect, and Leave ends that until the next Join.
 */
#include "utils/shared/cross_addon.hpp"

#include "utils/platform/named_mutex.hpp"
#include "utils/platform/named_slot.hpp"
#include "utils/platform/process.hpp"
#include "utils/platform/process_lifetime.hpp"
#include "utils/process_heap_allocator.hpp"

namespace utils::cross_addon {

namespace {

const void* IdentityOf(const Handle& handle) {
  return handle.identity != nullptr ? handle.identity : ModuleIdentity();
}

// Registry blocks live for the process: modules loaded later find them.
void* AllocateForProcess(std::size_t bytes) {
  // The zero fill stands in for construction: new participants and claims start inactive,
  // unregistered and with null links.
  void* block = ProcessHeapAllocZeroed(bytes);
  platform::KeepForProcess(block);
  return block;
}

bool WantedByAnyActive(const RegistryHeader& header, std::uint32_t event_id) {
  for (const Participant* p = header.participants; p != nullptr; p = p->next) {
    if (!p->active) continue;
    for (const EventClaim* c = p->claims; c != nullptr; c = c->next) {
      if (c->event_id == event_id && c->wanted) return true;
    }
  }
  return false;
}

// Brings the host's registrations in line with the wishes: for every claim of
// the leader, registered exactly when some active module wants its event.
// Handlers of one event are interchangeable copies, so they are not compared.
void Reconcile(RegistryHeader& header) {
  // Only the leader's claims are walked, so an event the leader never claimed stays unregistered
  // even if others want it. Example: leader 1 claims event 5 with wanted false and participant 2
  // claims it with wanted true; leader 1's handler is registered.
  Participant* leader = header.leader;
  if (leader == nullptr || !leader->active) return;
  for (EventClaim* c = leader->claims; c != nullptr; c = c->next) {
    const bool wanted = WantedByAnyActive(header, c->event_id);
    if (wanted && !c->registered) {
      if (c->register_fn != nullptr) {
        c->register_fn(c->handler);
        c->registered = true;
      }
    } else if (!wanted && c->registered) {
      if (c->unregister_fn != nullptr) {
        c->unregister_fn(c->handler);
        c->registered = false;
      }
    }
  }
}

void Elect(RegistryHeader& header) {
  Participant* best = nullptr;
  for (Participant* p = header.participants; p != nullptr; p = p->next) {
    // New participants go to the front of the list, so it runs from high ids to low and has to be
    // scanned whole. With 3, 2, 1 listed and 1 inactive, 2 wins.
    if (p->active && (best == nullptr || p->id < best->id)) best = p;
  }
  if (best == header.leader) return;
  // The old leader's handlers go before the new leader's are registered, so the host does not
  // raise one event to both.
  if (Participant* old = header.leader; old != nullptr) {
    for (EventClaim* c = old->claims; c != nullptr; c = c->next) {
      if (!c->registered) continue;
      if (c->unregister_fn != nullptr) c->unregister_fn(c->handler);
      c->registered = false;
    }
  }
  header.leader = best;
  Reconcile(header);
}

Participant* FindOrAddParticipant(RegistryHeader& header, const void* identity) {
  for (Participant* p = header.participants; p != nullptr; p = p->next) {
    // Inactive participants match too, so a module that returns keeps its old id and can take the
    // lead back from a higher one.
    if (p->identity == identity) return p;
  }
  auto* p = static_cast<Participant*>(AllocateForProcess(sizeof(Participant)));
  if (p == nullptr) return nullptr;
  p->identity = identity;
  p->id = header.next_id++;
  p->next = header.participants;
  header.participants = p;
  return p;
}

EventClaim* FindClaim(Participant& participant, std::uint32_t event_id, void* handler) {
  for (EventClaim* c = participant.claims; c != nullptr; c = c->next) {
    if (c->event_id == event_id && c->handler == handler) return c;
  }
  return nullptr;
}

}  // namespace

const void* ModuleIdentity() {
  // Every module links its own copy of the framework, so this object is the
  // module's own.
  static char identity;
  return &identity;
}

std::wstring ObjectNameW(std::uint32_t process_id, const char* kind, const host::guid& type) {
  const std::string name = ObjectName(process_id, kind, type);
  return std::wstring(name.begin(), name.end());
}

bool Open(Handle& handle) {
  if (handle.header != nullptr) return true;
  if (handle.type == nullptr) return false;
  const TypeInfo& type = *handle.type;
  const std::uint32_t process_id = platform::CurrentProcessId();

  // The mutex only serialises the first creation of header and payload.
  const platform::NamedMutexGuard mutex(ObjectName(process_id, "Mutex", type.id));
  if (!mutex.held()) return false;
  platform::NamedSlot slot(ObjectName(process_id, "Mapping", type.id));
  if (!slot.mapped()) return false;
  if (slot.Load() == nullptr) {
    auto* header = static_cast<RegistryHeader*>(AllocateForProcess(sizeof(RegistryHeader)));
    if (header != nullptr) {
      header->next_id = 1;
      // The header is published before the payload exists. If the payload allocation fails, later
      // callers find this header with a null payload and Join refuses it.
      slot.Store(header);
      if (void* payload = AllocateForProcess(type.payload_size); payload != nullptr) {
        if (type.build != nullptr) type.build(payload);
        header->payload = payload;
      }
    }
  }
  handle.header = static_cast<RegistryHeader*>(slot.Load());
  handle.payload = handle.header != nullptr ? handle.header->payload : nullptr;
  if (handle.header != nullptr) slot.Keep();
  return handle.header != nullptr;
}

bool Join(Handle& handle) {
  if (!Open(handle) || handle.header->payload == nullptr) return false;
  RegistryHeader& header = *handle.header;
  const void* identity = IdentityOf(handle);
  Participant* p = handle.participant;
  if (p == nullptr || p->identity != identity) {
    p = FindOrAddParticipant(header, identity);
    if (p == nullptr) return false;
    handle.participant = p;
  }
  bool activated = false;
  // An active participant skips this block, so repeated joins do not raise join_count and a single
  // Leave undoes them.
  if (!p->active) {
    // The claims of an earlier life of this identity (none registered) point
    // into a module that is gone, and another module may now sit at its
    // address: the joining module claims anew.
    for (EventClaim* c = p->claims; c != nullptr;) {
      EventClaim* next = c->next;
      ProcessHeapFree(c);
      c = next;
    }
    p->claims = nullptr;
    ++p->join_count;
    p->active = true;
    activated = true;
    Elect(header);
  }
  // Elect returns early when the leader is unchanged, so wishes changed since then are applied
  // here.
  Reconcile(header);
  return activated;
}

void Claim(Handle& handle, std::uint32_t event_id, void* handler, RegisterFn register_fn,
           UnregisterFn unregister_fn, bool wanted) {
  Participant* p = handle.participant;
  if (handle.header == nullptr || p == nullptr || !p->active) return;
  EventClaim* c = FindClaim(*p, event_id, handler);
  if (c == nullptr) {
    c = static_cast<EventClaim*>(AllocateForProcess(sizeof(EventClaim)));
    if (c == nullptr) return;
    c->event_id = event_id;
    c->handler = handler;
    c->next = p->claims;
    p->claims = c;
  }
  // An existing claim is updated in place and keeps its registered flag; Reconcile then acts on
  // the new wish.
  c->wanted = wanted;
  c->register_fn = register_fn;
  c->unregister_fn = unregister_fn;
  Reconcile(*handle.header);
}

void Withdraw(Handle& handle, std::uint32_t event_id, void* handler) {
  if (handle.header == nullptr || handle.participant == nullptr) return;
  if (EventClaim* c = FindClaim(*handle.participant, event_id, handler); c != nullptr) {
    // The claim itself stays as an offer: a leader's handler remains registered while another
    // active module wants the event.
    c->wanted = false;
    Reconcile(*handle.header);
  }
}

void Leave(Handle& handle) {
  Participant* p = handle.participant;
  if (handle.header == nullptr || p == nullptr || handle.payload == nullptr) return;
  if (p->join_count > 0) {
    --p->join_count;
    if (p->join_count > 0) return;
  }
  for (EventClaim* c = p->claims; c != nullptr; c = c->next) {
    if (!c->registered) continue;
    if (c->unregister_fn != nullptr) c->unregister_fn(c->handler);
    c->registered = false;
  }
  for (EventClaim* c = p->claims; c != nullptr; c = c->next) c->wanted = false;
  // Cleared before Elect, which would otherwise choose the leaving module again.
  p->active = false;
  Elect(*handle.header);
  // Needed when a module other than the leader leaves: Elect then changes nothing, but events only
  // that module wanted must be unregistered from the leader.
  Reconcile(*handle.header);
  handle.participant = nullptr;
}

const Participant* Leader(const Handle& handle) {
  return handle.header != nullptr ? handle.header->leader : nullptr;
}

}  // namespace utils::cross_addon
