// The Dear ImGui operations the host hands out for ImGui version 19250 (1.92.5,
// docking branch): one table of 421 function pointers in the host's order, and
// our view of the records they return. The panel reaches ImGui only through it.
//
// The host is built with MSVC and this add-on with GCC, so the declarations keep
// to what both compilers lower alike:
// - A member returning ImVec2 takes the result pointer as its first parameter
//   and returns it: MSVC returns ImVec2 (it has constructors) through a hidden
//   pointer in RCX, where GCC would read RAX. Call those members through the
//   by-value wrappers at the end of this file. ImVec4 comes back through a
//   hidden pointer in both compilers, so ColorConvertU32ToFloat4 returns vec4.
// - No member is variadic: the host's text functions take a va_list (on x64
//   Windows a char* into the caller's argument area in both compilers), which
//   our variadic wrappers at the end of this file build.
// - References and pointers are one pointer; ImGui's enum and flag typedefs are
//   int, ImGuiID and ImU32 are 32-bit unsigned. Two members we never call are
//   typed from ImGui's defaults without a way to check them here:
//   SetNextItemSelectionUserData (64-bit) and ImFont_IsGlyphInFont (16-bit
//   ImWchar); each is still one pointer in its slot.
//
// Our names that differ from ImGui's (table members keep ImGui's names, the
// host's numbered overloads included: PushStyleColor2 is the ImVec4 overload):
//   vec2 ImVec2, vec4 ImVec4, texture_ref ImTextureRef (tex_data, tex_id),
//   style ImGuiStyle (font_size_base FontSizeBase, indent_spacing IndentSpacing,
//   colors Colors), io ImGuiIO, font ImFont, font_baked ImFontBaked,
//   draw_list ImDrawList, draw_list_shared_data ImDrawListSharedData,
//   draw_cmd ImDrawCmd, storage ImGuiStorage, list_clipper ImGuiListClipper,
//   viewport ImGuiViewport, payload ImGuiPayload, window_class ImGuiWindowClass,
//   multi_select_io ImGuiMultiSelectIO, table_sort_specs ImGuiTableSortSpecs,
//   texture_data ImTextureData, size_callback_data ImGuiSizeCallbackData,
//   input_text_callback_data ImGuiInputTextCallbackData, size_callback
//   ImGuiSizeCallback, input_text_callback ImGuiInputTextCallback,
//   mem_alloc_func ImGuiMemAllocFunc, mem_free_func ImGuiMemFreeFunc,
//   draw_callback ImDrawCallback; the constants col::X, style_var::X,
//   tree_node_flags::X, slider_flags::X and cond::X are ImGuiCol_X,
//   ImGuiStyleVar_X, ImGuiTreeNodeFlags_X, ImGuiSliderFlags_X and ImGuiCond_X
//   with X in snake case (col::count is ImGuiCol_COUNT). The wrappers are free
//   functions named after the member they call, or after the variadic ImGui
//   function its va_list form stands for (TextWrapped, SetItemTooltip).
//
// This header is also compiled freestanding for the MSVC target to check it
// against the host, so it includes nothing beyond these three.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace host::imgui {

// Gives the add-on typed access to the ImGui copy inside the host, through a table of function
// pointers read by slot position and not by name. kVersion is the number to hand to
// GetImGuiFunctionTable, which answers null when the host has no table for it, so check the result
// before calling a slot. Calls then go through a table member, or through a wrapper at the end
// where the result is a vec2 or the arguments are variadic. The constants, record sizes and slot
// order belong to this one ImGui version and have to change together with it.
inline constexpr std::uint32_t kVersion = 19250;

// Colour indices (ImGuiCol_); count is the length of style::colors.
namespace col {
// These numbers index style::colors and go as the int of PushStyleColor, PushStyleColor2 and
// GetStyleColorVec4. They are positions in the host's array: if one is off, everything still
// compiles and a different colour changes.
inline constexpr int text = 0;
inline constexpr int text_disabled = 1;
inline constexpr int window_bg = 2;
inline constexpr int child_bg = 3;
inline constexpr int popup_bg = 4;
inline constexpr int border = 5;
inline constexpr int border_shadow = 6;
inline constexpr int frame_bg = 7;
inline constexpr int frame_bg_hovered = 8;
inline constexpr int frame_bg_active = 9;
inline constexpr int title_bg = 10;
inline constexpr int title_bg_active = 11;
inline constexpr int title_bg_collapsed = 12;
inline constexpr int menu_bar_bg = 13;
inline constexpr int scrollbar_bg = 14;
inline constexpr int scrollbar_grab = 15;
inline constexpr int scrollbar_grab_hovered = 16;
inline constexpr int scrollbar_grab_active = 17;
inline constexpr int check_mark = 18;
inline constexpr int slider_grab = 19;
inline constexpr int slider_grab_active = 20;
inline constexpr int button = 21;
inline constexpr int button_hovered = 22;
inline constexpr int button_active = 23;
inline constexpr int header = 24;
inline constexpr int header_hovered = 25;
inline constexpr int header_active = 26;
inline constexpr int separator = 27;
inline constexpr int separator_hovered = 28;
inline constexpr int separator_active = 29;
inline constexpr int resize_grip = 30;
inline constexpr int resize_grip_hovered = 31;
inline constexpr int resize_grip_active = 32;
inline constexpr int input_text_cursor = 33;
inline constexpr int tab_hovered = 34;
inline constexpr int tab = 35;
inline constexpr int tab_selected = 36;
inline constexpr int tab_selected_overline = 37;
inline constexpr int tab_dimmed = 38;
inline constexpr int tab_dimmed_selected = 39;
inline constexpr int tab_dimmed_selected_overline = 40;
inline constexpr int docking_preview = 41;
inline constexpr int docking_empty_bg = 42;
inline constexpr int plot_lines = 43;
inline constexpr int plot_lines_hovered = 44;
inline constexpr int plot_histogram = 45;
inline constexpr int plot_histogram_hovered = 46;
inline constexpr int table_header_bg = 47;
inline constexpr int table_border_strong = 48;
inline constexpr int table_border_light = 49;
inline constexpr int table_row_bg = 50;
inline constexpr int table_row_bg_alt = 51;
inline constexpr int text_link = 52;
inline constexpr int text_selected_bg = 53;
inline constexpr int tree_lines = 54;
inline constexpr int drag_drop_target = 55;
inline constexpr int drag_drop_target_bg = 56;
inline constexpr int unsaved_marker = 57;
inline constexpr int nav_cursor = 58;
inline constexpr int nav_windowing_highlight = 59;
inline constexpr int nav_windowing_dim_bg = 60;
inline constexpr int modal_window_dim_bg = 61;
// One past the last index, modal_window_dim_bg at 61. It sizes style::colors to 62 * 16 = 992
// bytes, so a wrong count changes the size of style and trips its static_assert.
inline constexpr int count = 62;
// Other names ImGui gives to values above.
inline constexpr int tab_active = 36;
// Shares 38 with tab_dimmed, so a switch with a case for both names does not compile, and pushing
// both changes one colour twice.
inline constexpr int tab_unfocused = 38;
inline constexpr int tab_unfocused_active = 39;
inline constexpr int nav_highlight = 58;
}  // namespace col

