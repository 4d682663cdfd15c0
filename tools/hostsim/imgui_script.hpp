// What the scripted ImGui tables (the simulator's and the settings tests' fake)
// share: a table whose every slot points to its own stub that reports the
// slot's index, so that an add-on calling a member the script does not
// implement fails by name instead of jumping to null; and the members the
// add-on's panel calls, which each script implements.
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

// Sets each member the panel calls to the script's function of the same name.
#define HOSTSIM_IMGUI_SCRIPT(table)                         \
  do {                                                      \
    (table).GetStyle = GetStyle;                            \
    (table).PushFont = PushFont;                            \
    (table).PopFont = PopFont;                              \
    (table).GetFont = GetFont;                              \
    (table).GetFontSize = GetFontSize;                      \
    (table).PushStyleColor2 = PushStyleColor2;              \
    (table).PopStyleColor = PopStyleColor;                  \
    (table).PushStyleVar = PushStyleVar;                    \
    (table).PopStyleVar = PopStyleVar;                      \
    (table).GetStyleColorVec4 = GetStyleColorVec4;          \
    (table).GetCursorPos = GetCursorPos;                    \
    (table).SetCursorPos = SetCursorPos;                    \
    (table).SameLine = SameLine;                            \
    (table).Indent = Indent;                                \
    (table).Unindent = Unindent;                            \
    (table).PushID = PushID;                                \
    (table).PopID = PopID;                                  \
    (table).TextWrappedV = TextWrappedV;                    \
    (table).Button = Button;                                \
    (table).SliderFloat = SliderFloat;                      \
    (table).SliderInt = SliderInt;                          \
    (table).TreeNodeEx = TreeNodeEx;                        \
    (table).TreePop = TreePop;                              \
    (table).BeginChild = BeginChild;                        \
    (table).EndChild = EndChild;                            \
    (table).SetItemTooltipV = SetItemTooltipV;              \
    (table).BeginDisabled = BeginDisabled;                  \
    (table).EndDisabled = EndDisabled;                      \
    (table).ColorConvertRGBtoHSV = ColorConvertRGBtoHSV;    \
    (table).ColorConvertHSVtoRGB = ColorConvertHSVtoRGB;    \
    (table).SetClipboardText = SetClipboardText;            \
  } while (false)
