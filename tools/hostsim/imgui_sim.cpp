// The ImGui table the simulator hands to add-ons. Widget lines are written
// when the next widget (or the frame's end) comes, so that a tooltip set on
// the last item and the player's hover belong to the right line.
#include "tools/hostsim/imgui_sim.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/hostsim/imgui_script.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {

// Turns the calls an add-on makes on its ImGui table into transcript lines and plays the player's
// part from a queue of scripted actions. The table functions share one Frame: Begin composes a
// widget's line and holds it there, and Flush writes it once something else happens. A frame runs
// from BeginOverlayFrame through the add-on's calls to EndOverlayFrame, which reports state left
// pushed and actions no widget took. The style and the headers' open states outlive a frame, while
// the queue is emptied at its end.
void RecordShellOpens();  // shell_sim.cpp

namespace ui {
namespace {

using host::imgui::vec2;
using host::imgui::vec4;

// ImGui's dark style for the colours panels push, so a tint shows as a hue,
// with its base font size and indentation.
host::imgui::style DarkStyle() {
  host::imgui::style s{};
  s.font_size_base = 13.0f;
  s.indent_spacing = 21.0f;
  // Gives every index a colour first, so that one not listed below still has a visible value when
  // an add-on reads it.
  for (auto& c : s.colors) c = {0.26f, 0.59f, 0.98f, 0.40f};
  s.colors[host::imgui::col::text] = {1.00f, 1.00f, 1.00f, 1.00f};
  s.colors[host::imgui::col::text_disabled] = {0.50f, 0.50f, 0.50f, 1.00f};
  s.colors[host::imgui::col::frame_bg] = {0.16f, 0.29f, 0.48f, 0.54f};
  s.colors[host::imgui::col::frame_bg_hovered] = {0.26f, 0.59f, 0.98f, 0.40f};
  s.colors[host::imgui::col::frame_bg_active] = {0.26f, 0.59f, 0.98f, 0.67f};
  s.colors[host::imgui::col::slider_grab] = {0.24f, 0.52f, 0.88f, 1.00f};
  s.colors[host::imgui::col::slider_grab_active] = {0.26f, 0.59f, 0.98f, 1.00f};
  s.colors[host::imgui::col::button] = {0.26f, 0.59f, 0.98f, 0.40f};
  s.colors[host::imgui::col::button_hovered] = {0.26f, 0.59f, 0.98f, 1.00f};
  s.colors[host::imgui::col::button_active] = {0.06f, 0.53f, 0.98f, 1.00f};
  s.colors[host::imgui::col::header] = {0.26f, 0.59f, 0.98f, 0.31f};
  s.colors[host::imgui::col::header_hovered] = {0.26f, 0.59f, 0.98f, 0.80f};
  s.colors[host::imgui::col::header_active] = {0.26f, 0.59f, 0.98f, 1.00f};
  s.colors[host::imgui::col::tab_selected_overline] = {0.26f, 0.59f, 0.98f, 1.00f};
  s.colors[host::imgui::col::text_selected_bg] = {0.26f, 0.59f, 0.98f, 0.35f};
  return s;
}

host::imgui::style& Style() {
  // One style serves all frames, and pushed colours are written straight into it. Resetting the
  // frame alone would therefore not undo them, which is why EndOverlayFrame pops any that are left
  // before it discards the frame.
  static host::imgui::style style = DarkStyle();
  return style;
}

// One scripted player action. A used entry is marked taken rather than erased, so pointers from
// Take stay valid and EndOverlayFrame can tell which actions found no widget.
struct Queued {
  Action action;
  std::string label;
  float value = 0;
  std::string where;  // FILE:LINE of the scenario line
  bool taken = false;
};

// A widget whose line is not written yet.
struct PendingLine {
  // Complete when Begin stores it, with indentation and attributes included, so later style
  // changes cannot alter it. Only the tooltip may still be filled in afterwards.
  std::string text;
  std::string tooltip;
  bool hovered = false;
};

struct Frame {
  bool open = false;
  std::vector<std::pair<int, vec4>> colors;  // pushed: index, colour before
  // Sizes only; the last entry is the one in effect.
  std::vector<float> fonts;
  std::vector<std::pair<int, float>> vars;   // pushed: index, value before
  std::vector<std::string> ids;
  int disabled = 0;
  int trees = 0;
  int children = 0;
  float indent = 0;
  float rounding = 0;
  vec2 cursor{};
  float moved_down = 0;
  bool same_line = false;
  std::string last_label;  // of the last widget that is not a reset button
  std::optional<PendingLine> pending;
  // The last item's line is written, the pointer rests on it and it has no
  // tooltip yet: ImGui still takes one for it until the next item.
  bool hovered_written = false;
};

// Filled by Queue, possibly before the frame begins, since BeginOverlayFrame leaves it alone.
std::vector<Queued> queued;
std::map<std::string, bool> header_open;  // set by the player; absent: the node's own default
Frame frame;

// ---- Text of a widget line --------------------------------------------------

constexpr const char* kUndoGlyph = "\xEF\x83\xA2";  // U+F0E2, the icon font's "undo"

std::string Caption(const std::string& label) {
  // Private-use code points are icons of the overlay's font: show what it draws.
  if (label == kUndoGlyph) return "\xE2\x86\xBA";  // ↺
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const auto c = static_cast<unsigned char>(label[i]);
    // A lead byte EF followed by 80 to A3 covers U+F000 to U+F8FF. The index test keeps a sequence
    // cut off at the label's end from being read past it; its bytes are copied as they are.
    if (c == 0xEF && i + 2 < label.size() && static_cast<unsigned char>(label[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(label[i + 1]) <= 0xA3) {
      // Joins 4, 6 and 6 payload bits: EF 80 93 gives F000 | 0000 | 0013, shown as <U+F013>. The
      // masks also remove the sign extension of a negative char.
      const unsigned code = ((c & 0x0F) << 12) | ((label[i + 1] & 0x3F) << 6) | (label[i + 2] & 0x3F);
      char text[16];
      std::snprintf(text, sizeof text, "<U+%04X>", code);
      out += text;
      i += 2;
    } else {
      out += label[i];
    }
  }
  return out;
}

std::string Number(float value) {
  char text[32];
  // %g drops trailing zeros, so 13.0 is written as 13 and 0.5 stays 0.5.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

void ColorConvertRGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
  // The swaps bring the largest channel into r, while k remembers the hue offset they cause. Pure
  // green (0, 1, 0) swaps r and g, k becomes -1/3, and the hue is |-1/3 + 0| = 1/3.
  float k = 0.0f;
  if (g < b) {
    std::swap(g, b);
    k = -1.0f;
  }
  if (r < g) {
    std::swap(r, g);
    k = -2.0f / 6.0f - k;
  }
  const float chroma = r - (g < b ? g : b);
  // The tiny addend prevents a division by zero: a grey has chroma 0 and comes out with hue 0 and
  // saturation 0, and black gets saturation 0 the same way.
  h = std::fabs(k + (g - b) / (6.0f * chroma + 1e-20f));
  s = chroma / (r + 1e-20f);
  v = r;
}

void ColorConvertHSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
  if (s == 0.0f) {
    r = g = b = v;
    return;
  }
  // Scales a hue of 0..1 to six sectors, with fmod folding 1.0 back to 0. Hue 1/3 at full
  // saturation and value gives i = 2 and f = 0, hence p = 0 and t = 0, which is pure green.
  h = std::fmod(h, 1.0f) / (60.0f / 360.0f);
  const int i = static_cast<int>(h);
  const float f = h - static_cast<float>(i);
  const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
}

std::string Hex(const vec4& c) {
  // Clamps before rounding so that each channel fits two hex digits. The default (0.26, 0.59,
  // 0.98) becomes 66, 150, 250 and prints as #4296FA. Alpha is left out, so colours that differ
  // only in alpha read the same.
  auto byte = [](float x) { return static_cast<int>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); };
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.x), byte(c.y), byte(c.z));
  return text;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out.append(separator);
    out.append(part);
  }
  return out;
}

