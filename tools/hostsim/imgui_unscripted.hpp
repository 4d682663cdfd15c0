// The start of a scripted ImGui table: every one of the host's slots points to
// its own stub that reports the slot's index, so that an add-on calling a
// member its script does not implement fails by name instead of jumping to
// null. The script then sets the members it implements.
#pragma once

#include <array>
#include <cstring>
#include <utility>

#include "host/imgui_table.hpp"

namespace hostsim::ui {

// Report must not return: the caller expects a result the stub cannot give.
template <void (*Report)(int index), int Index>
void Unscripted() {
  Report(Index);
}

template <void (*Report)(int index)>
host::imgui::function_table UnscriptedTable() {
  using Slot = void (*)();
  constexpr int kSlots = sizeof(host::imgui::function_table) / sizeof(Slot);
  static_assert(kSlots * sizeof(Slot) == sizeof(host::imgui::function_table));
  const auto slots = []<int... Index>(std::integer_sequence<int, Index...>) {
    return std::array<Slot, kSlots>{&Unscripted<Report, Index>...};
  }(std::make_integer_sequence<int, kSlots>{});
  host::imgui::function_table table;
  std::memcpy(&table, slots.data(), sizeof table);
  return table;
}

}  // namespace hostsim::ui
