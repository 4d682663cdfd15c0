// Our wrappers over the host's ImGui table: what the host's members receive
// when the add-on calls a variadic text function or one returning ImVec2, and
// the scripted tables' stubs for the members they do not implement.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "host/imgui_table.hpp"
#include "tools/hostsim/imgui_script.hpp"

namespace {

using host::imgui::function_table;
using host::imgui::vec2;

std::string received;  // what the last va_list member formatted

void Record(const char* fmt, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, fmt, args);
  received = text;
}

function_table TextTable() {
  function_table t{};
  t.TextWrappedV = Record;
  t.SetItemTooltipV = Record;
  return t;
}

TEST(ImGuiTable, VariadicWrappersHandTheArgumentsOverAsOneVaList) {
  const function_table t = TextTable();
  host::imgui::TextWrapped(t, "%s", "Vanilla: the game's own HDR, untouched.");
  EXPECT_EQ(received, "Vanilla: the game's own HDR, untouched.");
  // More arguments than the registers hold, of each width: the rest come from the stack.
  host::imgui::SetItemTooltip(t, "%d %s %.2f %lld %c %u", -7, "nits", 2.5, 1LL << 40, 'x', 19250u);
  EXPECT_EQ(received, "-7 nits 2.50 1099511627776 x 19250");
  host::imgui::TextWrapped(t, "no arguments, 100%%");
  EXPECT_EQ(received, "no arguments, 100%");
}

struct Vec2Call {
  vec2* out = nullptr;
  const char* text = nullptr;
  float wrap = 0;
};
Vec2Call last_call;

vec2* CursorPos(vec2* out) {
  last_call.out = out;
  *out = {12.5f, -3.0f};
  return out;
}

vec2* TextSize(vec2* out, const char* text, const char*, bool, float wrap_width) {
  last_call = {out, text, wrap_width};
  *out = {40.0f, 13.0f};
  return out;
}

TEST(ImGuiTable, Vec2WrappersPassTheResultPointerFirstAndReturnWhatWasWritten) {
  function_table t{};
  t.GetCursorPos = CursorPos;
  t.CalcTextSize = TextSize;

  const vec2 cursor = host::imgui::GetCursorPos(t);
  EXPECT_NE(last_call.out, nullptr);
  EXPECT_EQ(cursor.x, 12.5f);
  EXPECT_EQ(cursor.y, -3.0f);

  const vec2 size = host::imgui::CalcTextSize(t, "Preset", nullptr, false, 200.0f);
  EXPECT_STREQ(last_call.text, "Preset");
  EXPECT_EQ(last_call.wrap, 200.0f);
  EXPECT_EQ(size.x, 40.0f);
  EXPECT_EQ(size.y, 13.0f);
}

struct Reported {
  int index;
};
[[noreturn]] void Throw(int index) { throw Reported{index}; }

TEST(ImGuiTable, EveryUnscriptedSlotReportsItsOwnIndex) {
  const function_table t = hostsim::ui::UnscriptedTable<Throw>();
  using Slot = void (*)();
  Slot slots[sizeof t / sizeof(Slot)];
  std::memcpy(slots, &t, sizeof t);
  ASSERT_EQ(std::size(slots), 421u);
  for (int i = 0; i < 421; ++i) {
    SCOPED_TRACE(i);
    try {
      slots[i]();
      ADD_FAILURE() << "the stub returned";
    } catch (const Reported& r) {
      EXPECT_EQ(r.index, i);
    }
  }
}

}  // namespace
