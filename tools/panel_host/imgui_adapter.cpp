/*
 * Answers the panel's calls through the host's ImGui table by calling ImGui 1.86, and keeps notes
 * on each frame. The table is first filled with stubs that abort; the members served here are then
 * set to adapters that translate numbers and types. The adapters for widgets and wrapped text also
 * note what was drawn, read from ImGui's last item, in one process-wide state that holds saved
 * font scales and ID strings too. BeginPanelFrame measures ImGui's stacks; EndPanelFrame compares
 * them, looks for shared IDs, undoes what was left pushed and publishes the notes for Items. Both
 * must run inside the same current window.
 */
#include "tools/panel_host/imgui_adapter.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace panel_host {

namespace {

namespace hi = host::imgui;

// ---- Numbers of the table's version, by name, to 1.86's ----------------------

struct Pair {
  // In the flag lists both numbers are bit masks, read by Flags; in the colour and style lists
  // they are plain indices, read by Find.
  int table;
  int imgui;
};

// The colours both versions have; the table's others have no 1.86 colour.
constexpr Pair kColors[] = {
    {hi::col::text, ImGuiCol_Text},
    {hi::col::text_disabled, ImGuiCol_TextDisabled},
    {hi::col::window_bg, ImGuiCol_WindowBg},
    {hi::col::child_bg, ImGuiCol_ChildBg},
    {hi::col::popup_bg, ImGuiCol_PopupBg},
    {hi::col::border, ImGuiCol_Border},
    {hi::col::border_shadow, ImGuiCol_BorderShadow},
    {hi::col::frame_bg, ImGuiCol_FrameBg},
    {hi::col::frame_bg_hovered, ImGuiCol_FrameBgHovered},
    {hi::col::frame_bg_active, ImGuiCol_FrameBgActive},
    {hi::col::title_bg, ImGuiCol_TitleBg},
    {hi::col::title_bg_active, ImGuiCol_TitleBgActive},
    {hi::col::title_bg_collapsed, ImGuiCol_TitleBgCollapsed},
    {hi::col::menu_bar_bg, ImGuiCol_MenuBarBg},
    {hi::col::scrollbar_bg, ImGuiCol_ScrollbarBg},
    {hi::col::scrollbar_grab, ImGuiCol_ScrollbarGrab},
    {hi::col::scrollbar_grab_hovered, ImGuiCol_ScrollbarGrabHovered},
    {hi::col::scrollbar_grab_active, ImGuiCol_ScrollbarGrabActive},
    {hi::col::check_mark, ImGuiCol_CheckMark},
    {hi::col::slider_grab, ImGuiCol_SliderGrab},
    {hi::col::slider_grab_active, ImGuiCol_SliderGrabActive},
    {hi::col::button, ImGuiCol_Button},
    {hi::col::button_hovered, ImGuiCol_ButtonHovered},
    {hi::col::button_active, ImGuiCol_ButtonActive},
    {hi::col::header, ImGuiCol_Header},
    {hi::col::header_hovered, ImGuiCol_HeaderHovered},
    {hi::col::header_active, ImGuiCol_HeaderActive},
    {hi::col::separator, ImGuiCol_Separator},
    {hi::col::separator_hovered, ImGuiCol_SeparatorHovered},
    {hi::col::separator_active, ImGuiCol_SeparatorActive},
    {hi::col::resize_grip, ImGuiCol_ResizeGrip},
    {hi::col::resize_grip_hovered, ImGuiCol_ResizeGripHovered},
    {hi::col::resize_grip_active, ImGuiCol_ResizeGripActive},
    {hi::col::tab_hovered, ImGuiCol_TabHovered},
    {hi::col::tab, ImGuiCol_Tab},
    {hi::col::tab_selected, ImGuiCol_TabActive},
    {hi::col::tab_dimmed, ImGuiCol_TabUnfocused},
    {hi::col::tab_dimmed_selected, ImGuiCol_TabUnfocusedActive},
    {hi::col::plot_lines, ImGuiCol_PlotLines},
    {hi::col::plot_lines_hovered, ImGuiCol_PlotLinesHovered},
    {hi::col::plot_histogram, ImGuiCol_PlotHistogram},
    {hi::col::plot_histogram_hovered, ImGuiCol_PlotHistogramHovered},
    {hi::col::table_header_bg, ImGuiCol_TableHeaderBg},
    {hi::col::table_border_strong, ImGuiCol_TableBorderStrong},
    {hi::col::table_border_light, ImGuiCol_TableBorderLight},
    {hi::col::table_row_bg, ImGuiCol_TableRowBg},
    {hi::col::table_row_bg_alt, ImGuiCol_TableRowBgAlt},
    {hi::col::text_selected_bg, ImGuiCol_TextSelectedBg},
    {hi::col::drag_drop_target, ImGuiCol_DragDropTarget},
    {hi::col::nav_cursor, ImGuiCol_NavHighlight},
    {hi::col::nav_windowing_highlight, ImGuiCol_NavWindowingHighlight},
    {hi::col::nav_windowing_dim_bg, ImGuiCol_NavWindowingDimBg},
    {hi::col::modal_window_dim_bg, ImGuiCol_ModalWindowDimBg},
};

// The float style variables both versions have.
constexpr Pair kFloatStyleVars[] = {
    {hi::style_var::alpha, ImGuiStyleVar_Alpha},
    {hi::style_var::disabled_alpha, ImGuiStyleVar_DisabledAlpha},
    {hi::style_var::window_rounding, ImGuiStyleVar_WindowRounding},
    {hi::style_var::window_border_size, ImGuiStyleVar_WindowBorderSize},
    {hi::style_var::child_rounding, ImGuiStyleVar_ChildRounding},
    {hi::style_var::child_border_size, ImGuiStyleVar_ChildBorderSize},
    {hi::style_var::popup_rounding, ImGuiStyleVar_PopupRounding},
    {hi::style_var::popup_border_size, ImGuiStyleVar_PopupBorderSize},
    {hi::style_var::frame_rounding, ImGuiStyleVar_FrameRounding},
    {hi::style_var::frame_border_size, ImGuiStyleVar_FrameBorderSize},
    {hi::style_var::indent_spacing, ImGuiStyleVar_IndentSpacing},
    {hi::style_var::scrollbar_size, ImGuiStyleVar_ScrollbarSize},
    {hi::style_var::scrollbar_rounding, ImGuiStyleVar_ScrollbarRounding},
    {hi::style_var::grab_min_size, ImGuiStyleVar_GrabMinSize},
    {hi::style_var::grab_rounding, ImGuiStyleVar_GrabRounding},
    {hi::style_var::tab_rounding, ImGuiStyleVar_TabRounding},
};

// A table flag without a row here is dropped by Flags: the node is still drawn, only without that
// behaviour.
constexpr Pair kTreeNodeFlags[] = {
    {hi::tree_node_flags::selected, ImGuiTreeNodeFlags_Selected},
    {hi::tree_node_flags::framed, ImGuiTreeNodeFlags_Framed},
    {hi::tree_node_flags::allow_overlap, ImGuiTreeNodeFlags_AllowItemOverlap},
    {hi::tree_node_flags::no_tree_push_on_open, ImGuiTreeNodeFlags_NoTreePushOnOpen},
    {hi::tree_node_flags::no_auto_open_on_log, ImGuiTreeNodeFlags_NoAutoOpenOnLog},
    {hi::tree_node_flags::default_open, ImGuiTreeNodeFlags_DefaultOpen},
    {hi::tree_node_flags::open_on_double_click, ImGuiTreeNodeFlags_OpenOnDoubleClick},
    {hi::tree_node_flags::open_on_arrow, ImGuiTreeNodeFlags_OpenOnArrow},
    {hi::tree_node_flags::leaf, ImGuiTreeNodeFlags_Leaf},
    {hi::tree_node_flags::bullet, ImGuiTreeNodeFlags_Bullet},
    {hi::tree_node_flags::frame_padding, ImGuiTreeNodeFlags_FramePadding},
    {hi::tree_node_flags::span_avail_width, ImGuiTreeNodeFlags_SpanAvailWidth},
    {hi::tree_node_flags::span_full_width, ImGuiTreeNodeFlags_SpanFullWidth},
    {hi::tree_node_flags::nav_left_jumps_to_parent, ImGuiTreeNodeFlags_NavLeftJumpsBackHere},
};

constexpr Pair kSliderFlags[] = {
    {hi::slider_flags::logarithmic, ImGuiSliderFlags_Logarithmic},
    {hi::slider_flags::no_round_to_format, ImGuiSliderFlags_NoRoundToFormat},
    {hi::slider_flags::no_input, ImGuiSliderFlags_NoInput},
    {hi::slider_flags::always_clamp, ImGuiSliderFlags_AlwaysClamp},
};

// -1 where 1.86 has no such value.
template <std::size_t N>
int Find(const Pair (&pairs)[N], int table_value) {
  // The numbers are compared, not used as an index, so the rows may stand in any order and a
  // number outside the list is harmless.
  for (const Pair& pair : pairs) {
    if (pair.table == table_value) return pair.imgui;
  }
  return -1;
}

// Every bit set in the table's flags that 1.86 has, as 1.86's bits.
template <std::size_t N>
int Flags(const Pair (&pairs)[N], int table_flags) {
  // Starts from nothing and adds 1.86's bits row by row, so unknown bits never reach ImGui. A
  // table flag made of several bits counts only when all of them are set. With always_clamp and
  // logarithmic set, 1.86's 16 and 32 give 48.
  int flags = 0;
  for (const Pair& pair : pairs) {
    if ((table_flags & pair.table) == pair.table) flags |= pair.imgui;
  }
  return flags;
}

ImVec2 Im(const hi::vec2& v) { return ImVec2(v.x, v.y); }

// ---- What the adapters keep ---------------------------------------------------

struct FontPush {
  // The scale belongs to the font itself, not to the push, so each push has to remember what it
  // replaced. A font made at 13 and pushed at 26, then at 39, goes from scale 1 to 2 to 3; the
  // saved values 1 and 2 bring it back in reverse order.
  ImFont* font;
  float scale_before;
};

// Depths at one moment, taken at both ends of a panel frame and compared. The last two counts are
// of this file's own vectors, which have to be cut back along with ImGui's stacks.
struct StackSizes {
  int colors = 0, style_vars = 0, fonts = 0, ids = 0, disabled = 0, groups = 0, item_flags = 0;
  int tree_depth = 0;
  std::size_t font_pushes = 0, pushed_ids = 0;
  float indent = 0;
};

// One frame's notes grow in items and move to last_items when the frame ends, so a reader between
// frames sees a whole frame and not a half-drawn one.
struct State {
  hi::style style{};  // the table's style record, refreshed from 1.86's on each read
  std::vector<FontPush> font_pushes;
  std::vector<std::string> pushed_ids;  // the panel's PushID strings, innermost last
  StackSizes at_begin;
  std::vector<Item> items;       // of the frame being drawn
  std::vector<Item> last_items;  // of the last whole frame
};

// Made on the first call and kept for the whole process, so it outlives any single ImGui context.
State& Current() {
  static State state;
  return state;
}

// The ID stack, tree depth and indent belong to the current window, the other ImGui sizes to the
// whole context. Two results can be compared only when the same window was current for both.
StackSizes Sizes() {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  StackSizes s;
  s.colors = g.ColorStack.Size;
  s.style_vars = g.StyleVarStack.Size;
  s.fonts = g.FontStack.Size;
  s.ids = window->IDStack.Size;
  s.disabled = g.DisabledStackSize;
  s.groups = g.GroupStack.Size;
  s.item_flags = g.ItemFlagsStack.Size;
  s.tree_depth = window->DC.TreeDepth;
  s.indent = window->DC.Indent.x;
  s.font_pushes = Current().font_pushes.size();
  s.pushed_ids = Current().pushed_ids.size();
  return s;
}

// Has to run straight after the ImGui call it notes: the ID and rectangle come from LastItemData,
// which the next item overwrites. A frame_width of 0 means that the item has no separate frame.
void Record(Item::Kind kind, const char* label, float frame_width, bool disabled) {
  const ImGuiContext& g = *GImGui;
  State& state = Current();
  Item item;
  item.kind = kind;
  item.label = label;
  // Only the innermost pushed string is noted, not the whole path; with nothing pushed the scope
  // stays empty.
  if (!state.pushed_ids.empty()) item.scope = state.pushed_ids.back();
  item.id = kind == Item::Kind::text ? 0 : g.LastItemData.ID;
  item.x0 = g.LastItemData.Rect.Min.x;
  item.y0 = g.LastItemData.Rect.Min.y;
  item.x1 = g.LastItemData.Rect.Max.x;
  item.y1 = g.LastItemData.Rect.Max.y;
  // A slider's rectangle also covers the label at its right. With x0 at 100 and a frame 200 wide,
  // frame_x1 is 300 while x1 lies beyond the label. For other items both are the same.
  item.frame_x1 = frame_width > 0 ? item.x0 + frame_width : item.x1;
  item.disabled = disabled;
  state.items.push_back(std::move(item));
}

// Reads the flag that BeginDisabled sets for the items that follow, nested calls included.
bool Disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

// ---- The adapters, typed exactly as the table's members ----------------------

hi::style& GetStyle() {
  // Hands out one shared record, rewritten on each call. A write to it by the caller never reaches
  // ImGui, and values read through the reference change with the next call. The atlas must already
  // hold a font.
  State& state = Current();
  const ImGuiStyle& style = ImGui::GetStyle();
  // The size the overlay's fonts were made at, before any push.
  state.style.font_size_base = ImGui::GetIO().Fonts->Fonts[0]->FontSize;
  state.style.indent_spacing = style.IndentSpacing;
  // Cleared first, so that colours without a row in kColors read as a default colour.
  for (hi::vec4& c : state.style.colors) c = {};
  for (const Pair& pair : kColors) {
    const ImVec4& c = style.Colors[pair.imgui];
    state.style.colors[pair.table] = {c.x, c.y, c.z, c.w};
  }
  return state.style;
}

// The reference points into the record GetStyle shares, so a caller that needs the colour past the
// next style read must copy it. The index is the table's number and must lie within its colours.
const hi::vec4& GetStyleColorVec4(int idx) { return GetStyle().colors[idx]; }

void PushStyleColor2(int idx, const hi::vec4& color) {
  const int mapped = Find(kColors, idx);
  if (mapped >= 0) {
    ImGui::PushStyleColor(mapped, ImVec4(color.x, color.y, color.z, color.w));
  } else {
    // A colour 1.86 does not draw: push the text colour unchanged, so that the
    // pop that goes with it balances.
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_Text]);
  }
}

