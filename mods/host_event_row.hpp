// A host event a mod registers with the host itself, as a row of a table
// its attach walks: registered and unregistered through the handlers' guard,
// wanted always or when the mod's switches say so.
#pragma once

#include "host/binding.hpp"
#include "host/events.hpp"
#include "utils/boundary.hpp"

namespace mods {

template <typename Switches>
struct HostEventRow {
  void (*register_fn)();
  void (*unregister_fn)();
  bool (*wanted)(const Switches&);  // null: always

  template <host::event E, host::event_fn<E> Handler>
  static constexpr HostEventRow Of(bool (*wanted_when)(const Switches&) = nullptr) {
    return HostEventRow{[] { host::RegisterEvent<E>(utils::boundary::Guarded<Handler>); },
                        [] { host::UnregisterEvent<E>(utils::boundary::Guarded<Handler>); }, wanted_when};
  }
};

}  // namespace mods
