// Cross-add-on shared state. Several add-ons built on this framework can live
// in one process, each a module with its own copy of the utilities. Each
// utility that keeps a store owns a shared type: one process-wide block found
// by name, holding the store (the payload) and a registry of the modules that
// use it. The registry elects one module, the leader (the active participant
// with the smallest id); only the leader's handlers are registered with the
// host, once for every event that some active module wants, so the host
// raises each event once and every module sees the same store.
//
// The registry blocks are a binary interface between separately built
// modules: they live on the process heap, are never freed, and their layouts
// are fixed below. The registry lists take no lock: joins, claims and leaves
// run in attach and detach, which the loader lock serialises. Handlers never
// touch the lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <type_traits>

#include "host/binding.hpp"
#include "host/events.hpp"
#include "host/types.hpp"
#include "utils/boundary.hpp"
#include "utils/shared/cross_addon_name.hpp"
#include "utils/shared/shared_layouts.hpp"

namespace utils::cross_addon {

// ---- Shared layouts ---------------------------------------------------------

// Called with a claim's handler to register it with (or unregister it from)
// the host for the claim's event. Lives in the claiming module.
using RegisterFn = void (*)(void* handler);
using UnregisterFn = void (*)(void* handler);

// One per (event, handler) that a participant ever claimed.
struct EventClaim {
  std::uint32_t event_id;
  std::uint32_t zero0;
  void* handler;
  RegisterFn register_fn;
  UnregisterFn unregister_fn;
  EventClaim* next;
  bool wanted;
  bool registered;  // this claim's handler is registered with the host now
  std::uint8_t zero1[6];
};

// One per module that ever joined the type.
struct Participant {
  const void* identity;  // the module's identity object (ModuleIdentity)
  EventClaim* claims;
  Participant* next;
  std::uint64_t id;  // from the header's counter
  std::uint32_t join_count;
  bool active;
  std::uint8_t zero[3];
};

struct RegistryHeader {
  void* payload;  // null when its allocation failed
  Participant* participants;
  Participant* leader;  // a participant, or null
  std::uint64_t next_id;  // starts at 1
};

static_assert(sizeof(bool) == 1);
static_assert(sizeof(EventClaim) == 48);
static_assert(offsetof(EventClaim, event_id) == layout::event_claim::event_id);
static_assert(offsetof(EventClaim, handler) == layout::event_claim::handler);
static_assert(offsetof(EventClaim, register_fn) == layout::event_claim::register_fn);
static_assert(offsetof(EventClaim, unregister_fn) == layout::event_claim::unregister_fn);
static_assert(offsetof(EventClaim, next) == layout::event_claim::next);
static_assert(offsetof(EventClaim, wanted) == layout::event_claim::wanted);
static_assert(offsetof(EventClaim, registered) == layout::event_claim::registered);
static_assert(sizeof(Participant) == 40);
static_assert(offsetof(Participant, identity) == layout::participant::identity);
static_assert(offsetof(Participant, claims) == layout::participant::claims);
static_assert(offsetof(Participant, next) == layout::participant::next);
static_assert(offsetof(Participant, id) == layout::participant::id);
static_assert(offsetof(Participant, join_count) == layout::participant::join_count);
static_assert(offsetof(Participant, active) == layout::participant::active);
static_assert(sizeof(RegistryHeader) == 32);
static_assert(offsetof(RegistryHeader, payload) == layout::registry_header::payload);
static_assert(offsetof(RegistryHeader, participants) == layout::registry_header::participants);
static_assert(offsetof(RegistryHeader, leader) == layout::registry_header::leader);
static_assert(offsetof(RegistryHeader, next_id) == layout::registry_header::next_id);

// ---- The shared types of the framework ---------------------------------------

// Their GUIDs (type_id::) are in utils/shared/shared_layouts.hpp.

// What a module knows about a shared type before it exists: its GUID, the
// payload's size and how to build the payload in zero-filled memory.
struct TypeInfo {
  host::guid id;
  std::size_t payload_size;
  void (*build)(void* payload);  // null: the payload is zero bytes only
};

template <typename Payload>
constexpr TypeInfo MakeType(const host::guid& id) {
  static_assert(std::is_nothrow_default_constructible_v<Payload>,
                "payloads are built while the creation mutex is held");
  return TypeInfo{id, sizeof(Payload), [](void* payload) { ::new (payload) Payload(); }};
}

// The module side of a shared type (module memory, one per type per module).
struct Handle {
  const TypeInfo* type = nullptr;
  const void* identity = nullptr;  // null: this module's ModuleIdentity()
  void* payload = nullptr;
  RegistryHeader* header = nullptr;
  Participant* participant = nullptr;  // null before the first join and after leaving
};

template <typename Payload>
Payload* PayloadOf(const Handle& handle) {
  return static_cast<Payload*>(handle.payload);
}

// A subsystem's shared type, as one module-level object: the type, this
// module's handle to it (the object is the handle) and whether the subsystem
// is attached. Not copyable: the handle points at the type it holds.
template <typename Payload>
struct SharedType : Handle {
  TypeInfo info;
  bool attached = false;