// Style variables (ImGuiStyleVar_) for PushStyleVar.
namespace style_var {
// Takes one float and so goes through PushStyleVar. The variable decides the overload: ImGui
// asserts when a two-component variable gets the float form, or the reverse.
inline constexpr int alpha = 0;
// The factor BeginDisabled multiplies into alpha: with alpha 1.0 and a factor of 0.6, disabled
// items are drawn at 0.6.
inline constexpr int disabled_alpha = 1;
// Has two components, so it needs PushStyleVar2, or PushStyleVarX and PushStyleVarY to change one
// axis. The same holds for window_min_size, window_title_align, frame_padding, item_spacing,
// item_inner_spacing, cell_padding, separator_text_padding and the names that end in text_align.
inline constexpr int window_padding = 2;
inline constexpr int window_rounding = 3;
inline constexpr int window_border_size = 4;
inline constexpr int window_min_size = 5;
inline constexpr int window_title_align = 6;
inline constexpr int child_rounding = 7;
inline constexpr int child_border_size = 8;
inline constexpr int popup_rounding = 9;
inline constexpr int popup_border_size = 10;
inline constexpr int frame_padding = 11;
inline constexpr int frame_rounding = 12;
inline constexpr int frame_border_size = 13;
inline constexpr int item_spacing = 14;
inline constexpr int item_inner_spacing = 15;
// A single float. While it is pushed, Indent(0) uses the pushed value, and style::indent_spacing
// reads it back.
inline constexpr int indent_spacing = 16;
inline constexpr int cell_padding = 17;
inline constexpr int scrollbar_size = 18;
inline constexpr int scrollbar_rounding = 19;
inline constexpr int scrollbar_padding = 20;
inline constexpr int grab_min_size = 21;
inline constexpr int grab_rounding = 22;
inline constexpr int image_border_size = 23;
inline constexpr int tab_rounding = 24;
inline constexpr int tab_border_size = 25;
inline constexpr int tab_min_width_base = 26;
inline constexpr int tab_min_width_shrink = 27;
inline constexpr int tab_bar_border_size = 28;
inline constexpr int tab_bar_overline_size = 29;
inline constexpr int table_angled_headers_angle = 30;
inline constexpr int table_angled_headers_text_align = 31;
inline constexpr int tree_lines_size = 32;
inline constexpr int tree_lines_rounding = 33;
inline constexpr int button_text_align = 34;
inline constexpr int selectable_text_align = 35;
inline constexpr int separator_text_border_size = 36;
inline constexpr int separator_text_align = 37;
inline constexpr int separator_text_padding = 38;
inline constexpr int docking_separator_size = 39;
// One past docking_separator_size at 39. It is a bound for the indices, not a variable to push.
inline constexpr int count = 40;
}  // namespace style_var

// Tree node flags (ImGuiTreeNodeFlags_).
namespace tree_node_flags {
inline constexpr int none = 0;
inline constexpr int selected = 0x1;
inline constexpr int framed = 0x2;
inline constexpr int allow_overlap = 0x4;
// A node opened with this flag pushes nothing on the ID and indent stacks, so it must not be
// followed by TreePop; an extra pop would unbalance the caller's stack.
inline constexpr int no_tree_push_on_open = 0x8;
inline constexpr int no_auto_open_on_log = 0x10;
// Sets the state for a node that has no stored one yet. Once the user has toggled the node, the
// stored state wins.
inline constexpr int default_open = 0x20;
inline constexpr int open_on_double_click = 0x40;
inline constexpr int open_on_arrow = 0x80;
// Draws no arrow and cannot be collapsed, yet the node still counts as open and pushes, so it
// needs TreePop unless no_tree_push_on_open is set too.
inline constexpr int leaf = 0x100;
inline constexpr int bullet = 0x200;
inline constexpr int frame_padding = 0x400;
inline constexpr int span_avail_width = 0x800;
inline constexpr int span_full_width = 0x1000;
inline constexpr int span_label_width = 0x2000;
inline constexpr int span_all_columns = 0x4000;
inline constexpr int label_span_all_columns = 0x8000;
// The values jump from 0x8000 to 0x20000 here; bit 0x10000 has no name in this list.
inline constexpr int nav_left_jumps_to_parent = 0x20000;
// A combination and not a bit of its own: framed 0x2 + no_tree_push_on_open 0x8 +
// no_auto_open_on_log 0x10 = 0x1A. Because of the 0x8 part, a header opened this way takes no
// TreePop.
inline constexpr int collapsing_header = 0x1A;
// Pass at most one of the three draw_lines values; with none of them the host's style decides how
// the lines are drawn.
inline constexpr int draw_lines_none = 0x40000;
inline constexpr int draw_lines_full = 0x80000;
inline constexpr int draw_lines_to_nodes = 0x100000;
// Other names ImGui gives to values above.
inline constexpr int nav_left_jumps_back_here = 0x20000;
inline constexpr int span_text_width = 0x2000;
}  // namespace tree_node_flags

// Slider and drag flags (ImGuiSliderFlags_).
namespace slider_flags {
inline constexpr int none = 0;
// With a format of few digits this usually wants no_round_to_format as well, or small values
// collapse: under "%.1f" a value of 0.04 is stored as 0.0.
inline constexpr int logarithmic = 0x20;
// Without this flag the stored value is rounded to what the format string shows, so the format
// changes the data and not just the label.
inline constexpr int no_round_to_format = 0x40;
inline constexpr int no_input = 0x80;
// Works with the Drag members; the Slider members do not support it.
inline constexpr int wrap_around = 0x100;
// Without this flag a value typed after Ctrl+Click may lie outside the slider's range, so a caller
// that does not set it has to clamp the result itself.
inline constexpr int clamp_on_input = 0x200;
// Makes a Drag member clamp even when both bounds are 0; by default ImGui reads a 0 to 0 range as
// no bounds.
inline constexpr int clamp_zero_range = 0x400;
inline constexpr int no_speed_tweaks = 0x800;
// clamp_on_input 0x200 + clamp_zero_range 0x400 = 0x600, so testing for it needs a compare with
// the whole mask, not a test for nonzero.
inline constexpr int always_clamp = 0x600;
// Bits that are not valid flags. They catch a float passed where the flags belong: 1.0f has the
// bit pattern 0x3F800000, and that masked with 0x7000000F leaves 0x30000000, which is not zero.
inline constexpr int invalid_mask = 0x7000000F;
}  // namespace slider_flags

// Conditions (ImGuiCond_) for the SetNext* members.
namespace cond {
// ImGui treats 0 the same as always. The values look like bits but may not be combined: ImGui
// asserts on a condition that is neither 0 nor a power of two.
inline constexpr int none = 0;
inline constexpr int always = 1;
// Applies on the first call in a session, whereas first_use_ever gives way to a position or state
// that ImGui has already saved in its settings.
inline constexpr int once = 2;
inline constexpr int first_use_ever = 4;
// Applies when the window shows up after being hidden or inactive, and also on its first frame.
inline constexpr int appearing = 8;
}  // namespace cond
// Has the layout of ImVec2. As an argument its 8 bytes fill one register or stack slot in both
// compilers, so PlotLines can take it by value; the difference between the compilers lies in
// returning it.
struct vec2 {
  float x = 0, y = 0;
};
static_assert(sizeof(vec2) == 8 && alignof(vec2) == 4);

// Colours use x, y, z and w as red, green, blue and alpha, normally from 0 to 1. The alignment
// stays that of a float, as the assert below demands, so code must not assume 16-byte alignment.
struct vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};
static_assert(sizeof(vec4) == 16 && alignof(vec4) == 4);

struct texture_data;
// Passed by value: as the address of a copy, in both compilers.
struct texture_ref {
  // A texture is named either by this pointer or by tex_id, not by both. ImGui reads the
  // identifier through tex_data when it is set and falls back to tex_id when it is null.
  texture_data* tex_data = nullptr;
  std::uint64_t tex_id = 0;
};
static_assert(sizeof(texture_ref) == 16 && alignof(texture_ref) == 8);