// The pushed colours in effect, as a person would describe them.
std::string Colours() {
  std::map<int, vec4> current;  // index order, last push wins
  // The stack entry holds the colour from before the push; the one in effect has to be read from
  // the style.
  for (const auto& pushed : frame.colors) current[pushed.first] = Style().colors[pushed.first];
  if (current.empty()) return {};
  std::vector<std::string> index_texts;
  for (const auto& entry : current) index_texts.push_back(std::to_string(entry.first));
  const std::string indices = Join(index_texts, ",");
  bool same = true, grey = true, one_hue = true;
  // Negative means no hue seen yet, which works because the conversion returns an absolute value.
  float first_hue = -1;
  for (const auto& [index, colour] : current) {
    same = same && Hex(colour) == Hex(current.begin()->second);
    float h, s, v;
    ColorConvertRGBtoHSV(colour.x, colour.y, colour.z, h, s, v);
    grey = grey && s < 1e-4f;
    if (first_hue < 0) first_hue = h;
    // A grey has no meaningful hue, so a single one among the pushed colours rules out the hue
    // form. Hues less than half a degree apart count as equal, which absorbs rounding in the
    // conversion.
    one_hue = one_hue && s >= 1e-4f && std::fabs(h - first_hue) * 360.0f < 0.5f;
  }
  // The forms are tried from most to least specific. Equal greys also pass the grey test, so the
  // single-colour form has to come first.
  if (same) return " colour=" + Hex(current.begin()->second) + " (" + indices + ")";
  if (grey) {
    std::vector<std::string> values;
    // One channel is enough, because a grey's three channels are practically equal.
    for (const auto& entry : current) values.push_back(Number(entry.second.x));
    return " grey=" + Join(values, "/") + " (" + indices + ")";
  }
  if (one_hue) {
    // Rounding can yield 360, for instance from 359.6 degrees; the modulo writes that as 0.
    const long degrees = std::lround(first_hue * 360.0f) % 360;
    return " hue=" + std::to_string(degrees) + " (" + indices + ")";
  }
  std::vector<std::string> list;
  for (const auto& entry : current) list.push_back(std::to_string(entry.first) + "=" + Hex(entry.second));
  return " colours " + Join(list, " ");
}