// Only variables that are a single float in 1.86 are listed. ImGui asserts when a float is pushed
// for a two-part variable, so such a number takes the fallback below.
void PushStyleVar(int idx, float value) {
  const int mapped = Find(kFloatStyleVars, idx);
  if (mapped >= 0) {
    ImGui::PushStyleVar(mapped, value);
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);  // as for colours
  }
}

// 1.86 draws a font at the size it was made; a push with a size scales it
// for as long as it is pushed (ImGui's font size is the font's size times its
// scale, taken when the font becomes current).
void PushFont(hi::font* table_font, float size) {
  // A null font means the current one, which lets the panel change only the size.
  ImFont* font = table_font != nullptr ? reinterpret_cast<ImFont*>(table_font) : ImGui::GetFont();
  Current().font_pushes.push_back({font, font->Scale});
  // For a font made at 13, a size of 26 gives a scale of 2. A size of 0 leaves the scale as it
  // stands. This comes before ImGui's push, which computes the current size from it, and after the
  // old scale was saved.
  if (size > 0) font->Scale = size / font->FontSize;
  ImGui::PushFont(font);
}

// Also used by EndPanelFrame for pushes the panel left open, since ImGui's own pop knows nothing
// of the saved scale.
void PopFont() {
  std::vector<FontPush>& pushes = Current().font_pushes;
  if (!pushes.empty()) {
    // The scale goes back first: the pop makes the font below current again
    // and takes its size from its scale then.
    pushes.back().font->Scale = pushes.back().scale_before;
    pushes.pop_back();
  }
  ImGui::PopFont();
}