// The host's ImGuiStyle, reduced to the fields the add-on reads; the rest is
// reserved bytes so that the size and every offset are the host's.
struct style {
  // This is the value to scale for PushFont, since ImGui applies the global scales on top of the
  // size it is given.
  float font_size_base;  // FontSizeBase: the font size before global scales
  // Fills bytes 4 to 123, so that indent_spacing lands at 124. To expose a field from this range,
  // split the array and keep the sum of the parts at 120.
  unsigned char reserved_4[120];
  float indent_spacing;  // IndentSpacing: what Indent(0) and an open tree node indent by
  // Fills bytes 128 to 307: 128 + 180 = 308, the offset of colors.
  unsigned char reserved_128[180];
  // Starts at 308 and ends at 308 + 62 * 16 = 1300. Through GetStyle this is the host's live
  // array, so an entry shows a pushed colour until the matching pop.
  vec4 colors[col::count];  // Colors
  unsigned char reserved_1300[28];
};
// These checks tie our reduced record to the host's layout; a wrong padding length would otherwise
// read unrelated bytes as floats without a sign of trouble.
static_assert(offsetof(style, font_size_base) == 0);
static_assert(offsetof(style, indent_spacing) == 124);
static_assert(offsetof(style, colors) == 308);
// 1300 + 28 = 1328. The alignment is 4 because floats and bytes are the only members.
static_assert(sizeof(style) == 1328 && alignof(style) == 4);

// The host's ImGuiIO; the add-on reads none of its fields.
struct io {
  // The alignas is needed because a byte array alone has alignment 1 and would fail the assert
  // below; 3096 is a multiple of 8, so no tail padding is added.
  alignas(8) unsigned char reserved[3096];
};
static_assert(sizeof(io) == 3096 && alignof(io) == 8);

// Records the table only passes by pointer.
struct font;
// These types stay incomplete on purpose of use: pointers to them can be passed back to the host,
// but the add-on cannot create, copy or measure one.
struct font_baked;
struct draw_list;
struct draw_list_shared_data;
struct draw_cmd;
struct storage;
struct list_clipper;
struct viewport;
struct payload;
struct window_class;
struct multi_select_io;
struct table_sort_specs;
struct size_callback_data;
struct input_text_callback_data;

using size_callback = void (*)(size_callback_data* data);
using input_text_callback = int (*)(input_text_callback_data* data);
using mem_alloc_func = void* (*)(std::size_t size, void* user_data);
using mem_free_func = void (*)(void* ptr, void* user_data);
using draw_callback = void (*)(const draw_list* parent_list, const draw_cmd* cmd);

// imgui_function_table_19250: slot N is at byte offset N * 8.
struct function_table {
  // ---- Context, style and windows (0..) ----
  io& (*GetIO)();
  // Returns a reference to the host's own style, not a copy. A write through it would outlive the
  // current panel, so temporary changes belong in the push and pop members.
  style& (*GetStyle)();
  const char* (*GetVersion)();
  // End must follow whatever Begin returns; false means the window is collapsed or clipped and its
  // content may be skipped. The bool pointer may be null, which leaves out the close button.
  bool (*Begin)(const char*, bool*, int);
  void (*End)();
  bool (*BeginChild)(const char*, const vec2&, int, int);
  bool (*BeginChild2)(std::uint32_t, const vec2&, int, int);
  // Like End, this is due after BeginChild or BeginChild2 even when they return false.
  void (*EndChild)();
  bool (*IsWindowAppearing)();
  bool (*IsWindowCollapsed)();
  bool (*IsWindowFocused)(int);
  bool (*IsWindowHovered)(int);
  // Belongs to the current window and is filled anew each frame, so fetch it again instead of
  // keeping the pointer.
  draw_list* (*GetWindowDrawList)();
  float (*GetWindowDpiScale)();
  vec2* (*GetWindowPos)(vec2* out);
  vec2* (*GetWindowSize)(vec2* out);
  float (*GetWindowWidth)();
  float (*GetWindowHeight)();
  // Acts on the next Begin, so it has to come before it. The last argument is the pivot: (0.5,
  // 0.5) puts the window's centre at the given position, (0, 0) its upper left corner.
  void (*SetNextWindowPos)(const vec2&, int, const vec2&);
  void (*SetNextWindowSize)(const vec2&, int);
  void (*SetNextWindowSizeConstraints)(const vec2&, const vec2&, size_callback, void*);
  void (*SetNextWindowContentSize)(const vec2&);
  void (*SetNextWindowCollapsed)(bool, int);
  void (*SetNextWindowFocus)();
  void (*SetNextWindowScroll)(const vec2&);
  void (*SetNextWindowBgAlpha)(float);
  void (*SetWindowPos)(const vec2&, int);
  void (*SetWindowSize)(const vec2&, int);
  void (*SetWindowCollapsed)(bool, int);
  void (*SetWindowFocus)();
  // Finds the window by name and does nothing when no such window exists.
  void (*SetWindowPos2)(const char*, const vec2&, int);
  void (*SetWindowSize2)(const char*, const vec2&, int);
  void (*SetWindowCollapsed2)(const char*, bool, int);
  void (*SetWindowFocus2)(const char*);
  float (*GetScrollX)();
  float (*GetScrollY)();
  void (*SetScrollX)(float);
  void (*SetScrollY)(float);
  float (*GetScrollMaxX)();
  float (*GetScrollMaxY)();
  // The ratio places the current position in the view: 0.0 at the left, 0.5 in the centre, 1.0 at
  // the right.
  void (*SetScrollHereX)(float);
  void (*SetScrollHereY)(float);
  void (*SetScrollFromPosX)(float, float);
  void (*SetScrollFromPosY)(float, float);

  // ---- Fonts, style stacks and item parameters (44..) ----
  void (*PushFont)(font* f, float size);
  // Restores the font and size saved by the matching PushFont, so each push needs one pop, also on
  // an early return.
  void (*PopFont)();
  font* (*GetFont)();
  // Gives the size after the global scales. Do not feed it back to PushFont: a base of 16 under a
  // scale of 1.5 reads as 24 here, and pushing 24 would give 36. Use style::font_size_base there.
  float (*GetFontSize)();
  font_baked* (*GetFontBaked)();
  void (*PushStyleColor)(int, std::uint32_t);
  // Saves the old colour on a stack and overwrites the entry in the host's style, which is why a
  // missing pop would tint whatever is drawn afterwards.
  void (*PushStyleColor2)(int idx, const vec4& color);
  // ImGui's default arguments do not exist on function pointers, so the count is always written
  // out; it must equal the number of colours pushed since, through either overload.
  void (*PopStyleColor)(int count);
  void (*PushStyleVar)(int idx, float value);
  void (*PushStyleVar2)(int, const vec2&);
  void (*PushStyleVarX)(int, float);
  void (*PushStyleVarY)(int, float);
  // Counts pushes, not components: a two-component PushStyleVar2 is one entry, and so is
  // PushStyleVarX.
  void (*PopStyleVar)(int count);
  void (*PushItemFlag)(int, bool);
  void (*PopItemFlag)();
  void (*PushItemWidth)(float);
  void (*PopItemWidth)();
  // Affects the next item alone and needs no pop. A negative width leaves that many pixels free at
  // the right edge.
  void (*SetNextItemWidth)(float);
  float (*CalcItemWidth)();
  // Below 0 means no wrapping, 0 wraps at the right edge of the window, and above 0 wraps at that
  // x position within the window.
  void (*PushTextWrapPos)(float);
  void (*PopTextWrapPos)();
  vec2* (*GetFontTexUvWhitePixel)(vec2* out);
  // This and the next two members multiply the style's alpha into the result, so colours made with
  // them fade along with the widgets; ColorConvertFloat4ToU32 does not.
  std::uint32_t (*GetColorU32)(int, float);
  std::uint32_t (*GetColorU322)(const vec4&);
  std::uint32_t (*GetColorU323)(std::uint32_t, float);
  // A reference into the live style, so it changes when the same index is pushed later. Copy the
  // vec4 first when the original value is needed after a push.
  const vec4& (*GetStyleColorVec4)(int idx);