  constexpr explicit SharedType(const host::guid& id) : SharedType(MakeType<Payload>(id)) {}
  constexpr explicit SharedType(const TypeInfo& given) : Handle{&info}, info(given) {}
  SharedType(const SharedType&) = delete;
  SharedType& operator=(const SharedType&) = delete;
};

template <typename Payload>
Payload* PayloadOf(const SharedType<Payload>& type) {
  return static_cast<Payload*>(type.payload);
}

// ---- Operations ------------------------------------------------------------------

// An address private to this module and stable while it is loaded: the same
// for all of the module's types, so a module that reloads at the same address
// finds its old participants again.
const void* ModuleIdentity();

// Connects to (or creates) the type's header and payload. The view is
// unmapped again before it returns; the module that created the mapping
// keeps its handle for the life of the process, so that the name finds the
// header also after that module unloaded. False: the type is unavailable.
bool Open(Handle& handle);

// Opens if needed and makes this module an active participant. True only when
// this call activated it; false also when the type or its payload is missing.
bool Join(Handle& handle);

// Records this module's wish for one host event with the handler that serves
// it. With wanted false the module only offers the handler: as leader it
// registers it when another module wants the event. Needs an active
// participant.
void Claim(Handle& handle, std::uint32_t event_id, void* handler, RegisterFn register_fn,
           UnregisterFn unregister_fn, bool wanted);

// Clears the wish of Claim(event_id, handler).
void Withdraw(Handle& handle, std::uint32_t event_id, void* handler);

// Deactivates this module: its registered handlers are unregistered, another
// module may take the lead. The participant stays in the list for a rejoin.
void Leave(Handle& handle);

// Joins, and once this module takes part lets fold(payload) add this
// module's switches to the payload's, then joins again so that the host's
// registrations follow them. True only when this call activated the module.
template <typename Payload, typename Fold>
bool JoinFolding(SharedType<Payload>& type, Fold&& fold) {
  const bool activated = Join(type);
  if (type.participant == nullptr || type.payload == nullptr) return activated;
  fold(*PayloadOf(type));
  Join(type);  // reconcile
  return activated;
}

// The leader now, or null.
const Participant* Leader(const Handle& handle);

// The type's kernel-object name for this process, as the Windows side uses it
// ("Mapping" or "Mutex").
std::wstring ObjectNameW(std::uint32_t process_id, const char* kind, const host::guid& type);

// ---- Host events through the registry ----------------------------------------------

template <host::event E>
void RegisterWithHost(void* handler) {
  host::RegisterEvent<E>(reinterpret_cast<host::event_fn<E>>(handler));
}
template <host::event E>
void UnregisterFromHost(void* handler) {
  host::UnregisterEvent<E>(reinterpret_cast<host::event_fn<E>>(handler));
}

// The same, also telling watch(true) once the handler is registered with
// the host and watch(false) once it is unregistered: a module that keeps
// copies of what the handler makes learns when it sees every change, and
// when not.
template <host::event E, void (*Watch)(bool registered)>
void RegisterWatched(void* handler) {
  RegisterWithHost<E>(handler);
  Watch(true);
}
template <host::event E, void (*Watch)(bool registered)>
void UnregisterWatched(void* handler) {
  UnregisterFromHost<E>(handler);
  Watch(false);
}

// Joins again (a rejoin of an active participant only reconciles), then
// claims the event with this module's handler.
template <host::event E, RegisterFn Register = &RegisterWithHost<E>, UnregisterFn Unregister = &UnregisterFromHost<E>>
void ClaimEvent(Handle& handle, host::event_fn<E> handler, bool wanted) {
  Join(handle);
  Claim(handle, static_cast<std::uint32_t>(E), reinterpret_cast<void*>(handler), Register, Unregister, wanted);
}

template <host::event E>
void WithdrawEvent(Handle& handle, host::event_fn<E> handler) {
  Withdraw(handle, static_cast<std::uint32_t>(E), reinterpret_cast<void*>(handler));
}

// ---- Claim tables ------------------------------------------------------------------

// One row of a subsystem's claim table: a host event, this module's guarded
// handler for it, and over the subsystem's switches when the event is wanted
// (null: always) and whether it is claimed at all (null: always; a row left
// unclaimed is not even offered). Attach and detach walk the same table, so
// an event is named once; the rows run in table order, which is the order of
// the claims and so of the host's registrations.
template <typename Switches>
struct ClaimRow {
  using When = bool (*)(const Switches&);