// ImGui keeps only a hash on its ID stack. The text is kept here so that Record can give widgets a
// readable scope, which FindReset searches and the fault messages print.
void PushID(const char* id) {
  Current().pushed_ids.emplace_back(id != nullptr ? id : "");
  ImGui::PushID(id);
}

void PopID() {
  std::vector<std::string>& ids = Current().pushed_ids;
  if (!ids.empty()) ids.pop_back();
  ImGui::PopID();
}

// 1.86 has no item tooltip: the tooltip of the last item while the pointer
// rests on it, a disabled item included (as the table's version shows it).
void SetItemTooltipV(const char* fmt, std::va_list args) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltipV(fmt, args);
}

// The node is noted whether open or closed. When it returns true and pushed itself, the caller
// owes a TreePop, which the tree depth check at the frame's end counts.
bool TreeNodeEx(const char* label, int flags) {
  const bool disabled = Disabled();
  const bool open = ImGui::TreeNodeEx(label, Flags(kTreeNodeFlags, flags));
  Record(Item::Kind::header, label, 0, disabled);
  return open;
}

bool SliderFloat(const char* label, float* v, float v_min, float v_max, const char* format, int flags) {
  const bool disabled = Disabled();
  // Asked before the slider is drawn: a width set for the next item is used up by that item, and
  // asking afterwards would give the default width.
  const float width = ImGui::CalcItemWidth();
  const bool changed = ImGui::SliderFloat(label, v, v_min, v_max, format, Flags(kSliderFlags, flags));
  Record(Item::Kind::slider, label, width, disabled);
  return changed;
}