float FontSize() { return frame.fonts.empty() ? Style().font_size_base : frame.fonts.back(); }

// What every widget line carries after its own part.
std::string Attributes() {
  // Only state that differs from the default is mentioned, so a plain widget gets no suffix.
  std::string s;
  if (frame.disabled > 0) s += " disabled";
  s += Colours();
  if (FontSize() != Style().font_size_base) s += " font=" + Number(FontSize());
  if (frame.rounding != 0) s += " rounding=" + Number(frame.rounding);
  return s;
}

void EmitTooltip(std::string rest) {
  // Each line of the text gets its own prefix: "a\nb" gives two transcript lines. An empty text
  // still gives one.
  for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest = rest.substr(end + 1)) {
    Emit("ui   tooltip | " + rest.substr(0, end));
  }
  Emit("ui   tooltip | " + rest);
}

// Writes the held line, then its tooltip if the pointer rests on the item. With nothing pending it
// returns before touching hovered_written, so repeated calls are harmless and a late tooltip can
// still be accepted. Callers that emit a line of their own flush first to keep the transcript in
// order.
void Flush() {
  if (!frame.pending) return;
  Emit("ui " + frame.pending->text);
  if (frame.pending->hovered && !frame.pending->tooltip.empty()) EmitTooltip(frame.pending->tooltip);
  frame.hovered_written = frame.pending->hovered && frame.pending->tooltip.empty();
  frame.pending.reset();
}

// `hover` is the action that rests the pointer on this widget: a reset
// button is hovered by the label of the widget it belongs to.
void Begin(const std::string& label, const std::string& text, Action hover = Action::hover) {
  Flush();
  // Has to follow the flush, which may just have set it for the previous item. From here on a
  // tooltip belongs to the new widget.
  frame.hovered_written = false;
  std::string indent;
  // Rounding absorbs float error from repeated indenting and unindenting. An indent of 42 with a
  // spacing of 21 is two levels, or four spaces.
  const int levels = static_cast<int>(std::lround(frame.indent / Style().indent_spacing));
  for (int i = 0; i < levels; ++i) indent += "  ";
  frame.pending = PendingLine{indent + (frame.same_line ? "+ " : "") + text, {}, false};
  frame.same_line = false;
  frame.moved_down = 0;
  // There is no early exit, so the first widget with this label uses up every matching hover,
  // duplicates included.
  for (Queued& q : queued) {
    if (!q.taken && q.action == hover && q.label == label) {
      q.taken = true;
      frame.pending->hovered = true;
    }
  }
}

