/*
 * Finds or creates the block that the modules of one shared type have in common, and keeps the
 * host's event registrations matched to what those modules ask for. Open fills a Handle with the
 * header and payload, Join adds or revives the module's participant, and Claim and Withdraw edit
 * the claims hanging off it. Reconcile then compares the wishes with what is registered and calls
 * the claims' own functions to close the gap. Claim needs a Join first: Leave clears the handle's
 * participant, so later claims are ignored until the next Join.
 */
#include "utils/shared/cross_addon.hpp"

#include <windows.h>

#include "utils/process_heap_allocator.hpp"

namespace utils::cross_addon {

namespace {

const void* IdentityOf(const Handle& handle) {
  return handle.identity != nullptr ? handle.identity : ModuleIdentity();
}

// Widens character by character, which is exact for ASCII names. One element is kept for the
// terminator, so a longer name is cut at kNameCapacity - 1 characters.
void FormatName(std::uint32_t process_id, const char* kind, const host::guid& type,
                wchar_t (&out)[kNameCapacity]) {
  const std::string name = ObjectName(process_id, kind, type);
  std::size_t i = 0;
  for (; i < name.size() && i + 1 < kNameCapacity; ++i) out[i] = static_cast<wchar_t>(name[i]);
  out[i] = L'\0';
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
  // Only the leader's claims are walked, so an event wanted by another module gets registered only
  // if the leader has claimed it too, even with wanted false.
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

// Ids come from a rising counter, so a newcomer does not displace an active leader, but a
// rejoining module can: if 1 leaves, 2 leads, and when 1 returns with its old id it takes the lead
// back.
void Elect(RegistryHeader& header) {
  Participant* best = nullptr;
  for (Participant* p = header.participants; p != nullptr; p = p->next) {
    if (p->active && (best == nullptr || p->id < best->id)) best = p;
  }
  if (best == header.leader) return;
  // The old leader's handlers go before the new leader's are registered; otherwise the host would
  // raise an event to both.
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

// Inactive participants match too, so a rejoin gets back its id and claims. A new one starts from
// zeroed memory: inactive, no claims, join count 0.
Participant* FindOrAddParticipant(RegistryHeader& header, const void* identity) {
  for (Participant* p = header.participants; p != nullptr; p = p->next) {
    if (p->identity == identity) return p;
  }
  auto* p = static_cast<Participant*>(ProcessHeapAllocZeroed(sizeof(Participant)));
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
  wchar_t name[kNameCapacity];
  FormatName(process_id, kind, type, name);
  return name;
}

bool Open(Handle& handle) {
  if (handle.header != nullptr) return true;
  if (handle.type == nullptr) return false;
  const TypeInfo& type = *handle.type;
  const DWORD process_id = GetCurrentProcessId();
  wchar_t mapping_name[kNameCapacity];
  wchar_t mutex_name[kNameCapacity];
  FormatName(process_id, "Mapping", type.id, mapping_name);
  FormatName(process_id, "Mutex", type.id, mutex_name);

  // The mutex only serialises the first creation of header and payload.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name);
  if (mutex == nullptr) return false;
  const DWORD wait = WaitForSingleObject(mutex, INFINITE);
  // An abandoned mutex is still acquired by this wait, so creation can go on and the release below
  // is valid.
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }

  // The view is only needed to read (or write) the header's address: it is
  // unmapped again at once, so that a module loaded and unloaded many times
  // leaves no views behind. The section lives while a handle to it is open:
  // the module that created it keeps its handle for the life of the process
  // (one per type, whoever unloads), every other module closes its own.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(RegistryHeader*), mapping_name);
  // The error code has to be read before another API call can overwrite it; it tells a new section
  // from an existing one.
  const bool created = mapping != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(RegistryHeader*)) : nullptr;
  if (view != nullptr) {
    auto* slot = static_cast<RegistryHeader**>(view);
    // A new section backed by the paging file is zero-filled, so a null slot means that no header
    // has been published yet.
    if (*slot == nullptr) {
      auto* header = static_cast<RegistryHeader*>(ProcessHeapAllocZeroed(sizeof(RegistryHeader)));
      if (header != nullptr) {
        header->next_id = 1;
        *slot = header;
        // The header is already published here. If this allocation fails, later opens find a
        // header with a null payload and do not retry, and Join returns false.
        if (void* payload = ProcessHeapAllocZeroed(type.payload_size); payload != nullptr) {
          if (type.build != nullptr) type.build(payload);
          header->payload = payload;
        }
      }
    }
    handle.header = *slot;
    handle.payload = handle.header != nullptr ? handle.header->payload : nullptr;
    UnmapViewOfFile(view);
  }
  // Without a header even the creator closes its handle, so the name can vanish and a later Open
  // can start afresh.
  if (mapping != nullptr && !(created && handle.header != nullptr)) CloseHandle(mapping);

  ReleaseMutex(mutex);
  CloseHandle(mutex);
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
  // The count rises only on activation, so repeated joins of an active module are undone by a
  // single Leave.
  if (!p->active) {
    ++p->join_count;
    p->active = true;
    activated = true;
    Elect(header);
  }
  Reconcile(header);
  return activated;
}

void Claim(Handle& handle, std::uint32_t event_id, void* handler, RegisterFn register_fn,
           UnregisterFn unregister_fn, bool wanted) {
  Participant* p = handle.participant;
  if (handle.header == nullptr || p == nullptr || !p->active) return;
  EventClaim* c = FindClaim(*p, event_id, handler);
  if (c == nullptr) {
    c = static_cast<EventClaim*>(ProcessHeapAllocZeroed(sizeof(EventClaim)));
    if (c == nullptr) return;
    c->event_id = event_id;
    c->handler = handler;
    c->next = p->claims;
    p->claims = c;
  }
  // An existing claim is refreshed too, so a repeated Claim can change the wish or the functions
  // without adding a second node.
  c->wanted = wanted;
  c->register_fn = register_fn;
  c->unregister_fn = unregister_fn;
  Reconcile(*handle.header);
}

void Withdraw(Handle& handle, std::uint32_t event_id, void* handler) {
  if (handle.header == nullptr || handle.participant == nullptr) return;
  if (EventClaim* c = FindClaim(*handle.participant, event_id, handler); c != nullptr) {
    // The handler may stay registered: if the leader withdraws an event that another active module
    // still wants, Reconcile leaves the leader's handler in place.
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
  // Unregistering happens here, while the leaving module's functions can still be called, and
  // before Elect lets a successor register its own handlers.
  for (EventClaim* c = p->claims; c != nullptr; c = c->next) {
    if (!c->registered) continue;
    if (c->unregister_fn != nullptr) c->unregister_fn(c->handler);
    c->registered = false;
  }
  for (EventClaim* c = p->claims; c != nullptr; c = c->next) c->wanted = false;
  p->active = false;
  Elect(*handle.header);
  // Elect returns early when a module other than the leader leaves; this pass then unregisters the
  // events that only the leaving module wanted.
  Reconcile(*handle.header);
  handle.participant = nullptr;
}

const Participant* Leader(const Handle& handle) {
  return handle.header != nullptr ? handle.header->leader : nullptr;
}

}  // namespace utils::cross_addon