// Keeps the same order as SliderFloat: width first, then the slider, then the note.
bool SliderInt(const char* label, int* v, int v_min, int v_max, const char* format, int flags) {
  const bool disabled = Disabled();
  const float width = ImGui::CalcItemWidth();
  const bool changed = ImGui::SliderInt(label, v, v_min, v_max, format, Flags(kSliderFlags, flags));
  Record(Item::Kind::slider, label, width, disabled);
  return changed;
}

bool Button(const char* label, const hi::vec2& size) {
  const bool disabled = Disabled();
  const bool pressed = ImGui::Button(label, Im(size));
  Record(Item::Kind::button, label, 0, disabled);
  return pressed;
}

void TextWrappedV(const char* fmt, std::va_list args) {
  // Formatting uses up a va_list, and the text is needed twice: once for the note, once for ImGui.
  // The copy serves the note.
  std::va_list copy;
  va_copy(copy, args);
  // Bounds only the noted label, which is cut at 1023 characters; ImGui formats the drawn text for
  // itself from args.
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, copy);
  va_end(copy);
  const bool disabled = Disabled();
  ImGui::TextWrappedV(fmt, args);
  Record(Item::Kind::text, text, 0, disabled);
}

// The position goes out through the caller's pointer, which must not be null and is returned
// again.
hi::vec2* GetCursorPos(hi::vec2* out) {
  const ImVec2 pos = ImGui::GetCursorPos();
  *out = {pos.x, pos.y};
  return out;
}