// The queued interaction for a widget, if one is meant for it.
Queued* Take(Action action, const std::string& label) {
  // Hands out at most one action per call, in queue order. Two presses queued for one label need
  // two widgets with that label in the frame, or the second stays untaken and is reported at the
  // end.
  for (Queued& q : queued) {
    if (q.taken || q.action != action) continue;
    if (q.label != label) continue;
    q.taken = true;
    // The action already counts as taken, so trying a disabled widget is not reported as a missing
    // one. Callers run Take before Begin, so this note precedes the disabled widget's own line.
    if (frame.disabled > 0) {
      Flush();
      Emit("ui   (the player tries \"" + q.label + "\", which is disabled: nothing happens)");
      return nullptr;
    }
    // Points into the queue's vector; use it before anything is queued again, since growth may
    // move the entries.
    return &q;
  }
  return nullptr;
}

// ---- The table --------------------------------------------------------------

host::imgui::style& GetStyle() { return Style(); }
const vec4& GetStyleColorVec4(int idx) {
  // An index outside the range reads colour 0 instead of memory beyond the array.
  return Style().colors[idx >= 0 && idx < host::imgui::col::count ? idx : 0];
}
host::imgui::font* GetFont() {
  static int font;  // one font; only its identity matters
  return reinterpret_cast<host::imgui::font*>(&font);
}
float GetFontSize() { return FontSize(); }
void PushFont(host::imgui::font*, float size) {
  Flush();
  // A size of 0 or less repeats the current size, yet still pushes an entry so that the matching
  // PopFont has one to remove.
  frame.fonts.push_back(size > 0 ? size : FontSize());
}
void PopFont() {
  if (!frame.fonts.empty()) frame.fonts.pop_back();
}
void PushStyleColor2(int idx, const vec4& color) {
  Flush();
  if (idx < 0 || idx >= host::imgui::col::count) return;
  // Saves the old colour before overwriting it. Pops run in reverse order, so nested pushes of one
  // index unwind to the first value.
  frame.colors.emplace_back(idx, Style().colors[idx]);
  Style().colors[idx] = color;
}
void PopStyleColor(int count) {
  Flush();
  for (int i = 0; i < count && !frame.colors.empty(); ++i) {
    Style().colors[frame.colors.back().first] = frame.colors.back().second;
    frame.colors.pop_back();
  }
}
void PushStyleVar(int idx, float value) {
  Flush();
  // Every variable gets an entry so that PopStyleVar's count matches, but only frame rounding is
  // tracked; the 0 stored for others is not read back.
  frame.vars.emplace_back(idx, idx == host::imgui::style_var::frame_rounding ? frame.rounding : 0.0f);
  if (idx == host::imgui::style_var::frame_rounding) frame.rounding = value;
}
void PopStyleVar(int count) {
  for (int i = 0; i < count && !frame.vars.empty(); ++i) {
    if (frame.vars.back().first == host::imgui::style_var::frame_rounding) frame.rounding = frame.vars.back().second;
    frame.vars.pop_back();
  }
}
vec2* GetCursorPos(vec2* out) {
  *out = frame.cursor;
  // Widgets do not advance this position: it starts each frame at the origin and moves only
  // through SetCursorPos.
  return out;
}
void SetCursorPos(const vec2& pos) {
  frame.moved_down += pos.y - frame.cursor.y;
  frame.cursor = pos;
}
void SameLine(float, float) {
  Flush();
  // Consumed by the next Begin, which puts "+ " before that widget's text. The offset and spacing
  // arguments have no effect.
  frame.same_line = true;
}
// ImGui's convention: 0 is the style's default amount.
void Indent(float width) {
  Flush();
  frame.indent += width == 0.0f ? Style().indent_spacing : width;
}
void Unindent(float width) {
  Flush();
  frame.indent -= width == 0.0f ? Style().indent_spacing : width;
}
// Null is stored as an empty string to keep pushes and pops paired. The IDs play no part in
// matching actions, which goes by label alone.
void PushID(const char* id) { frame.ids.emplace_back(id != nullptr ? id : ""); }
void PopID() {
  if (!frame.ids.empty()) frame.ids.pop_back();
}
bool TreeNodeEx(const char* label, int flags) {
  const std::string text = label != nullptr ? label : "";
  const auto player = header_open.find(text);
  const bool open = player != header_open.end()
                        ? player->second
                        : (flags & host::imgui::tree_node_flags::default_open) != 0;
  // Composed before the indent grows, so the header stands one level outside its contents.
  Begin(text, "header \"" + Caption(text) + "\" " + (open ? "(open)" : "(closed)") + Attributes());
  frame.last_label = text;
  if (open) {
    ++frame.trees;
    frame.indent += Style().indent_spacing;  // an open node indents what follows
  }
  return open;
}
void TreePop() {
  Flush();
  // Undoes the indent only for a node that TreeNodeEx opened, so a surplus call cannot shift later
  // lines to the left.
  if (frame.trees > 0) {
    --frame.trees;
    frame.indent -= Style().indent_spacing;
  }
}
// A scrolled region: its widgets are drawn (all are in the transcript,
// scrolled into view or not), one level in.
bool BeginChild(const char* id, const vec2& size, int, int) {
  Begin(id != nullptr ? id : "", std::string("child \"") + (id != nullptr ? id : "") + "\" height=" + Number(size.y) +
                                     Attributes());
  Flush();
  ++frame.children;
  frame.indent += Style().indent_spacing;
  return true;
}
void EndChild() {
  Flush();
  if (frame.children == 0) return;
  --frame.children;
  frame.indent -= Style().indent_spacing;
}
std::string Format(const char* fmt, va_list args) {
  // Longer texts are cut to 2047 characters plus the terminator. The argument list is used up here
  // and must not be read again by the caller.
  char text[2048];
  std::vsnprintf(text, sizeof text, fmt != nullptr ? fmt : "", args);
  return text;
}
void TextWrappedV(const char* fmt, va_list args) {
  const std::string text = Format(fmt, args);
  Begin(text, "text \"" + text + "\"" + Attributes());
  // The text is its own label, so a hover or a reset aimed at it must name the complete formatted
  // text.
  frame.last_label = text;
}
bool Button(const char* label, const vec2&) {
  const std::string text = label != nullptr ? label : "";
  const bool reset = text == kUndoGlyph;
  // A reset button belongs to the widget drawn just before it.
  const std::string owner = reset ? frame.last_label : text;
  Queued* q = Take(reset ? Action::reset : Action::press, owner);
  Begin(owner, "button \"" + Caption(text) + "\"" + Attributes(), reset ? Action::hover_reset : Action::hover);
  // A reset button leaves last_label alone, so the owner stays the widget before it even if
  // another reset button follows.
  if (!reset) frame.last_label = text;
  if (q == nullptr) return false;
  // Puts the button's line before the player's. A tooltip set after this call still reaches a
  // hovered button through hovered_written.
  Flush();
  Emit(reset ? "ui   (the player resets \"" + owner + "\")" : "ui   (the player presses \"" + text + "\")");
  return true;
}
// The text an add-on put on the clipboard, a transcript line per line of it.
void SetClipboardText(const char* text) {
  Flush();
  std::string rest = text != nullptr ? text : "";
  // Drops one final newline, which would otherwise add a blank entry: "a\nb\n" gives two lines.
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest = rest.substr(end + 1)) {
    Emit("ui   clipboard | " + rest.substr(0, end));
  }
  Emit("ui   clipboard | " + rest);
}
bool SliderFloat(const char* label, float* v, float lo, float hi, const char* format, int flags) {
  const std::string text = label != nullptr ? label : "";
  bool changed = false;
  float before = *v;
  // The move is applied before the line is composed, so the transcript shows the new value in the
  // same frame.
  if (Queued* q = Take(Action::move, text)) {
    *v = std::clamp(q->value, lo, hi);
    // Compared after clamping: moving a slider at 1 in the range 0..1 to 2 changes nothing,
    // returns false and writes no player line.
    changed = *v != before;
  }
  char shown[64];
  std::snprintf(shown, sizeof shown, format != nullptr ? format : "%.3f", static_cast<double>(*v));
  Begin(text, "slider \"" + text + "\" " + shown + " [" + Number(lo) + ".." + Number(hi) + "] format \"" +
                  (format != nullptr ? format : "") + "\"" + ((flags & 128) != 0 ? " no-input" : "") + Attributes());
  frame.last_label = text;
  if (changed) {
    Flush();
    Emit("ui   (the player moves \"" + text + "\" from " + Number(before) + " to " + Number(*v) + ")");
  }
  return changed;
}
bool SliderInt(const char* label, int* v, int lo, int hi, const char* format, int flags) {
  const std::string text = label != nullptr ? label : "";
  bool changed = false;
  const int before = *v;
  if (Queued* q = Take(Action::move, text)) {
    *v = std::clamp(static_cast<int>(std::lround(q->value)), lo, hi);
    // The queued float is rounded first and clamped second: 2.6 becomes 3, then 2 in a range of
    // 0..2.
    changed = *v != before;
  }
  // The format text is what the slider shows; it names the value drawn.
  char shown[128];
  std::snprintf(shown, sizeof shown, format != nullptr ? format : "%d", *v);
  Begin(text, "choice \"" + text + "\" \"" + shown + "\" (" + std::to_string(*v) + " of " + std::to_string(lo) +
                  ".." + std::to_string(hi) + ")" + ((flags & 128) != 0 ? " no-input" : "") + Attributes());
  frame.last_label = text;
  if (changed) {
    Flush();
    Emit("ui   (the player moves \"" + text + "\" from " + std::to_string(before) + " to " + std::to_string(*v) + ")");
  }
  return changed;
}
void SetItemTooltipV(const char* fmt, va_list args) {
  const std::string text = Format(fmt, args);
  if (frame.pending) {
    // Stored whether or not the item is hovered, because Flush decides that. A second call for the
    // same item replaces the first text.
    frame.pending->tooltip = text;
  } else if (frame.hovered_written) {
    // Pops after the item wrote its line; the tooltip follows it.
    EmitTooltip(text);
    frame.hovered_written = false;
  }
}
void BeginDisabled(bool disabled) {
  Flush();
  // Nested blocks add up, so widgets stay marked as disabled until the count returns to zero.
  if (disabled) ++frame.disabled;
}
void EndDisabled() {
  Flush();
  if (frame.disabled > 0) --frame.disabled;
}