  // ---- Cursor and layout (70..) ----
  vec2* (*GetCursorScreenPos)(vec2* out);
  void (*SetCursorScreenPos)(const vec2&);
  vec2* (*GetContentRegionAvail)(vec2* out);
  vec2* (*GetCursorPos)(vec2* out);
  float (*GetCursorPosX)();
  float (*GetCursorPosY)();
  // Uses window coordinates, unlike SetCursorScreenPos. Submit an item afterwards: ImGui reports
  // an error when the cursor alone is used to extend the window.
  void (*SetCursorPos)(const vec2& pos);
  void (*SetCursorPosX)(float);
  void (*SetCursorPosY)(float);
  vec2* (*GetCursorStartPos)(vec2* out);
  void (*Separator)();
  // With an offset of 0 the next item follows the previous one, and a negative spacing selects the
  // style's item spacing. The usual call is therefore SameLine(0, -1), not SameLine(0, 0), which
  // leaves no gap.
  void (*SameLine)(float offset_from_start_x, float spacing);
  void (*NewLine)();
  void (*Spacing)();
  void (*Dummy)(const vec2&);
  void (*Indent)(float width);
  // Takes the same width as the matching Indent. Nothing records it, so different values leave the
  // following items shifted.
  void (*Unindent)(float width);
  void (*BeginGroup)();
  // After this call the group counts as one item, so SameLine and the IsItem members apply to its
  // whole rectangle.
  void (*EndGroup)();
  void (*AlignTextToFramePadding)();
  float (*GetTextLineHeight)();
  float (*GetTextLineHeightWithSpacing)();
  float (*GetFrameHeight)();
  float (*GetFrameHeightWithSpacing)();

  // ---- ID stack (94..) ----
  void (*PushID)(const char* str_id);
  // Hashes the characters between the two pointers, so the text needs no terminating zero.
  void (*PushID2)(const char*, const char*);
  void (*PushID3)(const void*);
  // The usual choice in a loop: widgets with the same label collide unless the index makes their
  // IDs different.
  void (*PushID4)(int);
  // Removes one level, whichever PushID form made it. An unbalanced pop changes the IDs of the
  // widgets that follow, and with them their stored state.
  void (*PopID)();
  // The result depends on the whole ID stack, so the same string gives another ID inside a
  // different PushID.
  std::uint32_t (*GetID)(const char*);
  std::uint32_t (*GetID2)(const char*, const char*);
  std::uint32_t (*GetID3)(const void*);
  std::uint32_t (*GetID4)(int);

  // ---- Text (the text functions take a va_list) (103..) ----
  void (*TextUnformatted)(const char*, const char*);
  // The format string is interpreted, so text that may hold a percent sign goes through "%s" or
  // through TextUnformatted.
  void (*TextV)(const char*, std::va_list);
  void (*TextColoredV)(const vec4&, const char*, std::va_list);
  void (*TextDisabledV)(const char*, std::va_list);
  // Wraps at the window's edge when no wrap position has been pushed. The wrapper TextWrapped
  // builds its va_list.
  void (*TextWrappedV)(const char* fmt, std::va_list args);
  void (*LabelTextV)(const char*, const char*, std::va_list);
  void (*BulletTextV)(const char*, std::va_list);
  void (*SeparatorText)(const char*);

  // ---- Main widgets (111..) ----
  bool (*Button)(const char* label, const vec2& size);
  bool (*SmallButton)(const char*);
  // Neither component of the size may be 0, since there is no label to take a size from; ImGui
  // asserts on it.
  bool (*InvisibleButton)(const char*, const vec2&, int);
  bool (*ArrowButton)(const char*, int);
  bool (*Checkbox)(const char*, bool*);
  // Sets or clears the bits given by the last argument and leaves the others alone. When some of
  // several bits are set, the box shows a mixed state.
  bool (*CheckboxFlags)(const char*, int*, int);
  bool (*CheckboxFlags2)(const char*, unsigned int*, unsigned int);
  bool (*RadioButton)(const char*, bool);
  // Writes the last argument into the int when clicked, and shows the button as selected while the
  // two are equal.
  bool (*RadioButton2)(const char*, int*, int);
  void (*ProgressBar)(float, const vec2&, const char*);
  void (*Bullet)();
  bool (*TextLink)(const char*);
  bool (*TextLinkOpenURL)(const char*, const char*);
  void (*Image)(texture_ref, const vec2&, const vec2&, const vec2&);
  void (*ImageWithBg)(texture_ref, const vec2&, const vec2&, const vec2&, const vec4&, const vec4&);
  bool (*ImageButton)(const char*,
                      texture_ref,
                      const vec2&,
                      const vec2&,
                      const vec2&,
                      const vec4&,
                      const vec4&);