// What stands in every slot the panel does not call: a call names its slot
// and stops, where a null member would only crash.
template <std::size_t Slot>
[[noreturn]] void Unfilled() {
  // The number counts the table's members from 0, so member 12 is the thirteenth pointer in the
  // struct.
  std::fprintf(stderr, "panel_host: the panel called member %zu of the ImGui table, which this host does not fill\n",
               Slot);
  std::abort();
}

// Holds as a count because the table is nothing but function pointers of one size.
constexpr std::size_t kSlots = sizeof(hi::function_table) / sizeof(void (*)());

template <std::size_t... Slots>
void FillUnfilled(hi::function_table& t, std::index_sequence<Slots...>) {
  // One separate function per slot, in the table's order, so that stub n lands on member n. The
  // assertion stops the build if the sizes ever differ, before the copy could write too much or
  // too little.
  void (*const traps[])() = {&Unfilled<Slots>...};
  static_assert(sizeof traps == sizeof t);
  std::memcpy(static_cast<void*>(&t), traps, sizeof traps);
}

hi::function_table Fill() {
  hi::function_table t;
  // Has to come before the assignments, since it overwrites the whole table.
  FillUnfilled(t, std::make_index_sequence<kSlots>());
  // Each assignment is checked against the member's type, so an adapter whose signature differs
  // from the table's does not compile. To serve another member, add an assignment here; until then
  // its stub stays.
  t.GetStyle = GetStyle;
  t.GetStyleColorVec4 = GetStyleColorVec4;
  t.PushStyleColor2 = PushStyleColor2;
  t.PopStyleColor = [](int count) { ImGui::PopStyleColor(count); };
  t.PushStyleVar = PushStyleVar;
  t.PopStyleVar = [](int count) { ImGui::PopStyleVar(count); };
  t.PushFont = PushFont;
  t.PopFont = PopFont;
  t.GetFont = [] { return reinterpret_cast<hi::font*>(ImGui::GetFont()); };
  t.GetFontSize = [] { return ImGui::GetFontSize(); };
  t.GetCursorPos = GetCursorPos;
  t.SetCursorPos = [](const hi::vec2& pos) { ImGui::SetCursorPos(Im(pos)); };
  t.SameLine = [](float offset_from_start_x, float spacing) { ImGui::SameLine(offset_from_start_x, spacing); };
  t.Indent = [](float width) { ImGui::Indent(width); };
  t.Unindent = [](float width) { ImGui::Unindent(width); };
  t.PushID = PushID;
  t.PopID = PopID;
  t.TextWrappedV = TextWrappedV;
  t.Button = Button;
  t.SliderFloat = SliderFloat;
  t.SliderInt = SliderInt;
  t.TreeNodeEx = TreeNodeEx;
  t.TreePop = [] { ImGui::TreePop(); };
  // The panel asks for no child or window flags; 1.86 takes a border flag.
  t.BeginChild = [](const char* id, const hi::vec2& size, int, int) { return ImGui::BeginChild(id, Im(size), false, 0); };
  t.EndChild = [] { ImGui::EndChild(); };
  t.SetItemTooltipV = SetItemTooltipV;
  t.BeginDisabled = [](bool disabled) { ImGui::BeginDisabled(disabled); };
  t.EndDisabled = [] { ImGui::EndDisabled(); };
  t.SetClipboardText = [](const char* text) { ImGui::SetClipboardText(text); };
  t.ColorConvertRGBtoHSV = [](float r, float g, float b, float& h, float& s, float& v) {
    ImGui::ColorConvertRGBtoHSV(r, g, b, h, s, v);
  };
  t.ColorConvertHSVtoRGB = [](float h, float s, float v, float& r, float& g, float& b) {
    ImGui::ColorConvertHSVtoRGB(h, s, v, r, g, b);
  };
  return t;
}