// Must not return, because the stub that calls it has no result to give. The pending line is
// flushed first so the transcript shows the last widget before the error, and stdout is flushed by
// hand because ExitProcess bypasses the normal C exit.
[[noreturn]] void ReportUnscripted(int index) {
  Flush();
  Emit("host ERROR: the add-on called ImGui table member " + std::to_string(index) +
       ", which the simulator does not script");
  std::fflush(stdout);
  ExitProcess(1);
}

}  // namespace

// The label must equal the one the add-on passes, not the caption shown in the transcript; a reset
// takes the label of the widget it belongs to. The file and number are kept for the failure
// message.
void Queue(Action action, const std::string& label, float value, const Line& line) {
  queued.push_back({action, label, value, line.file + ":" + std::to_string(line.number), false});
}

// Stays in force for later frames until set again, overriding the node's default_open flag.
void SetHeaderOpen(const std::string& label, bool open) { header_open[label] = open; }

}  // namespace ui

const host::imgui::function_table* ImGuiTable() {
  using namespace ui;
  // Built on the first call and then shared, so each caller gets the same address. The stubs must
  // fill the table first, as the scripted members overwrite their slots.
  static const host::imgui::function_table table = [] {
    host::imgui::function_table t = UnscriptedTable<ReportUnscripted>();
    HOSTSIM_IMGUI_SCRIPT(t);
    return t;
  }();
  return &table;
}