  // ---- Combos, drags, sliders, inputs and colour editors (127..) ----
  bool (*BeginCombo)(const char*, const char*, int);
  // Due only after BeginCombo returned true, in contrast to End and EndChild.
  void (*EndCombo)();
  bool (*Combo)(const char*, int*, const char* const*, int, int);
  // The items are one string with a zero after each entry and one more zero at the end, as in
  // "Off\0On\0", where the literal supplies the final zero.
  bool (*Combo2)(const char*, int*, const char*, int);
  bool (*Combo3)(const char*, int*, const char*(*)(void*, int), void*, int, int);
  // A minimum that is not below the maximum means no bounds, so 0 and 0 leave the value free.
  bool (*DragFloat)(const char*, float*, float, float, float, const char*, int);
  // The digit here counts the components: the pointer must reach 2 floats. In Combo2 or PushID2
  // the digit is an overload number instead.
  bool (*DragFloat2)(const char*, float*, float, float, float, const char*, int);
  bool (*DragFloat3)(const char*, float*, float, float, float, const char*, int);
  bool (*DragFloat4)(const char*, float*, float, float, float, const char*, int);
  bool (*DragFloatRange2)(const char*, float*, float*, float, float, float, const char*, const char*, int);
  bool (*DragInt)(const char*, int*, float, int, int, const char*, int);
  bool (*DragInt2)(const char*, int*, float, int, int, const char*, int);
  bool (*DragInt3)(const char*, int*, float, int, int, const char*, int);
  bool (*DragInt4)(const char*, int*, float, int, int, const char*, int);
  bool (*DragIntRange2)(const char*, int*, int*, float, int, int, const char*, const char*, int);
  // The int names the data type, and the value, minimum and maximum must all point to that type; a
  // mismatch reads the wrong number of bytes.
  bool (*DragScalar)(const char*, int, void*, float, const void*, const void*, const char*, int);
  bool (*DragScalarN)(const char*, int, void*, int, float, const void*, const void*, const char*, int);
  // Returns true in the frame in which it changes *v. The value is also rounded to the format
  // unless no_round_to_format is set: under "%.1f" a value of 0.26 is stored as 0.3.
  bool (*SliderFloat)(const char* label, float* v, float v_min, float v_max, const char* format, int flags);
  bool (*SliderFloat2)(const char*, float*, float, float, const char*, int);
  bool (*SliderFloat3)(const char*, float*, float, float, const char*, int);
  bool (*SliderFloat4)(const char*, float*, float, float, const char*, int);
  // The value is in radians while both bounds are in degrees.
  bool (*SliderAngle)(const char*, float*, float, float, const char*, int);
  // ImGui asserts when a bound lies beyond half the int range, so INT_MIN and INT_MAX cannot stand
  // for no limit.
  bool (*SliderInt)(const char* label, int* v, int v_min, int v_max, const char* format, int flags);
  bool (*SliderInt2)(const char*, int*, int, int, const char*, int);
  bool (*SliderInt3)(const char*, int*, int, int, const char*, int);
  bool (*SliderInt4)(const char*, int*, int, int, const char*, int);
  bool (*SliderScalar)(const char*, int, void*, const void*, const void*, const char*, int);
  bool (*SliderScalarN)(const char*, int, void*, int, const void*, const void*, const char*, int);
  bool (*VSliderFloat)(const char*, const vec2&, float*, float, float, const char*, int);
  bool (*VSliderInt)(const char*, const vec2&, int*, int, int, const char*, int);
  bool (*VSliderScalar)(const char*, const vec2&, int, void*, const void*, const void*, const char*, int);
  // The size is that of the whole buffer, the terminating zero included: 64 leaves room for 63
  // bytes of UTF-8 text.
  bool (*InputText)(const char*, char*, std::size_t, int, input_text_callback, void*);
  bool (*InputTextMultiline)(const char*, char*, std::size_t, const vec2&, int, input_text_callback, void*);
  bool (*InputTextWithHint)(const char*, const char*, char*, std::size_t, int, input_text_callback, void*);
  bool (*InputFloat)(const char*, float*, float, float, const char*, int);
  bool (*InputFloat2)(const char*, float*, const char*, int);
  bool (*InputFloat3)(const char*, float*, const char*, int);
  bool (*InputFloat4)(const char*, float*, const char*, int);
  bool (*InputInt)(const char*, int*, int, int, int);
  bool (*InputInt2)(const char*, int*, int);
  bool (*InputInt3)(const char*, int*, int);
  bool (*InputInt4)(const char*, int*, int);
  bool (*InputDouble)(const char*, double*, double, double, const char*, int);
  bool (*InputScalar)(const char*, int, void*, const void*, const void*, const char*, int);
  bool (*InputScalarN)(const char*, int, void*, int, const void*, const void*, const char*, int);
  bool (*ColorEdit3)(const char*, float*, int);
  bool (*ColorEdit4)(const char*, float*, int);
  bool (*ColorPicker3)(const char*, float*, int);
  // The last pointer is a reference colour to compare with and may be null; the value itself must
  // reach 4 floats.
  bool (*ColorPicker4)(const char*, float*, int, const float*);
  bool (*ColorButton)(const char*, const vec4&, int, const vec2&);
  void (*SetColorEditOptions)(int);

  // ---- Trees, selectables, list boxes, plots and values (178..) ----
  bool (*TreeNode)(const char*);
  // Keeps the ID apart from the shown text, so a label that changes from frame to frame does not
  // close the node.
  bool (*TreeNodeV)(const char*, const char*, std::va_list);
  bool (*TreeNodeV2)(const void*, const char*, std::va_list);
  // Returns whether the node is open. When it returns true and the flags lack
  // no_tree_push_on_open, TreePop is due after the children; on false it must not be called.
  bool (*TreeNodeEx)(const char* label, int flags);
  bool (*TreeNodeExV)(const char*, int, const char*, std::va_list);
  bool (*TreeNodeExV2)(const void*, int, const char*, std::va_list);
  void (*TreePush)(const char*);
  void (*TreePush2)(const void*);
  // Undoes both the indent and the ID level of one open node.
  void (*TreePop)();
  float (*GetTreeNodeToLabelSpacing)();
  bool (*CollapsingHeader)(const char*, int);
  // The bool adds a close button that sets it to false; when it is already false the header is not
  // drawn at all.
  bool (*CollapsingHeader2)(const char*, bool*, int);
  // Has to come just before the tree node or header it concerns; with cond::always it overrides
  // the user's own toggling in each frame.
  void (*SetNextItemOpen)(bool, int);
  void (*SetNextItemStorageID)(std::uint32_t);
  bool (*Selectable)(const char*, bool, int, const vec2&);
  // Flips the bool when clicked, while the form above just reports the click and leaves the state
  // to the caller.
  bool (*Selectable2)(const char*, bool*, int, const vec2&);
  multi_select_io* (*BeginMultiSelect)(int, int, int);
  multi_select_io* (*EndMultiSelect)();
  void (*SetNextItemSelectionUserData)(std::int64_t);
  bool (*IsItemToggledSelection)();
  bool (*BeginListBox)(const char*, const vec2&);
  void (*EndListBox)();
  bool (*ListBox)(const char*, int*, const char* const*, int, int);
  bool (*ListBox2)(const char*, int*, const char*(*)(void*, int), void*, int, int);
  // The last int is the distance in bytes from one value to the next, so a float inside a larger
  // record can be plotted by passing the record's size.
  void (*PlotLines)(const char*, const float*, int, int, const char*, float, float, vec2, int);
  // The callback supplies the value for an index, and so this form has no stride.
  void (*PlotLines2)(const char*, float (*)(void*, int), void*, int, int, const char*, float, float, vec2);
  void (*PlotHistogram)(const char*, const float*, int, int, const char*, float, float, vec2, int);
  void (*PlotHistogram2)(const char*,
                         float (*)(void*, int),
                         void*,
                         int,
                         int,
                         const char*,
                         float,
                         float,
                         vec2);
  void (*Value)(const char*, bool);
  void (*Value2)(const char*, int);
  void (*Value3)(const char*, unsigned int);
  void (*Value4)(const char*, float, const char*);

  // ---- Menus, tooltips and popups (210..) ----
  bool (*BeginMenuBar)();
  void (*EndMenuBar)();
  bool (*BeginMainMenuBar)();
  void (*EndMainMenuBar)();
  bool (*BeginMenu)(const char*, bool);
  void (*EndMenu)();
  bool (*MenuItem)(const char*, const char*, bool, bool);
  // Flips the bool on a click and may be given null; the form above takes the state as a plain
  // value.
  bool (*MenuItem2)(const char*, const char*, bool*, bool);
  bool (*BeginTooltip)();
  void (*EndTooltip)();
  void (*SetTooltipV)(const char*, std::va_list);
  bool (*BeginItemTooltip)();
  // Refers to the item submitted just before and shows the text while that item is hovered, so it
  // has to follow the widget directly.
  void (*SetItemTooltipV)(const char* fmt, std::va_list args);
  bool (*BeginPopup)(const char*, int);
  bool (*BeginPopupModal)(const char*, bool*, int);
  void (*EndPopup)();
  // Marks the popup as open; BeginPopup then draws it. Both hash the name with the current ID
  // stack, so they must be called at the same stack level to meet.
  void (*OpenPopup)(const char*, int);
  void (*OpenPopup2)(std::uint32_t, int);
  void (*OpenPopupOnItemClick)(const char*, int);
  void (*CloseCurrentPopup)();
  bool (*BeginPopupContextItem)(const char*, int);
  bool (*BeginPopupContextWindow)(const char*, int);
  bool (*BeginPopupContextVoid)(const char*, int);
  bool (*IsPopupOpen)(const char*, int);