// ---- End-of-frame checks --------------------------------------------------------

void Unbalanced(std::vector<std::string>& faults, const char* what, long now, long before) {
  // Depths 3 against 2 read "1 left pushed"; depths 2 against 3 keep the sign and read "-1 too
  // many popped".
  if (now == before) return;
  faults.push_back(std::string(what) + ": " + std::to_string(now - before) + (now > before ? " left pushed" : " too many popped"));
}

}  // namespace

// Filling takes only addresses of functions, so the table can be fetched before a context exists.
const host::imgui::function_table& Table() {
  static const hi::function_table table = Fill();
  return table;
}

void BeginPanelFrame() {
  State& state = Current();
  // Starts the notes afresh; last_items is left alone, so Items still answers with the previous
  // frame while this one is drawn.
  state.items.clear();
  state.at_begin = Sizes();
}

// Works in two steps that must not be swapped: first every depth is compared as the panel left it,
// then the surplus is popped. Popping first would hide the faults.
std::vector<std::string> EndPanelFrame() {
  State& state = Current();
  const StackSizes& was = state.at_begin;
  const StackSizes now = Sizes();
  std::vector<std::string> faults;
  Unbalanced(faults, "PushStyleColor/PopStyleColor", now.colors, was.colors);
  Unbalanced(faults, "PushStyleVar/PopStyleVar", now.style_vars, was.style_vars);
  Unbalanced(faults, "PushFont/PopFont", now.fonts, was.fonts);
  Unbalanced(faults, "BeginDisabled/EndDisabled", now.disabled, was.disabled);
  Unbalanced(faults, "TreeNode/TreePop", now.tree_depth, was.tree_depth);
  // An open tree node pushes an ID too, so the tree depth is taken off. With one TreePop missing,
  // IDs go from 1 to 2 and the depth from 0 to 1: both differences are 1, and only the tree fault
  // is reported.
  Unbalanced(faults, "PushID/PopID", now.ids - now.tree_depth, was.ids - was.tree_depth);
  Unbalanced(faults, "BeginGroup/EndGroup", now.groups, was.groups);
  // BeginDisabled pushes an item flag of its own.
  Unbalanced(faults, "PushItemFlag/PopItemFlag", now.item_flags - now.disabled, was.item_flags - was.disabled);
  // An open tree node indents by itself: its fault says enough.
  if (now.tree_depth == was.tree_depth && now.indent != was.indent) {
    faults.push_back("Indent/Unindent: the frame ends " + std::to_string(now.indent - was.indent) +
                     " pixels away from where it began");
  }
  // Two interactive widgets with one ID answer each other's clicks and drags.
  std::map<unsigned, const Item*> seen;
  for (const Item& item : state.items) {
    // Texts all carry ID 0 and would count as duplicates of each other.
    if (item.kind == Item::Kind::text) continue;
    // The first widget with an ID stays in the map, and each later one is reported against it:
    // three widgets with one ID give two faults.
    const auto [it, fresh] = seen.emplace(item.id, &item);
    if (!fresh) {
      faults.push_back("two widgets with one ID: \"" + it->second->scope + "/" + it->second->label + "\" and \"" +
                       item.scope + "/" + item.label + "\"");
    }
  }

  // Back to the frame's start, innermost first, so that ImGui's own checks at
  // the window's end pass and the next frame starts sound.
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  while (g.DisabledStackSize > was.disabled) ImGui::EndDisabled();
  while (state.font_pushes.size() > was.font_pushes) PopFont();
  while (g.FontStack.Size > was.fonts) ImGui::PopFont();
  // Each pop writes back the value its push replaced, so exactly the surplus is popped and the
  // values from before the panel return.
  if (g.StyleVarStack.Size > was.style_vars) ImGui::PopStyleVar(g.StyleVarStack.Size - was.style_vars);
  if (g.ColorStack.Size > was.colors) ImGui::PopStyleColor(g.ColorStack.Size - was.colors);
  while (window->DC.TreeDepth > was.tree_depth) ImGui::TreePop();
  while (window->IDStack.Size > was.ids) ImGui::PopID();
  // The loops above pop IDs in ImGui directly, so the strings are cut back here. The minimum keeps
  // resize from adding empty strings when the panel popped more than it pushed.
  state.pushed_ids.resize(std::min(state.pushed_ids.size(), was.pushed_ids));
  // Plain indents have no stack to pop, so the saved value is written back.
  window->DC.Indent.x = was.indent;
  // The cursor does not follow a changed indent by itself; this is the sum ImGui's own Indent
  // uses.
  window->DC.CursorPos.x = window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x;

  // From here on, pointers and references to the earlier frame's items no longer hold. The
  // moved-from vector is cleared to give it a known, empty state.
  state.last_items = std::move(state.items);
  state.items.clear();
  return faults;
}

// The same vector is refilled by each EndPanelFrame, so copy an item that must outlive the next
// frame.
const std::vector<Item>& Items() { return Current().last_items; }

}  // namespace panel_host