void BeginOverlayFrame(const Line&) {
  RecordShellOpens();
  ui::frame = ui::Frame{};
  ui::frame.open = true;
}

void EndOverlayFrame() {
  using namespace ui;
  Flush();
  // A panel that leaves state pushed breaks the host's ImGui frame.
  const std::pair<bool, const char*> balance[] = {
      {!frame.colors.empty(), "style colours left pushed"}, {!frame.fonts.empty(), "fonts left pushed"},
      {!frame.vars.empty(), "style variables left pushed"}, {!frame.ids.empty(), "IDs left pushed"},
      {frame.disabled != 0, "disabled block left open"},   {frame.trees != 0, "tree node left open"},
      {frame.children != 0, "child window left open"},
      {std::fabs(frame.indent) > 1e-3f, "indentation not restored"}};
  for (const auto& [wrong, what] : balance) {
    if (!wrong) continue;
    Emit(std::string("host ERROR: overlay frame ended with ") + what);
    ++hostsim::State().failures;
  }
  while (!frame.colors.empty()) PopStyleColor(1);
  for (const Queued& q : queued) {
    if (q.taken) continue;
    Emit("FAIL " + q.where + ": no widget \"" + q.label + "\" in this overlay frame");
    ++hostsim::State().failures;
  }
  // Actions do not carry over: one that found no widget has failed above and is not tried again in
  // the next frame.
  queued.clear();
  frame = Frame{};
}

}  // namespace hostsim