  // ---- Tables and legacy columns (234..) ----
  bool (*BeginTable)(const char*, int, int, const vec2&, float);
  // Due only when BeginTable returned true; the same rule holds for EndPopup, EndMenu, EndTooltip,
  // EndTabBar and EndTabItem.
  void (*EndTable)();
  void (*TableNextRow)(int, float);
  // Moves to the next cell, and from the last column to a new row. False means the column is not
  // visible and its content may be skipped.
  bool (*TableNextColumn)();
  bool (*TableSetColumnIndex)(int);
  // Column setup belongs between BeginTable and the first row, as the layout is fixed once rows
  // begin.
  void (*TableSetupColumn)(const char*, int, float, std::uint32_t);
  void (*TableSetupScrollFreeze)(int, int);
  void (*TableHeader)(const char*);
  void (*TableHeadersRow)();
  void (*TableAngledHeadersRow)();
  table_sort_specs* (*TableGetSortSpecs)();
  int (*TableGetColumnCount)();
  int (*TableGetColumnIndex)();
  int (*TableGetRowIndex)();
  const char* (*TableGetColumnName)(int);
  int (*TableGetColumnFlags)(int);
  void (*TableSetColumnEnabled)(int, bool);
  int (*TableGetHoveredColumn)();
  void (*TableSetBgColor)(int, std::uint32_t, int);
  void (*Columns)(int, const char*, bool);
  void (*NextColumn)();
  int (*GetColumnIndex)();
  float (*GetColumnWidth)(int);
  void (*SetColumnWidth)(int, float);
  float (*GetColumnOffset)(int);
  void (*SetColumnOffset)(int, float);
  int (*GetColumnsCount)();

  // ---- Tab bars, docking, drag and drop (261..) ----
  bool (*BeginTabBar)(const char*, int);
  void (*EndTabBar)();
  bool (*BeginTabItem)(const char*, bool*, int);
  void (*EndTabItem)();
  bool (*TabItemButton)(const char*, int);
  void (*SetTabItemClosed)(const char*);
  std::uint32_t (*DockSpace)(std::uint32_t, const vec2&, int, const window_class*);
  void (*SetNextWindowDockID)(std::uint32_t, int);
  void (*SetNextWindowClass)(const window_class*);
  std::uint32_t (*GetWindowDockID)();
  bool (*IsWindowDocked)();
  bool (*BeginDragDropSource)(int);
  // ImGui copies the data, so the source may go out of scope after the call.
  bool (*SetDragDropPayload)(const char*, const void*, std::size_t, int);
  void (*EndDragDropSource)();
  bool (*BeginDragDropTarget)();
  // Null unless a payload of that type hovers the target and is being accepted, so test the
  // pointer before reading it.
  const payload* (*AcceptDragDropPayload)(const char*, int);
  void (*EndDragDropTarget)();
  const payload* (*GetDragDropPayload)();

  // ---- Disabled blocks, clipping, focus and item queries (279..) ----
  void (*BeginDisabled)(bool disabled);
  // Needed after BeginDisabled(false) as well, because that call pushes too. An inner false does
  // not re-enable items inside an outer disabled block.
  void (*EndDisabled)();
  void (*PushClipRect)(const vec2&, const vec2&, bool);
  void (*PopClipRect)();
  void (*SetItemDefaultFocus)();
  // 0 means the next widget, a positive number skips components further ahead, and -1 means the
  // previous widget.
  void (*SetKeyboardFocusHere)(int);
  void (*SetNavCursorVisible)(bool);
  void (*SetNextItemAllowOverlap)();
  // This and the other IsItem members describe the last item submitted, so query them before
  // drawing the next one.
  bool (*IsItemHovered)(int);
  bool (*IsItemActive)();
  bool (*IsItemFocused)();
  bool (*IsItemClicked)(int);
  bool (*IsItemVisible)();
  bool (*IsItemEdited)();
  bool (*IsItemActivated)();
  bool (*IsItemDeactivated)();
  // True once, when an edit ends. That suits saving a setting: during a drag the slider itself
  // returns true for each change.
  bool (*IsItemDeactivatedAfterEdit)();
  bool (*IsItemToggledOpen)();
  bool (*IsAnyItemHovered)();
  bool (*IsAnyItemActive)();
  bool (*IsAnyItemFocused)();
  std::uint32_t (*GetItemID)();
  // In screen coordinates, like the draw list members and unlike GetCursorPos.
  vec2* (*GetItemRectMin)(vec2* out);
  vec2* (*GetItemRectMax)(vec2* out);
  vec2* (*GetItemRectSize)(vec2* out);

  // ---- Draw lists, utilities and colour conversion (304..) ----
  draw_list* (*GetBackgroundDrawList)(viewport*);
  draw_list* (*GetForegroundDrawList)(viewport*);
  bool (*IsRectVisible)(const vec2&);
  bool (*IsRectVisible2)(const vec2&, const vec2&);
  double (*GetTime)();
  int (*GetFrameCount)();
  draw_list_shared_data* (*GetDrawListSharedData)();
  const char* (*GetStyleColorName)(int);
  void (*SetStateStorage)(storage*);
  storage* (*GetStateStorage)();
  vec2* (*CalcTextSize)(vec2* out, const char*, const char*, bool, float);
  vec4 (*ColorConvertU32ToFloat4)(std::uint32_t);
  std::uint32_t (*ColorConvertFloat4ToU32)(const vec4&);
  // In terms of the calling convention r, g and b travel as floats, and the three references as
  // pointers, the first in a register and the rest on the stack. A grey such as 0.5, 0.5, 0.5
  // gives saturation 0 and hue 0, so a hue that must survive has to be kept elsewhere.
  void (*ColorConvertRGBtoHSV)(float r, float g, float b, float& out_h, float& out_s, float& out_v);
  // The hue runs from 0 to 1 and not to 360, so 120 degrees is passed as about 0.333; hues of 1
  // and above wrap round.
  void (*ColorConvertHSVtoRGB)(float h, float s, float v, float& out_r, float& out_g, float& out_b);

  // ---- Keyboard, mouse and clipboard (319..) ----
  bool (*IsKeyDown)(int);
  bool (*IsKeyPressed)(int, bool);
  bool (*IsKeyReleased)(int);
  bool (*IsKeyChordPressed)(int);
  int (*GetKeyPressedAmount)(int, float, float);
  const char* (*GetKeyName)(int);
  void (*SetNextFrameWantCaptureKeyboard)(bool);
  bool (*Shortcut)(int, int);
  void (*SetNextItemShortcut)(int, int);
  void (*SetItemKeyOwner)(int);
  bool (*IsMouseDown)(int);
  bool (*IsMouseClicked)(int, bool);
  bool (*IsMouseReleased)(int);
  bool (*IsMouseDoubleClicked)(int);
  bool (*IsMouseReleasedWithDelay)(int, float);
  int (*GetMouseClickedCount)(int);
  bool (*IsMouseHoveringRect)(const vec2&, const vec2&, bool);
  // A null pointer asks about the current mouse position.
  bool (*IsMousePosValid)(const vec2*);
  bool (*IsAnyMouseDown)();
  vec2* (*GetMousePos)(vec2* out);
  vec2* (*GetMousePosOnOpeningCurrentPopup)(vec2* out);
  bool (*IsMouseDragging)(int, float);
  vec2* (*GetMouseDragDelta)(vec2* out, int, float);
  void (*ResetMouseDragDelta)(int);
  int (*GetMouseCursor)();
  void (*SetMouseCursor)(int);
  void (*SetNextFrameWantCaptureMouse)(bool);
  // The text belongs to the host; copy it if it has to last beyond the next clipboard call.
  const char* (*GetClipboardText)();
  void (*SetClipboardText)(const char*);

  // ---- Memory (348..) ----
  void (*SetAllocatorFunctions)(mem_alloc_func, mem_free_func, void*);
  void (*GetAllocatorFunctions)(mem_alloc_func*, mem_free_func*, void**);
  // Allocates from the host's ImGui allocator, so the block goes back through MemFree and not
  // through the add-on's own free or delete.
  void* (*MemAlloc)(std::size_t);
  void (*MemFree)(void*);