  std::uint32_t event_id;
  void (*claim)(Handle& handle, bool wanted);
  void (*withdraw)(Handle& handle);
  When wanted = nullptr;
  When claimed = nullptr;

  // Handler must have the event's own signature; it is registered as
  // boundary::Guarded<Handler>.
  template <host::event E, host::event_fn<E> Handler>
  static constexpr ClaimRow Of(When wanted_when = nullptr, When claimed_when = nullptr) {
    return Row<E, Handler, &RegisterWithHost<E>, &UnregisterFromHost<E>>(wanted_when, claimed_when);
  }
  // The same, with Watch told when the handler is registered and unregistered.
  template <host::event E, host::event_fn<E> Handler, void (*Watch)(bool registered)>
  static constexpr ClaimRow Watched(When wanted_when = nullptr, When claimed_when = nullptr) {
    return Row<E, Handler, &RegisterWatched<E, Watch>, &UnregisterWatched<E, Watch>>(wanted_when, claimed_when);
  }

 private:
  template <host::event E, host::event_fn<E> Handler, RegisterFn Register, UnregisterFn Unregister>
  static constexpr ClaimRow Row(When wanted_when, When claimed_when) {
    return ClaimRow{static_cast<std::uint32_t>(E),
                    [](Handle& handle, bool wanted) {
                      ClaimEvent<E, Register, Unregister>(handle, boundary::Guarded<Handler>, wanted);
                    },
                    [](Handle& handle) { WithdrawEvent<E>(handle, boundary::Guarded<Handler>); }, wanted_when,
                    claimed_when};
  }
};

template <typename Switches>
bool Holds(typename ClaimRow<Switches>::When when, const Switches& switches) {
  return when == nullptr || when(switches);
}

// Claims one row of a table again, with its wish under the switches now.
template <typename Switches>
void ClaimOne(Handle& handle, const ClaimRow<Switches>& row, const Switches& switches) {
  if (Holds(row.claimed, switches)) row.claim(handle, Holds(row.wanted, switches));
}

template <typename Switches>
void ClaimAll(Handle& handle, std::type_identity_t<std::span<const ClaimRow<Switches>>> rows,
              const Switches& switches) {
  for (const ClaimRow<Switches>& row : rows) ClaimOne(handle, row, switches);
}

// Withdrawing a row that was never claimed does nothing.
template <typename Switches, std::size_t N>
void WithdrawAll(Handle& handle, const ClaimRow<Switches> (&rows)[N]) {
  for (const ClaimRow<Switches>& row : rows) row.withdraw(handle);
}

// The switches of a table whose rows are all wanted always.
struct NoSwitches {};

// A subsystem's detach: every row withdrawn, the module leaves, and the
// subsystem is no longer attached. Nothing when it was not attached.
template <typename Payload, typename Switches, std::size_t N>
void Detach(SharedType<Payload>& type, const ClaimRow<Switches> (&rows)[N]) {
  if (!type.attached) return;
  type.attached = false;
  WithdrawAll(type, rows);
  Leave(type);
}

}  // namespace utils::cross_addon