  // ---- ImGuiStorage (352..) ----
  int (*ImGuiStorage_GetInt)(const storage*, std::uint32_t, int);
  void (*ImGuiStorage_SetInt)(storage*, std::uint32_t, int);
  bool (*ImGuiStorage_GetBool)(const storage*, std::uint32_t, bool);
  void (*ImGuiStorage_SetBool)(storage*, std::uint32_t, bool);
  float (*ImGuiStorage_GetFloat)(const storage*, std::uint32_t, float);
  void (*ImGuiStorage_SetFloat)(storage*, std::uint32_t, float);
  void* (*ImGuiStorage_GetVoidPtr)(const storage*, std::uint32_t);
  void (*ImGuiStorage_SetVoidPtr)(storage*, std::uint32_t, void*);
  // Inserts the default when the key is missing. The pointer holds until another key is added to
  // the storage, which may move the entries.
  int* (*ImGuiStorage_GetIntRef)(storage*, std::uint32_t, int);
  bool* (*ImGuiStorage_GetBoolRef)(storage*, std::uint32_t, bool);
  float* (*ImGuiStorage_GetFloatRef)(storage*, std::uint32_t, float);
  void** (*ImGuiStorage_GetVoidPtrRef)(storage*, std::uint32_t, void*);
  void (*ImGuiStorage_BuildSortByKey)(storage*);
  void (*ImGuiStorage_SetAllInt)(storage*, int);

  // ---- ImGuiListClipper (366..) ----
  void (*ConstructImGuiListClipper)(list_clipper*);
  void (*DestructImGuiListClipper)(list_clipper*);
  void (*ImGuiListClipper_Begin)(list_clipper*, int, float);
  void (*ImGuiListClipper_End)(list_clipper*);
  // Call in a loop: each true gives one range of rows to submit, and false ends the clipping.
  bool (*ImGuiListClipper_Step)(list_clipper*);
  void (*ImGuiListClipper_IncludeItemsByIndex)(list_clipper*, int, int);
  void (*ImGuiListClipper_SeekCursorForItem)(list_clipper*, int);

  // ---- ImDrawList (373..) ----
  void (*ConstructImDrawList)(draw_list*, draw_list_shared_data*);
  void (*DestructImDrawList)(draw_list*);
  void (*ImDrawList_PushClipRect)(draw_list*, const vec2&, const vec2&, bool);
  void (*ImDrawList_PushClipRectFullScreen)(draw_list*);
  void (*ImDrawList_PopClipRect)(draw_list*);
  void (*ImDrawList_PushTexture)(draw_list*, texture_ref);
  void (*ImDrawList_PopTexture)(draw_list*);
  void (*ImDrawList_AddLine)(draw_list*, const vec2&, const vec2&, std::uint32_t, float);
  // The order after the colour is rounding, corner flags, thickness. Swapped arguments would still
  // compile, because int and float convert to each other.
  void (*ImDrawList_AddRect)(draw_list*, const vec2&, const vec2&, std::uint32_t, float, int, float);
  void (*ImDrawList_AddRectFilled)(draw_list*, const vec2&, const vec2&, std::uint32_t, float, int);
  void (*ImDrawList_AddRectFilledMultiColor)(draw_list*,
                                             const vec2&,
                                             const vec2&,
                                             std::uint32_t,
                                             std::uint32_t,
                                             std::uint32_t,
                                             std::uint32_t);
  void (*ImDrawList_AddQuad)(draw_list*,
                             const vec2&,
                             const vec2&,
                             const vec2&,
                             const vec2&,
                             std::uint32_t,
                             float);
  void (*ImDrawList_AddQuadFilled)(draw_list*,
                                   const vec2&,
                                   const vec2&,
                                   const vec2&,
                                   const vec2&,
                                   std::uint32_t);
  void (*ImDrawList_AddTriangle)(draw_list*, const vec2&, const vec2&, const vec2&, std::uint32_t, float);
  void (*ImDrawList_AddTriangleFilled)(draw_list*, const vec2&, const vec2&, const vec2&, std::uint32_t);
  // The int is the number of segments; 0 lets ImGui choose it from the radius.
  void (*ImDrawList_AddCircle)(draw_list*, const vec2&, float, std::uint32_t, int, float);
  void (*ImDrawList_AddCircleFilled)(draw_list*, const vec2&, float, std::uint32_t, int);
  void (*ImDrawList_AddNgon)(draw_list*, const vec2&, float, std::uint32_t, int, float);
  void (*ImDrawList_AddNgonFilled)(draw_list*, const vec2&, float, std::uint32_t, int);
  void (*ImDrawList_AddEllipse)(draw_list*, const vec2&, const vec2&, std::uint32_t, float, int, float);
  void (*ImDrawList_AddEllipseFilled)(draw_list*, const vec2&, const vec2&, std::uint32_t, float, int);
  void (*ImDrawList_AddText)(draw_list*, const vec2&, std::uint32_t, const char*, const char*);
  // The last two are the wrap width, with 0 for no wrapping, and a clip rectangle that may be
  // null.
  void (*ImDrawList_AddText2)(draw_list*,
                              font*,
                              float,
                              const vec2&,
                              std::uint32_t,
                              const char*,
                              const char*,
                              float,
                              const vec4*);
  void (*ImDrawList_AddBezierCubic)(draw_list*,
                                    const vec2&,
                                    const vec2&,
                                    const vec2&,
                                    const vec2&,
                                    std::uint32_t,
                                    float,
                                    int);
  void (*ImDrawList_AddBezierQuadratic)(draw_list*,
                                        const vec2&,
                                        const vec2&,
                                        const vec2&,
                                        std::uint32_t,
                                        float,
                                        int);
  void (*ImDrawList_AddPolyline)(draw_list*, const vec2*, int, std::uint32_t, int, float);
  void (*ImDrawList_AddConvexPolyFilled)(draw_list*, const vec2*, int, std::uint32_t);
  void (*ImDrawList_AddConcavePolyFilled)(draw_list*, const vec2*, int, std::uint32_t);
  void (*ImDrawList_AddImage)(draw_list*,
                              texture_ref,
                              const vec2&,
                              const vec2&,
                              const vec2&,
                              const vec2&,
                              std::uint32_t);
  void (*ImDrawList_AddImageQuad)(draw_list*,
                                  texture_ref,
                                  const vec2&,
                                  const vec2&,
                                  const vec2&,
                                  const vec2&,
                                  const vec2&,
                                  const vec2&,
                                  const vec2&,
                                  const vec2&,
                                  std::uint32_t);
  void (*ImDrawList_AddImageRounded)(draw_list*,
                                     texture_ref,
                                     const vec2&,
                                     const vec2&,
                                     const vec2&,
                                     const vec2&,
                                     std::uint32_t,
                                     float,
                                     int);
  void (*ImDrawList_PathArcTo)(draw_list*, const vec2&, float, float, float, int);
  void (*ImDrawList_PathArcToFast)(draw_list*, const vec2&, float, int, int);
  void (*ImDrawList_PathEllipticalArcTo)(draw_list*, const vec2&, const vec2&, float, float, float, int);
  void (*ImDrawList_PathBezierCubicCurveTo)(draw_list*, const vec2&, const vec2&, const vec2&, int);
  void (*ImDrawList_PathBezierQuadraticCurveTo)(draw_list*, const vec2&, const vec2&, int);
  void (*ImDrawList_PathRect)(draw_list*, const vec2&, const vec2&, float, int);
  // With a size of 0 the pointer itself is kept, so its target must live until the list is
  // rendered; with another size that many bytes are copied into the list.
  void (*ImDrawList_AddCallback)(draw_list*, draw_callback, void*, std::size_t);
  void (*ImDrawList_AddDrawCmd)(draw_list*);
  draw_list* (*ImDrawList_CloneOutput)(const draw_list*);
  // Reserves room for indices and vertices, in that order, which the Prim members then fill
  // without a check. A rectangle needs 6 and 4; return what is not used through PrimUnreserve.
  void (*ImDrawList_PrimReserve)(draw_list*, int, int);
  void (*ImDrawList_PrimUnreserve)(draw_list*, int, int);
  void (*ImDrawList_PrimRect)(draw_list*, const vec2&, const vec2&, std::uint32_t);
  void (*ImDrawList_PrimRectUV)(draw_list*,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                std::uint32_t);
  void (*ImDrawList_PrimQuadUV)(draw_list*,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                const vec2&,
                                std::uint32_t);

  // ---- ImFont (418..) ----
  void (*ConstructImFont)(font*);
  void (*DestructImFont)(font*);
  bool (*ImFont_IsGlyphInFont)(font*, std::uint16_t);
};
// Catches a member left out or added: slots 0 to 420 give 421 * 8 = 3368 bytes. It cannot see two
// members swapped, which is what the offset checks below are for.
static_assert(sizeof(function_table) == 421 * 8);
static_assert(offsetof(function_table, GetStyle) == 1 * 8);
// Matches the start given in the section heading, 44 * 8 = 352. When a check fails, the mistake
// lies above that member and below the last one that still passes.
static_assert(offsetof(function_table, PushFont) == 44 * 8);
static_assert(offsetof(function_table, PopFont) == 45 * 8);
static_assert(offsetof(function_table, GetFont) == 46 * 8);
static_assert(offsetof(function_table, GetFontSize) == 47 * 8);
static_assert(offsetof(function_table, PushStyleColor2) == 50 * 8);
static_assert(offsetof(function_table, PopStyleColor) == 51 * 8);
static_assert(offsetof(function_table, PushStyleVar) == 52 * 8);
static_assert(offsetof(function_table, PopStyleVar) == 56 * 8);
static_assert(offsetof(function_table, GetStyleColorVec4) == 69 * 8);
static_assert(offsetof(function_table, GetCursorPos) == 73 * 8);
static_assert(offsetof(function_table, SetCursorPos) == 76 * 8);
static_assert(offsetof(function_table, SameLine) == 81 * 8);
static_assert(offsetof(function_table, Indent) == 85 * 8);
static_assert(offsetof(function_table, Unindent) == 86 * 8);
static_assert(offsetof(function_table, PushID) == 94 * 8);
static_assert(offsetof(function_table, PopID) == 98 * 8);
// 103 + 4: four text members come before it in its section.
static_assert(offsetof(function_table, TextWrappedV) == 107 * 8);
static_assert(offsetof(function_table, Button) == 111 * 8);
// Of the members asserted here, several share one signature with their neighbours, so calling the
// wrong slot would run a different widget without a type error.
static_assert(offsetof(function_table, SliderFloat) == 144 * 8);
static_assert(offsetof(function_table, SliderInt) == 149 * 8);
static_assert(offsetof(function_table, TreeNodeEx) == 181 * 8);
static_assert(offsetof(function_table, TreePop) == 186 * 8);
static_assert(offsetof(function_table, SetItemTooltipV) == 222 * 8);
static_assert(offsetof(function_table, BeginDisabled) == 279 * 8);
static_assert(offsetof(function_table, EndDisabled) == 280 * 8);
static_assert(offsetof(function_table, ColorConvertRGBtoHSV) == 317 * 8);
static_assert(offsetof(function_table, ColorConvertHSVtoRGB) == 318 * 8);

namespace detail {
// Calls a member that returns ImVec2 through the caller's result pointer.
template <typename... Params, typename... Args>
inline vec2 ByValue(vec2* (*member)(vec2*, Params...), Args... args) {
  // The host writes the result here, so the storage has to exist before the call; it starts as (0,
  // 0).
  vec2 out{};
  // Params come from the member's type and Args from the call, deduced apart, so an int argument
  // for a float parameter converts here instead of failing deduction. The returned pointer is &out
  // again and can be dropped.
  member(&out, args...);
  return out;
}
}  // namespace detail

// The ImVec2 members, returning by value.
inline vec2 GetWindowPos(const function_table& t) { return detail::ByValue(t.GetWindowPos); }
inline vec2 GetWindowSize(const function_table& t) { return detail::ByValue(t.GetWindowSize); }
inline vec2 GetFontTexUvWhitePixel(const function_table& t) {
  return detail::ByValue(t.GetFontTexUvWhitePixel);
}
inline vec2 GetCursorScreenPos(const function_table& t) { return detail::ByValue(t.GetCursorScreenPos); }
// The space left from the cursor to the edge of the content region, so the answer shrinks as items
// are submitted.
inline vec2 GetContentRegionAvail(const function_table& t) {
  return detail::ByValue(t.GetContentRegionAvail);
}
inline vec2 GetCursorPos(const function_table& t) { return detail::ByValue(t.GetCursorPos); }
inline vec2 GetCursorStartPos(const function_table& t) { return detail::ByValue(t.GetCursorStartPos); }
inline vec2 GetItemRectMin(const function_table& t) { return detail::ByValue(t.GetItemRectMin); }
inline vec2 GetItemRectMax(const function_table& t) { return detail::ByValue(t.GetItemRectMax); }
inline vec2 GetItemRectSize(const function_table& t) { return detail::ByValue(t.GetItemRectSize); }
// A null text_end measures up to the terminating zero, and a negative wrap_width means no
// wrapping. With hide_text_after_double_hash set, "Save##1" is measured as "Save".
inline vec2 CalcTextSize(const function_table& t, const char* text, const char* text_end,
                         bool hide_text_after_double_hash, float wrap_width) {
  return detail::ByValue(t.CalcTextSize, text, text_end, hide_text_after_double_hash, wrap_width);
}
inline vec2 GetMousePos(const function_table& t) { return detail::ByValue(t.GetMousePos); }
inline vec2 GetMousePosOnOpeningCurrentPopup(const function_table& t) {
  return detail::ByValue(t.GetMousePosOnOpeningCurrentPopup);
}
// Stays (0, 0) until the mouse has moved past lock_threshold since the click; a negative threshold
// selects the one set in ImGuiIO.
inline vec2 GetMouseDragDelta(const function_table& t, int button, float lock_threshold) {
  return detail::ByValue(t.GetMouseDragDelta, button, lock_threshold);
}

// The variadic text functions the add-on uses, through their va_list forms.
[[gnu::format(printf, 2, 3)]] inline void TextWrapped(const function_table& t, const char* fmt, ...) {
  std::va_list args;
  // fmt must be the last named parameter, as va_start finds the variadic arguments right after it.
  va_start(args, fmt);
  // The list points into this call's own arguments, so the host has to finish with it before
  // returning. It is used up afterwards and would need a new va_start for a second pass.
  t.TextWrappedV(fmt, args);
  va_end(args);
}
// The attribute numbers count t as parameter 1, so the format is 2 and the checked arguments start
// at 3. Adding a parameter in front means raising both.
[[gnu::format(printf, 2, 3)]] inline void SetItemTooltip(const function_table& t, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  // Formats with the same one-pass list as TextWrapped, and concerns the last item, so no other
  // widget may come between that item and this call.
  t.SetItemTooltipV(fmt, args);
  va_end(args);
}

}  // namespace host::imgui
